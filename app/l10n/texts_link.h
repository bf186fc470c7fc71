// The texts of device links, pairing, sending servers and browser access (app/ui/link).
#pragma once

#include "app/l10n/app_localizations.h"

// LinkTexts adds no data members and no constructors of its own. It takes over AreaTexts'
// constructors, and each member is a const getter that returns a QString by value, so one instance
// can serve any screen of the link area.
class LinkTexts : public AreaTexts {
#if 0 // lupdate reads this: the texts keep the context "AppLocalizations" of the one catalogue.
    // The compiler never sees this macro, so it gives the class no tr of its own. It only tells
    // lupdate which context these strings belong to. That name must read the same in every area
    // header, as it does in LockTexts and SessionsTexts, for all texts to land in the one context.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    using AreaTexts::AreaTexts;

    // Servers sent, received and let in.
    QString webGranted(const QString& name, int count) const;
    // linkDone takes the name first and the count second, but linkReceived takes them the other
    // way round, so a caller moving between the two must swap its arguments.
    QString linkDone(const QString& name, int count) const;
    QString linkReceived(int count, const QString& name) const;

    // The link-code screen and its review of received servers.
    QString linkTitle() const;
    QString linkScanHint() const;
    QString linkNoCamera() const;
    // time is taken as ready-made text, so any formatting of the remaining validity happens before
    // the call.
    QString linkValidFor(const QString& time) const;
    QString linkWaiting() const;
    QString linkPasswordsNote() const;
    QString linkNewCode() const;
    QString linkPurpose() const;
    QString linkProblemPhoneHint() const;
    QString linkReviewTitle(const QString& from) const;
    QString linkReviewHint() const;
    QString linkReviewNew() const;
    QString linkReviewNoJump() const;
    QString linkReviewFills(const QString& name) const;
    QString linkReviewSame(const QString& name) const;
    QString linkReviewSession(const QString& session) const;
    QString linkReviewTemplates() const;
    QString linkReviewAccept() const;
    QString linkReviewDecline() const;
    QString linkDeclined() const;

    // The host list's and the host form's texts that the link screens show too.
    QString hostsAddServer() const;
    QString hostsPersistentSessions() const;
    QString hostsAddManuallySubtitle() const;
    QString hostFormPassword() const;
    QString hostFormDeviceKey() const;
    QString hostFormKeyFile() const;

    // Installing keys, pairing with a server, the scan screen and sending servers.
    QString hostsSendServers() const;
    // addresses arrives as a single string, so the caller must already have joined several
    // addresses into it; only port is passed as a number.
    QString pairAskText(const QString& name, const QString& user, const QString& addresses, int port) const;
    QString pairingProgress() const;
    QString pairedWith(const QString& name) const;
    QString pairUpdateTitle() const;
    QString pairUpdateText(const QString& name, const QString& changes) const;
    QString pairKeepOld() const;
    QString pairChangeIt() const;
    QString pairChangeAddresses(const QString& from, const QString& to) const;
    QString pairChangePort(const QString& from, const QString& to) const;
    QString pairChangeLogin(const QString& from, const QString& to) const;
    QString pairChangeMode(const QString& from, const QString& to) const;
    QString pairedKeptOld(const QString& name) const;
    QString pairingFailedMessage(const QString& reason) const;
    QString pairingKeyMismatch() const;
    QString scanTitle() const;
    QString scanHint() const;
    QString sendCodeLabel() const;
    QString sendInvalidCode() const;
    // Takes only the single offending character as a QChar, not the whole code that was typed.
    QString sendCodeForeignChar(QChar c) const;
    QString linkFromOutside() const;
    QString sendHeader(const QString& name) const;
    QString sendSubtitle() const;
    // sendOfferKey and webOfferKey take the same three strings in the same order: key type,
    // fingerprint, code.
    QString sendOfferKey(const QString& keyType, const QString& fingerprint, const QString& code) const;
    QString sendVia(const QString& name) const;
    QString sendNoPinnedKey() const;
    QString sendPlainNote() const;
    QString sendKeyRestricted() const;
    QString sendJumpFailed(const QString& name) const;
    QString sendAddDevice() const;
    QString sendExpired() const;
    QString sendNothingAccepted() const;

    // Browser access: letting a browser in, the list of browsers let in, the phone bridge.
    QString webAccessTitle() const;
    QString webAccessHeader(const QString& name) const;
    QString webAccessSubtitle() const;
    QString webOfferKey(const QString& keyType, const QString& fingerprint, const QString& code) const;
    QString webAccessFor() const;
    // hours comes in as an int, unlike linkValidFor and webGrantUntil, whose time arguments arrive
    // as preformatted text.
    QString webHours(int hours) const;
    QString webViewOnly() const;
    QString webViewOnlySubtitle() const;
    QString webViaRelay() const;
    QString webViaRelaySubtitle() const;
    QString webViaPhone() const;
    QString webViaPhoneSubtitle() const;
    QString webNoUsableHost() const;
    // Only the relay's host name is passed in as text; no reason for the failure is given to this
    // getter.
    QString webCouldNotVouch(const QString& relayHost) const;
    QString webLetIn() const;
    QString webStartBridge() const;
    QString webDone() const;
    QString webGrantsTitle() const;
    QString webGrantsIntro() const;
    QString webGrantsEmpty(const QString& address) const;
    QString webGrantUntil(const QString& time) const;
    // webServerCount, webKeysLeft, webBridgeEndedKeysLeft and webBridgeConnections each take a
    // bare int count and no names.
    QString webServerCount(int count) const;
    QString webDisconnect() const;
    QString webRelayUnreachable() const;
    QString webRelayUnreachableKeysRemoved() const;
    QString webKeysLeft(int count) const;
    QString webBridgeTitle() const;
    QString webBridgeEnded() const;
    // This is the variant of webBridgeEnded that also carries a count, for the case where keys are
    // left.
    QString webBridgeEndedKeysLeft(int count) const;
    QString webBridgeConnecting() const;
    QString webBridgeConnections(int count) const;
    QString webBridgeNote() const;
    QString linkUnknownCode() const;
    QString linkBadPayload() const;
    // detail is passed through as text, unlike linkUnknownCode and linkBadPayload, which take no
    // arguments.
    QString linkRelayUnreachable(const QString& detail) const;
};
