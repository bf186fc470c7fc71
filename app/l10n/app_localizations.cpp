#include "app/l10n/app_localizations.h"

#include "app/core/base/diag.h"

#include <QLocale>
#include <QTranslator>

namespace {

const char* const context = "AppLocalizations";
const AppLocalizations* currentCatalogue = nullptr;

std::unique_ptr<QTranslator> loadCatalogue(const QString& localeName) {
    auto t = std::make_unique<QTranslator>();
    const QString file = QStringLiteral(":/i18n/nuvrel_%1.qm").arg(localeName);
    if (!t->load(file)) Diag::log(QStringLiteral("message catalogue missing: ") + file);
    return t;
}

} // namespace

AppLocalizations::AppLocalizations(QString localeName, std::unique_ptr<QTranslator> catalogue)
    : localeName_(std::move(localeName)), catalogue_(std::move(catalogue)) {}

AppLocalizations::~AppLocalizations() {
    if (currentCatalogue == this) currentCatalogue = nullptr;
}

QString AppLocalizations::tr(const char* source, const char* disambiguation, int n) const {
    QString text = catalogue_ ? catalogue_->translate(context, source, disambiguation, n) : QString();
    if (text.isEmpty()) text = QString::fromUtf8(source);
    if (n >= 0) text.replace(QLatin1String("%n"), QString::number(n));
    return text;
}

const AppLocalizations& AppLocalizations::current() {
    return currentCatalogue ? *currentCatalogue : lookupAppLocalizations(QStringLiteral("en"));
}

void AppLocalizations::setCurrent(const AppLocalizations& l10n) {
    currentCatalogue = &l10n;
}

AppLocalizationsEn::AppLocalizationsEn() : AppLocalizations(QStringLiteral("en"), loadCatalogue("en")) {}
AppLocalizationsPl::AppLocalizationsPl() : AppLocalizations(QStringLiteral("pl"), loadCatalogue("pl")) {}

UnsupportedLocale::UnsupportedLocale(const QString& locale)
    : std::runtime_error(("Unsupported locale: " + locale).toStdString()) {}

namespace {
QLocale::Language languageOf(const QString& locale) {
    // QLocale maps deprecated codes (for example "iw") to their current ones.
    return locale.isEmpty() ? QLocale::AnyLanguage : QLocale(locale).language();
}
} // namespace

bool isSupportedLocale(const QString& locale) {
    const auto lang = languageOf(locale);
    return lang == QLocale::English || lang == QLocale::Polish;
}

const AppLocalizations& lookupAppLocalizations(const QString& locale) {
    // Made on first use and kept for the process: screens hold references to them.
    switch (languageOf(locale)) {
    case QLocale::English: {
        static const AppLocalizationsEn* en = new AppLocalizationsEn;
        return *en;
    }
    case QLocale::Polish: {
        static const AppLocalizationsPl* pl = new AppLocalizationsPl;
        return *pl;
    }
    default:
        throw UnsupportedLocale(locale);
    }
}

// ---- Errors ----

QString AppLocalizations::unknownError() const {
    return tr("Unknown error");
}
QString AppLocalizations::internalError() const {
    return tr("Something went wrong in the app — please try again");
}
QString AppLocalizations::connectFailed() const {
    return tr("Connection failed — check the address, port and network");
}
QString AppLocalizations::connectionCancelled() const {
    return tr("The connection was cancelled.");
}
QString AppLocalizations::connectionClosed() const {
    return tr("The connection to the server was closed.");
}
QString AppLocalizations::handshakeFailed() const {
    return tr("The SSH handshake with the server failed. Check the address and port.");
}
QString AppLocalizations::authAborted() const {
    return tr("The connection broke off during login.");
}
QString AppLocalizations::authFailed() const {
    return tr("Login to the server failed.");
}
QString AppLocalizations::channelRefused() const {
    return tr("The server refused to open a channel.");
}
QString AppLocalizations::forwardRefused() const {
    return tr("The server refused the port forward.");
}
QString AppLocalizations::serverAnswerUnusable() const {
    return tr("The server gave an answer the app cannot use.");
}
QString AppLocalizations::localConnectFailed(const QString& detail) const {
    return tr("The connection could not be set up on this computer (%1).").arg(detail);
}
QString AppLocalizations::agentNoAnswer() const {
    return tr("The agent on the server did not answer.");
}
QString AppLocalizations::agentBadAnswer(const QString& detail) const {
    return tr("The agent on the server gave an answer the app cannot read (%1) — update the nuvrel-ssh "
              "agent.")
        .arg(detail);
}
QString AppLocalizations::deviceKeyFailed(const QString& detail) const {
    return tr("The device key failed: %1").arg(detail);
}
QString AppLocalizations::pinLockFailed(const QString& detail) const {
    return tr("The app lock failed: %1").arg(detail);
}
QString AppLocalizations::noServerAddresses() const {
    return tr("The server has no address — add one in the server's settings");
}
QString AppLocalizations::serverNotResponding() const {
    return tr("The server doesn't respond — check the address, port and network");
}
QString AppLocalizations::serverUnreachable() const {
    return tr("Can't reach the server — check the address, port and network");
}
QString AppLocalizations::handshakeTimeout() const {
    return tr("The server did not finish the SSH handshake in time. Check the address and port.");
}
QString AppLocalizations::trustDeclined() const {
    return tr("Server key not trusted — connection cancelled.");
}
QString AppLocalizations::hostKeyMismatch(const QString& expected, const QString& got) const {
    return tr("The server key has changed! Expected %1, got %2. Connection stopped — this may be a "
              "man-in-the-middle attack.")
        .arg(expected, got);
}
QString AppLocalizations::passwordRefused() const {
    return tr("The server did not accept the password. Check it and try again.");
}
QString AppLocalizations::authRejected() const {
    return tr("The server rejected the login for this user. Check that the account may log in over SSH "
              "(AllowUsers, PermitRootLogin) — or pair again as a regular user.");
}
QString AppLocalizations::pairingNotNuvrel() const {
    return tr("This is not a Nuvrel SSH pairing code");
}
QString AppLocalizations::pairingUnsupportedVersion() const {
    return tr("Unsupported code version — update the app");
}
QString AppLocalizations::pairingDamaged() const {
    return tr("The pairing code is damaged — run “nuvrel-ssh” on the server again");
}
QString AppLocalizations::pairingExpired() const {
    return tr("The pairing code has expired — run “nuvrel-ssh” on the server again and scan the new one");
}
QString AppLocalizations::pairingAlreadyUsed() const {
    return tr("This pairing code was already used — generate a new one on the server");
}
QString AppLocalizations::pairingKeyNotStored() const {
    return tr("The server could not store the device key (permissions of ~/.ssh?)");
}
QString AppLocalizations::pairingRejected(const QString& error) const {
    return tr("the server rejected pairing (%1)").arg(error.isEmpty() ? QStringLiteral("?") : error);
}
QString AppLocalizations::pairingBadResponse() const {
    return tr("unexpected server response — update the nuvrel-ssh agent");
}
QString AppLocalizations::oldAgent() const {
    return tr("This needs agent 0.1.25 or newer on the server (nuvrel-ssh update).");
}
QString AppLocalizations::keyUnsupported(const QString& detail) const {
    return tr("Unsupported key file: %1").arg(detail);
}
QString AppLocalizations::keyWrongPassphrase() const {
    return tr("Wrong passphrase");
}
QString AppLocalizations::keyPassphraseRequired() const {
    return tr("Passphrase required");
}
QString AppLocalizations::secretsUnreadable(const QString& path, const QString& reason) const {
    return tr("The secrets file %1 cannot be read (%2). It was left as it is.").arg(path, reason);
}
QString AppLocalizations::secretsDamaged(const QString& path) const {
    return tr("The secrets file %1 is damaged. It was left as it is.").arg(path);
}
QString AppLocalizations::secretsUnwritable(const QString& path, const QString& reason) const {
    return tr("The secrets file %1 cannot be written (%2).").arg(path, reason);
}
QString AppLocalizations::fileNotFound(const QString& path) const {
    return tr("No such file or folder: %1").arg(path);
}
QString AppLocalizations::filePermissionDenied(const QString& path) const {
    return tr("Permission denied: %1").arg(path);
}
QString AppLocalizations::fileExists(const QString& path) const {
    return tr("Already exists: %1").arg(path);
}
QString AppLocalizations::fileNotAFolder(const QString& path) const {
    return tr("Not a folder: %1").arg(path);
}
QString AppLocalizations::fileIsAFolder(const QString& path) const {
    return tr("A folder is in the way: %1").arg(path);
}
QString AppLocalizations::fileUnsafeName(const QString& name) const {
    return tr("This name cannot be used there: %1").arg(name);
}
QString AppLocalizations::fileCaseTwins(const QString& path, const QString& other) const {
    return tr("%1 and %2 differ only in case and cannot share a folder there").arg(path, other);
}
QString AppLocalizations::fileNoTargetFolder() const {
    return tr("No destination folder was chosen");
}
QString AppLocalizations::fileSizeMismatch(const QString& path) const {
    return tr("The copy of %1 came out at a different size; it was not kept").arg(path);
}
QString AppLocalizations::fileConnectionLost(const QString& path) const {
    return tr("The connection to the server was lost while working on %1").arg(path);
}
QString AppLocalizations::fileCancelled(const QString& path) const {
    return tr("Cancelled: %1").arg(path);
}
QString AppLocalizations::fileIoError(const QString& path, const QString& detail) const {
    return tr("Cannot use %1: %2").arg(path, detail);
}
QString AppLocalizations::secretDamaged(const QString& name) const {
    return tr("The stored secret “%1” is damaged.").arg(name);
}
QString AppLocalizations::secureStorageFailed(const QString& detail) const {
    return tr("The system's credential storage failed: %1").arg(detail);
}
QString AppLocalizations::secureStorageAway(const QString& detail) const {
    return tr("The system's credential storage holds this app's device key and passwords but does not answer "
              "(%1). Nothing was changed. Make sure it is running and unlocked, then try again.")
        .arg(detail);
}
QString AppLocalizations::secretsKeptAside(const QString& aside) const {
    return tr("Secrets saved while the system's credential storage did not answer differ from the ones it "
              "holds. Its own were kept; the file was kept as “%1”.")
        .arg(aside);
}
QString AppLocalizations::hardwareKeyFailed(const QString& detail) const {
    return tr("The hardware key failed: %1").arg(detail);
}

// ---- Diagnostics ----

QString AppLocalizations::diagConsentTitle() const {
    return tr("Diagnostic log");
}
QString AppLocalizations::diagConsentBody() const {
    return QStringList{
        tr("Should the app send a diagnostic log to your server running the agent?"),
        tr("What it contains: connection events (connect, disconnect, resume), errors, timings and character "
           "counts. Never terminal content, passwords, keys or typed text."),
        tr("Where it goes: only to your server, into ~/.local/state/nuvrel-ssh/app.log. It is never sent to "
           "us or anyone else."),
        tr("Why: when something breaks, you can look at the file or attach it to a support request."),
        tr("You can change this any time: Settings → Diagnostics."),
    }
        .join(QStringLiteral("\n\n"));
}
QString AppLocalizations::diagDontSend() const {
    return tr("Don't send");
}
QString AppLocalizations::diagTurnOn() const {
    return tr("Turn on");
}
QString AppLocalizations::diagTitle() const {
    return tr("Diagnostics");
}
QString AppLocalizations::diagCopy() const {
    return tr("Copy");
}
QString AppLocalizations::diagShipSwitch() const {
    return tr("Send diagnostic log to my server");
}
QString AppLocalizations::diagShipSubtitle() const {
    return tr(
        "Saved by the agent in ~/.local/state/nuvrel-ssh/app.log. Contains only events (connects, errors, "
        "key counts) — never terminal content, passwords or typed text.");
}

// ---- Plurals ----

QString AppLocalizations::sftpDeleteMany(int count) const {
    return tr("Delete %n items?", nullptr, count);
}
QString AppLocalizations::webGranted(const QString& name, int count) const {
    return tr("“%1” can open %n servers.", nullptr, count).arg(name);
}
QString AppLocalizations::linkDone(const QString& name, int count) const {
    return tr("Sent %n servers to %1.", nullptr, count).arg(name);
}
QString AppLocalizations::linkReceived(int count, const QString& name) const {
    return tr("Added %n servers from %1", nullptr, count).arg(name);
}
QString AppLocalizations::storeSetAside(const QString& file, const QString& aside) const {
    return tr("“%1” could not be read. It was kept as “%2” and the app started without it.").arg(file, aside);
}
QString AppLocalizations::storeEntriesSetAside(const QString& file, const QString& aside, int count) const {
    return tr("Left out %n unreadable entries of “%1”. The original file was kept as “%2”.", nullptr, count)
        .arg(file, aside);
}
QString AppLocalizations::storeLeftOutNames(const QString& names) const {
    return tr("Left out: %1.").arg(names);
}
QString AppLocalizations::quotedName(const QString& name) const {
    return tr("“%1”").arg(name);
}
QString AppLocalizations::setAsideTitle() const {
    return tr("Damaged files");
}
QString AppLocalizations::setAsideDismiss() const {
    return tr("Dismiss");
}

// ---- Common answers and actions ----

QString AppLocalizations::commonCancel() const {
    return tr("Cancel");
}
QString AppLocalizations::commonSave() const {
    return tr("Save");
}
QString AppLocalizations::commonOk() const {
    return tr("OK");
}
QString AppLocalizations::commonBack() const {
    return tr("Back");
}

// ---- Host list and the device key dialog ----

QString AppLocalizations::hostsAddServer() const {
    return tr("Add server");
}
QString AppLocalizations::hostsSearch() const {
    return tr("Search servers");
}
QString AppLocalizations::hostsNoMatch(const QString& query) const {
    return tr("No server matches “%1”").arg(query);
}
QString AppLocalizations::hostsPersistentSessions() const {
    return tr("persistent sessions");
}
QString AppLocalizations::hostsEdit() const {
    return tr("Edit");
}
QString AppLocalizations::hostsDelete() const {
    return tr("Delete");
}
QString AppLocalizations::hostsDeleteTitle(const QString& name) const {
    return tr("Delete %1?").arg(name);
}
QString AppLocalizations::hostsRevokeHint() const {
    return tr("To revoke access on the server, run “nuvrel-ssh revoke”.");
}
QString AppLocalizations::hostsEmptyTitle() const {
    return tr("No servers yet");
}
QString AppLocalizations::hostsEmptyText() const {
    return tr("Install the nuvrel-ssh agent on your server, run “nuvrel-ssh” as your normal user and scan "
              "the QR code — or add a server manually, like in any SSH client.");
}
QString AppLocalizations::hostsAddManually() const {
    return tr("Add manually");
}
QString AppLocalizations::hostsAddManuallySubtitle() const {
    return tr("plain SSH, no agent");
}
QString AppLocalizations::deviceKeyTitle() const {
    return tr("Device public key");
}
QString AppLocalizations::deviceKeyHint() const {
    return tr("For servers without the agent, add it to ~/.ssh/authorized_keys:");
}
QString AppLocalizations::deviceKeyPrivate(const QString& storage) const {
    return tr("Private key: %1").arg(storage);
}
QString AppLocalizations::deviceKeyCopied() const {
    return tr("Copied");
}
QString AppLocalizations::keyStorageSecureEnclave() const {
    return tr("Secure Enclave, cannot be exported");
}
QString AppLocalizations::keyStorageStrongBox() const {
    return tr("StrongBox security chip, cannot be exported");
}
QString AppLocalizations::keyStorageTee() const {
    return tr("secure hardware (TEE), cannot be exported");
}
QString AppLocalizations::keyStorageTpm() const {
    return tr("TPM security chip, cannot be exported");
}
QString AppLocalizations::keyStorageSoftware() const {
    return tr("encrypted system storage (no secure hardware on this device)");
}

// ---- Host form ----

QString AppLocalizations::hostFormEditTitle() const {
    return tr("Edit server");
}
QString AppLocalizations::hostFormNewTitle() const {
    return tr("New server");
}
QString AppLocalizations::hostFormName() const {
    return tr("Name");
}
QString AppLocalizations::hostFormAddress() const {
    return tr("Address (several, comma-separated)");
}
QString AppLocalizations::hostFormEnterAddress() const {
    return tr("Enter an address");
}
QString AppLocalizations::hostFormBadAddress(const QString& address) const {
    return tr("“%1” is not a server name or IP address").arg(address);
}
QString AppLocalizations::hostFormPort() const {
    return tr("Port");
}
QString AppLocalizations::hostFormPortRange() const {
    return tr("Port 1–65535");
}
QString AppLocalizations::hostFormUser() const {
    return tr("User");
}
QString AppLocalizations::hostFormEnterUser() const {
    return tr("Enter a user");
}
QString AppLocalizations::hostFormPassword() const {
    return tr("Password");
}
QString AppLocalizations::hostFormDeviceKey() const {
    return tr("Device key");
}
QString AppLocalizations::hostFormKeyFile() const {
    return tr("Key file");
}
QString AppLocalizations::hostFormPasswordKeep() const {
    return tr("Leave empty to keep");
}
QString AppLocalizations::hostFormPasswordInFile() const {
    return tr("Stored in this device's secrets file (secrets.json), not encrypted");
}
QString AppLocalizations::hostFormPasswordStored() const {
    return tr("Stored in this device's secure storage");
}
QString AppLocalizations::hostFormNoKey() const {
    return tr("No imported key");
}
QString AppLocalizations::hostFormDeviceKeyNote() const {
    return tr("Copy the public key with the key icon on the server list.");
}
QString AppLocalizations::hostFormJump() const {
    return tr("Through server (jump host)");
}
QString AppLocalizations::hostFormJumpNote() const {
    return tr("Connects to the jump host first and reaches this server through it (ProxyJump). Both host "
              "keys are checked.");
}
QString AppLocalizations::hostFormDirect() const {
    return tr("Directly");
}
QString AppLocalizations::hostFormAgent() const {
    return tr("Persistent sessions via nuvrel-ssh agent");
}
QString AppLocalizations::hostFormAgentSubtitle() const {
    return tr("Requires the agent installed on the server");
}
QString AppLocalizations::hostFormTmux() const {
    return tr("Attach to tmux");
}
QString AppLocalizations::hostFormTmuxSubtitle() const {
    return tr("Keeps the session across disconnects without the agent (needs tmux)");
}
QString AppLocalizations::hostFormTheme() const {
    return tr("Terminal colors");
}
QString AppLocalizations::hostFormThemeFromSettings() const {
    return tr("As in Settings");
}
QString AppLocalizations::hostFormTunnels() const {
    return tr("Tunnels (port forwarding)");
}
QString AppLocalizations::hostFormTunnelsSubtitle() const {
    return tr("Local -L, remote -R and SOCKS -D; on 127.0.0.1 unless switched");
}
QString AppLocalizations::hostFormStartedByHand() const {
    return tr("Started by hand");
}
QString AppLocalizations::hostFormTemplates() const {
    return tr("Session templates");
}
QString AppLocalizations::hostFormTemplatesSubtitle() const {
    return tr("A name, start folder and command for new persistent sessions");
}
QString AppLocalizations::hostFormTrustedKey() const {
    return tr("Trusted server key");
}
QString AppLocalizations::hostFormForget() const {
    return tr("Forget");
}
QString AppLocalizations::hostFormDiscardTitle() const {
    return tr("Discard unsaved changes?");
}
QString AppLocalizations::hostFormKeepEditing() const {
    return tr("Keep editing");
}
QString AppLocalizations::hostFormDiscard() const {
    return tr("Discard");
}

// ---- Tunnel editor ----

QString AppLocalizations::tunnelAddTitle() const {
    return tr("Add tunnel");
}
QString AppLocalizations::tunnelEditTitle() const {
    return tr("Edit tunnel");
}
QString AppLocalizations::tunnelLocal() const {
    return tr("Local -L");
}
QString AppLocalizations::tunnelRemote() const {
    return tr("Remote -R");
}
QString AppLocalizations::tunnelSocks() const {
    return tr("SOCKS -D");
}
QString AppLocalizations::tunnelLocalHelp() const {
    return tr("A port on this device leads to a host and port as seen from the server.");
}
QString AppLocalizations::tunnelRemoteHelp() const {
    return tr("A port on the server leads to a host and port as seen from this device.");
}
QString AppLocalizations::tunnelSocksHelp() const {
    return tr("A SOCKS5 proxy on this device (no password). Apps choose the target; traffic leaves from the "
              "server.");
}
QString AppLocalizations::tunnelPortOnServer() const {
    return tr("Port on the server");
}
QString AppLocalizations::tunnelPortOnDevice() const {
    return tr("Port on this device");
}
QString AppLocalizations::tunnelTargetHost() const {
    return tr("Target host");
}
QString AppLocalizations::tunnelTargetPort() const {
    return tr("Target port");
}
QString AppLocalizations::tunnelAutoStart() const {
    return tr("Start with the session");
}
QString AppLocalizations::tunnelAllInterfaces() const {
    return tr("Listen on all interfaces (0.0.0.0)");
}
QString AppLocalizations::tunnelAllWarning() const {
    return tr("Anyone who can reach this port over the network can then use the tunnel. Leave it off unless "
              "you need it.");
}
QString AppLocalizations::tunnelListenPortRange() const {
    return tr("Port 1024–65535");
}

// ---- Session-template editor ----

QString AppLocalizations::templateAddTitle() const {
    return tr("Add template");
}
QString AppLocalizations::templateEditTitle() const {
    return tr("Edit template");
}
QString AppLocalizations::templateDir() const {
    return tr("Start folder (optional)");
}
QString AppLocalizations::templateCmd() const {
    return tr("Run at start (optional)");
}
QString AppLocalizations::templateNameRule() const {
    return tr("Up to 32 characters: letters, digits, . _ -");
}

// ---- Terminal colour themes ----

QString AppLocalizations::themeDefault() const {
    return tr("Default");
}
QString AppLocalizations::themeLight() const {
    return tr("Light");
}
QString AppLocalizations::terminalThemeName(const QString& key) const {
    if (key == QLatin1String("default")) return themeDefault();
    if (key == QLatin1String("light")) return themeLight();
    static const std::pair<const char*, const char*> names[] = {
        {"dracula", "Dracula"}, {"solarized-dark", "Solarized Dark"}, {"solarized-light", "Solarized Light"},
        {"gruvbox", "Gruvbox"}, {"gruvbox-light", "Gruvbox Light"},   {"ocean", "Ocean"}};
    for (const auto& [k, name] : names)
        if (key == QLatin1String(k)) return QString::fromLatin1(name);
    return key;
}

// ---- Terminal screen ----

QString AppLocalizations::terminalConnecting() const {
    return tr("Connecting…");
}
QString AppLocalizations::terminalReconnecting() const {
    return tr("Reconnecting…");
}
QString AppLocalizations::terminalConnectingWith(const QString& error) const {
    return tr("Connecting… (%1)").arg(error);
}
QString AppLocalizations::terminalReconnectingWith(const QString& error) const {
    return tr("Reconnecting… (%1)").arg(error);
}
QString AppLocalizations::terminalAwaitingPassword() const {
    return tr("Waiting for the password…");
}
QString AppLocalizations::terminalAwaitingPasswordWith(const QString& error) const {
    return tr("Waiting for the password… (%1)").arg(error);
}
QString AppLocalizations::terminalNow() const {
    return tr("Now");
}
QString AppLocalizations::terminalClose() const {
    return tr("Close");
}
QString AppLocalizations::terminalConnectAgain() const {
    return tr("Connect again");
}
QString AppLocalizations::terminalNewSession() const {
    return tr("New session");
}
QString AppLocalizations::terminalPaste() const {
    return tr("Paste");
}
QString AppLocalizations::terminalPasswordRejected() const {
    return tr("The server rejected the password. Open the server again to enter it — the app does not retry "
              "by itself, so the server does not block your IP.");
}
QString AppLocalizations::terminalSessionEnded() const {
    return tr("session ended");
}
QString AppLocalizations::terminalSessionEndedCode() const {
    return tr("session ended, code %1");
}
QString AppLocalizations::terminalLockedNotice() const {
    return tr("A terminal tab has news. Unlock the app to see it.");
}
QString AppLocalizations::terminalDeviceRejected() const {
    return tr("The server no longer accepts this device (access was revoked or its key changed). Pair it "
              "again: run nuvrel-ssh pair on the server.");
}
QString AppLocalizations::terminalJumpHostRefused(const QString& name, const QString& reason) const {
    return tr("Jump host “%1”: %2").arg(name, reason);
}
QString AppLocalizations::terminalFinished(const QString& command, const QString& duration) const {
    return tr("Finished: %1 (%2)").arg(command, duration);
}
// ---- Terminal menu, snippets, server information, tunnels sheet ----

QString AppLocalizations::menuSnippets() const {
    return tr("Snippets");
}
QString AppLocalizations::menuMore() const {
    return tr("More");
}
QString AppLocalizations::menuSessions() const {
    return tr("Sessions…");
}
QString AppLocalizations::menuServerInfo() const {
    return tr("Server info");
}
QString AppLocalizations::menuFiles() const {
    return tr("Files (SFTP)");
}
QString AppLocalizations::menuTunnels() const {
    return tr("Tunnels");
}
QString AppLocalizations::menuTunnelsActive(int count) const {
    return tr("%n port forwards active", nullptr, count);
}
QString AppLocalizations::snippetAdd() const {
    return tr("Add snippet");
}
QString AppLocalizations::snippetEdit() const {
    return tr("Edit snippet");
}
QString AppLocalizations::snippetAddHint() const {
    return tr("Select to run it; press and hold to insert it without Enter");
}
QString AppLocalizations::snippetCommand() const {
    return tr("Command");
}
QString AppLocalizations::serverInfoUptime(int days, int hours, int minutes) const {
    // Under a day the minutes say more than "0 d".
    if (days > 0) return tr("up %1 d %2 h").arg(days).arg(hours);
    return tr("up %1 h %2 min").arg(hours).arg(minutes);
}
QString AppLocalizations::serverInfoLoad() const {
    return tr("Load");
}
QString AppLocalizations::serverInfoMemory() const {
    return tr("Memory");
}
QString AppLocalizations::serverInfoDisk() const {
    return tr("Disk /");
}
QString AppLocalizations::tunnelsNone() const {
    return tr("No tunnels for this server yet.");
}
QString AppLocalizations::tunnelStopped() const {
    return tr("Stopped");
}
QString AppLocalizations::tunnelStarting() const {
    return tr("Starting…");
}
QString AppLocalizations::tunnelActive() const {
    return tr("Active");
}
QString AppLocalizations::tunnelPortBusy() const {
    return tr("Port in use");
}
QString AppLocalizations::tunnelError(const QString& message) const {
    return tr("Error: %1").arg(message);
}

QString AppLocalizations::sessionGoneNotice() const {
    return tr("session no longer exists — starting a new one");
}
QString AppLocalizations::sessionReconnectedNotice() const {
    return tr("reconnected");
}
QString AppLocalizations::sessionReconnectedNewShellNotice() const {
    return tr("reconnected — new shell; enable tmux or the agent to keep sessions");
}
QString AppLocalizations::sessionNoLongerSharedNotice() const {
    return tr("this session is no longer shared with you");
}
QString AppLocalizations::sessionHistoryOffNotice() const {
    return tr("the session ended (e.g. the server restarted) and this server does not keep interrupted "
              "sessions (history = off in ~/.config/nuvrel-ssh/config) — starting a new one");
}
QString AppLocalizations::sessionAgentMissingNotice() const {
    return tr(
        "nuvrel-ssh is not installed on this server (or not on its PATH) — see “How to install the agent”");
}

QString AppLocalizations::sessionTmuxMissingNotice() const {
    return tr("tmux is not installed on this server (or not on its PATH) — install it, or turn tmux off for "
              "this host");
}

QString AppLocalizations::sessionInputTooLargeNotice() const {
    return tr("paste not sent: %1 MiB is more than the %2 MiB that can wait to be sent at once");
}

// ---- Key-bar editor and the mouse-wheel modes ----

QString AppLocalizations::keyBarTitle() const {
    return tr("Key bar");
}
QString AppLocalizations::keyBarDefaults() const {
    return tr("Defaults");
}
QString AppLocalizations::keyBarTwoRows() const {
    return tr("Two rows");
}
QString AppLocalizations::keyBarHint() const {
    return tr("Drag to reorder; ✕ removes a key.");
}
QString AppLocalizations::keyBarAddKey() const {
    return tr("Add key");
}
QString AppLocalizations::keyBarRemove() const {
    return tr("Remove key");
}
QString AppLocalizations::altScrollArrows() const {
    return tr("Arrow keys");
}
QString AppLocalizations::altScrollMouse() const {
    return tr("Mouse wheel");
}
QString AppLocalizations::altScrollLabel(const QString& mode) const {
    if (mode == QLatin1String("tmux")) return QStringLiteral("tmux copy-mode");
    if (mode == QLatin1String("arrows")) return altScrollArrows();
    if (mode == QLatin1String("mouse")) return altScrollMouse();
    return QStringLiteral("Auto");
}

// ---- Terminal tabs ----

QString AppLocalizations::tabsServers() const {
    return tr("Servers");
}
QString AppLocalizations::tabsNewTab() const {
    return tr("New tab");
}
QString AppLocalizations::tabsCloseTab() const {
    return tr("Close tab");
}
QString AppLocalizations::tabsCloseAllTitle() const {
    return tr("Close all tabs?");
}
QString AppLocalizations::tabsCloseAllText(int count) const {
    return tr("%n tabs are open. Agent sessions keep running on the server; plain SSH shells end.", nullptr,
              count);
}
QString AppLocalizations::tabsClose() const {
    return tr("Close");
}

// ---- Terminal selection bar ----

QString AppLocalizations::selectionCopy() const {
    return tr("Copy");
}
QString AppLocalizations::selectionCopied() const {
    return tr("Copied");
}
QString AppLocalizations::selectionCancel() const {
    return tr("Cancel");
}

// ---- Password and trust prompts ----

QString AppLocalizations::promptPasswordTitle() const {
    return tr("Password");
}
QString AppLocalizations::promptPasswordRejectedTitle() const {
    return tr("Password rejected");
}
QString AppLocalizations::promptPasswordText(const QString& user, const QString& host) const {
    return tr("Password for %1 on %2. It is saved on this device.").arg(user, host);
}
QString AppLocalizations::promptPasswordRejectedText(const QString& user, const QString& host) const {
    return tr("The server rejected the password for %1 on %2. Enter it again — it replaces the saved one.")
        .arg(user, host);
}
QString AppLocalizations::promptPasswordField() const {
    return tr("Password");
}
QString AppLocalizations::promptConnect() const {
    return tr("Connect");
}
QString AppLocalizations::promptTrustTitle() const {
    return tr("New server");
}
QString AppLocalizations::promptTrustIntro(const QString& label, const QString& keyType) const {
    return tr("First connection to %1.").arg(label) + QStringLiteral("\n\n") +
           tr("Server key (%1):").arg(keyType);
}
QString AppLocalizations::promptTrustCompare(const QString& keyFile) const {
    return tr("Compare with the output of “ssh-keygen -lf %1” on the server.").arg(keyFile);
}
QString AppLocalizations::promptTrust() const {
    return tr("Trust");
}

// ---- Server imports and imported keys ----

QString AppLocalizations::hostsImportSsh() const {
    return tr("Import from ~/.ssh/config");
}
QString AppLocalizations::hostsImportPutty() const {
    return tr("Import from PuTTY");
}
QString AppLocalizations::importNotFound(const QString& path) const {
    return tr("%1 not found").arg(path);
}
QString AppLocalizations::importNoServers() const {
    return tr("No servers found");
}
QString AppLocalizations::importNoNewServers() const {
    return tr("No new servers");
}
QString AppLocalizations::importCannotRead(const QString& what, const QString& reason) const {
    return tr("Cannot read %1: %2").arg(what, reason);
}
QString AppLocalizations::importPuttySessions() const {
    return tr("PuTTY sessions");
}
QString AppLocalizations::importReasonNotFound() const {
    return tr("not found");
}
QString AppLocalizations::importReasonNotAFile() const {
    return tr("not a regular file");
}
QString AppLocalizations::importReasonTooLarge() const {
    return tr("the file is too large");
}
QString AppLocalizations::importReasonNotUtf8() const {
    return tr("not UTF-8 text");
}
QString AppLocalizations::importReasonNoStart(const QString& detail) const {
    return tr("the program did not start (%1)").arg(detail);
}
QString AppLocalizations::importReasonTimedOut() const {
    return tr("no answer in time");
}
QString AppLocalizations::importPreviewTitle() const {
    return tr("Import servers");
}
QString AppLocalizations::importPreviewKeyNote() const {
    return tr("Key files of the chosen servers are imported too (the app asks for passphrases). A server "
              "whose key cannot be read will ask for a password.");
}
QString AppLocalizations::importVia(const QString& jump) const {
    return tr("via %1").arg(jump);
}
QString AppLocalizations::importAlreadySaved() const {
    return tr("Already saved");
}
QString AppLocalizations::importLike(const QString& name) const {
    return tr("like %1").arg(name);
}
QString AppLocalizations::importButton() const {
    return tr("Import");
}
QString AppLocalizations::importButtonCount(int count) const {
    return tr("Import (%1)").arg(count);
}
QString AppLocalizations::keyPassphraseTitle(const QString& name) const {
    return tr("Passphrase for %1").arg(name);
}
QString AppLocalizations::keyImportTitle() const {
    return tr("Import key file");
}
QString AppLocalizations::keyChooseFile() const {
    return tr("Choose file");
}
QString AppLocalizations::keyNoFileDialog() const {
    return tr("No file dialog on this system (on Linux install xdg-desktop-portal).");
}
QString AppLocalizations::keyImported(const QString& name) const {
    return tr("Key %1 imported").arg(name);
}
QString AppLocalizations::keyCannotRead(const QString& reason) const {
    return tr("Cannot read the key: %1").arg(reason);
}
QString AppLocalizations::keyFileText() const {
    return tr("OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported "
              "key was a file, so copies of it may exist elsewhere; the app keeps it in its secure storage. "
              "The device key is safer: it is created in secure hardware and never leaves it.");
}
QString AppLocalizations::keyFileTextSoftware(const QString& where) const {
    return tr("OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported "
              "key was a file, so copies of it may exist elsewhere; the app keeps it in its secure storage. "
              "The device key was made on this device and was never a file; its private key is kept in %1.")
        .arg(where);
}
QString AppLocalizations::keysTitle() const {
    return tr("Imported keys");
}
QString AppLocalizations::keysCopyPublic() const {
    return tr("Copy public key");
}
QString AppLocalizations::keysDeleteTitle(const QString& name) const {
    return tr("Delete key %1?").arg(name);
}
QString AppLocalizations::keysDeleteText() const {
    return tr("Servers that use it will ask for a password.");
}
QString AppLocalizations::importCount(int count) const {
    if (count == 0) return importNoNewServers();
    return tr("%n servers imported", nullptr, count);
}

// ---- PIN lock ----

QString AppLocalizations::pinRecordDamaged() const {
    return tr("The stored app PIN is damaged and cannot be checked.");
}
QString AppLocalizations::pinRecordUnreadable(const QString& detail) const {
    return tr("The app PIN cannot be read (%1). Nothing was counted; try again.").arg(detail);
}
QString AppLocalizations::pinRecordMissing() const {
    return tr("No app PIN is stored, so none can be checked.");
}
QString AppLocalizations::sftpTitle(const QString& host) const {
    return tr("%1 — SFTP").arg(host);
}
QString AppLocalizations::sftpThisComputer() const {
    return tr("This computer");
}
QString AppLocalizations::sftpUpload() const {
    return tr("Upload to server");
}
QString AppLocalizations::sftpDownload() const {
    return tr("Download to computer");
}
QString AppLocalizations::sftpFileError(const QString& error) const {
    return tr("File error: %1").arg(error);
}
QString AppLocalizations::sftpTransfers() const {
    return tr("Transfers");
}
QString AppLocalizations::sftpClearFinished() const {
    return tr("Clear finished");
}
QString AppLocalizations::sftpQueueHint() const {
    return tr("Drag files between the panels or from your file manager");
}
QString AppLocalizations::sftpWaiting() const {
    return tr("Waiting");
}
QString AppLocalizations::sftpFileCount(int done, int total) const {
    return tr("%1/%2 files").arg(QString::number(done), QString::number(total));
}
QString AppLocalizations::sftpDone() const {
    return tr("Done");
}
QString AppLocalizations::sftpFailed(const QString& error) const {
    return tr("Failed: %1").arg(error);
}
QString AppLocalizations::sftpCancelled() const {
    return tr("Cancelled");
}
QString AppLocalizations::sftpSkipped() const {
    return tr("Skipped");
}
QString AppLocalizations::sftpLinksSkipped(int count) const {
    return tr("%n links skipped", nullptr, count);
}
QString AppLocalizations::sftpWrittenInPlace(int count) const {
    return tr("%n files written in place", nullptr, count);
}
QString AppLocalizations::sftpInPlaceOwner(const QString& path) const {
    return tr("Written in place: %1 (it belongs to another user or group)").arg(path);
}
QString AppLocalizations::sftpInPlaceHardLinks(const QString& path) const {
    return tr("Written in place: %1 (it has other hard links)").arg(path);
}
QString AppLocalizations::sftpInPlaceFolder(const QString& path) const {
    return tr("Written in place: %1 (its folder takes no new files)").arg(path);
}
QString AppLocalizations::sftpLinkToFolder(const QString& path) const {
    return tr("Link skipped: %1 (it leads to a folder)").arg(path);
}
QString AppLocalizations::sftpLinkDangling(const QString& path) const {
    return tr("Link skipped: %1 (it leads nowhere)").arg(path);
}
QString AppLocalizations::sftpLinkUnreadable(const QString& path) const {
    return tr("Link skipped: %1 (it cannot be followed: a loop or no access)").arg(path);
}
QString AppLocalizations::sftpRetry() const {
    return tr("Retry");
}
QString AppLocalizations::sftpRemoveFromList() const {
    return tr("Remove from list");
}
QString AppLocalizations::sftpExistsTitle(const QString& name) const {
    return tr("“%1” already exists").arg(name);
}
QString AppLocalizations::sftpReplaceText(const QString& path, const QString& size) const {
    return tr("Replace %1 (%2)?").arg(path, size);
}
QString AppLocalizations::sftpCancelTransfer() const {
    return tr("Cancel transfer");
}
QString AppLocalizations::sftpSkipAll() const {
    return tr("Skip all");
}
QString AppLocalizations::sftpSkip() const {
    return tr("Skip");
}
QString AppLocalizations::sftpOverwriteAll() const {
    return tr("Overwrite all");
}
QString AppLocalizations::sftpOverwrite() const {
    return tr("Overwrite");
}
QString AppLocalizations::sftpNewFolder() const {
    return tr("New folder");
}
QString AppLocalizations::sftpRefresh() const {
    return tr("Refresh");
}
QString AppLocalizations::sftpUp() const {
    return tr("Up");
}
QString AppLocalizations::sftpHomeFolder() const {
    return tr("Home folder");
}
QString AppLocalizations::sftpEmptyFolder() const {
    return tr("Empty folder");
}
QString AppLocalizations::sftpOpen() const {
    return tr("Open");
}
QString AppLocalizations::sftpRename() const {
    return tr("Rename");
}
QString AppLocalizations::sftpPermissions() const {
    return tr("Permissions");
}
QString AppLocalizations::sftpDeleteOne(const QString& name) const {
    return tr("Delete “%1”?").arg(name);
}
QString AppLocalizations::sftpDeleteText() const {
    return tr("Folders are deleted with everything inside. This cannot be undone.");
}
QString AppLocalizations::sftpPermissionsOf(const QString& name) const {
    return tr("Permissions of “%1”").arg(name);
}
QString AppLocalizations::sftpRead() const {
    return tr("Read");
}
QString AppLocalizations::sftpWrite() const {
    return tr("Write");
}
QString AppLocalizations::sftpExecute() const {
    return tr("Execute");
}
QString AppLocalizations::sftpOwner() const {
    return tr("Owner");
}
QString AppLocalizations::sftpGroup() const {
    return tr("Group");
}
QString AppLocalizations::sftpOthers() const {
    return tr("Others");
}

// ---- Settings page, the app lock and its PIN screens ----

QString AppLocalizations::keyStorageFile() const {
    return tr("a file in the app's folder, not encrypted (no secure storage on this computer)");
}
QString AppLocalizations::pinFieldPin() const {
    return tr("PIN");
}
QString AppLocalizations::pinFieldPassword() const {
    return tr("Password");
}
QString AppLocalizations::pinTooManyAttempts(const QString& wait) const {
    return tr("Too many attempts — try again in %1").arg(wait);
}
QString AppLocalizations::pinWrong() const {
    return tr("Wrong PIN or password");
}
QString AppLocalizations::pinUnlock() const {
    return tr("Unlock");
}
QString AppLocalizations::pinForgot() const {
    return tr("Forgot PIN?");
}
QString AppLocalizations::pinResetTitle() const {
    return tr("Reset the app lock?");
}
QString AppLocalizations::pinResetText() const {
    return tr("The lock goes away together with everything that opens your servers: saved passwords, "
              "imported keys and this device's key. The app then closes; pair your servers again (nuvrel-ssh "
              "pair) — your server list and sessions on the servers stay.");
}
QString AppLocalizations::pinResetConfirm() const {
    return tr("Remove the lock and keys");
}
QString AppLocalizations::pinSetTitle() const {
    return tr("Set app PIN");
}
QString AppLocalizations::pinChoicePin() const {
    return tr("PIN (4–8 digits)");
}
QString AppLocalizations::pinChoicePassword() const {
    return tr("Password");
}
QString AppLocalizations::pinRepeat() const {
    return tr("Repeat");
}
QString AppLocalizations::pinLengthRule() const {
    return tr("PIN must have 4–8 digits");
}
QString AppLocalizations::passwordLengthRule() const {
    return tr("Password must have at least 6 characters");
}
QString AppLocalizations::pinEntriesDiffer() const {
    return tr("The entries differ");
}
QString AppLocalizations::pinVerifyTitle() const {
    return tr("Confirm with the app PIN or password");
}
QString AppLocalizations::systemUnlockUnavailable() const {
    return tr("System unlock is not available on this computer — set an app PIN instead.");
}
QString AppLocalizations::systemUnlockUnavailableLockOff() const {
    return tr("System unlock is not available on this computer, so the app lock was turned off without it.");
}
QString AppLocalizations::settingsTitle() const {
    return tr("Settings");
}
QString AppLocalizations::settingsAppearance() const {
    return tr("Appearance");
}
QString AppLocalizations::settingsTerminal() const {
    return tr("Terminal");
}
QString AppLocalizations::settingsSecurity() const {
    return tr("Security");
}
QString AppLocalizations::settingsMore() const {
    return tr("More");
}
QString AppLocalizations::settingsLanguage() const {
    return tr("Language");
}
QString AppLocalizations::settingsAuto() const {
    return tr("Auto");
}
QString AppLocalizations::settingsTheme() const {
    return tr("Theme");
}
QString AppLocalizations::settingsDark() const {
    return tr("Dark");
}
QString AppLocalizations::settingsAccent() const {
    return tr("Accent color");
}
QString AppLocalizations::settingsFontSize(int size) const {
    return tr("Font size: %1").arg(size);
}
QString AppLocalizations::settingsColorScheme() const {
    return tr("Color scheme");
}
QString AppLocalizations::settingsCursor() const {
    return tr("Cursor");
}
QString AppLocalizations::settingsKeepAwake() const {
    return tr("Keep screen on in terminal");
}
QString AppLocalizations::settingsKeepAwakeSub() const {
    return tr("Useful when watching long-running tasks");
}
QString AppLocalizations::settingsAltScroll() const {
    return tr("Scrolling in tmux/vim");
}
QString AppLocalizations::settingsAltScrollSub() const {
    return tr("When the program takes no mouse input (e.g. tmux with mouse off)");
}
QString AppLocalizations::settingsTmuxPrefix() const {
    return tr("tmux prefix");
}
QString AppLocalizations::settingsTmuxPrefixSub() const {
    return tr("For scrolling in tmux; detected automatically with the agent");
}
QString AppLocalizations::settingsShowKeyBar() const {
    return tr("Show key bar");
}
QString AppLocalizations::settingsShowKeyBarSub() const {
    return tr("Extra keys (Esc, Ctrl, arrows) below the terminal");
}
QString AppLocalizations::settingsKeyBarSub() const {
    return tr("Choose, order and lay out the keys above the keyboard");
}
QString AppLocalizations::settingsPush() const {
    return tr("Notifications from servers");
}
QString AppLocalizations::settingsPushSub() const {
    return tr("On this computer: a notification when a session in a background tab or window finishes a long "
              "command or gets a message, while the app is running. Pushes from the server (app closed) go "
              "to your phone.");
}
QString AppLocalizations::settingsAppLock() const {
    return tr("App lock");
}
QString AppLocalizations::settingsAppLockPinSub() const {
    return tr("Require the app PIN or password at start and after time away");
}
QString AppLocalizations::settingsAppLockSystemSub(const QString& when) const {
    return tr("Require biometrics / device passcode at start and %1").arg(when);
}
QString AppLocalizations::lockWhenLeaving() const {
    return tr("as soon as you leave the app");
}
QString AppLocalizations::lockWhenAway(const QString& span) const {
    return tr("after %1 away").arg(span);
}
QString AppLocalizations::settingsUnlockWith() const {
    return tr("Unlock with");
}
QString AppLocalizations::settingsMethodSystem() const {
    return tr("System (biometrics / device password)");
}
QString AppLocalizations::settingsMethodPin() const {
    return tr("App PIN or password");
}
QString AppLocalizations::settingsChangePin() const {
    return tr("Change PIN or password");
}
QString AppLocalizations::settingsLockAfter() const {
    return tr("Lock after");
}
QString AppLocalizations::lockAfterImmediately() const {
    return tr("Immediately");
}
QString AppLocalizations::lockAfterSeconds(int seconds) const {
    return tr("%1 s away").arg(seconds);
}
QString AppLocalizations::lockAfterMinutes(int minutes) const {
    return tr("%1 min away").arg(minutes);
}
QString AppLocalizations::settingsImportedKeys() const {
    return tr("Imported keys");
}
QString AppLocalizations::settingsSecretsPlace() const {
    return tr("Where passwords and keys are kept");
}
QString AppLocalizations::secretsInSystemStore() const {
    return tr("In the system's credential storage, protected by your user account");
}
QString AppLocalizations::secretsInFile() const {
    return tr("In a file in the app's folder (secrets.json), readable by your user account only and not "
              "encrypted "
              "— the system's credential storage did not answer. They move there as soon as it does.");
}
QString AppLocalizations::settingsInstallAgent() const {
    return tr("Install the agent");
}
QString AppLocalizations::settingsAbout() const {
    return tr("About Nuvrel SSH");
}

// ---- Updates ----

QString AppLocalizations::updateIdle() const {
    return tr("At start and every 12 hours. Only signed updates are installed.");
}
QString AppLocalizations::updateChecking() const {
    return tr("Checking for updates…");
}
QString AppLocalizations::updateUpToDate() const {
    return tr("You have the latest version");
}
QString AppLocalizations::updateAvailable(const QString& label) const {
    return tr("New version %1 is available").arg(label);
}
QString AppLocalizations::updateDownloading(int percent) const {
    return tr("Downloading update… %1%").arg(percent);
}
QString AppLocalizations::updateInstalling() const {
    return tr("Installing update…");
}
QString AppLocalizations::updateOpened() const {
    return tr("The installer is open — drag Nuvrel SSH to Applications.");
}
QString AppLocalizations::updateErrorSignature() const {
    return tr("Invalid update signature — nothing was installed");
}
QString AppLocalizations::updateErrorChecksum() const {
    return tr("The download is damaged (checksum) — nothing was installed");
}
QString AppLocalizations::updateErrorInstall() const {
    return tr("The installer failed — download the new version from the website");
}
QString AppLocalizations::updateErrorNetwork() const {
    return tr("Could not reach the update server");
}
QString AppLocalizations::updateLater() const {
    return tr("Later");
}
QString AppLocalizations::updateDownloadAndInstall() const {
    return tr("Download and install");
}
QString AppLocalizations::updateOpenDownloadPage() const {
    return tr("Open the download page");
}
QString AppLocalizations::updateNoInstaller() const {
    return tr("There is no installer for this system: new versions are on the download page.");
}
QString AppLocalizations::updateCheckSwitch() const {
    return tr("Check for updates");
}
QString AppLocalizations::updateFromStore() const {
    return tr("Updates come from the store this app was installed from");
}
QString AppLocalizations::updateTestBuild() const {
    return tr("Automatic updates are turned off in this test build");
}
QString AppLocalizations::updateAutoInstall() const {
    return tr("Install automatically at start");
}
QString AppLocalizations::updateAutoInstallHint() const {
    return tr("When no session is open; the app restarts in the new version.");
}
QString AppLocalizations::updateCheckNow() const {
    return tr("Check now");
}
QString AppLocalizations::updateCloseTabsText() const {
    return tr("Installing the update closes every open tab and file transfer. Agent sessions keep "
              "running on "
              "the server; plain SSH shells end.");
}
QString AppLocalizations::updateCancel() const {
    return tr("Cancel");
}
