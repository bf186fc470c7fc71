/*
 * Defines the settings area's texts: the diagnostics consent, notices about store files set aside
 * at start-up, colour theme and scroll mode labels, and the settings page's rows. Most getters
 * pass one English string through tr. A few build their result from several translated pieces.
 * terminalThemeName and altScrollLabel map a stored key to a label and have fallbacks for keys
 * they do not know. No getter keeps state, so they can be called in any order.
 */
#include "app/l10n/texts_settings.h"

// ---- Diagnostics: the consent question and the screen ----

QString SettingsTexts::diagConsentTitle() const {
    return tr("Diagnostic log");
}
QString SettingsTexts::diagConsentBody() const {
    // Each paragraph is its own tr call, so the catalogue holds five separate entries. join puts a
    // blank line between them, so the result is one string made of five paragraphs.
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
QString SettingsTexts::diagDontSend() const {
    return tr("Don't send");
}
QString SettingsTexts::diagTurnOn() const {
    return tr("Turn on");
}
QString SettingsTexts::diagTitle() const {
    return tr("Diagnostics");
}
QString SettingsTexts::diagShipSwitch() const {
    return tr("Send diagnostic log to my server");
}
QString SettingsTexts::diagShipSubtitle() const {
    return tr(
        "Saved by the agent in ~/.local/state/nuvrel-ssh/app.log. Contains only events (connects, errors, "
        "key counts) — never terminal content, passwords or typed text.");
}

// ---- Store files that start-up set aside ----

QString SettingsTexts::secretsKeptAside(const QString& aside) const {
    // aside is the name the file was kept under, and it fills the single %1 at the end of the
    // sentence.
    return tr("Secrets saved while the system's credential storage did not answer differ from the ones it "
              "holds. Its own were kept; the file was kept as “%1”.")
        .arg(aside);
}
QString SettingsTexts::storeSetAside(const QString& file, const QString& aside) const {
    // The two-argument arg fills %1 with file and %2 with aside in one pass, so a "%2" inside a
    // file name stays as text and is not replaced by aside.
    return tr("“%1” could not be read. It was kept as “%2” and the app started without it.").arg(file, aside);
}
QString SettingsTexts::storeEntriesSetAside(const QString& file, const QString& aside, int count) const {
    // count goes into %n and selects the plural form; then file and aside fill %1 and %2.
    return tr("Left out %n unreadable entries of “%1”. The original file was kept as “%2”.", nullptr, count)
        .arg(file, aside);
}
QString SettingsTexts::storeCutShort(const QString& file, const QString& aside, int kept, int count) const {
    // The result is two translated sentences joined by one space, each with its own plural count:
    // count in the first and kept in the second. With file a.json, aside a.json.bak, count 2 and
    // kept 5, the source form reads "“a.json” ends in the middle: 2 entries could not be read, … 5
    // entries before that were kept, and the original file as “a.json.bak”."
    return tr("“%1” ends in the middle: %n entries could not be read, and any that followed it are missing.",
              nullptr, count)
               .arg(file) +
           QLatin1Char(' ') +
           tr("%n entries before that were kept, and the original file as “%1”.", nullptr, kept).arg(aside);
}
QString SettingsTexts::storeDamagedAllRead(const QString& file, const QString& aside) const {
    return tr("“%1” was damaged, but every entry in it could be read. The original file was kept as “%2”.")
        .arg(file, aside);
}
QString SettingsTexts::storeLeftOutNames(const QString& names) const {
    // names arrives as one string; quotedName can wrap each name before the caller joins them.
    return tr("Left out: %1.").arg(names);
}
QString SettingsTexts::quotedName(const QString& name) const {
    // The curly quotes sit inside the translatable string, so a language can swap them for its own
    // quotation marks.
    return tr("“%1”").arg(name);
}
QString SettingsTexts::setAsideTitle() const {
    return tr("Damaged files");
}
QString SettingsTexts::setAsideDismiss() const {
    return tr("Dismiss");
}

// ---- The device key dialog's title, also the settings row that opens it ----

QString SettingsTexts::deviceKeyTitle() const {
    return tr("Device public key");
}

// ---- Terminal colour themes ----

QString SettingsTexts::themeDefault() const {
    return tr("Default");
}
QString SettingsTexts::themeLight() const {
    return tr("Light");
}
QString SettingsTexts::terminalThemeName(const QString& key) const {
    // Only default and light get translated names; the other themes keep their fixed Latin-1 names
    // in every language.
    if (key == QLatin1String("default")) return themeDefault();
    if (key == QLatin1String("light")) return themeLight();
    // The table is static, so its six pairs are built only once. The scan is linear and the key
    // match is exact and case-sensitive.
    static const std::pair<const char*, const char*> names[] = {
        {"dracula", "Dracula"}, {"solarized-dark", "Solarized Dark"}, {"solarized-light", "Solarized Light"},
        {"gruvbox", "Gruvbox"}, {"gruvbox-light", "Gruvbox Light"},   {"ocean", "Ocean"}};
    for (const auto& [k, name] : names)
        if (key == QLatin1String(k)) return QString::fromLatin1(name);
    // An unknown key comes back unchanged as its own label: "nord" gives "nord", and "Dracula"
    // gives "Dracula" only because no key matches it, since the table holds "dracula" in lower
    // case.
    return key;
}

// ---- The mouse-wheel modes of full-screen programs ----

QString SettingsTexts::altScrollArrows() const {
    return tr("Arrow keys");
}
QString SettingsTexts::altScrollMouse() const {
    return tr("Mouse wheel");
}
QString SettingsTexts::altScrollLabel(const QString& mode) const {
    // tmux maps to a fixed label that is not passed through tr.
    if (mode == QLatin1String("tmux")) return QStringLiteral("tmux copy-mode");
    if (mode == QLatin1String("arrows")) return altScrollArrows();
    if (mode == QLatin1String("mouse")) return altScrollMouse();
    // Any other mode, the empty string included, falls through to Auto.
    return QStringLiteral("Auto");
}

// ---- Settings page and the app lock's rows ----

QString SettingsTexts::systemUnlockUnavailableLockOff() const {
    // This differs from LockTexts::systemUnlockUnavailable, which asks for an app PIN instead of
    // reporting that the lock was turned off.
    return tr("System unlock is not available on this computer, so the app lock was turned off without it.");
}
QString SettingsTexts::settingsTitle() const {
    return tr("Settings");
}
QString SettingsTexts::settingsAppearance() const {
    return tr("Appearance");
}
QString SettingsTexts::settingsTerminal() const {
    return tr("Terminal");
}
QString SettingsTexts::settingsSecurity() const {
    return tr("Security");
}
QString SettingsTexts::settingsMore() const {
    return tr("More");
}
QString SettingsTexts::settingsLanguage() const {
    return tr("Language");
}
QString SettingsTexts::settingsAuto() const {
    return tr("Auto");
}
QString SettingsTexts::settingsTheme() const {
    return tr("Theme");
}
QString SettingsTexts::settingsDark() const {
    return tr("Dark");
}
QString SettingsTexts::settingsAccent() const {
    return tr("Accent color");
}
QString SettingsTexts::settingsFontSize(int size) const {
    // size is formatted by arg as a plain decimal number, so 12 gives "Font size: 12".
    return tr("Font size: %1").arg(size);
}
QString SettingsTexts::settingsColorScheme() const {
    return tr("Color scheme");
}
QString SettingsTexts::settingsCursor() const {
    return tr("Cursor");
}
QString SettingsTexts::settingsKeepAwake() const {
    return tr("Keep screen on in terminal");
}
QString SettingsTexts::settingsKeepAwakeSub() const {
    return tr("Useful when watching long-running tasks");
}
QString SettingsTexts::settingsAltScroll() const {
    return tr("Scrolling in tmux/vim");
}
QString SettingsTexts::settingsAltScrollSub() const {
    return tr("When the program takes no mouse input (e.g. tmux with mouse off)");
}
QString SettingsTexts::settingsTmuxPrefix() const {
    return tr("tmux prefix");
}
QString SettingsTexts::settingsTmuxPrefixSub() const {
    return tr("For scrolling in tmux; detected automatically with the agent");
}
QString SettingsTexts::settingsShowKeyBar() const {
    return tr("Show key bar");
}
QString SettingsTexts::settingsShowKeyBarSub() const {
    return tr("Extra keys (Esc, Ctrl, arrows) below the terminal");
}
QString SettingsTexts::settingsKeyBarSub() const {
    return tr("Choose, order and lay out the keys above the keyboard");
}
QString SettingsTexts::settingsPush() const {
    return tr("Notifications from servers");
}
QString SettingsTexts::settingsPushSub() const {
    return tr("On this computer: a notification when a session in a background tab or window finishes a long "
              "command or gets a message, while the app is running. Pushes from the server (app closed) go "
              "to your phone.");
}
QString SettingsTexts::settingsAppLock() const {
    return tr("App lock");
}
QString SettingsTexts::settingsAppLockPinSub() const {
    return tr("Require the app PIN or password at start and after time away");
}
QString SettingsTexts::settingsAppLockSystemSub(const QString& when) const {
    // when must be a whole phrase; for example, lockWhenLeaving's text makes it read "Require
    // biometrics / device passcode at start and as soon as you leave the app".
    return tr("Require biometrics / device passcode at start and %1").arg(when);
}
QString SettingsTexts::lockWhenLeaving() const {
    return tr("as soon as you leave the app");
}
QString SettingsTexts::lockWhenAway(const QString& span) const {
    // span goes between "after" and "away" as given, so it should hold only the length: "5 min"
    // gives "after 5 min away".
    return tr("after %1 away").arg(span);
}
QString SettingsTexts::settingsUnlockWith() const {
    return tr("Unlock with");
}
QString SettingsTexts::settingsMethodSystem() const {
    return tr("System (biometrics / device password)");
}
QString SettingsTexts::settingsMethodPin() const {
    return tr("App PIN or password");
}
QString SettingsTexts::settingsChangePin() const {
    return tr("Change PIN or password");
}
QString SettingsTexts::settingsLockAfter() const {
    return tr("Lock after");
}
QString SettingsTexts::lockAfterImmediately() const {
    return tr("Immediately");
}
QString SettingsTexts::lockAfterSeconds(int seconds) const {
    // seconds is formatted as a plain decimal, so 30 gives "30 s away"; lockAfterMinutes works the
    // same way with "min".
    return tr("%1 s away").arg(seconds);
}
QString SettingsTexts::lockAfterMinutes(int minutes) const {
    return tr("%1 min away").arg(minutes);
}
QString SettingsTexts::settingsImportedKeys() const {
    return tr("Imported keys");
}
QString SettingsTexts::settingsSecretsPlace() const {
    return tr("Where passwords and keys are kept");
}
QString SettingsTexts::secretsInSystemStore() const {
    return tr("In the system's credential storage, protected by your user account");
}
QString SettingsTexts::secretsInFile() const {
    // The three adjacent literals form one source string; the break after "not encrypted" only
    // splits the C++ line, not the text.
    return tr("In a file in the app's folder (secrets.json), readable by your user account only and not "
              "encrypted "
              "— the system's credential storage did not answer. They move there as soon as it does.");
}
QString SettingsTexts::settingsAbout() const {
    return tr("About Nuvrel SSH");
}
QString SettingsTexts::settingsInstallAgent() const {
    return tr("Install the agent");
}
