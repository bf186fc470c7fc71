/*
 * Runs the settings page's app-lock changes: turning the lock on or off, switching between PIN and
 * system method, and changing the PIN. Each flow first proves the current method through
 * verifyCurrent or systemAuth, then stores or clears the PIN record through the dialogs and
 * PinLock, and writes appLock and lockMethod last through update. Every flow holds a Mounted guard
 * on context_ and stops after an await once the context is gone. Exceptions from the verifier's
 * verify are logged or mapped to an outcome instead of being thrown on.
 */
#include "app/ui/settings/app_lock_flows.h"

#include "app/core/base/diag.h"
#include "app/core/lock/pin_lock.h"
#include "app/core/secrets/secret_store.h"
#include "app/l10n/texts_lock.h"
#include "app/l10n/texts_settings.h"
#include "app/state/app_state.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/lock/pin_screens.h"

using nuvrel::plugins::UserVerification;

namespace {

const QString reason = QStringLiteral("Unlock Nuvrel SSH");

bool pinMode(const AppSettings& s) {
    // Any method other than "pin" counts as the system method.
    return s.lockMethod == QLatin1String("pin");
}

} // namespace

bool systemAuthUnavailable(UserVerification::Outcome outcome) {
    // Only Unavailable counts; a refusal or any other outcome does not.
    return outcome == UserVerification::Outcome::Unavailable;
}

AppLockFlows::AppLockFlows(QWidget* context, AppState& state, UserVerification* verifier)
    : context_(context), state_(state), verifier_(verifier) {}

QCoro::Task<bool> AppLockFlows::systemAuth() {
    // True only on Verified; a missing verifier or an exception gives false.
    if (!verifier_) co_return false;
    try {
        co_return co_await verifier_->verify(reason, false) == UserVerification::Outcome::Verified;
    } catch (const std::exception& e) {
        Diag::log(QStringLiteral("system verification failed: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<AppLockFlows::Check> AppLockFlows::verifyCurrent() {
    kit::Mounted alive(context_);
    if (pinMode(state_.settings()))
        co_return co_await showVerifyPinDialog(context_, state_.pinLock()) ? Check::passed : Check::failed;
    // With no verifier the outcome stays Unavailable, and the PIN fallback below applies.
    UserVerification::Outcome outcome = UserVerification::Outcome::Unavailable;
    if (verifier_) {
        try {
            outcome = co_await verifier_->verify(reason, false);
        } catch (const std::exception& e) {
            Diag::log(QStringLiteral("system verification failed: ") + QString::fromUtf8(e.what()));
            co_return Check::failed;
        }
    }
    if (outcome == UserVerification::Outcome::Verified) co_return Check::passed;
    // A refusal fails the check; only an unavailable system goes on to look for a PIN record.
    if (!systemAuthUnavailable(outcome) || !alive) co_return Check::failed;
    bool record = false;
    try {
        const QString name = QLatin1String(PinLock::recordName);
        const std::optional<QString> stored = co_await state_.pinLock().secrets().read(name);
        record = stored.has_value();
    } catch (const std::exception&) {
        co_return Check::failed; // a PIN there may be: not skipped on a store that cannot tell
    }
    if (!alive) co_return Check::failed;
    // An unavailable system with a stored PIN needs that PIN; the result still says
    // systemUnavailable so that callers can tell the user.
    if (record)
        co_return co_await showVerifyPinDialog(context_, state_.pinLock()) ? Check::systemUnavailable
                                                                           : Check::failed;
    // No system and no record: nothing can be checked, and the caller is told so.
    co_return Check::systemUnavailable;
}

QCoro::Task<void> AppLockFlows::update(bool appLock, const QString& method) {
    // Not a coroutine: a closure holding a text must not be a temporary of a co_await (GCC 12 destroys
    // those twice).
    std::function<void(AppSettings&)> change = [appLock, method](AppSettings& s) {
        s.appLock = appLock;
        s.lockMethod = method;
    };
    return state_.settings().update(std::move(change));
}

QCoro::Task<void> AppLockFlows::toggle(bool on) {
    kit::Mounted alive(context_);
    AppSettings& s = state_.settings();
    if (on == s.appLock) co_return;
    if (!on) {
        // The mode is read before the await, because the dialog tells which record must be cleared
        // afterwards.
        const bool pin = pinMode(s);
        const Check check = co_await verifyCurrent();
        if (check == Check::failed || !alive) co_return;
        // The PIN record is cleared before the settings are written, and the method is kept for
        // when the lock is turned back on.
        if (pin) co_await state_.pinLock().clear();
        co_await update(false, s.lockMethod);
        if (check == Check::systemUnavailable && alive)
            kit::showMessage(context_, SettingsTexts().systemUnlockUnavailableLockOff());
        co_return;
    }
    if (pinMode(s)) {
        // The lock is turned on only after the dialog has stored a record.
        if (co_await showSetPinDialog(context_, state_.pinLock())) co_await update(true, s.lockMethod);
        co_return;
    }
    // The system method: a failure is told apart from a refusal here.
    bool unavailable = !verifier_;
    if (verifier_) {
        UserVerification::Outcome outcome = UserVerification::Outcome::Unavailable;
        try {
            outcome = co_await verifier_->verify(reason, false);
        } catch (const std::exception&) {
            outcome = UserVerification::Outcome::Unavailable; // not an answer of the service itself
        }
        if (!alive) co_return;
        if (outcome == UserVerification::Outcome::Verified) {
            co_await update(true, s.lockMethod);
            co_return;
        }
        unavailable = systemAuthUnavailable(outcome);
        // For any answer other than Unavailable, available() decides: a supported system means the
        // user refused, while an unsupported one or a throw (supported stays false) leads on to
        // the PIN offer.
        if (!unavailable) {
            bool supported = false;
            try {
                supported = co_await verifier_->available();
            } catch (...) {
            }
            if (supported || !alive) co_return; // the user cancelled or failed
        }
    }
    kit::showMessage(context_, LockTexts().systemUnlockUnavailable());
    if (!alive) co_return;
    const QString pin = QStringLiteral("pin");
    // The method switches to PIN only if a record was stored.
    if (co_await showSetPinDialog(context_, state_.pinLock())) co_await update(true, pin);
}

QCoro::Task<void> AppLockFlows::setMethod(QString method) {
    kit::Mounted alive(context_);
    AppSettings& s = state_.settings();
    if (method == s.lockMethod) co_return;
    // With the lock off, the method is just recorded, without any check.
    if (!s.appLock) {
        co_await update(false, method);
        co_return;
    }
    if (co_await verifyCurrent() == Check::failed || !alive) co_return;
    if (method == QLatin1String("pin")) {
        if (!co_await showSetPinDialog(context_, state_.pinLock())) co_return;
    } else {
        // The new system method must verify before the PIN record is cleared.
        if (!co_await systemAuth()) co_return;
        co_await state_.pinLock().clear();
    }
    co_await update(s.appLock, method);
}

QCoro::Task<void> AppLockFlows::changePin() {
    kit::Mounted alive(context_);
    if (!co_await showVerifyPinDialog(context_, state_.pinLock()) || !alive) co_return;
    // The second dialog's result is not used, and no settings are written here.
    co_await showSetPinDialog(context_, state_.pinLock());
}
