// The "nuvrel" URL protocol: the Windows rows as a table, and the freedesktop registrar under temporary
// XDG folders.
#include "runner/linux/xdg_scheme.h"
#include "runner/url_scheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace nuvrel::runner;

namespace {

// Gives the whole file decoded as UTF-8, or an empty QString when it cannot be opened, so a
// missing file compares equal to an empty one below.
QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Creates any missing parent folders first, because the temporary root starts empty. ASSERT_TRUE
// in a void helper only returns from the helper, so the calling test keeps running and reports its
// own mismatches.
void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Collects regular files under root, recursing into subfolders and leaving the folders out; the
// registration test counts them to show nothing beyond the two expected files was written.
QStringList filesUnder(const QString& root) {
    QStringList out;
    for (const QFileInfo& i : QDir(root).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (i.isDir())
            out << filesUnder(i.filePath());
        else
            out << i.filePath();
    }
    return out;
}

} // namespace

// Rows compare as whole values in order: the key's default and "URL Protocol" values, the icon,
// then the open command, which quotes the executable and "%1" separately so paths with spaces
// survive.
TEST(UrlSchemeRows, TheFourValuesPointAtTheExecutable) {
    const std::u16string exe = u"C:\\Program Files\\Nuvrel SSH\\nuvrelssh.exe";
    const std::vector<RegistryRow> rows = urlSchemeRows(exe);
    const std::vector<RegistryRow> expected = {
        {u"Software\\Classes\\nuvrel", u"", u"URL:Nuvrel SSH"},
        {u"Software\\Classes\\nuvrel", u"URL Protocol", u""},
        {u"Software\\Classes\\nuvrel\\DefaultIcon", u"", exe + u",0"},
        {u"Software\\Classes\\nuvrel\\shell\\open\\command", u"", u"\"" + exe + u"\" \"%1\""},
    };
    EXPECT_EQ(rows, expected);
    // dataBytes counts UTF-16 units plus the terminating null, times two: the first row's data has
    // 14 units, so (14 + 1) * 2 = 30.
    EXPECT_EQ(rows[0].dataBytes(), 30u) << "14 units and the null";
    EXPECT_EQ(rows[1].dataBytes(), 2u) << "the empty string keeps its null";

    EXPECT_EQ(toastIdentityRows(u"Brendlow.NuvrelSSH"),
              (std::vector<RegistryRow>{{u"Software\\Classes\\AppUserModelId\\Brendlow.NuvrelSSH",
                                         u"DisplayName", u"Nuvrel SSH"}}));

    // An empty path, or one of 260 units or more, yields no rows rather than a partial set; 259
    // units still fit beside the null, so all four come back.
    EXPECT_TRUE(urlSchemeRows(u"").empty());
    EXPECT_TRUE(urlSchemeRows(std::u16string(260, u'a')).empty()) << "cut by the 260-character buffer";
    EXPECT_EQ(urlSchemeRows(std::u16string(259, u'a')).size(), 4u);
}

// One invalid surrogate empties the whole result rather than dropping that unit: "a", a lone high
// surrogate and "b" give an empty string, not "ab". A valid pair becomes one four-byte sequence.
TEST(UrlSchemeRows, WideToUtf8) {
    const struct {
        const char* name;
        std::u16string in;
        std::string out;
    } cases[] = {
        {"ascii", u"nuvrel://pair", "nuvrel://pair"},
        {"two and three bytes", u"\u0142\u20ac", "\xc5\x82\xe2\x82\xac"},
        {"a pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
        {"lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", ""},
        {"lone low surrogate", std::u16string(1, char16_t(0xDC00)), ""},
        {"high surrogate at the end", std::u16string(u"ab") + char16_t(0xDBFF), ""},
        {"empty", u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wideToUtf8(c.in), c.out);
    }
    // Overlong input is truncated, not refused: each 'x' is one UTF-8 byte, so 0x8000 units in
    // give exactly 0x7fff bytes out.
    EXPECT_EQ(wideToUtf8(std::u16string(0x8000, u'x')).size(), 0x7fffu) << "read up to 0x7fff units";
}

// The path is always wrapped in double quotes. A double quote, dollar, backtick or backslash
// inside gets a backslash, and the entry's string escaping then doubles every backslash, so one
// backslash becomes four; a percent sign becomes %% so it is not read as a field code; a newline
// empties the result.
TEST(XdgScheme, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
    const struct {
        const char* name;
        QString path;
        QString exec;
    } cases[] = {
        {"plain", "/opt/nuvrel/nuvrelssh", R"("/opt/nuvrel/nuvrelssh")"},
        {"blanks", "/home/a b/Nuvrel SSH/nuvrelssh", R"("/home/a b/Nuvrel SSH/nuvrelssh")"},
        {"double quote", R"(/x/"q"/n)", R"("/x/\\"q\\"/n")"},
        {"percent", "/x/100%/n", R"("/x/100%%/n")"},
        {"dollar and backtick", "/x/$HOME/`id`", R"("/x/\\$HOME/\\`id\\`")"},
        {"backslash", R"(/x/a\b)", R"("/x/a\\\\b")"},
        {"newline cannot be quoted", "/x/a\nb", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quotedExecArgument(c.path), c.exec);
    }
}

// Starts from a mimeapps.list holding another group and an old default for the scheme, registers,
// then registers again; the second run must leave both files' contents and modification times
// alone.
TEST(XdgScheme, RegistersUnderTheUsersFoldersAndASecondRunChangesNothing) {
    QTemporaryDir root;
    const XdgFolders folders{root.filePath("data"), root.filePath("config")};
    const QString exe = R"(/opt/My "Nuvrel" SSH/nuvrelssh)";
    write(folders.configHome + "/mimeapps.list",
          "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
          "x-scheme-handler/nuvrel=old.desktop\nx-scheme-handler/http=browser.desktop\n");
    ASSERT_TRUE(registerUrlScheme(exe, folders));

    const QString entryPath = folders.dataHome + "/applications/nuvrelssh.desktop";
    EXPECT_EQ(read(entryPath), "[Desktop Entry]\nType=Application\nName=Nuvrel SSH\n"
                               R"(Exec="/opt/My \\"Nuvrel\\" SSH/nuvrelssh" %u)"
                               "\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/nuvrel;\n");
    // The old default is replaced on its own line; the other group, the blank separator and the
    // http handler are kept byte for byte.
    EXPECT_EQ(read(folders.configHome + "/mimeapps.list"),
              "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
              "x-scheme-handler/nuvrel=nuvrelssh.desktop\nx-scheme-handler/http=browser.desktop\n");
    EXPECT_EQ(filesUnder(root.path()).size(), 2);

    // Times are taken before the second run, since equal content alone cannot show whether a file
    // was rewritten with the same bytes.
    const QDateTime entryTime = QFileInfo(entryPath).lastModified();
    const QDateTime listTime = QFileInfo(folders.configHome + "/mimeapps.list").lastModified();
    const QString before = read(entryPath) + read(folders.configHome + "/mimeapps.list");
    ASSERT_TRUE(registerUrlScheme(exe, folders));
    EXPECT_EQ(read(entryPath) + read(folders.configHome + "/mimeapps.list"), before);
    EXPECT_EQ(QFileInfo(entryPath).lastModified(), entryTime) << "an unchanged file is not rewritten";
    EXPECT_EQ(QFileInfo(folders.configHome + "/mimeapps.list").lastModified(), listTime);
}

TEST(XdgScheme, MimeAppsTable) {
    const struct {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"no file", "", "[Default Applications]\nx-scheme-handler/nuvrel=nuvrelssh.desktop\n"},
        {"other groups only", "[Added Associations]\na=b\n",
         "[Added Associations]\na=b\n\n[Default Applications]\nx-scheme-handler/nuvrel=nuvrelssh.desktop\n"},
        {"defaults group followed by another", "[Default Applications]\na=b\n\n[Removed Associations]\nc=d\n",
         "[Default Applications]\na=b\nx-scheme-handler/nuvrel=nuvrelssh.desktop\n\n[Removed "
         "Associations]\nc=d\n"},
        {"a key in another group is left", "[Added Associations]\nx-scheme-handler/nuvrel=o.desktop\n",
         "[Added Associations]\nx-scheme-handler/nuvrel=o.desktop\n\n[Default Applications]\n"
         "x-scheme-handler/nuvrel=nuvrelssh.desktop\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withSchemeDefault(c.in), c.out);
        // Each output fed back must come out unchanged, so repeated registrations never add the
        // key twice.
        EXPECT_EQ(withSchemeDefault(c.out), c.out) << "idempotent";
    }
}

// An absolute XDG_DATA_HOME is used as given, while a relative XDG_CONFIG_HOME is ignored for the
// home folder's .config. The variables are process-wide; EXPECT_EQ does not return on failure, so
// both are always unset afterwards.
TEST(XdgScheme, FoldersComeFromTheEnvironmentWhenAbsolute) {
    qputenv("XDG_DATA_HOME", "/tmp/xdg-data");
    qputenv("XDG_CONFIG_HOME", "relative/config");
    const XdgFolders f = XdgFolders::fromEnvironment();
    EXPECT_EQ(f.dataHome, "/tmp/xdg-data");
    EXPECT_EQ(f.configHome, QDir::homePath() + "/.config");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
}
