// The application-lock flows of the settings page: turning the lock on or off, changing the unlock method
// and the PIN, each behind the verification the current method asks for. A failed or cancelled step leaves
// every setting and the stored PIN as they were.
#pragma once

#include "platform/plugins/user_verification.h"

#include <QCoro/QCoroTask>
#include <QString>

class AppState;
class QWidget;

// Whether a verification outcome means the system cannot verify the user at all (no service, nothing set
// up, no hardware or no interface for it), as opposed to a refusal.
bool systemAuthUnavailable(nuvrel::plugins::UserVerification::Outcome outcome);

class AppLockFlows {
  public:
    // `context` is where dialogs and the message bar open; `verifier` null means no system method.
    AppLockFlows(QWidget* context, AppState& state, nuvrel::plugins::UserVerification* verifier);

    QCoro::Task<void> toggle(bool on);
    QCoro::Task<void> setMethod(QString method);
    // Asks for the current PIN, then a new one.
    QCoro::Task<void> changePin();

  private:
    // The system's prompt: true on success, false on a refusal or any error.
    QCoro::Task<bool> systemAuth();
    // Verifies with the current method. A system that cannot verify at all lets the change through after
    // the stored PIN, if there is one: the page was reached past the lock, and nothing else could be asked.
    enum class Check { passed, failed, systemUnavailable };
    QCoro::Task<Check> verifyCurrent();
    QCoro::Task<void> update(bool appLock, const QString& method);

    QWidget* context_;
    AppState& state_;
    nuvrel::plugins::UserVerification* verifier_;
};
