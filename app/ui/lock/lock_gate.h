// The gate in front of every screen while the application lock is on. It is locked at start when the lock
// is on, locks again after `lockAfter` seconds away, and unlocks through the PIN screen or the system's
// verification. While locked the screens behind it keep running but are hidden, disabled and out of the
// focus chain; actions from outside (incoming links) wait until it opens.
#pragma once

#include "app/ui/lock/app_lifecycle.h"
#include "app/ui/lock/pin_screens.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppSettings;
class PinLock;
class QStackedLayout;
namespace nuvrel::plugins {
class UserVerification;
}

// What the lock gate runs on; empty members mean the system's own.
struct LockGateOptions {
    // Starts a one-shot timer that runs `fire`; destroying the returned object cancels it.
    using TimerStart =
        std::function<std::unique_ptr<QObject>(std::chrono::milliseconds, std::function<void()>)>;
    AppLifecycle* lifecycle = nullptr;                     // the toolkit's when null
    std::function<int64_t()> nowMs;                        // wall clock, ms since the epoch
    nuvrel::plugins::UserVerification* verifier = nullptr; // none: the system method is unavailable
    TimerStart startTimer;                                 // a QTimer when empty
};

class LockGate : public QWidget {
    Q_OBJECT
  public:
    using TimerStart = LockGateOptions::TimerStart;
    using Options = LockGateOptions;
    static constexpr int pendingLimit = 16;

    LockGate(AppSettings& settings, PinLock& pinLock, LockReset onReset, QWidget* child, Options options = {},
             QWidget* parent = nullptr);
    ~LockGate() override;

    // Locked as shown: set and the lock on in the settings.
    bool isLocked() const;
    // The locked gate that covers `widget`, or nullptr. Dialogs opened over that gate show above the lock.
    static LockGate* lockedOver(const QWidget* widget);
    void lock();
    void unlock();
    // Runs `action` now when open, else once the gate opens (at most `pendingLimit` wait; older ones go).
    void whenUnlocked(std::function<void()> action);
    // Asks the system's verification (the system method); a second call while one is open does nothing.
    QCoro::Task<void> prompt();
    bool prompting() const { return prompting_; }

    QWidget* child() const { return child_; }
    // The screen over the child while locked (PinLockScreen or SystemLockScreen), or nullptr.
    QWidget* lockScreen() const { return screen_; }

  signals:
    void lockedChanged(bool locked);

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool pinMethod() const;
    std::chrono::milliseconds grace() const;
    void onLifecycle(LifecycleState state);
    void sync();
    void buildScreen();
    QCoro::Task<void> setPinInstead();

    AppSettings& settings_;
    PinLock& pinLock_;
    LockReset onReset_;
    QWidget* child_;
    Options options_;
    std::unique_ptr<AppLifecycle> ownLifecycle_;
    QStackedLayout* layers_;
    QWidget* screen_ = nullptr;
    bool locked_;
    bool shownLocked_ = false;
    bool prompting_ = false;
    bool systemUnavailable_ = false; // the system said it cannot verify: the PIN instead
    bool offerPin_ = false;          // ... and there is no PIN record: one is offered to be set
    bool started_ = false;
    std::optional<int64_t> awaySince_;
    std::unique_ptr<QObject> timer_;
    QPointer<QWidget> focusBefore_;
    std::optional<QPoint> keptClick_; // made while the PIN was being checked, for the screens behind
    std::vector<std::function<void()>> pending_;
};
