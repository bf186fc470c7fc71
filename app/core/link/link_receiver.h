// The rules of the link-code screen without its widgets: Start makes a fresh LinkWindow and its mailbox,
// a 1 s ticker redraws the countdown and a 2 s poller checks the mailbox until servers arrive, the offer
// expires or the relay gives up the mailbox. Each check is tagged with its window, so a result that comes
// back after "New code" or expiry is dropped. A mailbox made and never received from is cancelled when it
// is left (New code, close, destruction).
#pragma once

#include "app/core/link/link_window.h"
#include "app/core/link/relay_client.h"

#include <QObject>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace nuvrel::async {
class Wake;
}

class LinkReceiver : public QObject {
    Q_OBJECT
  public:
    struct Options {
        RelayAccess relay; // the application state's in the app
        nuvrel::async::Clock clock = &nuvrel::async::timerWake;
        std::function<qint64()> nowSecs = &linkNowSecs;
        std::chrono::milliseconds tick{1000};
        std::chrono::milliseconds poll{2000};
    };
    enum class Phase { opening, waiting, expired, failed, received };

    // `label` names this device toward the phone; `keyLine` is the device key's authorized-keys line.
    LinkReceiver(QString label, QString keyLine, Options options, QObject* parent = nullptr);
    ~LinkReceiver() override;

    Phase phase() const;
    // The window on show (none while opening or after a failed open).
    const LinkWindow* window() const { return window_.get(); }
    std::exception_ptr error() const { return error_; }
    const std::optional<LinkDelivery>& delivery() const { return delivery_; }
    qint64 secondsLeft() const;
    // A check of the window on show is running.
    bool checking() const { return checkingGeneration_ != 0 && checkingGeneration_ == generation_; }
    // Checks whose request has not ended, also those of a window no longer on show.
    int requestsInFlight() const { return inFlight_; }

    // Start (also "New code"): cancels the timers and a mailbox left unused, then opens a new window.
    void start();
    // Ends the timers and cancels an unused mailbox, without waiting; the receiver stays readable.
    void close();
    // One check now, as the poller runs it (for a first look without waiting for the poller).
    void checkNow();

  signals:
    void changed();

  private:
    QCoro::Task<void> open(int generation, std::shared_ptr<const LinkWindow> window);
    QCoro::Task<void> check(int generation);
    void stopTimers();
    void startTimers(int generation);
    void armTick(int generation);
    void armPoll(int generation);
    void cancelMailbox(const LinkWindow& window) const;

    QString label_;
    QString keyLine_;
    Options options_;
    std::shared_ptr<const LinkWindow> window_;
    std::exception_ptr error_;
    std::optional<LinkDelivery> delivery_;
    bool closed_ = false;
    int generation_ = 0;
    int checkingGeneration_ = 0;
    int inFlight_ = 0;
    std::shared_ptr<nuvrel::async::Wake> tick_;
    std::shared_ptr<nuvrel::async::Wake> poll_;
};
