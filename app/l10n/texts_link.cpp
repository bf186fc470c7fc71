/*
 * Defines LinkTexts, the translated strings for moving servers between devices. It covers
 * receiving them on the link-code screen and reviewing them, pairing with a server from a scanned
 * code, sending servers and keys to a new device, and letting a browser reach persistent sessions
 * through the relay server or this phone. Every method passes one fixed English text to tr, which
 * fills %n with a count and its plural form, and then fills %1 to %4 with QString::arg. Only
 * webBridgeConnections chooses between texts by value. The class keeps no state, so calls can come
 * in any order.
 */
#include "app/l10n/texts_link.h"

// ---- Servers sent, received and let in ----

QString LinkTexts::webGranted(const QString& name, int count) const {
    // tr fills %n first and .arg then fills %1; this works because arg only looks at numbered
    // markers. "Laptop" and 3 give "“Laptop” can open 3 servers."
    return tr("“%1” can open %n servers.", nullptr, count).arg(name);
}
QString LinkTexts::linkDone(const QString& name, int count) const {
    return tr("Sent %n servers to %1.", nullptr, count).arg(name);
}
QString LinkTexts::linkReceived(int count, const QString& name) const {
    // The count comes first in this parameter list, but the name is still the text's %1; 2 and
    // "Tablet" give "Added 2 servers from Tablet".
    return tr("Added %n servers from %1", nullptr, count).arg(name);
}

// ---- The link-code screen and its review of received servers ----

QString LinkTexts::linkTitle() const {
    return tr("Connect with phone");
}
QString LinkTexts::linkScanHint() const {
    return tr("On your phone open Nuvrel SSH → Add server → Scan QR code and scan this code.");
}
QString LinkTexts::linkNoCamera() const {
    return tr("No camera? On the phone choose “Send servers to another device” and type:");
}
QString LinkTexts::linkValidFor(const QString& time) const {
    // time arrives already as text and is placed as given; no unit is added here.
    return tr("Valid for %1").arg(time);
}
QString LinkTexts::linkWaiting() const {
    return tr("Waiting for the phone…");
}
QString LinkTexts::linkPasswordsNote() const {
    return tr("Passwords are not transferred: this device logs in with its own key, which never leaves it. "
              "The phone adds that key to the servers you choose.");
}
QString LinkTexts::linkNewCode() const {
    return tr("New code");
}
QString LinkTexts::linkPurpose() const {
    return tr("Here this computer receives the servers saved on your phone.");
}
QString LinkTexts::linkProblemPhoneHint() const {
    return tr("Then on your phone open Nuvrel SSH → Add server → Scan QR code and scan the code shown here.");
}
QString LinkTexts::linkReviewTitle(const QString& from) const {
    return tr("Servers from %1").arg(from);
}
QString LinkTexts::linkReviewHint() const {
    return tr("Only the servers you tick are saved. Nothing connects by itself.");
}
QString LinkTexts::linkReviewNew() const {
    return tr("new server");
}
QString LinkTexts::linkReviewNoJump() const {
    return tr("not added: its jump host was not sent along");
}
QString LinkTexts::linkReviewFills(const QString& name) const {
    return tr("updates your “%1”:").arg(name);
}
QString LinkTexts::linkReviewSame(const QString& name) const {
    return tr("already saved as “%1” — nothing changes").arg(name);
}
QString LinkTexts::linkReviewSession(const QString& session) const {
    return tr("last session “%1”").arg(session);
}
QString LinkTexts::linkReviewTemplates() const {
    return tr("session templates (with start commands)");
}
QString LinkTexts::linkReviewAccept() const {
    return tr("Add selected");
}
QString LinkTexts::linkReviewDecline() const {
    return tr("Decline");
}
QString LinkTexts::linkDeclined() const {
    return tr("Nothing was added.");
}

// ---- The host list's and the host form's texts that the link screens show too ----

QString LinkTexts::hostsAddServer() const {
    return tr("Add server");
}
QString LinkTexts::hostsPersistentSessions() const {
    return tr("persistent sessions");
}
QString LinkTexts::hostsAddManuallySubtitle() const {
    return tr("plain SSH, no agent");
}
QString LinkTexts::hostFormPassword() const {
    return tr("Password");
}
QString LinkTexts::hostFormDeviceKey() const {
    return tr("Device key");
}
QString LinkTexts::hostFormKeyFile() const {
    return tr("Key file");
}

// ---- Installing keys, pairing with a server, the scan screen and sending servers ----

QString LinkTexts::hostsSendServers() const {
    return tr("Send servers to another device");
}
// All four values reach one arg call, with the port turned into text first, so each marker is
// filled once and a name holding "%2" is not expanded again. Name "web", user "admin", addresses
// "db1" and port 22 give "(admin@db1:22)" in the middle of the sentence. The quotes around %1 are
// escaped straight double quotes, not the curly ones used elsewhere.
QString LinkTexts::pairAskText(const QString& name, const QString& user, const QString& addresses,
                               int port) const {
    return tr("A link wants to add the server \"%1\" (%2@%3:%4) and pair this device with it. Add it only if "
              "you started the pairing yourself.")
        .arg(name, user, addresses, QString::number(port));
}
QString LinkTexts::pairingProgress() const {
    return tr("Pairing…");
}
QString LinkTexts::pairedWith(const QString& name) const {
    return tr("Paired with %1").arg(name);
}
QString LinkTexts::pairUpdateTitle() const {
    return tr("Change the saved server?");
}
QString LinkTexts::pairUpdateText(const QString& name, const QString& changes) const {
    // changes is placed at %2 as given. Each pairChange text below produces one "from → to"
    // fragment; for example, pairChangePort("22", "2222") gives "port: 22 → 2222".
    return tr("The pairing reached your saved server “%1”. Taking the values of the code changes %2.")
        .arg(name, changes);
}
QString LinkTexts::pairKeepOld() const {
    return tr("Keep the old");
}
QString LinkTexts::pairChangeIt() const {
    return tr("Change");
}
QString LinkTexts::pairChangeAddresses(const QString& from, const QString& to) const {
    return tr("addresses: %1 → %2").arg(from, to);
}
QString LinkTexts::pairChangePort(const QString& from, const QString& to) const {
    return tr("port: %1 → %2").arg(from, to);
}
QString LinkTexts::pairChangeLogin(const QString& from, const QString& to) const {
    return tr("sign-in: %1 → %2").arg(from, to);
}
QString LinkTexts::pairChangeMode(const QString& from, const QString& to) const {
    return tr("sessions: %1 → %2").arg(from, to);
}
QString LinkTexts::pairedKeptOld(const QString& name) const {
    return tr("Paired with %1; the saved server was left as it was.").arg(name);
}
QString LinkTexts::pairingFailedMessage(const QString& reason) const {
    return tr("Pairing failed: %1").arg(reason);
}
QString LinkTexts::pairingKeyMismatch() const {
    return tr("the server key does not match the QR code — possible attack, pairing stopped");
}
QString LinkTexts::scanTitle() const {
    return tr("Scan the code from your server");
}
QString LinkTexts::scanHint() const {
    return tr("On the server, as your normal user (not root): nuvrel-ssh");
}
QString LinkTexts::sendCodeLabel() const {
    return tr("Code from the new device");
}
QString LinkTexts::sendInvalidCode() const {
    // The example code has 12 letters and two dashes, so the count in the text refers to the
    // letters alone.
    return tr("That is not a valid code (12 characters, e.g. ABCD-EFGH-JKMN).");
}
QString LinkTexts::sendCodeForeignChar(QChar c) const {
    // arg with a QChar inserts that single character between the curly quotes, so 'Q' gives "Codes
    // never contain “Q” — check the code shown on the other device."
    return tr("Codes never contain “%1” — check the code shown on the other device.").arg(c);
}
QString LinkTexts::linkFromOutside() const {
    return tr("This request came from a link opened outside the app. Tick servers only if you started it "
              "yourself on your own device.");
}
QString LinkTexts::sendHeader(const QString& name) const {
    return tr("Add “%1” to:").arg(name);
}
QString LinkTexts::sendSubtitle() const {
    return tr("This device logs in to each server and adds the new device's key (visible in nuvrel-ssh "
              "devices, removable with revoke). Passwords stay here.");
}
// Key type, fingerprint and code are filled in one pass, in that order; webOfferKey uses the same
// layout for the browser case.
QString LinkTexts::sendOfferKey(const QString& keyType, const QString& fingerprint,
                                const QString& code) const {
    return tr("Compare with the new device: key %1 %2, code %3").arg(keyType, fingerprint, code);
}
QString LinkTexts::sendVia(const QString& name) const {
    return tr("via %1").arg(name);
}
QString LinkTexts::sendNoPinnedKey() const {
    return tr("No pinned host key — connect to it once first");
}
QString LinkTexts::sendPlainNote() const {
    return tr("No agent: the key is added to ~/.ssh/authorized_keys");
}
QString LinkTexts::sendKeyRestricted() const {
    return tr("The key was already there with restrictions (authorized_keys options such as from= or "
              "command=); nothing was added and they apply to the new device too");
}
QString LinkTexts::sendJumpFailed(const QString& name) const {
    return tr("Not added: the key could not be added to the jump host %1").arg(name);
}
QString LinkTexts::sendAddDevice() const {
    return tr("Add device");
}
QString LinkTexts::sendExpired() const {
    return tr("The code expired — show a new one on the new device.");
}
QString LinkTexts::sendNothingAccepted() const {
    return tr("No server accepted the key — nothing was sent.");
}

// ---- Browser access: letting a browser in, the list of browsers let in, the phone bridge ----

QString LinkTexts::webAccessTitle() const {
    return tr("Browser access");
}
QString LinkTexts::webAccessHeader(const QString& name) const {
    return tr("Let “%1” in to your sessions").arg(name);
}
QString LinkTexts::webAccessSubtitle() const {
    return tr("Only on a computer you trust right now. The browser gets your persistent sessions on the "
              "chosen servers — no shell beside them, no sharing — until the time runs out, you disconnect "
              "it here, or its tab closes.");
}
QString LinkTexts::webOfferKey(const QString& keyType, const QString& fingerprint,
                               const QString& code) const {
    return tr("Compare with the browser: key %1 %2, code %3").arg(keyType, fingerprint, code);
}
QString LinkTexts::webAccessFor() const {
    return tr("For");
}
QString LinkTexts::webHours(int hours) const {
    // hours reaches tr as the %n count, so both the number and the plural form come from the
    // catalogue rather than from arg.
    return tr("%n hours", nullptr, hours);
}
QString LinkTexts::webViewOnly() const {
    return tr("View only");
}
QString LinkTexts::webViewOnlySubtitle() const {
    return tr("The browser can watch sessions but not type or start new ones");
}
QString LinkTexts::webViaRelay() const {
    return tr("Through the Nuvrel server");
}
QString LinkTexts::webViaRelaySubtitle() const {
    return tr("Works with the phone locked. Servers must be reachable from the internet; the Nuvrel server "
              "passes the encrypted stream and sees only addresses.");
}
QString LinkTexts::webViaPhone() const {
    return tr("Through this phone");
}
QString LinkTexts::webViaPhoneSubtitle() const {
    return tr("Also for servers on this phone's network. Keep this app open with the screen on while you use "
              "the browser.");
}
QString LinkTexts::webNoUsableHost() const {
    return tr(
        "No server with persistent sessions (Nuvrel agent) reached directly — browsers can only open those.");
}
QString LinkTexts::webCouldNotVouch(const QString& relayHost) const {
    // relayHost is filled in after the whole two-part literal has been looked up. The quoted
    // choice at the end repeats the text of webViaPhone, so the two must stay worded alike in
    // every language for the hint to name a label that exists.
    return tr("This server could not vouch for the browser to the Nuvrel server (no connection to %1, or it "
              "reaches the internet from another address). Choose “Through this phone”.")
        .arg(relayHost);
}
QString LinkTexts::webLetIn() const {
    return tr("Let in");
}
QString LinkTexts::webStartBridge() const {
    return tr("Start the bridge");
}
QString LinkTexts::webDone() const {
    return tr("Done");
}
QString LinkTexts::webGrantsTitle() const {
    return tr("Browsers");
}
QString LinkTexts::webGrantsIntro() const {
    return tr("Browsers you let in from this phone. Disconnect ends their connections at once and removes "
              "their keys from the servers; access also ends on its own at the time shown.");
}
QString LinkTexts::webGrantsEmpty(const QString& address) const {
    return tr("No browsers. To let one in, open %1 on the computer and scan its code.").arg(address);
}
QString LinkTexts::webGrantUntil(const QString& time) const {
    return tr("until %1").arg(time);
}
QString LinkTexts::webServerCount(int count) const {
    return tr("%n servers", nullptr, count);
}
QString LinkTexts::webDisconnect() const {
    return tr("Disconnect");
}
QString LinkTexts::webRelayUnreachable() const {
    return tr("The Nuvrel server could not be reached: open connections may last until it is.");
}
QString LinkTexts::webRelayUnreachableKeysRemoved() const {
    // This text repeats the sentence of webRelayUnreachable and adds one about the keys; as a
    // separate catalogue entry, the shared sentence is translated twice.
    return tr("The Nuvrel server could not be reached: open connections may last until it is. The keys were "
              "removed from the servers.");
}
QString LinkTexts::webKeysLeft(int count) const {
    // tr's third argument follows a literal split over two lines; %n sits mid-sentence and is
    // filled with count, so 2 gives "...could not be removed from 2 servers yet; ...".
    return tr("The key could not be removed from %n servers yet; it is tried again when the list of browsers "
              "is opened.",
              nullptr, count);
}
QString LinkTexts::webBridgeTitle() const {
    return tr("Bridge for a browser");
}
QString LinkTexts::webBridgeEnded() const {
    return tr("Access ended: the browser disconnected or the time ran out. Its keys were removed from the "
              "servers.");
}
QString LinkTexts::webBridgeEndedKeysLeft(int count) const {
    // The opening of webBridgeEnded is followed by the tail of webKeysLeft. All three are separate
    // catalogue entries, so a change to the shared wording has to be made in each.
    return tr("Access ended: the browser disconnected or the time ran out. Its key could not be removed from "
              "%n servers yet; it is tried again when the list of browsers is opened.",
              nullptr, count);
}
QString LinkTexts::webBridgeConnecting() const {
    return tr("Connecting to the Nuvrel server…");
}
QString LinkTexts::webBridgeConnections(int count) const {
    // Zero gets its own sentence with no number instead of the plural form; any other count goes
    // to %n, so 2 gives "2 connections".
    if (count == 0) return tr("Ready — waiting for the browser");
    return tr("%n connections", nullptr, count);
}
QString LinkTexts::webBridgeNote() const {
    return tr("The browser's encrypted connections go through this phone. Keep this screen open; leaving it "
              "pauses them.");
}
QString LinkTexts::linkUnknownCode() const {
    return tr("The code is unknown, already used or expired.");
}
QString LinkTexts::linkBadPayload() const {
    return tr("The data could not be verified (wrong code?).");
}
QString LinkTexts::linkRelayUnreachable(const QString& detail) const {
    return tr("Relay not reachable: %1").arg(detail);
}
