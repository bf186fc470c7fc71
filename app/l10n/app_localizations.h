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
    QString hardwareKeyFailed(const QString& detail) const;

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
    QString hostFormPort() const;
    QString hostFormPortRange() const;
    QString hostFormUser() const;
    QString hostFormEnterUser() const;
    QString hostFormPassword() const;
    QString hostFormDeviceKey() const;
    QString hostFormKeyFile() const;
    QString hostFormPasswordKeep() const;
    QString hostFormPasswordStored() const;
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
    QString terminalNow() const;
    QString terminalClose() const;
    QString terminalConnectAgain() const;
    QString terminalNewSession() const;
    QString terminalPaste() const;
    QString terminalPasswordRejected() const;
    QString terminalDeviceRejected() const;
    QString terminalFinished(const QString& command, const QString& duration) const;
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
    QString promptTrustText(const QString& label, const QString& keyType, const QString& keyText,
                            const QString& keyFile) const;
    QString promptTrust() const;

    // PIN lock.
    QString pinRecordDamaged() const;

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
    QString updateCheckSwitch() const;
    QString updateFromStore() const;
    QString updateTestBuild() const;
    QString updateAutoInstall() const;
    QString updateAutoInstallHint() const;
    QString updateCheckNow() const;
    QString updateCloseTabsText() const;
    QString updateCancel() const;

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
