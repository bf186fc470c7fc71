// The texts of the host list, the host form and the device key dialog (app/ui/hosts).
#pragma once

#include "app/l10n/app_localizations.h"

class HostsTexts : public AreaTexts {
#if 0 // lupdate reads this: the texts keep the context "AppLocalizations" of the one catalogue.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    using AreaTexts::AreaTexts;

    // Host list and the device key dialog.
    QString linkConnectSubtitle() const;
    QString hostsSearch() const;
    QString hostsNoMatch(const QString& query) const;
    QString hostsDeleteTitle(const QString& name) const;
    QString hostsRevokeHint() const;
    QString hostsEmptyTitle() const;
    QString hostsEmptyText() const;
    QString hostsAddManually() const;
    QString deviceKeyHint() const;
    QString deviceKeyPrivate(const QString& storage) const;
    QString keyStorageSecureEnclave() const;
    QString keyStorageStrongBox() const;
    QString keyStorageTee() const;
    QString keyStorageTpm() const;

    // Host form.
    QString hostFormEditTitle() const;
    QString hostFormNewTitle() const;
    QString hostFormAddress() const;
    QString hostFormBadAddress(const QString& address) const;
    QString hostFormPort() const;
    QString hostFormUser() const;
    QString hostFormEnterUser() const;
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

    // Session-template editor.
    QString templateAddTitle() const;
    QString templateEditTitle() const;
    QString templateDir() const;
    QString templateCmd() const;

    // The host list's entries to imports, pairing, sending servers and browser access.
    QString hostsImportSsh() const;
    QString hostsImportPutty() const;
    QString hostsPastePairingCode() const;
    QString hostsSendServersSubtitle() const;
    QString hostsBrowsers() const;
    QString hostsBrowsersSubtitle() const;
};
