// The texts of key installation, pairing, the scan screen and sending servers.
#include "app/l10n/app_localizations.h"

QString AppLocalizations::keyNotAdded(const QString& error) const {
    // The error text is inserted untranslated after the colon.
    return tr("Key not added: %1").arg(error);
}

QString AppLocalizations::hostsPastePairingCode() const {
    return tr("Paste pairing code");
}

QString AppLocalizations::hostsSendServers() const {
    return tr("Send servers to another device");
}

QString AppLocalizations::hostsSendServersSubtitle() const {
    return tr("Type the code shown on the new computer, tablet or in a browser");
}

QString AppLocalizations::pairAskText(const QString& name, const QString& user, const QString& addresses,
                                      int port) const {
    return tr("A link wants to add the server \"%1\" (%2@%3:%4) and pair this device with it. Add it only if "
              "you started the pairing yourself.")
        .arg(name, user, addresses, QString::number(port));
}

QString AppLocalizations::pairingProgress() const {
    return tr("Pairing…");
}

QString AppLocalizations::pairedWith(const QString& name) const {
    return tr("Paired with %1").arg(name);
}

QString AppLocalizations::pairUpdateTitle() const {
    return tr("Change the saved server?");
}

QString AppLocalizations::pairUpdateText(const QString& name, const QString& changes) const {
    // Two placeholders filled in one pass: the server's name, then the list of changes. The
    // lowercase pairChange* fragments below fit the place of %2.
    return tr("The pairing reached your saved server “%1”. Taking the values of the code changes %2.")
        .arg(name, changes);
}

QString AppLocalizations::pairKeepOld() const {
    return tr("Keep the old");
}

QString AppLocalizations::pairChangeIt() const {
    return tr("Change");
}

QString AppLocalizations::pairChangeAddresses(const QString& from, const QString& to) const {
    // The old value goes into %1 and the new one into %2; a translation that swaps the order must
    // swap the placeholders with it.
    return tr("addresses: %1 → %2").arg(from, to);
}

QString AppLocalizations::pairChangePort(const QString& from, const QString& to) const {
    return tr("port: %1 → %2").arg(from, to);
}

QString AppLocalizations::pairChangeLogin(const QString& from, const QString& to) const {
    return tr("sign-in: %1 → %2").arg(from, to);
}

QString AppLocalizations::pairChangeMode(const QString& from, const QString& to) const {
    return tr("sessions: %1 → %2").arg(from, to);
}

QString AppLocalizations::pairedKeptOld(const QString& name) const {
    // Shown in place of pairedWith when the saved server is left unchanged.
    return tr("Paired with %1; the saved server was left as it was.").arg(name);
}

QString AppLocalizations::pairingFailedMessage(const QString& reason) const {
    return tr("Pairing failed: %1").arg(reason);
}

QString AppLocalizations::pairingKeyMismatch() const {
    // Begins in lowercase and fits as the reason after pairingFailedMessage's "Pairing failed: ".
    return tr("the server key does not match the QR code — possible attack, pairing stopped");
}

QString AppLocalizations::scanTitle() const {
    return tr("Scan the code from your server");
}

QString AppLocalizations::scanHint() const {
    // The command name is written literally in the text and is not a placeholder, so translations
    // keep it as it is.
    return tr("On the server, as your normal user (not root): nuvrel-ssh");
}

QString AppLocalizations::sendCodeLabel() const {
    return tr("Code from the new device");
}

QString AppLocalizations::commonNext() const {
    return tr("Next");
}

QString AppLocalizations::sendInvalidCode() const {
    // The example code and the count of 12 characters are fixed in the text itself.
    return tr("That is not a valid code (12 characters, e.g. ABCD-EFGH-JKMN).");
}

QString AppLocalizations::sendCodeForeignChar(QChar c) const {
    // The QChar overload of arg() inserts just that one character between the curly quotes.
    return tr("Codes never contain “%1” — check the code shown on the other device.").arg(c);
}

QString AppLocalizations::linkFromOutside() const {
    return tr("This request came from a link opened outside the app. Tick servers only if you started it "
              "yourself on your own device.");
}

QString AppLocalizations::sendHeader(const QString& name) const {
    return tr("Add “%1” to:").arg(name);
}

QString AppLocalizations::sendSubtitle() const {
    return tr("This device logs in to each server and adds the new device's key (visible in nuvrel-ssh "
              "devices, removable with revoke). Passwords stay here.");
}

QString AppLocalizations::sendOfferKey(const QString& keyType, const QString& fingerprint,
                                       const QString& code) const {
    // The key type, fingerprint and code fill %1 to %3 in one pass, so a fingerprint's own
    // characters are never read as placeholders.
    return tr("Compare with the new device: key %1 %2, code %3").arg(keyType, fingerprint, code);
}

QString AppLocalizations::sendVia(const QString& name) const {
    return tr("via %1").arg(name);
}

QString AppLocalizations::sendNoPinnedKey() const {
    return tr("No pinned host key — connect to it once first");
}

QString AppLocalizations::sendPlainNote() const {
    // The "~" is plain text in the message; nothing expands it.
    return tr("No agent: the key is added to ~/.ssh/authorized_keys");
}

QString AppLocalizations::sendKeyRestricted() const {
    // Long sources are split into adjacent literals, which the compiler joins into one string, so
    // the .ts entry is the whole sentence.
    return tr("The key was already there with restrictions (authorized_keys options such as from= or "
              "command=); nothing was added and they apply to the new device too");
}

QString AppLocalizations::sendJumpFailed(const QString& name) const {
    return tr("Not added: the key could not be added to the jump host %1").arg(name);
}

QString AppLocalizations::sendAddDevice() const {
    return tr("Add device");
}

QString AppLocalizations::sendExpired() const {
    // The same source as linkErrorExpired, so the two share one catalogue entry.
    return tr("The code expired — show a new one on the new device.");
}

QString AppLocalizations::sendNothingAccepted() const {
    // Shown when no server accepted the key, in which case nothing was sent.
    return tr("No server accepted the key — nothing was sent.");
}
