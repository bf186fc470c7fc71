/*
 * Holds the translated sentence for each error the describe functions can pick, grouped as the
 * header groups them. Each method calls tr and fills its placeholders with arg. An arg call given
 * several strings fills %1, %2 and %3 in one pass, so a "%2" inside an inserted path is left as it
 * is. The linkRelay texts, pairingRejected and pairingBadResponse start lower-case because they
 * are clauses or short notes rather than whole sentences.
 */
#include "app/l10n/texts_errors.h"

// ---- Connections, logins, keys, secrets and secure storage ----

QString ErrorTexts::unknownError() const {
    return tr("Unknown error");
}
QString ErrorTexts::internalError() const {
    // This is what an internal StateError shows, and the error's English detail is not part of it.
    return tr("Something went wrong in the app — please try again");
}
QString ErrorTexts::connectFailed() const {
    return tr("Connection failed — check the address, port and network");
}
QString ErrorTexts::connectionCancelled() const {
    return tr("The connection was cancelled.");
}
QString ErrorTexts::connectionClosed() const {
    return tr("The connection to the server was closed.");
}
QString ErrorTexts::handshakeFailed() const {
    return tr("The SSH handshake with the server failed. Check the address and port.");
}
QString ErrorTexts::authAborted() const {
    return tr("The connection broke off during login.");
}
QString ErrorTexts::authFailed() const {
    return tr("Login to the server failed.");
}
QString ErrorTexts::channelRefused() const {
    return tr("The server refused to open a channel.");
}
QString ErrorTexts::forwardRefused() const {
    return tr("The server refused the port forward.");
}
QString ErrorTexts::serverAnswerUnusable() const {
    return tr("The server gave an answer the app cannot use.");
}
QString ErrorTexts::localConnectFailed(const QString& detail) const {
    // detail is the SSH layer's own what() text, so it may stay in English inside a translated
    // sentence.
    return tr("The connection could not be set up on this computer (%1).").arg(detail);
}
QString ErrorTexts::agentNoAnswer() const {
    return tr("The agent on the server did not answer.");
}
QString ErrorTexts::agentBadAnswer(const QString& detail) const {
    // The compiler joins the two adjacent literals before tr sees them, so translators get one
    // source text.
    return tr("The agent on the server gave an answer the app cannot read (%1) — update the nuvrel-ssh "
              "agent.")
        .arg(detail);
}
QString ErrorTexts::deviceKeyFailed(const QString& detail) const {
    return tr("The device key failed: %1").arg(detail);
}
QString ErrorTexts::pinLockFailed(const QString& detail) const {
    return tr("The app lock failed: %1").arg(detail);
}
QString ErrorTexts::noServerAddresses() const {
    return tr("The server has no address — add one in the server's settings");
}
QString ErrorTexts::serverNotResponding() const {
    return tr("The server doesn't respond — check the address, port and network");
}
QString ErrorTexts::serverUnreachable() const {
    return tr("Can't reach the server — check the address, port and network");
}
QString ErrorTexts::handshakeTimeout() const {
    return tr("The server did not finish the SSH handshake in time. Check the address and port.");
}
QString ErrorTexts::trustDeclined() const {
    return tr("Server key not trusted — connection cancelled.");
}
QString ErrorTexts::hostKeyMismatch(const QString& expected, const QString& got) const {
    // Both keys are filled in one pass, so a "%2" that happened to be inside the expected key text
    // would not be replaced by the other key.
    return tr("The server key has changed! Expected %1, got %2. Connection stopped — this may be a "
              "man-in-the-middle attack.")
        .arg(expected, got);
}
QString ErrorTexts::passwordRefused() const {
    return tr("The server did not accept the password. Check it and try again.");
}
QString ErrorTexts::authRejected() const {
    return tr("The server rejected the login for this user. Check that the account may log in over SSH "
              "(AllowUsers, PermitRootLogin) — or pair again as a regular user.");
}
QString ErrorTexts::pairingNotNuvrel() const {
    return tr("This is not a Nuvrel SSH pairing code");
}
QString ErrorTexts::pairingUnsupportedVersion() const {
    return tr("Unsupported code version — update the app");
}
QString ErrorTexts::pairingDamaged() const {
    return tr("The pairing code is damaged — run “nuvrel-ssh” on the server again");
}
QString ErrorTexts::pairingExpired() const {
    return tr("The pairing code has expired — run “nuvrel-ssh” on the server again and scan the new one");
}
QString ErrorTexts::pairingAlreadyUsed() const {
    return tr("This pairing code was already used — generate a new one on the server");
}
QString ErrorTexts::pairingKeyNotStored() const {
    return tr("The server could not store the device key (permissions of ~/.ssh?)");
}
QString ErrorTexts::pairingRejected(const QString& error) const {
    // An empty server error shows as "?". For example, a pairing failure with no error string
    // gives "the server rejected pairing (?)".
    return tr("the server rejected pairing (%1)").arg(error.isEmpty() ? QStringLiteral("?") : error);
}
QString ErrorTexts::pairingBadResponse() const {
    return tr("unexpected server response — update the nuvrel-ssh agent");
}
QString ErrorTexts::oldAgent() const {
    // The version is part of the source text, so changing it means existing translations of this
    // text no longer match.
    return tr("This needs agent 0.1.25 or newer on the server (nuvrel-ssh update).");
}
QString ErrorTexts::keyUnsupported(const QString& detail) const {
    return tr("Unsupported key file: %1").arg(detail);
}
QString ErrorTexts::keyWrongPassphrase() const {
    return tr("Wrong passphrase");
}
QString ErrorTexts::keyPassphraseRequired() const {
    return tr("Passphrase required");
}
QString ErrorTexts::secretsUnreadable(const QString& path, const QString& reason) const {
    // The path is shown as given. The file manager's paths, by contrast, go through displayName in
    // fileText first.
    return tr("The secrets file %1 cannot be read (%2). It was left as it is.").arg(path, reason);
}
QString ErrorTexts::secretsDamaged(const QString& path) const {
    return tr("The secrets file %1 is damaged. It was left as it is.").arg(path);
}
QString ErrorTexts::storeFileUnusable(const QString& file, const QString& folder,
                                      const QString& reason) const {
    // file and folder come from appText, which splits the stored path and gives the folder in
    // native separators.
    return tr("“%1” in the folder “%2” can be neither read nor copied aside (%3). It was left as it is.")
        .arg(file, folder, reason);
}
QString ErrorTexts::secretsUnwritable(const QString& path, const QString& reason) const {
    return tr("The secrets file %1 cannot be written (%2).").arg(path, reason);
}
QString ErrorTexts::secretDamaged(const QString& name) const {
    return tr("The stored secret “%1” is damaged.").arg(name);
}
QString ErrorTexts::secureStorageFailed(const QString& detail) const {
    return tr("The system's credential storage failed: %1").arg(detail);
}
QString ErrorTexts::secureStorageAway(const QString& detail) const {
    // detail is the storage's own reason and is placed inside the parentheses unchanged.
    return tr("The system's credential storage holds this app's device key and passwords but does not answer "
              "(%1). Nothing was changed. Make sure it is running and unlocked, then try again.")
        .arg(detail);
}
QString ErrorTexts::hardwareKeyFailed(const QString& detail) const {
    return tr("The hardware key failed: %1").arg(detail);
}
QString ErrorTexts::fileNotFound(const QString& path) const {
    return tr("No such file or folder: %1").arg(path);
}
QString ErrorTexts::filePermissionDenied(const QString& path) const {
    return tr("Permission denied: %1").arg(path);
}
QString ErrorTexts::fileExists(const QString& path) const {
    return tr("Already exists: %1").arg(path);
}
QString ErrorTexts::fileNotAFolder(const QString& path) const {
    return tr("Not a folder: %1").arg(path);
}
QString ErrorTexts::fileIsAFolder(const QString& path) const {
    return tr("A folder is in the way: %1").arg(path);
}
QString ErrorTexts::fileUnsafeName(const QString& name) const {
    return tr("This name cannot be used there: %1").arg(name);
}
QString ErrorTexts::fileCaseTwins(const QString& path, const QString& other) const {
    // other is the second name that the case clash was found with, taken from FsError's detail.
    return tr("%1 and %2 differ only in case and cannot share a folder there").arg(path, other);
}
QString ErrorTexts::fileNoTargetFolder() const {
    return tr("No destination folder was chosen");
}
QString ErrorTexts::fileSizeMismatch(const QString& path) const {
    return tr("The copy of %1 came out at a different size; it was not kept").arg(path);
}
QString ErrorTexts::fileDamaged(const QString& path) const {
    return tr("%1 is damaged: writing it over in place stopped part-way. Retry to write it whole").arg(path);
}
QString ErrorTexts::fileConnectionLost(const QString& path) const {
    return tr("The connection to the server was lost while working on %1").arg(path);
}
QString ErrorTexts::fileCancelled(const QString& path) const {
    return tr("Cancelled: %1").arg(path);
}
QString ErrorTexts::fileIoError(const QString& path, const QString& detail) const {
    // This is the fallback for the io code and any code fileText does not list, and detail is the
    // error's own text.
    return tr("Cannot use %1: %2").arg(path, detail);
}

// ---- Device links and the relay (describeLinkError); the link-code screen names the first itself ----

QString ErrorTexts::linkErrorExpired() const {
    return tr("The code expired — show a new one on the new device.");
}
QString ErrorTexts::linkErrorGone() const {
    return tr("The code is unknown, already used or expired.");
}
QString ErrorTexts::linkErrorBadPayload() const {
    return tr("The data could not be verified (wrong code?).");
}
QString ErrorTexts::linkErrorRelay(const QString& detail) const {
    // detail is either a clause from networkText or the relay's own message, with "?" when the
    // relay gave none.
    return tr("Relay not reachable: %1").arg(detail);
}
QString ErrorTexts::linkRelayRefused() const {
    // This and the following five clauses start lower-case because they are placed after "Relay
    // not reachable: ".
    return tr("the connection was refused");
}
QString ErrorTexts::linkRelayNotFound() const {
    return tr("its address could not be found — check the internet connection");
}
QString ErrorTexts::linkRelayClosed() const {
    return tr("the connection was closed");
}
QString ErrorTexts::linkRelayTimeout() const {
    return tr("no answer in time");
}
QString ErrorTexts::linkRelayOffline() const {
    return tr("no network — check the internet connection");
}
QString ErrorTexts::linkRelayProxy() const {
    return tr("the proxy did not let the connection through");
}
QString ErrorTexts::linkErrorNotConfirmed() const {
    // This is chosen only when the relay's message equals the fixed string that describeLinkError
    // checks for.
    return tr("A server did not confirm the access.");
}
QString ErrorTexts::linkErrorOfferDamaged() const {
    return tr("The device code is damaged — show a new code on the new device.");
}
QString ErrorTexts::linkErrorRelayTls(const QString& detail) const {
    // TLS failures get this sentence, and any other unreadable relay answer gets
    // linkErrorRelayAnswer.
    return tr("The relay's certificate was not accepted: %1").arg(detail);
}
QString ErrorTexts::linkErrorRelayAnswer(const QString& detail) const {
    return tr("The relay's answer could not be read: %1").arg(detail);
}

// ---- A server without the agent; the terminal and the sessions sheet show it too ----

QString ErrorTexts::sessionAgentMissingNotice() const {
    return tr(
        "nuvrel-ssh is not installed on this server (or not on its PATH) — see “How to install the agent”");
}

// ---- The PIN lock's record ----

QString ErrorTexts::pinRecordDamaged() const {
    return tr("The stored app PIN is damaged and cannot be checked.");
}
QString ErrorTexts::pinRecordUnreadable(const QString& detail) const {
    // This is used when the record exists but could not be read for a given reason. With no
    // reason, pinRecordMissing is used instead.
    return tr("The app PIN cannot be read (%1). Nothing was counted; try again.").arg(detail);
}
QString ErrorTexts::pinRecordMissing() const {
    return tr("No app PIN is stored, so none can be checked.");
}

// ---- A key the server did not take; the pairing screens show it too ----

QString ErrorTexts::keyNotAdded(const QString& error) const {
    // error is InstallFailed's own error text, placed unchanged after the prefix.
    return tr("Key not added: %1").arg(error);
}
