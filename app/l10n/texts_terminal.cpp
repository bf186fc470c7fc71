/*
 * Returns the terminal area's user-visible texts by passing fixed source strings to tr, so the
 * translation catalogue can supply each language's version. Methods that take values fill numbered
 * placeholders with QString::arg. Methods that take a count pass it as tr's third argument, so %n
 * becomes the count and the catalogue can pick the matching plural form. terminalSessionEndedCode
 * and sessionInputTooLargeNotice return their placeholders unfilled, so the caller must call arg
 * itself. serverInfoUptime picks one of two texts, while tabsCloseAllText and promptTrustIntro
 * join several translated pieces.
 */
#include "app/l10n/texts_terminal.h"

// ---- The host form's address and port checks, which the tunnel editor makes too ----

QString TerminalTexts::hostFormEnterAddress() const {
    return tr("Enter an address");
}
QString TerminalTexts::hostFormPortRange() const {
    // Allows the full range from 1, while tunnelListenPortRange starts at 1024, so the text shown
    // has to match the check that failed.
    return tr("Port 1–65535");
}

// ---- Tunnel editor ----

QString TerminalTexts::tunnelAddTitle() const {
    return tr("Add tunnel");
}
QString TerminalTexts::tunnelEditTitle() const {
    return tr("Edit tunnel");
}
QString TerminalTexts::tunnelLocal() const {
    return tr("Local -L");
}
QString TerminalTexts::tunnelRemote() const {
    return tr("Remote -R");
}
QString TerminalTexts::tunnelSocks() const {
    return tr("SOCKS -D");
}
QString TerminalTexts::tunnelLocalHelp() const {
    return tr("A port on this device leads to a host and port as seen from the server.");
}
QString TerminalTexts::tunnelRemoteHelp() const {
    return tr("A port on the server leads to a host and port as seen from this device.");
}
QString TerminalTexts::tunnelSocksHelp() const {
    return tr("A SOCKS5 proxy on this device (no password). Apps choose the target; traffic leaves from the "
              "server.");
}
QString TerminalTexts::tunnelPortOnServer() const {
    return tr("Port on the server");
}
QString TerminalTexts::tunnelPortOnDevice() const {
    return tr("Port on this device");
}
QString TerminalTexts::tunnelTargetHost() const {
    return tr("Target host");
}
QString TerminalTexts::tunnelTargetPort() const {
    return tr("Target port");
}
QString TerminalTexts::tunnelAutoStart() const {
    return tr("Start with the session");
}
QString TerminalTexts::tunnelAllInterfaces() const {
    return tr("Listen on all interfaces (0.0.0.0)");
}
QString TerminalTexts::tunnelAllWarning() const {
    return tr("Anyone who can reach this port over the network can then use the tunnel. Leave it off unless "
              "you need it.");
}
QString TerminalTexts::tunnelListenPortRange() const {
    return tr("Port 1024–65535");
}
QString TerminalTexts::templateNameRule() const {
    return tr("Up to 32 characters: letters, digits, . _ -");
}

// ---- Terminal screen ----

QString TerminalTexts::terminalConnecting() const {
    return tr("Connecting…");
}
QString TerminalTexts::terminalReconnecting() const {
    return tr("Reconnecting…");
}
QString TerminalTexts::terminalConnectingWith(const QString& error) const {
    // The error goes in parentheses after the state: an error text "timeout" gives "Connecting…
    // (timeout)". The reconnecting and awaiting-password variants below follow the same pattern.
    return tr("Connecting… (%1)").arg(error);
}
QString TerminalTexts::terminalReconnectingWith(const QString& error) const {
    return tr("Reconnecting… (%1)").arg(error);
}
QString TerminalTexts::terminalAwaitingPassword() const {
    return tr("Waiting for the password…");
}
QString TerminalTexts::terminalAwaitingPasswordWith(const QString& error) const {
    return tr("Waiting for the password… (%1)").arg(error);
}
QString TerminalTexts::terminalNow() const {
    return tr("Now");
}
QString TerminalTexts::terminalClose() const {
    return tr("Close");
}
QString TerminalTexts::terminalConnectAgain() const {
    return tr("Connect again");
}
QString TerminalTexts::terminalNewSession() const {
    return tr("New session");
}
QString TerminalTexts::terminalPaste() const {
    return tr("Paste");
}
QString TerminalTexts::terminalPasswordRejected() const {
    return tr("The server rejected the password. Open the server again to enter it — the app does not retry "
              "by itself, so the server does not block your IP.");
}
QString TerminalTexts::terminalSessionEnded() const {
    return tr("session ended");
}
QString TerminalTexts::terminalSessionEndedCode() const {
    // Returned with %1 still in it, so the caller fills in the exit code with arg: .arg(127) gives
    // "session ended, code 127".
    return tr("session ended, code %1");
}
QString TerminalTexts::terminalLockedNotice() const {
    return tr("A terminal tab has news. Unlock the app to see it.");
}
QString TerminalTexts::terminalNoticeFrom(const QString& server, const QString& text) const {
    // The two-argument arg replaces %1 and %2 in one pass, so a server name or text that itself
    // contains "%2" is left as it is rather than substituted again. ("web", "build done") gives
    // "web: build done".
    return tr("%1: %2").arg(server, text);
}
QString TerminalTexts::terminalDeviceRejected() const {
    return tr("The server no longer accepts this device (access was revoked or its key changed). Pair it "
              "again: run nuvrel-ssh pair on the server.");
}
QString TerminalTexts::terminalJumpHostRefused(const QString& name, const QString& reason) const {
    // Same one-pass fill as terminalNoticeFrom; the reason is inserted as given after the quoted
    // name.
    return tr("Jump host “%1”: %2").arg(name, reason);
}
QString TerminalTexts::terminalServerKey() const {
    return tr("Server key…");
}
QString TerminalTexts::terminalKeyChangedTitle() const {
    return tr("The server key has changed");
}
QString TerminalTexts::terminalKeyChangedText(const QString& name, const QString& presented,
                                              const QString& trusted) const {
    // name, presented and trusted fill %1, %2 and %3 in one pass, so a key text that contains a
    // percent sign followed by a digit is not read as a further placeholder.
    return tr("“%1” now shows the key %2 instead of the trusted key %3. Forget the trusted key only if you "
              "know why it changed (for example, the server was set up again): the next connection then "
              "shows "
              "the new key and asks whether to trust it.")
        .arg(name, presented, trusted);
}
QString TerminalTexts::terminalForgetKey() const {
    return tr("Forget the trusted key");
}
QString TerminalTexts::terminalFinished(const QString& command, const QString& duration) const {
    // The duration arrives already formatted: command "make" and duration "2 min" give "Finished:
    // make (2 min)".
    return tr("Finished: %1 (%2)").arg(command, duration);
}

// ---- Terminal menu, snippets, server information and the tunnels sheet ----

QString TerminalTexts::menuSnippets() const {
    return tr("Snippets");
}
QString TerminalTexts::menuMore() const {
    return tr("More");
}
QString TerminalTexts::menuSessions() const {
    return tr("Sessions…");
}
QString TerminalTexts::menuServerInfo() const {
    return tr("Server info");
}
QString TerminalTexts::menuFiles() const {
    return tr("Files (SFTP)");
}
QString TerminalTexts::menuTunnels() const {
    return tr("Tunnels");
}
QString TerminalTexts::menuTunnelsActive(int count) const {
    // The count goes in as tr's third argument, which replaces %n with it and lets the catalogue
    // choose the plural form for that number; nullptr means no disambiguation comment.
    return tr("%n port forwards active", nullptr, count);
}
QString TerminalTexts::snippetAdd() const {
    return tr("Add snippet");
}
QString TerminalTexts::snippetEdit() const {
    return tr("Edit snippet");
}
QString TerminalTexts::snippetAddHint() const {
    return tr("Select to run it; press and hold to insert it without Enter");
}
QString TerminalTexts::snippetCommand() const {
    return tr("Command");
}
// When days is above zero, the text shows days and hours and drops the minutes: (2, 5, 30) gives
// "up 2 d 5 h". Otherwise it shows hours and minutes: (0, 3, 7) gives "up 3 h 7 min". Each chained
// arg fills the lowest remaining placeholder, so the order of the calls must match %1 then %2.
QString TerminalTexts::serverInfoUptime(int days, int hours, int minutes) const {
    // Under a day the minutes say more than "0 d".
    if (days > 0) return tr("up %1 d %2 h").arg(days).arg(hours);
    return tr("up %1 h %2 min").arg(hours).arg(minutes);
}
QString TerminalTexts::serverInfoLoad() const {
    return tr("Load");
}
QString TerminalTexts::serverInfoMemory() const {
    return tr("Memory");
}
QString TerminalTexts::serverInfoDisk() const {
    return tr("Disk /");
}
QString TerminalTexts::tunnelsNone() const {
    return tr("No tunnels for this server yet.");
}
QString TerminalTexts::tunnelStopped() const {
    return tr("Stopped");
}
QString TerminalTexts::tunnelStarting() const {
    return tr("Starting…");
}
QString TerminalTexts::tunnelActive() const {
    return tr("Active");
}
QString TerminalTexts::tunnelActiveRefused(int count) const {
    // As in menuTunnelsActive, %n becomes count and the catalogue picks the plural form; from the
    // source text, 3 gives "Active — 3 connections refused".
    return tr("Active — %n connections refused", nullptr, count);
}
QString TerminalTexts::tunnelPortBusy() const {
    return tr("Port in use");
}
QString TerminalTexts::tunnelError(const QString& message) const {
    return tr("Error: %1").arg(message);
}
QString TerminalTexts::sessionGoneNotice() const {
    return tr("session no longer exists — starting a new one");
}
QString TerminalTexts::sessionReconnectedNotice() const {
    return tr("reconnected");
}
QString TerminalTexts::sessionReconnectedNewShellNotice() const {
    return tr("reconnected — new shell; enable tmux or the agent to keep sessions");
}
QString TerminalTexts::sessionNoLongerSharedNotice() const {
    return tr("this session is no longer shared with you");
}
QString TerminalTexts::sessionHistoryOffNotice() const {
    return tr("the session ended (e.g. the server restarted) and this server does not keep interrupted "
              "sessions (history = off in ~/.config/nuvrel-ssh/config) — starting a new one");
}
QString TerminalTexts::sessionTmuxMissingNotice() const {
    return tr("tmux is not installed on this server (or not on its PATH) — install it, or turn tmux off for "
              "this host");
}
QString TerminalTexts::sessionInputTooLargeNotice() const {
    // Returned with %1 and %2 unfilled. Chained arg calls fill the lowest placeholder first, so
    // the caller passes the paste's size before the limit: .arg(12).arg(8) gives "paste not sent:
    // 12 MiB is more than the 8 MiB …".
    return tr("paste not sent: %1 MiB is more than the %2 MiB that can wait to be sent at once");
}

// ---- Key-bar editor ----

QString TerminalTexts::keyBarTitle() const {
    return tr("Key bar");
}
QString TerminalTexts::keyBarDefaults() const {
    return tr("Defaults");
}
QString TerminalTexts::keyBarTwoRows() const {
    return tr("Two rows");
}
QString TerminalTexts::keyBarHint() const {
    return tr("Drag to reorder; ✕ removes a key.");
}
QString TerminalTexts::keyBarAddKey() const {
    return tr("Add key");
}
QString TerminalTexts::keyBarRemove() const {
    return tr("Remove key");
}

// ---- Terminal tabs ----

QString TerminalTexts::tabsServers() const {
    return tr("Servers");
}
QString TerminalTexts::tabsNewTab() const {
    return tr("New tab");
}
QString TerminalTexts::tabsCloseTab() const {
    return tr("Close tab");
}
QString TerminalTexts::tabsCloseAllTitle() const {
    return tr("Close all tabs?");
}
// Collects one translated clause for each kind of session among the tabs, always in the order
// agent, tmux, plain, and joins them with "; ". The clauses are lowercase in the source, and only
// the first character of the joined text is raised. With count 3 and only tmux and plain set, the
// result is "3 tabs are open. The tmux sessions stay on the server; plain SSH shells end."
QString TerminalTexts::tabsCloseAllText(int count, bool agent, bool tmux, bool plain) const {
    QStringList what;
    if (agent) what << tr("agent sessions keep running on the server");
    if (tmux) what << tr("the tmux sessions stay on the server");
    if (plain) what << tr("plain SSH shells end");
    QString rest = what.join(QStringLiteral("; "));
    // The emptiness check keeps rest[0] from indexing an empty string when no kind is set.
    if (!rest.isEmpty()) rest[0] = rest[0].toUpper();
    // The count sentence is translated on its own with %n plural handling. It is then joined to
    // the clauses with a space, and the full stop is added outside tr.
    return tr("%n tabs are open.", nullptr, count) + QLatin1Char(' ') + rest + QLatin1Char('.');
}
QString TerminalTexts::tabsClose() const {
    return tr("Close");
}

// ---- Terminal selection bar ----

QString TerminalTexts::selectionCopy() const {
    return tr("Copy");
}
QString TerminalTexts::selectionCopied() const {
    return tr("Copied");
}
QString TerminalTexts::selectionCancel() const {
    return tr("Cancel");
}

// ---- Password and trust prompts before a connection ----

QString TerminalTexts::promptPasswordTitle() const {
    return tr("Password");
}
QString TerminalTexts::promptPasswordRejectedTitle() const {
    return tr("Password rejected");
}
QString TerminalTexts::promptPasswordText(const QString& user, const QString& host) const {
    return tr("Password for %1 on %2. It is saved on this device.").arg(user, host);
}
QString TerminalTexts::promptPasswordRejectedText(const QString& user, const QString& host) const {
    return tr("The server rejected the password for %1 on %2. Enter it again — it replaces the saved one.")
        .arg(user, host);
}
QString TerminalTexts::promptPasswordField() const {
    return tr("Password");
}
QString TerminalTexts::promptConnect() const {
    return tr("Connect");
}
QString TerminalTexts::promptTrustTitle() const {
    return tr("New server");
}
QString TerminalTexts::promptTrustIntro(const QString& label, const QString& keyType) const {
    // Joins two translated sentences with an empty line between them. ("web", "ssh-ed25519") gives
    // "First connection to web.", then a blank line, then "Server key (ssh-ed25519):".
    return tr("First connection to %1.").arg(label) + QStringLiteral("\n\n") +
           tr("Server key (%1):").arg(keyType);
}
QString TerminalTexts::promptTrustCompare(const QString& keyFile) const {
    // keyFile is inserted as given inside the quoted command, so the user sees the exact path to
    // pass to ssh-keygen -lf on the server.
    return tr("Compare with the output of “ssh-keygen -lf %1” on the server.").arg(keyFile);
}
QString TerminalTexts::promptTrust() const {
    return tr("Trust");
}
