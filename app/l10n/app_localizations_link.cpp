/*
 * Returns the texts of the link-code screen, the review of servers received from a phone and the
 * device-link errors. Each method passes a fixed English source to tr(), and where a value is
 * given it fills %1 with arg() after translation. A translation must therefore keep its %1, or the
 * value is lost.
 */
#include "app/l10n/app_localizations.h"

// ---- Link-code screen and device-link errors ----

QString AppLocalizations::linkTitle() const {
    return tr("Connect with phone");
}
QString AppLocalizations::linkConnectSubtitle() const {
    return tr("Get the servers and sessions of a phone that already has them");
}
QString AppLocalizations::linkScanHint() const {
    // The arrows and curly quotes in these sources are part of the source text, so the .ts entries
    // must match them character for character.
    return tr("On your phone open Nuvrel SSH → Add server → Scan QR code and scan this code.");
}
QString AppLocalizations::linkNoCamera() const {
    return tr("No camera? On the phone choose “Send servers to another device” and type:");
}
QString AppLocalizations::linkValidFor(const QString& time) const {
    // The time is inserted after translation, so a translation may move %1 but must keep it.
    return tr("Valid for %1").arg(time);
}
QString AppLocalizations::linkWaiting() const {
    return tr("Waiting for the phone…");
}
QString AppLocalizations::linkPasswordsNote() const {
    return tr("Passwords are not transferred: this device logs in with its own key, which never leaves it. "
              "The phone adds that key to the servers you choose.");
}
QString AppLocalizations::linkNewCode() const {
    return tr("New code");
}
QString AppLocalizations::linkErrorExpired() const {
    // The same source as sendExpired with no disambiguation; the two share one catalogue entry and
    // are always translated alike.
    return tr("The code expired — show a new one on the new device.");
}
QString AppLocalizations::linkErrorGone() const {
    // Identical to linkUnknownCode's source, so both read the same translation.
    return tr("The code is unknown, already used or expired.");
}
QString AppLocalizations::linkErrorBadPayload() const {
    // Identical to linkBadPayload's source; one .ts line serves both.
    return tr("The data could not be verified (wrong code?).");
}
QString AppLocalizations::linkErrorRelay(const QString& detail) const {
    // The same source as linkRelayUnreachable. The lowercase fragments that follow read as the
    // continuation after "Relay not reachable: ", for example "Relay not reachable: no answer in
    // time".
    return tr("Relay not reachable: %1").arg(detail);
}
QString AppLocalizations::linkRelayRefused() const {
    return tr("the connection was refused");
}
QString AppLocalizations::linkRelayNotFound() const {
    return tr("its address could not be found — check the internet connection");
}
QString AppLocalizations::linkRelayClosed() const {
    return tr("the connection was closed");
}
QString AppLocalizations::linkRelayTimeout() const {
    return tr("no answer in time");
}
QString AppLocalizations::linkRelayOffline() const {
    return tr("no network — check the internet connection");
}
QString AppLocalizations::linkRelayProxy() const {
    return tr("the proxy did not let the connection through");
}
QString AppLocalizations::linkErrorNotConfirmed() const {
    return tr("A server did not confirm the access.");
}
QString AppLocalizations::linkErrorOfferDamaged() const {
    return tr("The device code is damaged — show a new code on the new device.");
}
QString AppLocalizations::linkErrorRelayTls(const QString& detail) const {
    // The detail goes after the colon as it stands; it is not translated here.
    return tr("The relay's certificate was not accepted: %1").arg(detail);
}
QString AppLocalizations::linkErrorRelayAnswer(const QString& detail) const {
    return tr("The relay's answer could not be read: %1").arg(detail);
}
QString AppLocalizations::linkReviewTitle(const QString& from) const {
    return tr("Servers from %1").arg(from);
}
QString AppLocalizations::linkReviewHint() const {
    return tr("Only the servers you tick are saved. Nothing connects by itself.");
}
QString AppLocalizations::linkReviewNew() const {
    return tr("new server");
}
QString AppLocalizations::linkReviewNoJump() const {
    return tr("not added: its jump host was not sent along");
}
QString AppLocalizations::linkReviewFills(const QString& name) const {
    // The name sits inside curly quotes in the source, so a translation supplies its own quotation
    // marks around %1.
    return tr("updates your “%1”:").arg(name);
}
QString AppLocalizations::linkReviewSame(const QString& name) const {
    // Like linkReviewFills, this reads as a lowercase fragment placed next to a server in the
    // review list.
    return tr("already saved as “%1” — nothing changes").arg(name);
}
QString AppLocalizations::linkReviewSession(const QString& session) const {
    return tr("last session “%1”").arg(session);
}
QString AppLocalizations::linkReviewTemplates() const {
    return tr("session templates (with start commands)");
}
QString AppLocalizations::linkReviewAccept() const {
    return tr("Add selected");
}
QString AppLocalizations::linkReviewDecline() const {
    return tr("Decline");
}
QString AppLocalizations::linkDeclined() const {
    // The single text shown after a decline; nothing in it takes a value.
    return tr("Nothing was added.");
}
