/*
 * Defines HostsTexts, the translated strings of the server list, the server form, the
 * session-template editor and the device key dialog. Each method hands one fixed English text to
 * tr, and where the text takes a value it fills the %1 marker with QString::arg. Nothing is stored
 * or shared, so the methods can be called in any order. The English source is the catalogue key,
 * so changing a word, a quote mark or a space in any of these texts drops its translation until
 * the catalogue is updated.
 */
#include "app/l10n/texts_hosts.h"

// ---- Host list and the device key dialog ----

QString HostsTexts::linkConnectSubtitle() const {
    return tr("Get the servers and sessions of a phone that already has them");
}
QString HostsTexts::hostsSearch() const {
    return tr("Search servers");
}
QString HostsTexts::hostsNoMatch(const QString& query) const {
    // The query is shown as typed between curly quotes; an empty query still yields the full
    // sentence, with nothing between the quotes.
    return tr("No server matches “%1”").arg(query);
}
QString HostsTexts::hostsDeleteTitle(const QString& name) const {
    return tr("Delete %1?").arg(name);
}
QString HostsTexts::hostsRevokeHint() const {
    // The quoted command is the text the user is told to run, so it sits inside the sentence as a
    // literal.
    return tr("To revoke access on the server, run “nuvrel-ssh revoke”.");
}
QString HostsTexts::hostsEmptyTitle() const {
    return tr("No servers yet");
}
QString HostsTexts::hostsEmptyText() const {
    // The compiler joins the two literals into one source text before tr sees it, so the space at
    // the end of the first part belongs to the key. Without it two words would run together and
    // the text would no longer match its translation.
    return tr("Install the nuvrel-ssh agent on your server, run “nuvrel-ssh” as your normal user and scan "
              "the QR code — or add a server manually, like in any SSH client.");
}
QString HostsTexts::hostsAddManually() const {
    return tr("Add manually");
}
QString HostsTexts::deviceKeyHint() const {
    return tr("For servers without the agent, add it to ~/.ssh/authorized_keys:");
}
QString HostsTexts::deviceKeyPrivate(const QString& storage) const {
    // storage is inserted after the colon as given. The keyStorage texts below are phrases
    // starting in lower case or with a proper name, so they read as the rest of this sentence, for
    // example "Private key: TPM security chip, cannot be exported".
    return tr("Private key: %1").arg(storage);
}
QString HostsTexts::keyStorageSecureEnclave() const {
    return tr("Secure Enclave, cannot be exported");
}
QString HostsTexts::keyStorageStrongBox() const {
    return tr("StrongBox security chip, cannot be exported");
}
QString HostsTexts::keyStorageTee() const {
    return tr("secure hardware (TEE), cannot be exported");
}
QString HostsTexts::keyStorageTpm() const {
    return tr("TPM security chip, cannot be exported");
}

// ---- Host form ----

QString HostsTexts::hostFormEditTitle() const {
    return tr("Edit server");
}
QString HostsTexts::hostFormNewTitle() const {
    return tr("New server");
}
QString HostsTexts::hostFormAddress() const {
    // The label allows several comma-separated addresses, while hostFormBadAddress takes a single
    // address, naming one rejected entry at a time.
    return tr("Address (several, comma-separated)");
}
QString HostsTexts::hostFormBadAddress(const QString& address) const {
    // The address goes between curly quotes at %1, so "exa mple" gives "“exa mple” is not a server
    // name or IP address".
    return tr("“%1” is not a server name or IP address").arg(address);
}
QString HostsTexts::hostFormPort() const {
    return tr("Port");
}
QString HostsTexts::hostFormUser() const {
    return tr("User");
}
QString HostsTexts::hostFormEnterUser() const {
    return tr("Enter a user");
}
QString HostsTexts::hostFormPasswordKeep() const {
    return tr("Leave empty to keep");
}
QString HostsTexts::hostFormPasswordStored() const {
    return tr("Stored in this device's secure storage");
}
QString HostsTexts::hostFormPasswordInFile() const {
    return tr("Stored in this device's secrets file (secrets.json), not encrypted");
}
QString HostsTexts::hostFormNoKey() const {
    return tr("No imported key");
}
QString HostsTexts::hostFormDeviceKeyNote() const {
    return tr("Copy the public key with the key icon on the server list.");
}
QString HostsTexts::hostFormJump() const {
    return tr("Through server (jump host)");
}
QString HostsTexts::hostFormJumpNote() const {
    // This is another literal split over two lines; the space after "Both host" ends the first
    // part, and both sentences form one catalogue entry.
    return tr("Connects to the jump host first and reaches this server through it (ProxyJump). Both host "
              "keys are checked.");
}
QString HostsTexts::hostFormDirect() const {
    return tr("Directly");
}
QString HostsTexts::hostFormAgent() const {
    return tr("Persistent sessions via nuvrel-ssh agent");
}
QString HostsTexts::hostFormAgentSubtitle() const {
    return tr("Requires the agent installed on the server");
}
QString HostsTexts::hostFormTmux() const {
    return tr("Attach to tmux");
}
QString HostsTexts::hostFormTmuxSubtitle() const {
    return tr("Keeps the session across disconnects without the agent (needs tmux)");
}
QString HostsTexts::hostFormTheme() const {
    return tr("Terminal colors");
}
QString HostsTexts::hostFormThemeFromSettings() const {
    return tr("As in Settings");
}
QString HostsTexts::hostFormTunnels() const {
    return tr("Tunnels (port forwarding)");
}
QString HostsTexts::hostFormTunnelsSubtitle() const {
    return tr("Local -L, remote -R and SOCKS -D; on 127.0.0.1 unless switched");
}
QString HostsTexts::hostFormStartedByHand() const {
    return tr("Started by hand");
}
QString HostsTexts::hostFormTemplates() const {
    return tr("Session templates");
}
QString HostsTexts::hostFormTemplatesSubtitle() const {
    return tr("A name, start folder and command for new persistent sessions");
}
QString HostsTexts::hostFormTrustedKey() const {
    return tr("Trusted server key");
}
QString HostsTexts::hostFormForget() const {
    return tr("Forget");
}
QString HostsTexts::hostFormDiscardTitle() const {
    return tr("Discard unsaved changes?");
}
QString HostsTexts::hostFormKeepEditing() const {
    return tr("Keep editing");
}
QString HostsTexts::hostFormDiscard() const {
    return tr("Discard");
}

// ---- Session-template editor ----

QString HostsTexts::templateAddTitle() const {
    return tr("Add template");
}
QString HostsTexts::templateEditTitle() const {
    return tr("Edit template");
}
QString HostsTexts::templateDir() const {
    return tr("Start folder (optional)");
}
QString HostsTexts::templateCmd() const {
    return tr("Run at start (optional)");
}

// ---- The host list's entries to imports, pairing, sending servers and browser access ----

QString HostsTexts::hostsImportSsh() const {
    return tr("Import from ~/.ssh/config");
}
QString HostsTexts::hostsImportPutty() const {
    return tr("Import from PuTTY");
}
QString HostsTexts::hostsPastePairingCode() const {
    return tr("Paste pairing code");
}
QString HostsTexts::hostsSendServersSubtitle() const {
    return tr("Type the code shown on the new computer, tablet or in a browser");
}
QString HostsTexts::hostsBrowsers() const {
    return tr("Browsers");
}
QString HostsTexts::hostsBrowsersSubtitle() const {
    return tr("Let a browser in for a while; browsers let in");
}
