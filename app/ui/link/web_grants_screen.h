// "Browsers": the grants this device made, each with its end time, server count and transport, and
// "Disconnect". Opening it sweeps: removals still owed are retried and grants the relay no longer knows are
// ended on their own. A phone grant's row opens its bridge.
#pragma once

#include "app/core/link/relay_access.h"
#include "app/core/link/web_grant.h"
#include "app/ui/kit/screen.h"

#include <optional>
#include <set>
#include <vector>

class AppState;
class QLabel;
class QVBoxLayout;

// The maker's page where a browser shows its code.
inline constexpr char webAccessPage[] = "nuvrel.app/nuvrel-ssh/web";

class WebGrantsScreen : public kit::Screen {
    Q_OBJECT
  public:
    // `relay` is the state's when empty.
    explicit WebGrantsScreen(AppState& state, std::optional<RelayAccess> relay = {},
                             QWidget* parent = nullptr);
    ~WebGrantsScreen() override;

    // The grants shown, none while loading.
    const std::optional<std::vector<WebGrant>>& grants() const { return grants_; }
    const std::set<QString>& ending() const { return ending_; }
    bool sweeping() const { return sweeping_; }
    // Ends one grant as its "Disconnect" does.
    QCoro::Task<void> disconnectGrant(WebGrant grant);

  signals:
    void redrawn();

  private:
    QCoro::Task<void> load(bool sweep);
    QCoro::Task<void> sweep(std::vector<WebGrant> grants);
    void redraw();

    AppState& state_;
    RelayAccess relay_;
    std::optional<std::vector<WebGrant>> grants_;
    std::set<QString> ending_;
    bool sweeping_ = false;
    QVBoxLayout* column_ = nullptr;
    QWidget* list_ = nullptr;
};
