/*
 * Defines the texts of the sessions sheet, the new-session dialog and the agent help page. Each
 * getter runs one English source string through tr. Where it takes arguments, it fills %1 with
 * QString::arg, or for a count it lets tr pick the plural form through %n. No getter keeps state
 * or depends on another, so they can be called in any order. Numbers and command names are written
 * straight into the help texts, so a limit stated in two texts must be changed in both.
 */
#include "app/l10n/texts_sessions.h"

// ---- Sessions sheet and new sessions ----

QString SessionsTexts::sessionsButton() const {
    return tr("Sessions…");
}
QString SessionsTexts::sessionsTitle(const QString& host) const {
    // host goes into %1 unchanged, so "web1" yields "Sessions on web1" before translation.
    return tr("Sessions on %1").arg(host);
}
QString SessionsTexts::sessionsRefresh() const {
    return tr("Refresh");
}
QString SessionsTexts::sessionsNone() const {
    return tr("No open sessions");
}
QString SessionsTexts::sessionsUnnamed() const {
    return tr("(unnamed)");
}
QString SessionsTexts::sessionsHandsOver(const QString& owner) const {
    // owner fills %1 at the start of the sentence; a translation may move %1 to another position
    // without any change to this call.
    return tr("%1 hands it over to you — select it to take it").arg(owner);
}
QString SessionsTexts::sessionsFrom(const QString& owner) const {
    return tr("from %1").arg(owner);
}
QString SessionsTexts::sessionsViewOnly() const {
    return tr("view only");
}
QString SessionsTexts::sessionsInterrupted() const {
    return tr("interrupted — will resume");
}
QString SessionsTexts::sessionsShared(const QString& users) const {
    return tr("shared: %1").arg(users);
}
QString SessionsTexts::sessionsNotSaved(const QString& reason) const {
    // reason is inserted as given after the colon, and this getter does not translate it.
    return tr("The session is open, but the server list could not be saved, so it is not remembered: %1")
        .arg(reason);
}
QString SessionsTexts::sessionsOpenOn(const QString& device) const {
    return tr("open on: %1").arg(device);
}
QString SessionsTexts::sessionsOpenOnMany(int count, const QString& devices) const {
    // tr's third argument is the count. It replaces %n and selects the plural form, then arg fills
    // %1 with the device list. With count 3 and devices "laptop, tablet", the source form reads
    // "open on 3 devices: laptop, tablet". nullptr means there is no disambiguation text.
    return tr("open on %n devices: %1", nullptr, count).arg(devices);
}
QString SessionsTexts::sessionsAnotherDevice() const {
    return tr("another device");
}
QString SessionsTexts::sessionsShare() const {
    return tr("Share…");
}
QString SessionsTexts::sessionsHandOver() const {
    return tr("Hand over…");
}
QString SessionsTexts::sessionsStopSharing() const {
    return tr("Stop sharing");
}
QString SessionsTexts::sessionsEnd() const {
    return tr("End session");
}
QString SessionsTexts::sessionsEndTitle(const QString& name) const {
    // The name is wrapped in escaped straight quotes, so a session named build gives End "build"?
    // before translation.
    return tr("End \"%1\"?").arg(name);
}
QString SessionsTexts::sessionsEndText() const {
    return tr("Programs running in it are stopped and its history is deleted.");
}
QString SessionsTexts::sessionsDeleteTemplate(const QString& name) const {
    return tr("Delete template “%1”?").arg(name);
}
QString SessionsTexts::sessionsShareTitle() const {
    return tr("Share with another user of this server");
}
QString SessionsTexts::sessionsHandOverTitle() const {
    return tr("Hand over the session");
}
QString SessionsTexts::sessionsShareText() const {
    return tr("They join this session as you, with your permissions. You can stop it at any time.");
}
QString SessionsTexts::sessionsHandOverText() const {
    // The compiler joins the two adjacent literals into one string before tr sees it, so the
    // catalogue holds a single entry. The 10 minutes stated here appear again in
    // agentHelpHandOverText, and the two must be changed together.
    return tr("The user gets their own session with this one's history and directory, and yours ends. "
              "Running programs do not move. The offer is valid for 10 minutes.");
}
QString SessionsTexts::sessionsUserField() const {
    return tr("User name on the server");
}
QString SessionsTexts::sessionsViewOnlySwitch() const {
    return tr("View only (no keyboard)");
}
QString SessionsTexts::sessionsShareButton() const {
    return tr("Share");
}
QString SessionsTexts::sessionsHandOverButton() const {
    return tr("Hand over");
}
QString SessionsTexts::newSessionName() const {
    return tr("Name (optional)");
}
QString SessionsTexts::newSessionCreateDir(const QString& name) const {
    // name follows "~/" directly, so "proj" gives "Create ~/proj and start there". The name is
    // neither checked nor escaped here.
    return tr("Create ~/%1 and start there").arg(name);
}
QString SessionsTexts::newSessionRun() const {
    return tr("Run at start (optional)");
}
QString SessionsTexts::newSessionSaveTemplate() const {
    return tr("Save as a template");
}
QString SessionsTexts::newSessionShareWith() const {
    return tr("Share with (optional)");
}
QString SessionsTexts::newSessionBadUser() const {
    return tr("Not a valid user name");
}
QString SessionsTexts::newSessionStart() const {
    return tr("Start");
}

// ---- The agent help page and the link to it ----

QString SessionsTexts::agentHelpLink() const {
    return tr("How to install the agent on a server");
}
QString SessionsTexts::agentHelpTitle() const {
    return tr("Install the agent");
}
QString SessionsTexts::agentHelpIntro() const {
    // The three literals form one catalogue entry, so translators get the whole introduction as
    // one text rather than sentence by sentence.
    return tr("The free nuvrel-ssh agent runs on your Linux server as your normal user. It enables QR "
              "pairing, sessions that survive disconnects and server restarts, and notifications. It opens "
              "no ports — it works over your existing SSH server. Plain SSH works without it.");
}
QString SessionsTexts::agentHelpInstallStep() const {
    return tr("Install on the server");
}
QString SessionsTexts::agentHelpInstallText() const {
    return tr("Any Linux (x86_64 or ARM64), no root needed — run on the server:");
}
QString SessionsTexts::agentHelpInstallNote() const {
    return tr("Installs to ~/.local/bin after verifying the download checksum. The agent then keeps itself "
              "up to date with signed updates.");
}
QString SessionsTexts::agentHelpPackages() const {
    return tr("Or with your system's package manager:");
}
QString SessionsTexts::agentHelpAptNote() const {
    // The apt and rpm notes differ on purpose in content: only this one says the agent also
    // updates on its own, while agentHelpRpmNote mentions only system updates.
    return tr("Signed repository: the agent updates with the system (apt upgrade) and on its own.");
}
QString SessionsTexts::agentHelpRpmNote() const {
    return tr("Signed repository: updates come with the system (dnf/zypper update).");
}
QString SessionsTexts::agentHelpOther() const {
    return tr("other");
}
QString SessionsTexts::agentHelpStaticNote() const {
    return tr("The agent is a single static binary, so the universal installer works everywhere.");
}
QString SessionsTexts::agentHelpManual() const {
    return tr("Manual (no curl | sh)");
}
QString SessionsTexts::agentHelpManualNote() const {
    return tr("Download the binary yourself and put it in your PATH.");
}
QString SessionsTexts::agentHelpRunStep() const {
    return tr("Run it");
}
QString SessionsTexts::agentHelpRunText() const {
    return tr("As the user you want to log in as (not root):");
}
QString SessionsTexts::agentHelpRootWarning() const {
    // The --root flag appears verbatim inside the translatable sentence, so if the flag is
    // renamed, this string and its translations must be edited.
    return tr("Don't run it as root or with sudo. Run it as the regular user you want to log in as — the "
              "device gets exactly that user's access. The agent refuses root unless you pass --root.");
}
QString SessionsTexts::agentHelpRunNote() const {
    // The 5-minute validity is fixed text and is not filled in from a value; tr's argument starts
    // on its own line only for layout.
    return tr(
        "The first time it shows the QR code right away (valid 5 minutes). Later “nuvrel-ssh” opens the "
        "session menu — the QR code is under “q”. Server addresses and SSH port are detected automatically.");
}
QString SessionsTexts::agentHelpScanStep() const {
    return tr("Scan");
}
QString SessionsTexts::agentHelpScanText() const {
    return tr("In the app: Add server → Scan QR code. No camera? Copy the nuvrel://… link printed under the "
              "code and use Paste pairing code.");
}
QString SessionsTexts::agentHelpTrouble() const {
    return tr("If it doesn't connect");
}
QString SessionsTexts::agentHelpAddressTitle() const {
    return tr("Wrong or unreachable address");
}
QString SessionsTexts::agentHelpAddressText() const {
    // The comma-separated form of the addresses is described only in the text; this getter takes
    // no addresses and checks nothing.
    return tr("The agent lists the addresses it put in the code. Give your own (domain, public IP, Tailscale "
              "name) — several, comma-separated:");
}
QString SessionsTexts::agentHelpNatTitle() const {
    return tr("Server at home behind a router (NAT)");
}
QString SessionsTexts::agentHelpNatText() const {
    return tr("The agent detects this and prints your public IP. From outside your network the router must "
              "forward the SSH port to the server — or use a VPN such as Tailscale or WireGuard and pair "
              "with its address.");
}
QString SessionsTexts::agentHelpPortTitle() const {
    return tr("SSH on a non-standard port");
}
QString SessionsTexts::agentHelpPortText() const {
    return tr("Normally read from sshd_config. To override:");
}
QString SessionsTexts::agentHelpFirewallTitle() const {
    return tr("Firewall blocks SSH");
}
QString SessionsTexts::agentHelpFirewallText() const {
    return tr("Allow SSH in the server firewall (and in your cloud provider's security group):");
}
QString SessionsTexts::agentHelpRejectedTitle() const {
    // The escaped straight quotes put the quoted error inside the heading, so it shows "Server
    // rejected the login" with its quotes.
    return tr("\"Server rejected the login\"");
}
QString SessionsTexts::agentHelpRejectedText() const {
    return tr("The server's SSH settings don't allow this user (AllowUsers/AllowGroups, DenyUsers, "
              "PermitRootLogin) — often because pairing was run as root. Pair again as a user that can log "
              "in over SSH:");
}
QString SessionsTexts::agentHelpNoSshTitle() const {
    return tr("No SSH server installed");
}
QString SessionsTexts::agentHelpNoSshText() const {
    return tr("Install OpenSSH server:");
}
QString SessionsTexts::agentHelpManaging() const {
    return tr("Managing");
}
QString SessionsTexts::agentHelpDevicesTitle() const {
    return tr("Paired devices");
}
QString SessionsTexts::agentHelpDevicesText() const {
    return tr("List devices with access:");
}
QString SessionsTexts::agentHelpRevokeTitle() const {
    return tr("Revoke a device");
}
QString SessionsTexts::agentHelpRevokeText() const {
    return tr("Remove a device's key (or all):");
}
QString SessionsTexts::agentHelpSessionsTitle() const {
    return tr("Sessions");
}
QString SessionsTexts::agentHelpSessionsText() const {
    return tr("Running and interrupted sessions:");
}
QString SessionsTexts::agentHelpComputerTitle() const {
    return tr("The same session on a computer");
}
QString SessionsTexts::agentHelpComputerText() const {
    return tr("From any terminal on the server (e.g. ssh) — “nuvrel-ssh” with no arguments shows the list. "
              "Ctrl+\\ detaches, the session keeps running:");
}
QString SessionsTexts::agentHelpShareTitle() const {
    return tr("Share with another user of the server");
}
QString SessionsTexts::agentHelpShareText() const {
    return tr("They join your session as you (or only watch with --view) and run “nuvrel-ssh connect "
              "<you>/<name>”. In the app: ⋮ next to a session → Share…, or the field in New session. Stop "
              "with “nuvrel-ssh unshare”.");
}
QString SessionsTexts::agentHelpHandOverTitle() const {
    return tr("Hand a session over");
}
QString SessionsTexts::agentHelpHandOverText() const {
    // The 10-minute offer lifetime here repeats the one in sessionsHandOverText.
    return tr("The other user gets their own session with its history and directory (“nuvrel-ssh take "
              "<you>/<name>”, or tap it in the app), yours ends; running programs do not move. The offer "
              "lasts 10 minutes.");
}
QString SessionsTexts::agentHelpHooksTitle() const {
    return tr("Notifications from AI tools");
}
QString SessionsTexts::agentHelpHooksText() const {
    return tr(
        "A push when Claude Code, Codex, Gemini CLI, Antigravity, Cursor, opencode or Aider finishes or asks "
        "for permission (adds a hook to each tool found, with a backup; nuvrel-ssh hooks shows the state):");
}
QString SessionsTexts::agentHelpStatusTitle() const {
    return tr("Version and updates");
}
QString SessionsTexts::agentHelpStatusText() const {
    return tr("Version, update status, sessions and devices:");
}
