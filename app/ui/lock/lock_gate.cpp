/*
 * Keeps a stacked layout holding the app's child widget and, while locked, a lock screen above it.
 * locked_ is the wanted state. sync compares it, together with settings_.appLock, against
 * shownLocked_. It then rebuilds the lock screen, disables the child, restores focus, replays a
 * click kept during a PIN check and runs queued actions. Lifecycle signals start a grace timer
 * when the app goes away, and the gate locks when the timer fires or when the app returns after
 * the grace has passed. prompt asks the verifier and, when the system cannot verify, switches to
 * the PIN screen or to an offer to set a PIN.
 */
#include "app/ui/lock/lock_gate.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/core/lock/pin_lock.h"
#include "app/core/secrets/secret_store.h"
#include "app/state/app_settings.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/lock/pin_entry.h"
#include "platform/plugins/user_verification.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>

using nuvrel::plugins::UserVerification;

namespace {

// The returned pointer owns the single-shot QTimer, so destroying it deletes the timer and cancels
// the pending call.
std::unique_ptr<QObject> qtTimer(std::chrono::milliseconds after, std::function<void()> fire) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
    timer->start(after);
    return timer;
}

} // namespace

LockGate::LockGate(AppSettings& settings, PinLock& pinLock, LockReset onReset, QWidget* child,
                   Options options, QWidget* parent)
    : QWidget(parent), settings_(settings), pinLock_(pinLock), onReset_(std::move(onReset)), child_(child),
      options_(std::move(options)), layers_(new QStackedLayout(this)), locked_(settings.appLock) {
    setObjectName(QStringLiteral("lockGate"));
    // A question that must reach the user while locked (closing the window) is drawn over the gate.
    kit::markOverlayHost(this);
    // The defaults fill only empty options, so tests can pass their own clock, timer or lifecycle.
    if (!options_.nowMs) options_.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!options_.startTimer) options_.startTimer = qtTimer;
    if (!options_.lifecycle) {
        // A lifecycle made here is owned by the gate; one passed in stays the caller's.
        ownLifecycle_ = std::make_unique<ToolkitLifecycle>();
        options_.lifecycle = ownLifecycle_.get();
    }
    layers_->setContentsMargins(0, 0, 0, 0);
    layers_->addWidget(child_);
    connect(options_.lifecycle, &AppLifecycle::changed, this, &LockGate::onLifecycle);
    // A settings change, such as the lock turned off or the method switched, reaches sync, which
    // may remove or swap the lock screen.
    connect(&settings_, &AppSettings::changed, this, &LockGate::sync);
    // shownLocked_ starts false, so a locked start counts as a change and this first sync shows
    // the lock screen.
    sync();
}

LockGate::~LockGate() = default;

bool LockGate::pinMethod() const {
    return settings_.lockMethod == QLatin1String("pin");
}

std::chrono::milliseconds LockGate::grace() const {
    // lockAfterSeconds converted to milliseconds: 30 gives 30000 ms.
    return std::chrono::seconds(settings_.lockAfterSeconds());
}

bool LockGate::isLocked() const {
    // Turning the lock off in the settings opens the gate without clearing locked_.
    return locked_ && settings_.appLock;
}

LockGate* LockGate::lockedOver(const QWidget* widget) {
    // Walks up the parent chain, so a widget anywhere under a locked gate finds it. An open gate
    // on the way is passed over, and the search continues upward.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* gate = qobject_cast<const LockGate*>(w); gate && gate->isLocked())
            return const_cast<LockGate*>(gate);
    return nullptr;
}

void LockGate::lock() {
    if (locked_) return;
    locked_ = true;
    // A fresh lock forgets an earlier "cannot verify" answer, so the system method is tried again.
    systemUnavailable_ = false;
    sync();
}

void LockGate::unlock() {
    if (!locked_) return;
    locked_ = false;
    sync();
}

void LockGate::whenUnlocked(std::function<void()> action) {
    if (!isLocked()) {
        action();
        return;
    }
    // When the queue is full, the oldest action is dropped for the new one: a 17th action while
    // locked evicts the first.
    if (pending_.size() >= size_t(pendingLimit)) pending_.erase(pending_.begin());
    pending_.push_back(std::move(action));
}

void LockGate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show can prompt; later returns go through onLifecycle.
    if (started_) return;
    started_ = true;
    // After the first frame: the prompt of the system method opens over a drawn window.
    QPointer<LockGate> self(this);
    // A zero-delay single shot runs from the event loop after the show has been handled. The
    // QPointer covers a gate deleted before then.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isLocked() && !self->pinMethod()) spawn(self->prompt());
    });
}

bool LockGate::eventFilter(QObject* watched, QEvent* event) {
    // The filter acts only while the PIN screen is up; buildScreen installs it on that screen and
    // its children.
    auto* pin = qobject_cast<PinLockScreen*>(screen_);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!pin || !w) return QWidget::eventFilter(watched, event);
    QWidget* field = pin->entry()->field();
    if (w == field && event->type() == QEvent::KeyPress) {
        keptClick_.reset(); // typing again: the PIN was wrong, and that click was not for the app
    } else if (w != field && event->type() == QEvent::MouseButtonRelease && pin->entry()->busy() &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The PIN is being checked: a click now was aimed at the app that is about to show.
        keptClick_ = w->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    // The event is never consumed: the widgets still receive every key and click.
    return QWidget::eventFilter(watched, event);
}

void LockGate::onLifecycle(LifecycleState state) {
    // While the lock is off or a system prompt is open, lifecycle changes neither start the timer
    // nor prompt again.
    if (!settings_.appLock || prompting_) return;
    if (state != LifecycleState::resumed) {
        // Only the first away state counts: inactive followed by hidden keeps the earlier time and
        // timer.
        if (awaySince_) return;
        awaySince_ = options_.nowMs();
        QPointer<LockGate> self(this);
        // The timer locks only a visible gate; a hidden one is judged by the elapsed time when the
        // app returns.
        timer_ = options_.startTimer(grace(), [self] {
            if (self && self->isVisible()) self->lock();
        });
        return;
    }
    timer_.reset();
    const std::optional<int64_t> since = std::exchange(awaySince_, std::nullopt);
    // Elapsed wall-clock time decides. With a 30 s grace, away at 1000000 ms and back at 1031000
    // ms gives 31000 ≥ 30000, so the gate locks.
    if (since && options_.nowMs() - *since >= grace().count()) lock();
    // Every return to a locked gate that uses the system method asks again, whether it just locked
    // or was already locked.
    if (isLocked() && !pinMethod()) spawn(prompt());
}

QCoro::Task<void> LockGate::prompt() {
    // prompting_ makes a second call do nothing while the first one awaits the verifier.
    if (prompting_) co_return;
    prompting_ = true;
    QPointer<LockGate> self(this);
    // With no verifier, the outcome stays Unavailable, which leads to the PIN fallback below.
    UserVerification::Outcome outcome = UserVerification::Outcome::Unavailable;
    if (UserVerification* verifier = options_.verifier) {
        try {
            const QString reason = QStringLiteral("Unlock Nuvrel SSH");
            outcome = co_await verifier->verify(reason, true);
        } catch (const std::exception& e) {
            outcome = UserVerification::Outcome::Refused; // stays locked; "Unlock" asks again
            Diag::log(QStringLiteral("system unlock failed: ") + QString::fromUtf8(e.what()));
        }
    }
    // The gate may be gone after the await, and prompting_ must not be touched then.
    if (!self) co_return;
    prompting_ = false;
    if (outcome == UserVerification::Outcome::Verified) {
        unlock();
    } else if (outcome == UserVerification::Outcome::Unavailable && !systemUnavailable_ && isLocked()) {
        // The system cannot verify at all: never a lock-out for good, the PIN or the reset instead.
        bool record = false;
        try {
            const QString name = QLatin1String(PinLock::recordName);
            const std::optional<QString> stored = co_await pinLock_.secrets().read(name);
            // Only whether a PIN record exists matters, not its value.
            record = stored.has_value();
        } catch (const std::exception&) {
            // An unreadable store has no PIN to offer either.
        }
        // Checked again after the second await, because the gate may have been deleted or opened
        // in the meantime.
        if (!self || !isLocked()) co_return;
        systemUnavailable_ = true;
        // With a PIN record, the PIN screen is shown; without one, the system screen offers to set
        // a PIN.
        offerPin_ = !record;
        buildScreen();
    }
}

void LockGate::buildScreen() {
    if (screen_) {
        layers_->removeWidget(screen_);
        // deleteLater, because this can run from the screen's own unlocked signal through unlock
        // and sync.
        screen_->deleteLater();
        screen_ = nullptr;
    }
    if (!isLocked()) return;
    // Must match wantPin in sync; if the two disagreed, sync would see a changed method on every
    // call and rebuild the screen each time.
    if (pinMethod() || (systemUnavailable_ && !offerPin_)) {
        auto* pin = new PinLockScreen(pinLock_, onReset_, this);
        connect(pin, &PinLockScreen::unlocked, this, &LockGate::unlock);
        // Installed on the screen and each child that exists now, so eventFilter sees clicks
        // anywhere on it and keys in the field.
        pin->installEventFilter(this);
        for (QWidget* w : pin->findChildren<QWidget*>())
            w->installEventFilter(this);
        screen_ = pin;
    } else {
        // No verifier and no PIN: nothing was ever protected by the system method, so the way in is a PIN
        // set now, which keeps the lock on from here; the reset would only destroy the user's keys.
        auto* system = new SystemLockScreen(this, !pinMethod() && systemUnavailable_ && offerPin_);
        connect(system, &SystemLockScreen::unlockRequested, this, [this] { spawn(prompt()); });
        connect(system, &SystemLockScreen::setPinRequested, this, [this] { spawn(setPinInstead()); });
        screen_ = system;
    }
    layers_->addWidget(screen_);
    layers_->setCurrentWidget(screen_);
    if (auto* pin = qobject_cast<PinLockScreen*>(screen_)) pin->entry()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> LockGate::setPinInstead() {
    QPointer<LockGate> self(this);
    QPointer<QWidget> context = screen_;
    // Stops when the dialog is cancelled, or when the gate was deleted or opened in the meantime.
    if (!context || !co_await showSetPinDialog(context, pinLock_) || !self || !isLocked()) co_return;
    Diag::log(QStringLiteral("system unlock unavailable: app PIN set instead"));
    std::function<void(AppSettings&)> toPin = [](AppSettings& s) { s.lockMethod = QStringLiteral("pin"); };
    try {
        co_await settings_.update(std::move(toPin));
    } catch (const std::exception& e) {
        // In force in memory all the same; the stored PIN turns the PIN method on at the next start.
        Diag::log(QStringLiteral("settings not written: ") + QString::fromUtf8(e.what()));
    }
    // Opens the gate even when the settings were not written.
    if (self) unlock();
}

void LockGate::sync() {
    const bool shown = isLocked();
    const bool wantPin = pinMethod() || (systemUnavailable_ && !offerPin_);
    // A method change while still locked also needs a rebuild, such as lockMethod switched to pin
    // in the settings while the system screen shows.
    const bool methodChanged = screen_ && (qobject_cast<PinLockScreen*>(screen_) != nullptr) != wantPin;
    if (shown == shownLocked_ && !methodChanged) return;
    if (shown && !shownLocked_) {
        // Focus is remembered only when it was inside the child, so it can be given back on
        // unlock. An open popup is closed so that none stays above the lock.
        QWidget* focus = QApplication::focusWidget();
        focusBefore_ = focus && child_->isAncestorOf(focus) ? focus : nullptr;
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
    const bool wasShown = shownLocked_;
    shownLocked_ = shown;
    // Disabled as well as hidden: no event, shortcut or focus request reaches anything behind the lock.
    child_->setEnabled(!shown);
    buildScreen();
    if (!shown) {
        layers_->setCurrentWidget(child_);
        if (focusBefore_ && kit::isMounted(focusBefore_)) focusBefore_->setFocus(Qt::OtherFocusReason);
        // A click kept during the PIN check is replayed at the same spot in the child's
        // coordinates. It is posted to the event loop so it runs after this unlock has been
        // handled.
        if (const std::optional<QPoint> at = std::exchange(keptClick_, std::nullopt)) {
            QPointer<QWidget> child = child_;
            const QPoint inChild = child_->mapFrom(this, *at);
            QTimer::singleShot(0, this, [child, inChild] { kit::clickAt(child, inChild); });
        }
    } else {
        // Locking again drops any kept click.
        keptClick_.reset();
    }
    if (wasShown != shown) {
        Diag::log(shown ? QStringLiteral("app locked") : QStringLiteral("app unlocked"));
        emit lockedChanged(shown);
    }
    if (!shown) {
        // The list is swapped out before it runs, so an action that calls whenUnlocked or locks
        // again does not change the list being walked.
        auto actions = std::exchange(pending_, {});
        for (auto& action : actions)
            action();
    }
}
