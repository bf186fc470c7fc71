// The message catalogue: every user-visible text, in English or Polish. Texts are Qt Linguist sources
// (nuvrel_en.ts, nuvrel_pl.ts, compiled to .qm at build time); each catalogue object translates through its
// own translator, so two languages can be used side by side. Screens take the one in force from current().
//
// Adding a text: one method here, its tr() call in app_localizations.cpp, one line in each .ts file.
#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

class QTranslator;

class AppLocalizations {
#if 0 // lupdate reads this to take the class as the context of its tr() texts; the compiler uses tr() below.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    virtual ~AppLocalizations();
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

    // "en" or "pl": the canonical locale name, which also picks the plural rules.
    const QString& localeName() const {
        return localeName_;
    }

    // The catalogue the user interface shows now (English until installAppTranslators picks another).
    static const AppLocalizations& current();
    static void setCurrent(const AppLocalizations& l10n);

    // Errors (describeError).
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
    QString secretsUnwritable(const QString& path, const QString& reason) const;
    QString secretDamaged(const QString& name) const;
    QString secureStorageFailed(const QString& detail) const;
    // Start-up stopped: the storage that holds the device key did not answer.
    QString secureStorageAway(const QString& detail) const;
    // "secrets.json" whose values lost to the storage's, kept as `aside`.
    QString secretsKeptAside(const QString& aside) const;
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
    QString fileConnectionLost(const QString& path) const;
    QString fileCancelled(const QString& path) const;
    QString fileIoError(const QString& path, const QString& detail) const;

    // Diagnostics: the consent question and the screen.
    QString diagConsentTitle() const;
    QString diagConsentBody() const; // five paragraphs separated by an empty line
    QString diagDontSend() const;
    QString diagTurnOn() const;
    QString diagTitle() const;
    QString diagCopy() const;
    QString diagShipSwitch() const;
    QString diagShipSubtitle() const;

    // Plurals.
    QString sftpDeleteMany(int count) const; // two or more items
    QString webGranted(const QString& name, int count) const;
    QString linkDone(const QString& name, int count) const;
    QString linkReceived(int count, const QString& name) const;
    // A store file that start-up could not read in full and kept aside as `aside`.
    QString storeSetAside(const QString& file, const QString& aside) const;
    QString storeEntriesSetAside(const QString& file, const QString& aside, int count) const;
    // The names of the entries left out, each already quoted with quotedName.
    QString storeLeftOutNames(const QString& names) const;
    QString quotedName(const QString& name) const;
    QString setAsideTitle() const;
    QString setAsideDismiss() const;

    // The link-code screen, its review of received servers and the device-link errors.
    QString linkTitle() const;
    QString linkConnectSubtitle() const;
    QString linkScanHint() const;
    QString linkNoCamera() const;
    QString linkValidFor(const QString& time) const;
    QString linkWaiting() const;
    QString linkPasswordsNote() const;
    QString linkNewCode() const;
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

    // Common answers and actions.
    QString commonCancel() const;
    QString commonSave() const;
    QString commonOk() const;
    QString commonBack() const;

    // Host list and the device key dialog.
    QString hostsAddServer() const;
    QString hostsSearch() const;
    QString hostsNoMatch(const QString& query) const;
    QString hostsPersistentSessions() const;
    QString hostsEdit() const;
    QString hostsDelete() const;
    QString hostsDeleteTitle(const QString& name) const;
    QString hostsRevokeHint() const;
    QString hostsEmptyTitle() const;
    QString hostsEmptyText() const;
    QString hostsAddManually() const;
    QString hostsAddManuallySubtitle() const;
    QString deviceKeyTitle() const;
    QString deviceKeyHint() const;
    QString deviceKeyPrivate(const QString& storage) const;
    QString deviceKeyCopied() const;
    QString keyStorageSecureEnclave() const;
    QString keyStorageStrongBox() const;
    QString keyStorageTee() const;
    QString keyStorageTpm() const;
    QString keyStorageSoftware() const;

    // Host form.
    QString hostFormEditTitle() const;
    QString hostFormNewTitle() const;
    QString hostFormName() const;
    QString hostFormAddress() const;
    QString hostFormEnterAddress() const;
    QString hostFormBadAddress(const QString& address) const;
    QString hostFormPort() const;
    QString hostFormPortRange() const;
    QString hostFormUser() const;
    QString hostFormEnterUser() const;
    QString hostFormPassword() const;
    QString hostFormDeviceKey() const;
    QString hostFormKeyFile() const;
    QString hostFormPasswordKeep() const;
    QString hostFormPasswordStored() const;
    QString hostFormPasswordInFile() const;
    QString hostFormNoKey() const;
    QString hostFormDeviceKeyNote() const;
    QString hostFormJump() const;
    QString hostFormJumpNote() const;
    QString hostFormDirect() const;
    QString hostFormAgent() const;
    QString hostFormAgentSubtitle() const;
    QString hostFormTmux() const;
    QString hostFormTmuxSubtitle() const;
    QString hostFormTheme() const;
    QString hostFormThemeFromSettings() const;
    QString hostFormTunnels() const;
    QString hostFormTunnelsSubtitle() const;
    QString hostFormStartedByHand() const;
    QString hostFormTemplates() const;
    QString hostFormTemplatesSubtitle() const;
    QString hostFormTrustedKey() const;
    QString hostFormForget() const;
    QString hostFormDiscardTitle() const;
    QString hostFormKeepEditing() const;
    QString hostFormDiscard() const;

    // Tunnel editor.
    QString tunnelAddTitle() const;
    QString tunnelEditTitle() const;
    QString tunnelLocal() const;
    QString tunnelRemote() const;
    QString tunnelSocks() const;
    QString tunnelLocalHelp() const;
    QString tunnelRemoteHelp() const;
    QString tunnelSocksHelp() const;
    QString tunnelPortOnServer() const;
    QString tunnelPortOnDevice() const;
    QString tunnelTargetHost() const;
    QString tunnelTargetPort() const;
    QString tunnelAutoStart() const;
    QString tunnelAllInterfaces() const;
    QString tunnelAllWarning() const;
    QString tunnelListenPortRange() const;

    // Session-template editor.
    QString templateAddTitle() const;
    QString templateEditTitle() const;
    QString templateDir() const;
    QString templateCmd() const;
    QString templateNameRule() const;

    // Terminal colour themes.
    QString themeDefault() const;
    QString themeLight() const;
    // "default" and "light" are translated; the other theme names are the same in every language.
    QString terminalThemeName(const QString& key) const;

    // Terminal screen.
    QString terminalConnecting() const;
    QString terminalReconnecting() const;
    QString terminalConnectingWith(const QString& error) const;
    QString terminalReconnectingWith(const QString& error) const;
    // While the password dialog is open over the terminal.
    QString terminalAwaitingPassword() const;
    QString terminalAwaitingPasswordWith(const QString& error) const;
    QString terminalNow() const;
    QString terminalClose() const;
    QString terminalConnectAgain() const;
    QString terminalNewSession() const;
    QString terminalPaste() const;
    QString terminalPasswordRejected() const;
    QString terminalSessionEnded() const;
    QString terminalSessionEndedCode() const; // %1: the exit code
    QString terminalLockedNotice() const;     // a notice's text while the app is locked
    QString terminalDeviceRejected() const;
    // %1: the jump host's name, %2: why it refused (one of the two texts above or an error's text).
    QString terminalJumpHostRefused(const QString& name, const QString& reason) const;
    QString terminalFinished(const QString& command, const QString& duration) const;

    // Terminal menu, snippets, server information and the tunnels sheet.
    QString menuSnippets() const;
    QString menuMore() const;
    QString menuSessions() const;
    QString menuServerInfo() const;
    QString menuFiles() const;
    QString menuTunnels() const;
    QString menuTunnelsActive(int count) const;
    QString snippetAdd() const;
    QString snippetEdit() const;
    QString snippetAddHint() const;
    QString snippetCommand() const;
    QString serverInfoUptime(int days, int hours, int minutes) const;
    QString serverInfoLoad() const;
    QString serverInfoMemory() const;
    QString serverInfoDisk() const;
    QString tunnelsNone() const;
    QString tunnelStopped() const;
    QString tunnelStarting() const;
    QString tunnelActive() const;
    QString tunnelPortBusy() const;
    QString tunnelError(const QString& message) const;
    QString sessionGoneNotice() const;
    QString sessionReconnectedNotice() const;
    QString sessionReconnectedNewShellNotice() const;
    QString sessionNoLongerSharedNotice() const;
    QString sessionHistoryOffNotice() const;
    QString sessionAgentMissingNotice() const;
    QString sessionTmuxMissingNotice() const;
    // Kept with its %1 and %2 (sizes in MiB): the session fills them in.
    QString sessionInputTooLargeNotice() const;

    // Key-bar editor and the mouse-wheel modes of full-screen programs.
    QString keyBarTitle() const;
    QString keyBarDefaults() const;
    QString keyBarTwoRows() const;
    QString keyBarHint() const;
    QString keyBarAddKey() const;
    QString keyBarRemove() const;
    QString altScrollArrows() const;
    QString altScrollMouse() const;
    // The mouse-wheel mode of full-screen programs: "auto", "mouse", "tmux", "arrows"; anything else reads
    // like "auto".
    QString altScrollLabel(const QString& mode) const;

    // Terminal tabs.
    QString tabsServers() const;
    QString tabsNewTab() const;
    QString tabsCloseTab() const;
    QString tabsCloseAllTitle() const;
    QString tabsCloseAllText(int count) const; // two or more tabs
    QString tabsClose() const;

    // Terminal selection bar.
    QString selectionCopy() const;
    QString selectionCopied() const;
    QString selectionCancel() const;

    // Password and trust prompts before a connection.
    QString promptPasswordTitle() const;
    QString promptPasswordRejectedTitle() const;
    QString promptPasswordText(const QString& user, const QString& host) const;
    QString promptPasswordRejectedText(const QString& user, const QString& host) const;
    QString promptPasswordField() const;
    QString promptConnect() const;
    QString promptTrustTitle() const;
    // The trust question around the key's fingerprint, which is shown on its own in a fixed-width font.
    QString promptTrustIntro(const QString& label, const QString& keyType) const;
    QString promptTrustCompare(const QString& keyFile) const;
    QString promptTrust() const;

    // Server imports and imported keys.
    QString hostsImportSsh() const;
    QString hostsImportPutty() const;
    QString importNotFound(const QString& path) const;
    QString importNoServers() const;
    QString importNoNewServers() const;
    QString importCannotRead(const QString& what, const QString& reason) const;
    QString importPuttySessions() const;
    QString importReasonNotFound() const;
    QString importReasonNotAFile() const;
    QString importReasonTooLarge() const;
    QString importReasonNotUtf8() const;
    QString importReasonNoStart(const QString& detail) const;
    QString importReasonTimedOut() const;
    QString importPreviewTitle() const;
    QString importPreviewKeyNote() const;
    QString importVia(const QString& jump) const;
    QString importAlreadySaved() const;
    QString importLike(const QString& name) const;
    QString importButton() const;
    QString importButtonCount(int count) const;
    QString keyPassphraseTitle(const QString& name) const;
    QString keyImportTitle() const;
    QString keyChooseFile() const;
    QString keyNoFileDialog() const;
    QString keyImported(const QString& name) const;
    QString keyCannotRead(const QString& reason) const;
    QString keyFileText() const; // the device key is in secure hardware
    // The device key is a software key kept in `where` (keyStorageSoftware or keyStorageFile).
    QString keyFileTextSoftware(const QString& where) const;
    QString keysTitle() const;
    QString keysCopyPublic() const;
    QString keysDeleteTitle(const QString& name) const;
    QString keysDeleteText() const;
    // "No new servers" for 0.
    QString importCount(int count) const;

    // PIN lock.
    QString pinRecordDamaged() const;
    QString pinRecordUnreadable(const QString& detail) const;
    QString pinRecordMissing() const;

    // File manager (SFTP).
    QString sftpTitle(const QString& host) const;
    QString sftpThisComputer() const;
    QString sftpUpload() const;
    QString sftpDownload() const;
    QString sftpFileError(const QString& error) const;
    QString sftpTransfers() const;
    QString sftpClearFinished() const;
    QString sftpQueueHint() const;
    QString sftpWaiting() const;
    QString sftpFileCount(int done, int total) const;
    QString sftpDone() const;
    QString sftpFailed(const QString& error) const;
    QString sftpCancelled() const;
    QString sftpSkipped() const;
    QString sftpLinksSkipped(int count) const;
    QString sftpWrittenInPlace(int count) const;
    QString sftpInPlaceOwner(const QString& path) const;
    QString sftpInPlaceHardLinks(const QString& path) const;
    QString sftpInPlaceFolder(const QString& path) const;
    QString sftpLinkToFolder(const QString& path) const;
    QString sftpLinkDangling(const QString& path) const;
    QString sftpLinkUnreadable(const QString& path) const;
    QString sftpRetry() const;
    QString sftpRemoveFromList() const;
    QString sftpExistsTitle(const QString& name) const;
    QString sftpReplaceText(const QString& path, const QString& size) const;
    QString sftpCancelTransfer() const;
    QString sftpSkipAll() const;
    QString sftpSkip() const;
    QString sftpOverwriteAll() const;
    QString sftpOverwrite() const;
    QString sftpNewFolder() const;
    QString sftpRefresh() const;
    QString sftpUp() const;
    QString sftpHomeFolder() const;
    QString sftpEmptyFolder() const;
    QString sftpOpen() const;
    QString sftpRename() const;
    QString sftpPermissions() const;
    QString sftpDeleteOne(const QString& name) const;
    QString sftpDeleteText() const;
    QString sftpPermissionsOf(const QString& name) const;
    QString sftpRead() const;
    QString sftpWrite() const;
    QString sftpExecute() const;
    QString sftpOwner() const;
    QString sftpGroup() const;
    QString sftpOthers() const;
    // Sessions sheet, new sessions and the agent help page (app_localizations_sessions.cpp).
    QString sessionsButton() const;
    QString sessionsTitle(const QString& host) const;
    QString sessionsRefresh() const;
    QString sessionsNone() const;
    QString sessionsUnnamed() const;
    QString sessionsHandsOver(const QString& owner) const;
    QString sessionsFrom(const QString& owner) const;
    QString sessionsViewOnly() const;
    QString sessionsInterrupted() const;
    QString sessionsShared(const QString& users) const;
    // %1: why the hosts file could not be saved.
    QString sessionsNotSaved(const QString& reason) const;
    QString sessionsOpenOn(const QString& device) const;
    QString sessionsOpenOnMany(int count, const QString& devices) const;
    QString sessionsAnotherDevice() const;
    QString sessionsShare() const;
    QString sessionsHandOver() const;
    QString sessionsStopSharing() const;
    QString sessionsEnd() const;
    QString sessionsEndTitle(const QString& name) const;
    QString sessionsEndText() const;
    QString sessionsDeleteTemplate(const QString& name) const;
    QString sessionsShareTitle() const;
    QString sessionsHandOverTitle() const;
    QString sessionsShareText() const;
    QString sessionsHandOverText() const;
    QString sessionsUserField() const;
    QString sessionsViewOnlySwitch() const;
    QString sessionsShareButton() const;
    QString sessionsHandOverButton() const;
    QString newSessionName() const;
    QString newSessionCreateDir(const QString& name) const;
    QString newSessionRun() const;
    QString newSessionSaveTemplate() const;
    QString newSessionShareWith() const;
    QString newSessionBadUser() const;
    QString newSessionStart() const;
    QString agentHelpLink() const;
    QString agentHelpTitle() const;
    QString agentHelpIntro() const;
    QString agentHelpInstallStep() const;
    QString agentHelpInstallText() const;
    QString agentHelpInstallNote() const;
    QString agentHelpPackages() const;
    QString agentHelpAptNote() const;
    QString agentHelpRpmNote() const;
    QString agentHelpOther() const;
    QString agentHelpStaticNote() const;
    QString agentHelpManual() const;
    QString agentHelpManualNote() const;
    QString agentHelpRunStep() const;
    QString agentHelpRunText() const;
    QString agentHelpRootWarning() const;
    QString agentHelpRunNote() const;
    QString agentHelpScanStep() const;
    QString agentHelpScanText() const;
    QString agentHelpTrouble() const;
    QString agentHelpAddressTitle() const;
    QString agentHelpAddressText() const;
    QString agentHelpNatTitle() const;
    QString agentHelpNatText() const;
    QString agentHelpPortTitle() const;
    QString agentHelpPortText() const;
    QString agentHelpFirewallTitle() const;
    QString agentHelpFirewallText() const;
    QString agentHelpRejectedTitle() const;
    QString agentHelpRejectedText() const;
    QString agentHelpNoSshTitle() const;
    QString agentHelpNoSshText() const;
    QString agentHelpManaging() const;
    QString agentHelpDevicesTitle() const;
    QString agentHelpDevicesText() const;
    QString agentHelpRevokeTitle() const;
    QString agentHelpRevokeText() const;
    QString agentHelpSessionsTitle() const;
    QString agentHelpSessionsText() const;
    QString agentHelpComputerTitle() const;
    QString agentHelpComputerText() const;
    QString agentHelpShareTitle() const;
    QString agentHelpShareText() const;
    QString agentHelpHandOverTitle() const;
    QString agentHelpHandOverText() const;
    QString agentHelpHooksTitle() const;
    QString agentHelpHooksText() const;
    QString agentHelpStatusTitle() const;
    QString agentHelpStatusText() const;
    // Settings page, the app lock and its PIN screens.
    QString keyStorageFile() const;
    QString pinFieldPin() const;
    QString pinFieldPassword() const;
    QString pinTooManyAttempts(const QString& wait) const;
    QString pinWrong() const;
    QString pinUnlock() const;
    QString pinForgot() const;
    QString pinResetTitle() const;
    QString pinResetText() const;
    QString pinResetConfirm() const;
    QString pinSetTitle() const;
    QString pinChoicePin() const;
    QString pinChoicePassword() const;
    QString pinRepeat() const;
    QString pinLengthRule() const;
    QString passwordLengthRule() const;
    QString pinEntriesDiffer() const;
    QString pinVerifyTitle() const;
    QString systemUnlockUnavailable() const;
    QString systemUnlockUnavailableLockOff() const;
    QString settingsTitle() const;
    QString settingsAppearance() const;
    QString settingsTerminal() const;
    QString settingsSecurity() const;
    QString settingsMore() const;
    QString settingsLanguage() const;
    QString settingsAuto() const;
    QString settingsTheme() const;
    QString settingsDark() const;
    QString settingsAccent() const;
    QString settingsFontSize(int size) const;
    QString settingsColorScheme() const;
    QString settingsCursor() const;
    QString settingsKeepAwake() const;
    QString settingsKeepAwakeSub() const;
    QString settingsAltScroll() const;
    QString settingsAltScrollSub() const;
    QString settingsTmuxPrefix() const;
    QString settingsTmuxPrefixSub() const;
    QString settingsShowKeyBar() const;
    QString settingsShowKeyBarSub() const;
    QString settingsKeyBarSub() const;
    QString settingsPush() const;
    QString settingsPushSub() const;
    QString settingsAppLock() const;
    QString settingsAppLockPinSub() const;
    QString settingsAppLockSystemSub(const QString& when) const;
    QString lockWhenLeaving() const;
    QString lockWhenAway(const QString& span) const;
    QString settingsUnlockWith() const;
    QString settingsMethodSystem() const;
    QString settingsMethodPin() const;
    QString settingsChangePin() const;
    QString settingsLockAfter() const;
    QString lockAfterImmediately() const;
    QString lockAfterSeconds(int seconds) const;
    QString lockAfterMinutes(int minutes) const;
    QString settingsImportedKeys() const;
    QString settingsSecretsPlace() const;
    QString secretsInSystemStore() const;
    QString secretsInFile() const;
    QString settingsAbout() const;
    QString settingsInstallAgent() const;
    // Updates: the banner, the settings rows and the question before installing.
    QString updateIdle() const;
    QString updateChecking() const;
    QString updateUpToDate() const;
    QString updateAvailable(const QString& label) const;
    QString updateDownloading(int percent) const;
    QString updateInstalling() const;
    QString updateOpened() const;
    QString updateErrorSignature() const;
    QString updateErrorChecksum() const;
    QString updateErrorInstall() const;
    QString updateErrorNetwork() const;
    QString updateLater() const;
    QString updateDownloadAndInstall() const;
    QString updateOpenDownloadPage() const;
    QString updateNoInstaller() const;
    QString updateCheckSwitch() const;
    QString updateFromStore() const;
    QString updateTestBuild() const;
    QString updateAutoInstall() const;
    QString updateAutoInstallHint() const;
    QString updateCheckNow() const;
    QString updateCloseTabsText() const;
    QString updateCancel() const;

    // Installing keys, pairing with a server, the scan screen and sending servers.
    QString keyNotAdded(const QString& error) const;
    QString hostsPastePairingCode() const;
    QString hostsSendServers() const;
    QString hostsSendServersSubtitle() const;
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
    QString commonNext() const;
    QString sendInvalidCode() const;
    QString sendCodeForeignChar(QChar c) const;
    QString linkFromOutside() const;
    QString sendHeader(const QString& name) const;
    QString sendSubtitle() const;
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
    QString hostsBrowsers() const;
    QString hostsBrowsersSubtitle() const;
    QString webAccessTitle() const;
    QString webAccessHeader(const QString& name) const;
    QString webAccessSubtitle() const;
    QString webOfferKey(const QString& keyType, const QString& fingerprint, const QString& code) const;
    QString webAccessFor() const;
    QString webHours(int hours) const;
    QString webViewOnly() const;
    QString webViewOnlySubtitle() const;
    QString webViaRelay() const;
    QString webViaRelaySubtitle() const;
    QString webViaPhone() const;
    QString webViaPhoneSubtitle() const;
    QString webNoUsableHost() const;
    QString webCouldNotVouch(const QString& relayHost) const;
    QString webLetIn() const;
    QString webStartBridge() const;
    QString webDone() const;
    QString webGrantsTitle() const;
    QString webGrantsIntro() const;
    QString webGrantsEmpty(const QString& address) const;
    QString webGrantUntil(const QString& time) const;
    QString webServerCount(int count) const;
    QString webDisconnect() const;
    QString webRelayUnreachable() const;
    QString webRelayUnreachableKeysRemoved() const;
    QString webKeysLeft(int count) const;
    QString webBridgeTitle() const;
    QString webBridgeEnded() const;
    QString webBridgeEndedKeysLeft(int count) const;
    QString webBridgeConnecting() const;
    QString webBridgeConnections(int count) const;
    QString webBridgeNote() const;
    QString linkUnknownCode() const;
    QString linkBadPayload() const;
    QString linkRelayUnreachable(const QString& detail) const;

  protected:
    AppLocalizations(QString localeName, std::unique_ptr<QTranslator> catalogue);
    // A text of the context "AppLocalizations"; %n is replaced by n when n >= 0. A text missing from the
    // catalogue is shown as its English source.
    QString tr(const char* source, const char* disambiguation = nullptr, int n = -1) const;

  private:
    QString localeName_;
    std::unique_ptr<QTranslator> catalogue_;
};

class AppLocalizationsEn final : public AppLocalizations {
  public:
    AppLocalizationsEn();
};

class AppLocalizationsPl final : public AppLocalizations {
  public:
    AppLocalizationsPl();
};

class UnsupportedLocale : public std::runtime_error {
  public:
    explicit UnsupportedLocale(const QString& locale);
};

// Whether the catalogue has the language of `locale` ("en", "pl", "pl_PL", "en-GB", ...).
bool isSupportedLocale(const QString& locale);
// The process-wide catalogue for the language of `locale`; throws UnsupportedLocale for any other language.
const AppLocalizations& lookupAppLocalizations(const QString& locale);
