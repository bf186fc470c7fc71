// Answers a browser's offer: which servers, for how long, view only or not, through the relay or through
// this device; then runs the grant procedure once and shows how each server fared and the outcome. After
// a phone grant it leads on to the bridge.
#pragma once

#include "app/core/link/device_offer.h"
#include "app/core/link/link_crypto.h"
#include "app/state/web_access.h"
#include "app/ui/kit/screen.h"

#include <QString>
#include <map>
#include <optional>
#include <set>

class AppState;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
namespace weblink {
class StatusRow;
}

class WebAccessScreen : public kit::Screen {
    Q_OBJECT
  public:
    WebAccessScreen(AppState& state, DeviceOffer offer, LinkSecrets secrets, bool external,
                    WebAccessDeps deps = {}, QWidget* parent = nullptr);
    ~WebAccessScreen() override;

    static constexpr int hourChoices[] = {1, 4, 8, 24};

    bool busy() const { return busy_; }
    bool isBusy() const override { return busy_; }
    bool locked() const { return busy_ || result_.has_value(); }
    const std::optional<QString>& result() const { return result_; }
    const std::optional<WebGrant>& made() const { return made_; }
    const std::set<QString>& chosen() const { return chosen_; }
    QPushButton* actionButton() const { return action_; }

  signals:
    void finished(); // the procedure has its result

  private:
    QCoro::Task<void> letIn();
    void act();
    void refresh();

    AppState& state_;
    DeviceOffer offer_;
    LinkSecrets secrets_;
    bool external_;
    WebAccessDeps deps_;
    std::vector<HostPtr> usable_;
    std::set<QString> chosen_;
    std::map<QString, WebHostReport> reports_;
    std::map<QString, weblink::StatusRow*> rows_;
    std::map<QString, QCheckBox*> boxes_;
    int hours_ = 4;
    bool view_ = false;
    WebTransport transport_ = WebTransport::relay;
    bool busy_ = false;
    std::optional<QString> result_;
    std::optional<WebGrant> made_;
    QComboBox* duration_ = nullptr;
    QCheckBox* viewOnly_ = nullptr;
    QRadioButton* viaRelay_ = nullptr;
    QRadioButton* viaPhone_ = nullptr;
    QLabel* resultLabel_ = nullptr;
    QPushButton* action_ = nullptr;
};

// Opens the screen for an offer link ("nuvrel://device…" whose platform is "web"); any other offer or a
// link that cannot be read is told in a message bar.
QCoro::Task<void> openWebOfferLink(QWidget* context, AppState& state, QString url, bool external);
