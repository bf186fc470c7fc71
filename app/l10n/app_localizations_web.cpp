// The texts of browser access: its three screens, the host list's entry and the device-link errors.
#include "app/l10n/app_localizations.h"

QString AppLocalizations::hostsBrowsers() const {
    // The same source as webGrantsTitle with no disambiguation, so both read one translation.
    return tr("Browsers");
}

QString AppLocalizations::hostsBrowsersSubtitle() const {
    return tr("Let a browser in for a while; browsers let in");
}

QString AppLocalizations::webAccessTitle() const {
    return tr("Browser access");
}

QString AppLocalizations::webAccessHeader(const QString& name) const {
    // The name is inserted between curly quotes after translation.
    return tr("Let “%1” in to your sessions").arg(name);
}

QString AppLocalizations::webOfferKey(const QString& keyType, const QString& fingerprint,
                                      const QString& code) const {
    // Like sendOfferKey but naming the browser; the one-pass arg() fills %1 to %3 without
    // substituting again inside the values.
    return tr("Compare with the browser: key %1 %2, code %3").arg(keyType, fingerprint, code);
}

QString AppLocalizations::webAccessSubtitle() const {
    // Three joined literals make one source entry.
    return tr("Only on a computer you trust right now. The browser gets your persistent sessions on the "
              "chosen servers — no shell beside them, no sharing — until the time runs out, you disconnect "
              "it here, or its tab closes.");
}

QString AppLocalizations::webAccessFor() const {
    return tr("For");
}

QString AppLocalizations::webHours(int hours) const {
    // text() replaces %n with hours. Without a catalogue plural entry the English source is used
    // as it is, so 1 reads "1 hours"; the singular form comes only from the catalogue.
    return tr("%n hours", nullptr, hours);
}

QString AppLocalizations::webViewOnly() const {
    return tr("View only");
}

QString AppLocalizations::webViewOnlySubtitle() const {
    return tr("The browser can watch sessions but not type or start new ones");
}

QString AppLocalizations::webViaRelay() const {
    return tr("Through the Nuvrel server");
}

QString AppLocalizations::webViaRelaySubtitle() const {
    // Paired with webViaRelay as its subtitle, as webViaPhoneSubtitle is with webViaPhone.
    return tr("Works with the phone locked. Servers must be reachable from the internet; the Nuvrel server "
              "passes the encrypted stream and sees only addresses.");
}

QString AppLocalizations::webViaPhone() const {
    return tr("Through this phone");
}

QString AppLocalizations::webViaPhoneSubtitle() const {
    return tr("Also for servers on this phone's network. Keep this app open with the screen on while you use "
              "the browser.");
}

QString AppLocalizations::webNoUsableHost() const {
    return tr(
        "No server with persistent sessions (Nuvrel agent) reached directly — browsers can only open those.");
}

QString AppLocalizations::webCouldNotVouch(const QString& relayHost) const {
    // The relay host is inserted after translation; the quoted choice in it repeats webViaPhone's
    // text, so a translation should use the same wording.
    return tr("This server could not vouch for the browser to the Nuvrel server (no connection to %1, or it "
              "reaches the internet from another address). Choose “Through this phone”.")
        .arg(relayHost);
}

QString AppLocalizations::webLetIn() const {
    return tr("Let in");
}

QString AppLocalizations::webStartBridge() const {
    return tr("Start the bridge");
}

QString AppLocalizations::webDone() const {
    return tr("Done");
}

QString AppLocalizations::webGrantsTitle() const {
    return tr("Browsers");
}

QString AppLocalizations::webGrantsIntro() const {
    // A fixed explanation with no values, shown above the list of browsers.
    return tr("Browsers you let in from this phone. Disconnect ends their connections at once and removes "
              "their keys from the servers; access also ends on its own at the time shown.");
}

QString AppLocalizations::webGrantsEmpty(const QString& address) const {
    // The address is inserted as given into the middle of the sentence.
    return tr("No browsers. To let one in, open %1 on the computer and scan its code.").arg(address);
}

QString AppLocalizations::webGrantUntil(const QString& time) const {
    // A lowercase fragment for the end time of a grant.
    return tr("until %1").arg(time);
}

QString AppLocalizations::webServerCount(int count) const {
    // Like webHours, for n = 1 the English source alone reads "1 servers".
    return tr("%n servers", nullptr, count);
}

QString AppLocalizations::webDisconnect() const {
    return tr("Disconnect");
}

QString AppLocalizations::webRelayUnreachable() const {
    // webRelayUnreachableKeysRemoved repeats this text and adds one sentence; the two are separate
    // catalogue entries.
    return tr("The Nuvrel server could not be reached: open connections may last until it is.");
}

QString AppLocalizations::webRelayUnreachableKeysRemoved() const {
    return tr("The Nuvrel server could not be reached: open connections may last until it is. The keys were "
              "removed from the servers.");
}

QString AppLocalizations::webKeysLeft(int count) const {
    // %n sits inside the sentence and is replaced by text(); the plural form is picked by count.
    return tr("The key could not be removed from %n servers yet; it is tried again when the list of browsers "
              "is opened.",
              nullptr, count);
}

QString AppLocalizations::webBridgeTitle() const {
    return tr("Bridge for a browser");
}

QString AppLocalizations::webBridgeEnded() const {
    // Used when every key was removed; webBridgeEndedKeysLeft covers the case where some remain.
    return tr("Access ended: the browser disconnected or the time ran out. Its keys were removed from the "
              "servers.");
}

QString AppLocalizations::webBridgeEndedKeysLeft(int count) const {
    // The same first sentence as webBridgeEnded, but a separate entry, because the whole source is
    // the key.
    return tr("Access ended: the browser disconnected or the time ran out. Its key could not be removed from "
              "%n servers yet; it is tried again when the list of browsers is opened.",
              nullptr, count);
}

QString AppLocalizations::webBridgeConnecting() const {
    return tr("Connecting to the Nuvrel server…");
}

QString AppLocalizations::webBridgeConnections(int count) const {
    // Zero gets its own text, so it never goes through the plural form. A negative count would
    // reach the plural text with %n left in it, since text() replaces %n only when n >= 0.
    if (count == 0) return tr("Ready — waiting for the browser");
    return tr("%n connections", nullptr, count);
}

QString AppLocalizations::webBridgeNote() const {
    // Two sentences in one source entry.
    return tr("The browser's encrypted connections go through this phone. Keep this screen open; leaving it "
              "pauses them.");
}

QString AppLocalizations::linkUnknownCode() const {
    // The same source as linkErrorGone, so both share one catalogue entry.
    return tr("The code is unknown, already used or expired.");
}

QString AppLocalizations::linkBadPayload() const {
    // The same source as linkErrorBadPayload and translated alike.
    return tr("The data could not be verified (wrong code?).");
}

QString AppLocalizations::linkRelayUnreachable(const QString& detail) const {
    // The same source as linkErrorRelay; the detail goes after the colon untranslated.
    return tr("Relay not reachable: %1").arg(detail);
}
