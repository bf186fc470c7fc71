// The texts of the settings page, diagnostics and the notice of store files set aside (app/ui/settings).
#pragma once

#include "app/l10n/app_localizations.h"

class SettingsTexts : public AreaTexts {
#if 0 // lupdate reads this: the texts keep the context "AppLocalizations" of the one catalogue.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    using AreaTexts::AreaTexts;

    // Diagnostics: the consent question and the screen.
    QString diagConsentTitle() const;
    QString diagConsentBody() const; // five paragraphs separated by an empty line
    QString diagDontSend() const;
    QString diagTurnOn() const;
    QString diagTitle() const;
    QString diagShipSwitch() const;
    QString diagShipSubtitle() const;

    // Store files that start-up set aside.
    // "secrets.json" whose values lost to the storage's, kept as `aside`.
    QString secretsKeptAside(const QString& aside) const;
    // A store file that start-up could not read in full and kept aside as `aside`.
    QString storeSetAside(const QString& file, const QString& aside) const;
    QString storeEntriesSetAside(const QString& file, const QString& aside, int count) const;
    QString storeCutShort(const QString& file, const QString& aside, int kept, int count) const;
    QString storeDamagedAllRead(const QString& file, const QString& aside) const;
    // The names of the entries left out, each already quoted with quotedName.
    QString storeLeftOutNames(const QString& names) const;
    QString quotedName(const QString& name) const;
    QString setAsideTitle() const;
    QString setAsideDismiss() const;

    // The device key dialog's title, also the settings row that opens it.
    QString deviceKeyTitle() const;

    // Terminal colour themes.
    QString themeDefault() const;
    QString themeLight() const;
    // "default" and "light" are translated; the other theme names are the same in every language.
    QString terminalThemeName(const QString& key) const;

    // The mouse-wheel modes of full-screen programs.
    QString altScrollArrows() const;
    QString altScrollMouse() const;
    // The mouse-wheel mode of full-screen programs: "auto", "mouse", "tmux", "arrows"; anything else reads
    // like "auto".
    QString altScrollLabel(const QString& mode) const;

    // Settings page and the app lock's rows.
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
};
