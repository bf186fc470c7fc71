// Sending servers to another device: the code dialog ("Send servers to another device"), the way in for an
// offer link, and the offer screen that lists the saved hosts with a tick each, adds the new device's key
// on the chosen ones and sends them, sealed, through the relay. An offer that came in as a link (opened
// or pasted) starts with nothing ticked and says so in a warning card.
#pragma once

#include "app/core/link/device_offer.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/link_send.h"
#include "app/ui/kit/screen.h"
#include "platform/async/owner.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <set>

class AppState;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The code dialog, then the offer screen for the offer the relay holds for that code.
QCoro::Task<void> enterLinkCode(QWidget* context, AppState& state);
// An offer link; its offer screen opens with nothing ticked.
QCoro::Task<void> openDeviceLink(QWidget* context, AppState& state, QString url, bool external);

class SendToDeviceScreen : public kit::Screen {
    Q_OBJECT
  public:
    SendToDeviceScreen(AppState& state, DeviceOffer offer, LinkSecrets secrets, bool external,
                       LinkSendWork work = {}, QWidget* parent = nullptr);
    ~SendToDeviceScreen() override;

    const std::set<QString>& chosen() const { return chosen_; }
    void setTicked(const QString& hostId, bool ticked);
    // "Add device": the run, once.
    QCoro::Task<void> send();
    bool busy() const { return busy_; }
    bool isBusy() const override { return busy_; }
    std::optional<QString> result() const { return result_; }
    QPushButton* actionButton() const { return action_; }
    QWidget* banner() const { return banner_; }
    LinkStatus status(const QString& hostId) const;
    // The second line of a host's row as shown.
    QString rowDetail(const QString& hostId) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Row {
        QCheckBox* tick;
        QLabel* detail;
        QWidget* mark;
    };
    void redraw();
    void placeButton();
    std::vector<HostPtr> chain(const Host& host) const;

    AppState& state_;
    DeviceOffer offer_;
    LinkSecrets secrets_;
    bool external_;
    LinkSendWork work_;
    std::set<QString> chosen_;
    std::shared_ptr<std::map<QString, LinkHostState>> marks_;
    bool busy_ = false;
    bool sending_ = false;
    std::optional<QString> result_;
    std::map<QString, Row> rows_;
    QWidget* banner_ = nullptr;
    QLabel* resultLabel_;
    QPushButton* action_;
    // Last: it goes first, and a send still running is cancelled before anything it reads goes.
    nuvrel::async::WorkOwner running_;
};
