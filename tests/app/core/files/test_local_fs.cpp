// LocalFs on a real temporary tree with a dangling link, a link to a folder, a loop of links and a link that
// leads out of the tree: what a listing shows, what stat and lstat say, that a delete never reaches through a
// link, that a rename never replaces, and that a replacing write leaves the old file whole until it succeeds.
#include "fs_test_support.h"

#include "app/core/files/local_fs.h"
#include "tests/support/coro_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using nuvrel::test::wait;

void symlinkOrFail(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

QStringList leftovers(const QString& dir) {
    QStringList found;
    for (const QString& n :
         QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (isTemporarySibling(n)) found << n;
    return found;
}

class LocalFsTree : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.filePath(QStringLiteral("tree"));
        outside = tmp.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
        ASSERT_TRUE(QDir().mkpath(outside));
        put(outside + QStringLiteral("/keep.txt"), "outside");
        put(root + QStringLiteral("/a.txt"), "aaa");
        put(root + QStringLiteral("/sub/inner.txt"), "inner");
        symlinkOrFail(QStringLiteral("nowhere"), root + QStringLiteral("/dangling"));
        symlinkOrFail(QStringLiteral("sub"), root + QStringLiteral("/tosub"));
        symlinkOrFail(QStringLiteral("loop2"), root + QStringLiteral("/loop1"));
        symlinkOrFail(QStringLiteral("loop1"), root + QStringLiteral("/loop2"));
        symlinkOrFail(outside, root + QStringLiteral("/out"));
    }
    QString at(const char* rel) const { return root + QLatin1Char('/') + QLatin1String(rel); }

    QTemporaryDir tmp;
    QString root, outside;
    LocalFs fs;
};

TEST_F(LocalFsTree, ListingShowsLinksWithoutFollowingThem) {
    struct Row {
        QString name;
        bool isDir, link;
        int64_t size;
    };
    std::vector<Row> rows;
    for (const FsEntry& e : wait(fs.list(root))) {
        rows.push_back({e.name, e.isDir, e.link, e.isDir ? 0 : e.size});
        EXPECT_EQ(e.path, fs.join(root, e.name));
        EXPECT_FALSE(e.mode.has_value());
    }
    std::vector<Row> expected{
        {"out", true, true, 0},     {"sub", true, false, 0},      {"tosub", true, true, 0},
        {"a.txt", false, false, 3}, {"dangling", false, true, 0}, {"loop1", false, true, 0},
        {"loop2", false, true, 0},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].isDir, expected[i].isDir);
        EXPECT_EQ(rows[i].link, expected[i].link);
        EXPECT_EQ(rows[i].size, expected[i].size);
    }
    EXPECT_EQ(codeOf([&] { wait(fs.list(at("missing"))); }), FsError::Code::notFound);
    EXPECT_EQ(codeOf([&] { wait(fs.list(at("a.txt"))); }), FsError::Code::notAFolder);
}

TEST_F(LocalFsTree, StatFollowsLinksAndLstatDoesNot) {
    EXPECT_FALSE(wait(fs.stat(at("dangling"))).has_value());
    EXPECT_FALSE(wait(fs.stat(at("missing"))).has_value());
    EXPECT_TRUE(wait(fs.stat(at("tosub")))->isDir);
    std::optional<FsEntry> own = wait(fs.lstat(at("tosub")));
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->link);
    EXPECT_FALSE(own->isDir);
    EXPECT_TRUE(wait(fs.lstat(at("dangling")))->link);
    EXPECT_EQ(codeOf([&] { wait(fs.stat(at("loop1"))); }), FsError::Code::io);
    EXPECT_EQ(wait(fs.resolve(at("tosub"))), QFileInfo(at("sub")).canonicalFilePath());
}

TEST_F(LocalFsTree, DeleteRemovesLinksNeverTheirTargets) {
    wait(fs.remove(at("out")));
    EXPECT_EQ(get(outside + QStringLiteral("/keep.txt")), QByteArray("outside"));
    // The whole tree, with a fresh link out of it inside a subfolder.
    symlinkOrFail(outside, at("sub/out2"));
    wait(fs.remove(root));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(get(outside + QStringLiteral("/keep.txt")), QByteArray("outside"));
    EXPECT_EQ(codeOf([&] { wait(fs.remove(root)); }), FsError::Code::notFound);
}

TEST_F(LocalFsTree, RenameAndMkdirNeverReplace) {
    EXPECT_EQ(codeOf([&] { wait(fs.rename(at("a.txt"), at("sub/inner.txt"))); }), FsError::Code::exists);
    EXPECT_EQ(codeOf([&] { wait(fs.rename(at("sub"), at("tosub"))); }), FsError::Code::exists);
    EXPECT_EQ(get(at("a.txt")), QByteArray("aaa"));
    EXPECT_EQ(get(at("sub/inner.txt")), QByteArray("inner"));
    wait(fs.rename(at("sub"), at("moved")));
    EXPECT_EQ(get(at("moved/inner.txt")), QByteArray("inner"));
    EXPECT_EQ(codeOf([&] { wait(fs.mkdir(at("moved"))); }), FsError::Code::exists);
    EXPECT_EQ(codeOf([&] { wait(fs.mkdir(at("no/such"))); }), FsError::Code::notFound);
}

TEST_F(LocalFsTree, ReplacingWriteKeepsTheOldFileUntilItSucceeds) {
    ASSERT_EQ(::chmod(QFile::encodeName(at("a.txt")).constData(), 0640), 0);
    // Discarded half way: the old content stays and nothing is left beside it.
    {
        std::unique_ptr<FsWriter> w = wait(fs.openReplace(at("a.txt")));
        wait(writeAll(*w, {"new ", "half"}));
        EXPECT_TRUE(QFileInfo::exists(w->temporaryPath()));
        EXPECT_EQ(get(at("a.txt")), QByteArray("aaa"));
        wait(w->discard());
    }
    EXPECT_EQ(get(at("a.txt")), QByteArray("aaa"));
    EXPECT_EQ(leftovers(root), QStringList());
    // Dropped without a word (a job that ended): the same.
    { wait(writeAll(*wait(fs.openReplace(at("a.txt"))), {"dropped"})); }
    EXPECT_EQ(leftovers(root), QStringList());
    // Committed: the new content under the old name with the old permissions.
    std::unique_ptr<FsWriter> w = wait(fs.openReplace(at("a.txt")));
    wait(writeAll(*w, {"new ", "content"}));
    wait(w->commit(std::nullopt));
    EXPECT_EQ(get(at("a.txt")), QByteArray("new content"));
    EXPECT_EQ(QFile::permissions(at("a.txt")) & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    EXPECT_EQ(leftovers(root), QStringList());
    EXPECT_EQ(codeOf([&] { wait(fs.openReplace(at("sub"))); }), FsError::Code::isAFolder);
    EXPECT_EQ(codeOf([&] { wait(fs.openReplace(at("no/such/file"))); }), FsError::Code::notFound);
}

struct stat statOf(const QString& path, bool follow = true) {
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    EXPECT_EQ(follow ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st), 0) << p.constData();
    return st;
}

// Writing over a file that a new file in its place would change: a link stays a link and its target gets
// the content; a file with another name keeps sharing it; a file in a folder closed to new files, and one of
// another owner, stay theirs. The writer says when it wrote in place.
TEST_F(LocalFsTree, WritingOverKeepsWhatTheFileHad) {
    struct Case {
        const char* name;
        std::function<QString()> setup; // makes the file and answers the path to write
        InPlaceReason inPlace;
        std::function<void(const QString& path)> check;
    };
    std::function<void()> unlock = [] {};
    const Case cases[] = {
        {"a link to a file",
         [&] {
             put(at("real.txt"), "old content");
             symlinkOrFail(QStringLiteral("real.txt"), at("link.txt"));
             return at("link.txt");
         },
         InPlaceReason::none,
         [&](const QString& path) {
             EXPECT_TRUE(S_ISLNK(statOf(path, false).st_mode));
             EXPECT_EQ(get(at("real.txt")), QByteArray("new"));
         }},
        {"a link that leads out of the folder",
         [&] {
             symlinkOrFail(outside + QStringLiteral("/keep.txt"), at("far"));
             return at("far");
         },
         InPlaceReason::none,
         [&](const QString& path) {
             EXPECT_TRUE(S_ISLNK(statOf(path, false).st_mode));
             EXPECT_EQ(get(outside + QStringLiteral("/keep.txt")), QByteArray("new"));
             EXPECT_EQ(leftovers(outside), QStringList());
         }},
        {"a file with two hard links",
         [&] {
             put(at("h1"), "old content");
             EXPECT_EQ(
                 ::link(QFile::encodeName(at("h1")).constData(), QFile::encodeName(at("h2")).constData()), 0);
             return at("h1");
         },
         InPlaceReason::hardLinks,
         [&](const QString& path) {
             EXPECT_EQ(statOf(path).st_ino, statOf(at("h2")).st_ino);
             EXPECT_EQ(get(at("h2")), QByteArray("new"));
         }},
        {"a writable file in a folder closed to new files",
         [&] {
             QDir().mkpath(at("ro"));
             put(at("ro/w.txt"), "old content");
             unlock = lockFolder(at("ro"));
             return at("ro/w.txt");
         },
         InPlaceReason::lockedFolder,
         [&](const QString&) {
             unlock();
             unlock = [] {};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.setup();
        std::unique_ptr<FsWriter> w = wait(fs.openReplace(path));
        EXPECT_EQ(int(w->inPlace()), int(c.inPlace));
        EXPECT_TRUE(w->existing().has_value());
        wait(writeAll(*w, {"ne", "w"}));
        wait(w->commit(std::nullopt));
        // Written over in place, the old file is cut to the new length.
        EXPECT_EQ(get(path), QByteArray("new"));
        c.check(path);
        unlock();
        EXPECT_EQ(leftovers(root), QStringList());
        EXPECT_EQ(leftovers(at("ro")), QStringList());
    }
    // Another owner: root gives the new file the old one's owner; anyone else writes over it in place.
    if (::geteuid() == 0) {
        put(at("theirs"), "old content");
        ASSERT_EQ(::chown(QFile::encodeName(at("theirs")).constData(), 65534, 65534), 0);
        std::unique_ptr<FsWriter> w = wait(fs.openReplace(at("theirs")));
        wait(writeAll(*w, {"new"}));
        wait(w->commit(std::nullopt));
        EXPECT_EQ(get(at("theirs")), QByteArray("new"));
        EXPECT_EQ(statOf(at("theirs")).st_uid, 65534u);
        EXPECT_EQ(statOf(at("theirs")).st_gid, 65534u);
    }
}

// A name near the longest a folder holds: the temporary file's name is shortened, the final one never.
TEST_F(LocalFsTree, ALongNameIsWrittenWithItsWholeName) {
    const QString name = QString(120, QChar(0x00E9)) + QStringLiteral("-long-name.txt"); // 254 bytes
    ASSERT_EQ(QFile::encodeName(name).size(), 254);
    std::unique_ptr<FsWriter> w = wait(fs.openReplace(root + QLatin1Char('/') + name));
    EXPECT_LE(QFile::encodeName(QFileInfo(w->temporaryPath()).fileName()).size(), 255);
    EXPECT_TRUE(isTemporarySibling(QFileInfo(w->temporaryPath()).fileName()));
    wait(writeAll(*w, {"long"}));
    wait(w->commit(std::nullopt));
    EXPECT_EQ(get(root + QLatin1Char('/') + name), QByteArray("long"));
    EXPECT_EQ(leftovers(root), QStringList());
}

// Pieces of any size, empty ones too, over several of the batches the writer gathers: all of them land, in
// order, and the file is exactly their sum.
TEST_F(LocalFsTree, PiecesOfAnySizeLandInOrder) {
    QList<QByteArray> pieces;
    QByteArray all;
    const int sizes[] = {1, 0, 65536, 300001, 0, 777777, 3, 1048576, 65536, 5};
    for (int i = 0; i < int(std::size(sizes)); ++i) {
        QByteArray p(sizes[i], char('a' + i));
        if (!p.isEmpty()) p[p.size() - 1] = char('A' + i); // a piece cut short or shifted shows
        pieces.append(p);
        all += p;
    }
    std::unique_ptr<FsWriter> w = wait(fs.openReplace(at("a.txt")));
    wait(writeAll(*w, pieces));
    wait(w->commit(std::nullopt));
    EXPECT_EQ(w->written(), uint64_t(all.size()));
    EXPECT_TRUE(get(at("a.txt")) == all);
    EXPECT_EQ(leftovers(root), QStringList());
}

TEST_F(LocalFsTree, ReadStreamsTheWholeFile) {
    QByteArray big(LocalFs::chunkBytes * 2 + 17, 'x');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    put(at("big"), big);
    std::unique_ptr<FsReader> r = wait(fs.openRead(at("tosub/../big")));
    QByteArray back;
    int chunks = 0;
    while (std::optional<QByteArray> part = wait(r->next())) {
        back += *part;
        ++chunks;
    }
    wait(r->close());
    EXPECT_TRUE(back == big);
    EXPECT_EQ(chunks, 3);
    EXPECT_EQ(codeOf([&] { wait(fs.openRead(at("sub"))); }), FsError::Code::isAFolder);
    EXPECT_EQ(codeOf([&] { wait(fs.openRead(at("dangling"))); }), FsError::Code::notFound);
}

// A disk that fills up (here: a file-size limit on this process): the write fails with the system's reason,
// the old file stays whole and nothing is left beside it.
TEST_F(LocalFsTree, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::unique_ptr<FsWriter> w = wait(fs.openReplace(at("a.txt")));
    FsError::Code code = codeOf([&] {
        wait(writeAll(*w, {QByteArray(48 * 1024, 'x'), QByteArray(48 * 1024, 'y')}));
        wait(w->commit(std::nullopt));
    });
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    wait(w->discard());
    EXPECT_EQ(code, FsError::Code::io);
    EXPECT_EQ(get(at("a.txt")), QByteArray("aaa"));
    EXPECT_EQ(leftovers(root), QStringList());
}

} // namespace
