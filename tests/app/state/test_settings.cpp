/*
 * Tests loading, saving and lookups of AppSettings against real files in a temporary folder.
 * Loading alone never creates or rewrites the file, and only update writes it, as byte-exact JSON
 * in a fixed key order. Each key is read on its own, so a value of the wrong type resets only that
 * key, while a file that is not an object or fails to parse yields every default. Handlers given
 * to load and the changed signal see new values before the file is written.
 */
#include "app/state/app_settings.h"

#include "tests/support/coro_wait.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The exact compact text of a fresh settings object. Both the written file and toJsonText must
// match it byte for byte.
const char* defaultFile =
    R"({"language":"system","themeMode":"system","accent":0,"fontSize":13.0,"terminalTheme":"default","cursor":"block",)"
    R"("keepAwake":false,"appLock":false,"lockMethod":"system","lockAfter":60,"diagShipping":false,"push":true,)"
    R"("diagAsked":false,"keyboard":"email","barKeys":["esc","ctrl","alt","tab","bksp","left","up","down","right",)"
    R"("pipe","tilde","slash","dash","home","end","pgup","pgdn","ctrlc"],"barRows":1,"keyBar":false,"altScroll":"auto",)"
    R"("tmuxPrefix":"C-b","checkUpdates":true,"autoInstallUpdates":true})";

// Writes text as settings.json in dir, then loads it and blocks until the load finishes. A failed
// open is only recorded as a test failure, and the load still runs.
std::unique_ptr<AppSettings> loadText(QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath("settings.json");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    return nuvrel::test::wait(AppSettings::load(path));
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST(Settings, DefaultFileIsByteExactAndWrittenOnlyByUpdate) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    auto s = nuvrel::test::wait(AppSettings::load(path));
    // A missing file gives defaults without being created.
    EXPECT_FALSE(QFile::exists(path));
    // An update that changes nothing is still enough to write the file.
    nuvrel::test::wait(s->update([](AppSettings&) {}));
    EXPECT_EQ(readAll(path), QByteArray(defaultFile));
    auto again = nuvrel::test::wait(AppSettings::load(path));
    EXPECT_EQ(again->toJsonText(), std::string(defaultFile));
}

TEST(Settings, WrongTypedKeysKeepTheirDefaultsAndTheRestIsRead) {
    struct Case {
        const char* text;
        std::function<void(const AppSettings&)> check;
    } cases[] = {
        {R"({"language":"pl","accent":"2","fontSize":15,"appLock":true})",
         [](const AppSettings& s) {
             EXPECT_EQ(s.language, "pl");
             // The string "2" is rejected for accent, while the integer 15 is accepted for
             // fontSize as 15.0.
             EXPECT_EQ(s.accent, 0);
             EXPECT_EQ(s.fontSize, 15.0);
             EXPECT_TRUE(s.appLock) << "a bad key before it must not switch the lock off";
         }},
        {R"({"themeMode":"sepia","cursor":3,"lockAfter":300})",
         [](const AppSettings& s) {
             // An unknown name ("sepia") and a number (3) both fall back to the enum default.
             EXPECT_EQ(s.themeMode, ThemeMode::system);
             EXPECT_EQ(s.cursor, CursorShape::block);
             EXPECT_EQ(s.lockAfter, 300);
         }},
        {R"({"appLock":"yes","lockMethod":"pin","barKeys":["esc",1],"checkUpdates":null})",
         [](const AppSettings& s) {
             EXPECT_FALSE(s.appLock);
             EXPECT_EQ(s.lockMethod, "pin");
             // A single non-string element rejects the whole list, not just that element.
             EXPECT_EQ(s.barKeys, AppSettings::defaultBarKeys());
             // Null counts as a wrong type, so the default true stays.
             EXPECT_TRUE(s.checkUpdates);
         }},
        {R"({"themeMode":"dark","cursor":"verticalBar","fontSize":9.5,"barKeys":["esc"]})",
         [](const AppSettings& s) {
             EXPECT_EQ(s.themeMode, ThemeMode::dark);
             EXPECT_EQ(s.cursor, CursorShape::verticalBar);
             EXPECT_EQ(s.fontSize, 9.5);
             EXPECT_EQ(s.barKeys, QStringList{"esc"});
         }},
        {R"([1,2])", [](const AppSettings& s) { EXPECT_EQ(s.toJsonText(), std::string(defaultFile)); }},
        {R"({"language":)",
         [](const AppSettings& s) { EXPECT_EQ(s.toJsonText(), std::string(defaultFile)); }},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        auto s = loadText(dir, c.text);
        SCOPED_TRACE(c.text);
        c.check(*s);
        // Each case leaves its file untouched, including the unparsable one.
        EXPECT_EQ(readAll(dir.filePath("settings.json")), QByteArray(c.text)) << "loading never writes";
    }
}

TEST(Settings, AccentAndThemeLookups) {
    QTemporaryDir dir;
    auto s = loadText(dir, R"({"accent":9,"terminalTheme":"nord"})");
    // An accent of 9 still yields a color, and -1 below yields another one. The stored number
    // itself is never changed.
    EXPECT_EQ(s->accentColor(), 0xFF6FCF62u);
    EXPECT_EQ(s->accent, 9) << "kept as written";
    s->accent = -1;
    EXPECT_EQ(s->accentColor(), 0xFF2EC4B6u);
    // The unknown key "nord" resolves to the "default" entry. Comparing addresses shows that
    // lookups return the shared table entries, not copies.
    EXPECT_EQ(&s->terminal(), terminalThemeByKey("default"));
    s->terminalTheme = "dracula";
    EXPECT_EQ(&s->terminalFor(QString("gruvbox")), terminalThemeByKey("gruvbox"));
    // With no key, or with an unknown one, terminalFor falls back to the settings' own
    // terminalTheme.
    EXPECT_EQ(&s->terminalFor(std::nullopt), terminalThemeByKey("dracula"));
    EXPECT_EQ(&s->terminalFor(QString("nope")), terminalThemeByKey("dracula"));
    // The "system" language gives no locale.
    EXPECT_FALSE(s->locale().has_value());
    s->language = "pl";
    EXPECT_EQ(s->locale(), QString("pl"));
}

TEST(Settings, UpdateNotifiesAndHandsCopiesBeforeWriting) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    bool pushSeen = false;
    bool fileExistedAtNotify = true;
    // The handler gets a copy once at load and again after each update.
    auto s = nuvrel::test::wait(AppSettings::load(path, {[&](const AppSettings& v) { pushSeen = v.push; }}));
    // Handed at load, then after the change.
    EXPECT_TRUE(pushSeen);
    QObject::connect(s.get(), &AppSettings::changed, [&] { fileExistedAtNotify = QFile::exists(path); });
    nuvrel::test::wait(s->update([](AppSettings& v) { v.push = false; }));
    EXPECT_FALSE(pushSeen);
    // changed fires before the first write, so the file did not exist yet.
    EXPECT_FALSE(fileExistedAtNotify);
    EXPECT_TRUE(readAll(path).contains(R"("push":false)"));
}

TEST(TerminalThemes, OrderAndSelectionAlpha) {
    QStringList keys;
    for (const auto& [k, t] : terminalThemes())
        keys << k;
    // terminalThemes() yields this fixed order.
    EXPECT_EQ(keys, (QStringList{"default", "dracula", "solarized-dark", "gruvbox", "solarized-light",
                                 "gruvbox-light", "ocean", "light"}));
    const auto& ocean = *terminalThemeByKey("ocean");
    EXPECT_EQ(ocean.selection, 0x662EC4B6u);
    EXPECT_EQ(ocean.background, 0xFF14212Bu);
    const auto& def = *terminalThemeByKey("default");
    EXPECT_EQ(def.selection, def.cursor);
    // Palette entry 15 of the default theme is left unset.
    EXPECT_FALSE(def.palette[15].has_value());
}
