// Runs the phone bridge of one grant while it is shown, with the display kept awake: its state, the number
// of open connections and "Disconnect". When the relay ends the grant, or its time runs out, the grant is
// ended here too (keys removed, record dropped) and the screen says so.
#pragma once

#include "app/core/desktop/keep_awake.h"
#include "app/core/link/relay_access.h"
#include "app/core/link/web_grant.h"
#include "app/ui/kit/screen.h"

#include <memory>
#include <optional>

class AppState;
class QLabel;
class QPushButton;
class WebBridge;

class WebBridgeScreen : public kit::Screen {
    Q_OBJECT
  public:
    // `relay` is the state's when empty.
    WebBridgeScreen(AppState& state, WebGrant grant, std::shared_ptr<KeepAwake> keepAwake = {},
                    std::optional<RelayAccess> relay = {}, QWidget* parent = nullptr);
    ~WebBridgeScreen() override;

    WebBridge* bridge() const { return bridge_.get(); }
    QLabel* status() const { return status_; }
    // Set once the end of the grant has been handled (endGrant finished).
    bool endHandled() const { return endDone_; }

  signals:
    void redrawn();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void onBridgeChange();
    void redraw();
    QCoro::Task<void> endAfterBridge();
    QCoro::Task<void> disconnectNow();

    AppState& state_;
    WebGrant grant_;
    std::shared_ptr<KeepAwake> keepAwake_;
    RelayAccess relay_;
    std::shared_ptr<WebBridge> bridge_;
    bool started_ = false;
    bool endStarted_ = false;
    bool endDone_ = false;
    std::optional<int> keysLeft_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* disconnect_ = nullptr;
};
