// The path and name rules of both kinds of file system, as tables: each row says which kind it is about.
#include "app/core/files/fs.h"
#include "platform/ssh/sftp_protocol.h"

#include <gtest/gtest.h>

namespace {

// Short names so that each row's kind fits on one line.
constexpr PathKind posix = PathKind::posix, win = PathKind::windows;

// One row: a path with its expected basename and parent under the given kind.
struct PathCase {
    PathKind kind;
    const char* in;
    const char* basename;
    const char* parent;
};

// "/" has an empty basename and is its own parent. A trailing separator is ignored, so "/home/u/"
// gives "u" and "/home". A bare name is its own parent, and the windows drive root's basename is
// "C:".
TEST(FsPath, BasenameAndParent) {
    const PathCase cases[] = {
        {posix, "/", "", "/"},
        {posix, "/home", "home", "/"},
        {posix, "/home/u", "u", "/home"},
        {posix, "/home/u/", "u", "/home"},
        {posix, "name", "name", "name"},
        {win, "C:\\", "C:", "C:\\"},
        {win, "C:\\Users", "Users", "C:\\"},
        {win, "C:\\Users\\", "Users", "C:\\"},
        {win, "C:\\Users\\a b.txt", "a b.txt", "C:\\Users"},
        {win, "name", "name", "name"},
        // The other kind's separator is an ordinary character.
        {posix, "/a\\b", "a\\b", "/"},
        {win, "C:\\x/y", "x/y", "C:\\"},
    };
    // The input path labels each failure.
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(fspath::basename(c.kind, QString::fromUtf8(c.in)), QString::fromUtf8(c.basename));
        EXPECT_EQ(fspath::parent(c.kind, QString::fromUtf8(c.in)), QString::fromUtf8(c.parent));
    }
}

// join adds a separator only when the folder lacks one at its end: "/" gives "/n" and "/a/" gives
// "/a/n". A bare drive gets one too, so "D:" gives "D:\\n".
TEST(FsPath, JoinPutsOneSeparator) {
    struct Case {
        PathKind kind;
        const char* folder;
        const char* joined;
    } cases[] = {{posix, "/", "/n"},     {posix, "/a", "/a/n"},      {posix, "/a/", "/a/n"},
                 {win, "C:\\", "C:\\n"}, {win, "C:\\a", "C:\\a\\n"}, {win, "D:", "D:\\n"}};
    for (const Case& c : cases)
        EXPECT_EQ(fspath::join(c.kind, QString::fromUtf8(c.folder), QStringLiteral("n")),
                  QString::fromUtf8(c.joined))
            << c.folder;
}

// Where two rules apply, as for "aux ", the trailing blank is the one reported. Device names match
// case-insensitively before the first dot ("Nul.tar.gz"), COM and LPT only with 1 to 9, and a
// leading blank is allowed.
TEST(FsPath, NamesEachSideCanHold) {
    using P = fspath::NameProblem;
    struct Case {
        QString name;
        P onPosix;
        P onWindows;
    } cases[] = {
        {QString(), P::empty, P::empty},
        {QStringLiteral("."), P::dotName, P::dotName},
        {QStringLiteral(".."), P::dotName, P::dotName},
        {QStringLiteral("..."), P::none, P::trailingDotOrBlank},
        {QStringLiteral("a/b"), P::separator, P::separator},
        {QStringLiteral("a\\b"), P::none, P::separator},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), P::nul, P::nul},
        {QStringLiteral("c:d"), P::none, P::colon},
        {QStringLiteral("CON"), P::none, P::reservedDevice},
        {QStringLiteral("con.txt"), P::none, P::reservedDevice},
        {QStringLiteral("Nul.tar.gz"), P::none, P::reservedDevice},
        {QStringLiteral("aux "), P::none, P::trailingDotOrBlank},
        {QStringLiteral("com1"), P::none, P::reservedDevice},
        {QStringLiteral("LPT9.log"), P::none, P::reservedDevice},
        {QStringLiteral("COM0"), P::none, P::none},
        {QStringLiteral("COM10"), P::none, P::none},
        {QStringLiteral("CONSOLE"), P::none, P::none},
        {QStringLiteral("nul-not.txt"), P::none, P::none},
        {QStringLiteral("end."), P::none, P::trailingDotOrBlank},
        {QStringLiteral("end "), P::none, P::trailingDotOrBlank},
        {QStringLiteral(" lead"), P::none, P::none},
        {QStringLiteral("a<b"), P::none, P::forbiddenChar},
        {QStringLiteral("a>b"), P::none, P::forbiddenChar},
        {QStringLiteral("say \"hi\""), P::none, P::forbiddenChar},
        {QStringLiteral("a|b"), P::none, P::forbiddenChar},
        {QStringLiteral("why?"), P::none, P::forbiddenChar},
        {QStringLiteral("*.txt"), P::none, P::forbiddenChar},
        {QStringLiteral("tab\there"), P::none, P::controlChar},
        {QStringLiteral("x") + QChar(0x1f), P::none, P::controlChar},
        {QStringLiteral("zażółć.txt"), P::none, P::none},
        {QStringLiteral(".hidden"), P::none, P::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(fspath::nameProblem(posix, c.name), c.onPosix);
        EXPECT_EQ(fspath::nameProblem(win, c.name), c.onWindows);
        // isSafeName on windows is true exactly when nameProblem reports none.
        EXPECT_EQ(fspath::isSafeName(win, c.name), c.onWindows == P::none);
    }
}

TEST(FsPath, CaseOnlyTwinsMatterOnlyOnWindows) {
    // NTFS folds case letter by letter: "ß" is not "SS".
    QStringList names{QStringLiteral("Read.me"), QStringLiteral("other"),   QStringLiteral("READ.ME"),
                      QStringLiteral("Straße"),  QStringLiteral("STRASSE"), QStringLiteral("Zażółć"),
                      QStringLiteral("ZAŻÓŁĆ")};
    // Pairs come in list order, each earlier name with a later one that differs only in case.
    // Polish letters fold to their capitals, "Straße" and "STRASSE" stay apart, and posix finds
    // none.
    auto twins = fspath::caseTwins(win, names);
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_EQ(twins[0], std::make_pair(QStringLiteral("Read.me"), QStringLiteral("READ.ME")));
    EXPECT_EQ(twins[1], std::make_pair(QStringLiteral("Zażółć"), QStringLiteral("ZAŻÓŁĆ")));
    EXPECT_TRUE(fspath::caseTwins(posix, names).empty());
}

// Below 1024 the size is in bytes; above, in 1024-based units with one decimal. 1536 is 1.5 ×
// 1024, so "1.5 KB", and since TB is the largest unit, 2^50 bytes reads "1024.0 TB".
TEST(FsPath, SizesAndOrder) {
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "0 B"},
                 {512, "512 B"},
                 {1023, "1023 B"},
                 {1024, "1.0 KB"},
                 {1536, "1.5 KB"},
                 {1048576, "1.0 MB"},
                 {int64_t(1) << 40, "1.0 TB"},
                 {int64_t(1) << 50, "1024.0 TB"}};
    for (const Case& c : cases)
        EXPECT_EQ(fspath::formatSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;

    // Entries carry only a name and a folder flag, which is all fsOrder gets here.
    auto entry = [](const char* name, bool dir) {
        FsEntry e;
        e.name = QString::fromUtf8(name);
        e.isDir = dir;
        return e;
    };
    std::vector<FsEntry> v{entry("b", false), entry("A", false), entry("c", false), entry("B", true)};
    std::sort(v.begin(), v.end(), fsOrder);
    QStringList order;
    for (const FsEntry& e : v)
        order << e.name;
    // The folder "B" comes before the file "A", which sorts ahead of it by name.
    EXPECT_EQ(order, (QStringList{"B", "A", "b", "c"}));
}

// Two calls for one target give different names, both in the target's folder and both recognised
// by isTemporarySibling; the target's own name is not recognised.
TEST(FsPath, TemporarySiblingsAreHiddenBesideTheTarget) {
    QString a = temporarySibling(posix, QStringLiteral("/srv/data.bin"));
    QString b = temporarySibling(posix, QStringLiteral("/srv/data.bin"));
    EXPECT_NE(a, b);
    EXPECT_EQ(fspath::parent(posix, a), QStringLiteral("/srv"));
    EXPECT_TRUE(isTemporarySibling(fspath::basename(posix, a)));
    EXPECT_FALSE(isTemporarySibling(QStringLiteral("data.bin")));
    QString w = temporarySibling(win, QStringLiteral("C:\\data.bin"));
    // On windows the name begins with a dot and the target's name, and still passes the windows
    // name rules.
    EXPECT_TRUE(w.startsWith(QLatin1String("C:\\.data.bin"))) << w.toStdString();
    EXPECT_TRUE(fspath::isSafeName(win, fspath::basename(win, w)));
}

// Server names are bytes: what a listing gives back must reach the same file again, and shows as text.
TEST(FsPath, ServerNamesKeepTheirBytes) {
    // Shown in place of each byte that is not valid UTF-8.
    const QChar bad = QChar::ReplacementCharacter;
    struct Case {
        const char* what;
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"plain", "notes.txt", QStringLiteral("notes.txt")},
        {"UTF-8", "zażółć.txt", QStringLiteral("zażółć.txt")},
        {"beyond the first plane", "\xF0\x9F\x98\x80.png", QString::fromUtf8("\xF0\x9F\x98\x80.png")},
        {"Latin-1", "caf\xE9.txt", QStringLiteral("caf") + bad + QStringLiteral(".txt")},
        {"a cut sequence", "a\xC5", QStringLiteral("a") + bad},
        {"an overlong slash", "\xC0\xAF", QString(2, bad)},
        {"an encoded surrogate", "\xED\xB2\x80", QString(3, bad)},
        {"past U+10FFFF", "\xF4\x90\x80\x80", QString(4, bad)},
        {"bytes after a wide character", "\xF0\x90\x82\x80\x80", QString::fromUtf8("\xF0\x90\x82\x80") + bad},
        {"a path", "/home/u/\xFF\xFE/x", QStringLiteral("/home/u/") + bad + bad + QStringLiteral("/x")},
    };
    // decodePath must keep every byte so that encodePath gives the same bytes back even where
    // displayName shows replacement characters: "caf\xE9.txt" shows as "caf", U+FFFD, ".txt" yet
    // encodes back to its own bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString path = sftp::decodePath(c.bytes);
        EXPECT_EQ(sftp::encodePath(path), c.bytes);
        EXPECT_EQ(fspath::displayName(path), c.shown);
        // basename works on the decoded path and must agree with decoding only the bytes after the
        // last '/'; for the "a path" row that is "x".
        EXPECT_EQ(fspath::basename(posix, path), sftp::decodePath(c.bytes.mid(c.bytes.lastIndexOf('/') + 1)));
    }
    // Two names that differ only in a byte that is no text stay two names.
    EXPECT_NE(sftp::decodePath("a\xE9"), sftp::decodePath("a\xE8"));
}

} // namespace
