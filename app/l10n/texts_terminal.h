// The texts of the terminal (app/ui/terminal): its screen, menu, tabs, tunnels, key bar and the prompts
// before a connection.
#pragma once

#include "app/l10n/app_localizations.h"

class TerminalTexts : public AreaTexts {
#if 0 // lupdate reads this: the texts keep the context "AppLocalizations" of the one catalogue.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    using AreaTexts::AreaTexts;

    // The host form's address and port checks, which the tunnel editor makes too.
    QString hostFormEnterAddress() const;
    QString hostFormPortRange() const;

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
    // The rule for session names, which the host form's template editor checks too.
    QString templateNameRule() const;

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
    QString terminalNoticeFrom(const QString& server, const QString& text) const; // over another tab
    QString terminalDeviceRejected() const;
    // %1: the jump host's name, %2: why it refused (one of the two texts above or an error's text).
    QString terminalJumpHostRefused(const QString& name, const QString& reason) const;
    // The way from a changed host key to the trusted one: the ended bar's button and its question.
    QString terminalServerKey() const;
    QString terminalKeyChangedTitle() const;
    // %1: the host's name, %2: the key it shows now, %3: the trusted key.
    QString terminalKeyChangedText(const QString& name, const QString& presented,
                                   const QString& trusted) const;
    QString terminalForgetKey() const;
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
    // Active, and this many connections were refused since it started (more arrived at once than it holds).
    QString tunnelActiveRefused(int count) const;
    QString tunnelPortBusy() const;
    QString tunnelError(const QString& message) const;
    QString sessionGoneNotice() const;
    QString sessionReconnectedNotice() const;
    QString sessionReconnectedNewShellNotice() const;
    QString sessionNoLongerSharedNotice() const;
    QString sessionHistoryOffNotice() const;
    QString sessionTmuxMissingNotice() const;
    // Kept with its %1 and %2 (sizes in MiB): the session fills them in.
    QString sessionInputTooLargeNotice() const;

    // Key-bar editor.
    QString keyBarTitle() const;
    QString keyBarDefaults() const;
    QString keyBarTwoRows() const;
    QString keyBarHint() const;
    QString keyBarAddKey() const;
    QString keyBarRemove() const;

    // Terminal tabs.
    QString tabsServers() const;
    QString tabsNewTab() const;
    QString tabsCloseTab() const;
    QString tabsCloseAllTitle() const;
    // Two or more tabs, and what closing them does to their sessions: which kinds are among them.
    QString tabsCloseAllText(int count, bool agent, bool tmux, bool plain) const;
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
};
