/*
 * Defines the app lock's PIN-screen texts. Each getter passes one fixed English source string
 * through tr and returns the result, and no state is kept between calls. Only pinTooManyAttempts
 * fills in a value, the wait shown to the user, so the getters can be called in any order.
 */
#include "app/l10n/texts_lock.h"

// ---- The PIN screens ----

QString LockTexts::pinFieldPin() const {
    return tr("PIN");
}
QString LockTexts::pinFieldPassword() const {
    return tr("Password");
}
QString LockTexts::pinTooManyAttempts(const QString& wait) const {
    // wait is inserted exactly as given and formatted by the caller; for example "30 s" gives "Too
    // many attempts — try again in 30 s" before translation.
    return tr("Too many attempts — try again in %1").arg(wait);
}
QString LockTexts::pinWrong() const {
    return tr("Wrong PIN or password");
}
QString LockTexts::pinUnlock() const {
    return tr("Unlock");
}
QString LockTexts::pinForgot() const {
    return tr("Forgot PIN?");
}
QString LockTexts::pinResetTitle() const {
    return tr("Reset the app lock?");
}
QString LockTexts::pinResetText() const {
    return tr("The lock goes away together with everything that opens your servers: saved passwords, "
              "imported keys and this device's key. The app then closes; pair your servers again (nuvrel-ssh "
              "pair) — your server list and sessions on the servers stay.");
}
QString LockTexts::pinResetConfirm() const {
    return tr("Remove the lock and keys");
}
QString LockTexts::pinSetTitle() const {
    return tr("Set app PIN");
}
QString LockTexts::pinChoicePin() const {
    // The 4–8 digit range stated here is stated again in pinLengthRule, so a change to it has to
    // be made in both strings.
    return tr("PIN (4–8 digits)");
}
QString LockTexts::pinChoicePassword() const {
    return tr("Password");
}
QString LockTexts::pinRepeat() const {
    return tr("Repeat");
}
QString LockTexts::pinLengthRule() const {
    return tr("PIN must have 4–8 digits");
}
QString LockTexts::passwordLengthRule() const {
    return tr("Password must have at least 6 characters");
}
QString LockTexts::pinEntriesDiffer() const {
    return tr("The entries differ");
}
QString LockTexts::pinVerifyTitle() const {
    return tr("Confirm with the app PIN or password");
}
QString LockTexts::systemUnlockUnavailable() const {
    return tr("System unlock is not available on this computer — set an app PIN instead.");
}
