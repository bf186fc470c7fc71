// The texts of the sessions sheet, the new-session dialog and the agent help page.
#include "app/l10n/app_localizations.h"

QString AppLocalizations::sessionsButton() const {
    // The texts of this file take no disambiguation; those with a value fill %1 through arg()
    // after translation.
    return tr("Sessions…");
}

QString AppLocalizations::sessionsTitle(const QString& host) const {
    // The host is inserted after translation, so a translation may move %1 but must keep it.
    return tr("Sessions on %1").arg(host);
}

QString AppLocalizations::sessionsRefresh() const {
    return tr("Refresh");
}

QString AppLocalizations::sessionsNone() const {
    return tr("No open sessions");
}

QString AppLocalizations::sessionsUnnamed() const {
    return tr("(unnamed)");
}

QString AppLocalizations::sessionsHandsOver(const QString& owner) const {
    // The owner's name is inserted as given; the text reads as a hint beside a session offered to
    // this user.
    return tr("%1 hands it over to you — select it to take it").arg(owner);
}

QString AppLocalizations::sessionsFrom(const QString& owner) const {
    // Short lowercase labels such as this one, "view only" and "interrupted — will resume" read as
    // notes beside a session's name.
    return tr("from %1").arg(owner);
}

QString AppLocalizations::sessionsViewOnly() const {
    return tr("view only");
}

QString AppLocalizations::sessionsInterrupted() const {
    return tr("interrupted — will resume");
}

QString AppLocalizations::sessionsShared(const QString& users) const {
    // The users are inserted as a single string; this method does not join a list.
    return tr("shared: %1").arg(users);
}
QString AppLocalizations::sessionsNotSaved(const QString& reason) const {
    // The reason goes at the end, after the colon, untranslated.
    return tr("The session is open, but the server list could not be saved, so it is not remembered: %1")
        .arg(reason);
}

QString AppLocalizations::sessionsOpenOn(const QString& device) const {
    // Used for one device; sessionsOpenOnMany covers the case with a count.
    return tr("open on: %1").arg(device);
}

QString AppLocalizations::sessionsOpenOnMany(int count, const QString& devices) const {
    // %n is replaced by text() with the count, and arg() then fills %1. For example, count 3 and
    // devices "laptop, tablet" give "open on 3 devices: laptop, tablet". The plural form for the
    // count comes from the catalogue; without an entry the English source is used for every count.
    return tr("open on %n devices: %1", nullptr, count).arg(devices);
}

QString AppLocalizations::sessionsAnotherDevice() const {
    // Reads as a fragment in place of a device's name.
    return tr("another device");
}

QString AppLocalizations::sessionsShare() const {
    return tr("Share…");
}

QString AppLocalizations::sessionsHandOver() const {
    return tr("Hand over…");
}

QString AppLocalizations::sessionsStopSharing() const {
    return tr("Stop sharing");
}

QString AppLocalizations::sessionsEnd() const {
    return tr("End session");
}

QString AppLocalizations::sessionsEndTitle(const QString& name) const {
    // The straight quotes are escaped in the C++ source and stay part of the text, while other
    // titles use curly quotes; the .ts entry must match whichever one the source uses.
    return tr("End \"%1\"?").arg(name);
}

QString AppLocalizations::sessionsEndText() const {
    // Shown under sessionsEndTitle as the explanation of ending a session.
    return tr("Programs running in it are stopped and its history is deleted.");
}

QString AppLocalizations::sessionsDeleteTemplate(const QString& name) const {
    // This title uses curly quotes, unlike sessionsEndTitle.
    return tr("Delete template “%1”?").arg(name);
}

QString AppLocalizations::sessionsShareTitle() const {
    return tr("Share with another user of this server");
}

QString AppLocalizations::sessionsHandOverTitle() const {
    return tr("Hand over the session");
}

QString AppLocalizations::sessionsShareText() const {
    // The body of the share dialog; sessionsHandOverText is its hand-over counterpart.
    return tr("They join this session as you, with your permissions. You can stop it at any time.");
}

QString AppLocalizations::sessionsHandOverText() const {
    // The ten minutes are written into the text itself, not passed in as a value.
    return tr("The user gets their own session with this one's history and directory, and yours ends. "
              "Running programs do not move. The offer is valid for 10 minutes.");
}

QString AppLocalizations::sessionsUserField() const {
    return tr("User name on the server");
}

QString AppLocalizations::sessionsViewOnlySwitch() const {
    // The note in brackets belongs to the same text, so a translation keeps it in the one entry.
    return tr("View only (no keyboard)");
}

QString AppLocalizations::sessionsShareButton() const {
    return tr("Share");
}

QString AppLocalizations::sessionsHandOverButton() const {
    return tr("Hand over");
}

QString AppLocalizations::newSessionName() const {
    return tr("Name (optional)");
}

QString AppLocalizations::newSessionCreateDir(const QString& name) const {
    // The name is inserted right after "~/", so the shown path is literally that name under the
    // home directory.
    return tr("Create ~/%1 and start there").arg(name);
}

QString AppLocalizations::newSessionRun() const {
    return tr("Run at start (optional)");
}

QString AppLocalizations::newSessionSaveTemplate() const {
    return tr("Save as a template");
}

QString AppLocalizations::newSessionShareWith() const {
    return tr("Share with (optional)");
}

QString AppLocalizations::newSessionBadUser() const {
    // Shown under the share field of the new-session dialog when the name given there is rejected.
    return tr("Not a valid user name");
}

QString AppLocalizations::newSessionStart() const {
    return tr("Start");
}

QString AppLocalizations::agentHelpLink() const {
    return tr("How to install the agent on a server");
}

QString AppLocalizations::agentHelpTitle() const {
    return tr("Install the agent");
}

QString AppLocalizations::agentHelpIntro() const {
    // The adjacent literals join at compile time into one paragraph, which is a single entry in
    // the .ts files.
    return tr("The free nuvrel-ssh agent runs on your Linux server as your normal user. It enables QR "
              "pairing, sessions that survive disconnects and server restarts, and notifications. It opens "
              "no ports — it works over your existing SSH server. Plain SSH works without it.");
}

QString AppLocalizations::agentHelpInstallStep() const {
    return tr("Install on the server");
}

QString AppLocalizations::agentHelpInstallText() const {
    // A complete sentence ending in a colon, shown before a command.
    return tr("Any Linux (x86_64 or ARM64), no root needed — run on the server:");
}

QString AppLocalizations::agentHelpInstallNote() const {
    return tr("Installs to ~/.local/bin after verifying the download checksum. The agent then keeps itself "
              "up to date with signed updates.");
}

QString AppLocalizations::agentHelpPackages() const {
    return tr("Or with your system's package manager:");
}

QString AppLocalizations::agentHelpAptNote() const {
    return tr("Signed repository: the agent updates with the system (apt upgrade) and on its own.");
}

QString AppLocalizations::agentHelpRpmNote() const {
    return tr("Signed repository: updates come with the system (dnf/zypper update).");
}

QString AppLocalizations::agentHelpOther() const {
    return tr("other");
}

QString AppLocalizations::agentHelpStaticNote() const {
    return tr("The agent is a single static binary, so the universal installer works everywhere.");
}

QString AppLocalizations::agentHelpManual() const {
    // "curl | sh" is literal text; the vertical bar is an ordinary character here.
    return tr("Manual (no curl | sh)");
}

QString AppLocalizations::agentHelpManualNote() const {
    return tr("Download the binary yourself and put it in your PATH.");
}

QString AppLocalizations::agentHelpRunStep() const {
    return tr("Run it");
}

QString AppLocalizations::agentHelpRunText() const {
    return tr("As the user you want to log in as (not root):");
}

QString AppLocalizations::agentHelpRootWarning() const {
    return tr("Don't run it as root or with sudo. Run it as the regular user you want to log in as — the "
              "device gets exactly that user's access. The agent refuses root unless you pass --root.");
}

QString AppLocalizations::agentHelpRunNote() const {
    // The whole paragraph is one source despite its layout; the quotes around the command and
    // around "q" are part of it.
    return tr(
        "The first time it shows the QR code right away (valid 5 minutes). Later “nuvrel-ssh” opens the "
        "session menu — the QR code is under “q”. Server addresses and SSH port are detected automatically.");
}

QString AppLocalizations::agentHelpScanStep() const {
    return tr("Scan");
}

QString AppLocalizations::agentHelpScanText() const {
    return tr("In the app: Add server → Scan QR code. No camera? Copy the nuvrel://… link printed under the "
              "code and use Paste pairing code.");
}

QString AppLocalizations::agentHelpTrouble() const {
    return tr("If it doesn't connect");
}

QString AppLocalizations::agentHelpAddressTitle() const {
    return tr("Wrong or unreachable address");
}

QString AppLocalizations::agentHelpAddressText() const {
    // Ends with a colon so that a command can follow it.
    return tr("The agent lists the addresses it put in the code. Give your own (domain, public IP, Tailscale "
              "name) — several, comma-separated:");
}

QString AppLocalizations::agentHelpNatTitle() const {
    return tr("Server at home behind a router (NAT)");
}

QString AppLocalizations::agentHelpNatText() const {
    return tr("The agent detects this and prints your public IP. From outside your network the router must "
              "forward the SSH port to the server — or use a VPN such as Tailscale or WireGuard and pair "
              "with its address.");
}

QString AppLocalizations::agentHelpPortTitle() const {
    return tr("SSH on a non-standard port");
}

QString AppLocalizations::agentHelpPortText() const {
    return tr("Normally read from sshd_config. To override:");
}

QString AppLocalizations::agentHelpFirewallTitle() const {
    return tr("Firewall blocks SSH");
}

QString AppLocalizations::agentHelpFirewallText() const {
    return tr("Allow SSH in the server firewall (and in your cloud provider's security group):");
}

QString AppLocalizations::agentHelpRejectedTitle() const {
    // The escaped straight quotes make the quotes part of the title.
    return tr("\"Server rejected the login\"");
}

QString AppLocalizations::agentHelpRejectedText() const {
    return tr("The server's SSH settings don't allow this user (AllowUsers/AllowGroups, DenyUsers, "
              "PermitRootLogin) — often because pairing was run as root. Pair again as a user that can log "
              "in over SSH:");
}

QString AppLocalizations::agentHelpNoSshTitle() const {
    return tr("No SSH server installed");
}

QString AppLocalizations::agentHelpNoSshText() const {
    return tr("Install OpenSSH server:");
}

QString AppLocalizations::agentHelpManaging() const {
    return tr("Managing");
}

QString AppLocalizations::agentHelpDevicesTitle() const {
    return tr("Paired devices");
}

QString AppLocalizations::agentHelpDevicesText() const {
    return tr("List devices with access:");
}

QString AppLocalizations::agentHelpRevokeTitle() const {
    return tr("Revoke a device");
}

QString AppLocalizations::agentHelpRevokeText() const {
    return tr("Remove a device's key (or all):");
}

QString AppLocalizations::agentHelpSessionsTitle() const {
    return tr("Sessions");
}

QString AppLocalizations::agentHelpSessionsText() const {
    return tr("Running and interrupted sessions:");
}

QString AppLocalizations::agentHelpComputerTitle() const {
    return tr("The same session on a computer");
}

QString AppLocalizations::agentHelpComputerText() const {
    // "\\" in the C++ literal is a single backslash, so the text shows "Ctrl+\".
    return tr("From any terminal on the server (e.g. ssh) — “nuvrel-ssh” with no arguments shows the list. "
              "Ctrl+\\ detaches, the session keeps running:");
}

QString AppLocalizations::agentHelpShareTitle() const {
    return tr("Share with another user of the server");
}

QString AppLocalizations::agentHelpShareText() const {
    return tr("They join your session as you (or only watch with --view) and run “nuvrel-ssh connect "
              "<you>/<name>”. In the app: ⋮ next to a session → Share…, or the field in New session. Stop "
              "with “nuvrel-ssh unshare”.");
}

QString AppLocalizations::agentHelpHandOverTitle() const {
    return tr("Hand a session over");
}

QString AppLocalizations::agentHelpHandOverText() const {
    return tr("The other user gets their own session with its history and directory (“nuvrel-ssh take "
              "<you>/<name>”, or tap it in the app), yours ends; running programs do not move. The offer "
              "lasts 10 minutes.");
}

QString AppLocalizations::agentHelpHooksTitle() const {
    return tr("Notifications from AI tools");
}

QString AppLocalizations::agentHelpHooksText() const {
    return tr(
        "A push when Claude Code, Codex, Gemini CLI, Antigravity, Cursor, opencode or Aider finishes or asks "
        "for permission (adds a hook to each tool found, with a backup; nuvrel-ssh hooks shows the state):");
}

QString AppLocalizations::agentHelpStatusTitle() const {
    return tr("Version and updates");
}

QString AppLocalizations::agentHelpStatusText() const {
    // Ends in a colon, like the other *Text items on the help page that come before a command.
    return tr("Version, update status, sessions and devices:");
}
