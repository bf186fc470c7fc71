// The texts of errors (describeError, describeLinkError) and the few screens that name an error themselves.
#pragma once

#include "app/l10n/app_localizations.h"

class ErrorTexts : public AreaTexts {
#if 0 // lupdate reads this: the texts keep the context "AppLocalizations" of the one catalogue.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    using AreaTexts::AreaTexts;

    // Connections, logins, keys, secrets and secure storage.
    QString unknownError() const;
    QString internalError() const;
    QString connectFailed() const;
    QString connectionCancelled() const;
    QString connectionClosed() const;
    QString handshakeFailed() const;
    QString authAborted() const;
    QString authFailed() const;
    QString channelRefused() const;
    QString forwardRefused() const;
    QString serverAnswerUnusable() const;
    QString localConnectFailed(const QString& detail) const;
    QString agentNoAnswer() const;
    QString agentBadAnswer(const QString& detail) const;
    QString deviceKeyFailed(const QString& detail) const;
    QString pinLockFailed(const QString& detail) const;
    QString noServerAddresses() const;
    QString serverNotResponding() const;
    QString serverUnreachable() const;
    QString handshakeTimeout() const;
    QString trustDeclined() const;
    QString hostKeyMismatch(const QString& expected, const QString& got) const;
    QString passwordRefused() const;
    QString authRejected() const;
    QString pairingNotNuvrel() const;
    QString pairingUnsupportedVersion() const;
    QString pairingDamaged() const;
    QString pairingExpired() const;
    QString pairingAlreadyUsed() const;
    QString pairingKeyNotStored() const;
    QString pairingRejected(const QString& error) const;
    QString pairingBadResponse() const;
    QString oldAgent() const;
    QString keyUnsupported(const QString& detail) const;
    QString keyWrongPassphrase() const;
    QString keyPassphraseRequired() const;
    QString secretsUnreadable(const QString& path, const QString& reason) const;
    QString secretsDamaged(const QString& path) const;
    QString storeFileUnusable(const QString& file, const QString& folder, const QString& reason) const;
    QString secretsUnwritable(const QString& path, const QString& reason) const;
    QString secretDamaged(const QString& name) const;
    QString secureStorageFailed(const QString& detail) const;
    // Start-up stopped: the storage that holds the device key did not answer.
    QString secureStorageAway(const QString& detail) const;
    QString hardwareKeyFailed(const QString& detail) const;
    // The file manager's errors, by FsError code.
    QString fileNotFound(const QString& path) const;
    QString filePermissionDenied(const QString& path) const;
    QString fileExists(const QString& path) const;
    QString fileNotAFolder(const QString& path) const;
    QString fileIsAFolder(const QString& path) const;
    QString fileUnsafeName(const QString& name) const;
    QString fileCaseTwins(const QString& path, const QString& other) const;
    QString fileNoTargetFolder() const;
    QString fileSizeMismatch(const QString& path) const;
    QString fileDamaged(const QString& path) const;
    QString fileConnectionLost(const QString& path) const;
    QString fileCancelled(const QString& path) const;
    QString fileIoError(const QString& path, const QString& detail) const;

    // Device links and the relay (describeLinkError); the link-code screen names the first itself.
    QString linkErrorExpired() const;
    QString linkErrorGone() const;
    QString linkErrorBadPayload() const;
    QString linkErrorRelay(const QString& detail) const;
    QString linkRelayRefused() const;
    QString linkRelayNotFound() const;
    QString linkRelayClosed() const;
    QString linkRelayTimeout() const;
    QString linkRelayOffline() const;
    QString linkRelayProxy() const;
    QString linkErrorNotConfirmed() const;
    QString linkErrorOfferDamaged() const;
    QString linkErrorRelayTls(const QString& detail) const;
    QString linkErrorRelayAnswer(const QString& detail) const;

    // A server without the agent; the terminal and the sessions sheet show it too.
    QString sessionAgentMissingNotice() const;

    // The PIN lock's record.
    QString pinRecordDamaged() const;
    QString pinRecordUnreadable(const QString& detail) const;
    QString pinRecordMissing() const;

    // A key the server did not take; the pairing screens show it too.
    QString keyNotAdded(const QString& error) const;
};
