// SftpFs against the real sshd, logged in as the fixture's unprivileged user: listings with links and all
// twelve mode bits, "not found" against "permission denied", replacing writes that keep the old file until
// they succeed, deletes that stop at links, and what happens once the session is gone.
#include "fs_test_support.h"

#include "app/core/files/sftp_fs.h"
#include "platform/ssh/sftp_client.h"
#include "tests/platform/ssh/ssh_test_support.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using nuvrel::test::wait;

class SftpFsTree : public SshdSuite {
  protected:
    static void SetUpTestSuite() {
        SshdSuite::SetUpTestSuite();
        if (!sshd->running()) return;
        client = connectOrFail(passwordParams(*sshd)).release();
        sftp = wait(SftpClient::open(*client)).release();
    }
    static void TearDownTestSuite() {
        delete sftp;
        sftp = nullptr;
        if (client) wait(client->close());
        delete client;
        client = nullptr;
        SshdSuite::TearDownTestSuite();
    }
    void SetUp() override {
        REQUIRE_SSHD(sshd);
        dir = QStringLiteral("fs-%1-%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
        sshd->removeHomePath(dir);
        sshd->writeHomeFile(dir + QStringLiteral("/sub/inner.txt"), "inner");
        sshd->writeHomeFile(dir + QStringLiteral("/a.txt"), "aaa", 0640);
        sshd->writeHomeFile(QStringLiteral("outside-") + dir + QStringLiteral("/keep.txt"), "outside");
        run(QStringLiteral(
                "cd ~/%1 && ln -s nowhere dangling && ln -s sub tosub && ln -s ~/outside-%1 out && "
                "touch setid && chmod 6755 setid && mkdir locked && chmod 000 locked && "
                "echo closed > closed && chmod 000 closed")
                .arg(dir));
        fs = std::make_unique<SftpFs>(*sftp);
    }
    void TearDown() override {
        if (!sshd || !sshd->running()) return;
        run(QStringLiteral("chmod 700 ~/%1/locked 2>/dev/null; true").arg(dir));
        sshd->removeHomePath(dir);
        sshd->removeHomePath(QStringLiteral("outside-") + dir);
    }
    static void run(const QString& command) { wait(client->run(command)); }
    QString at(const QString& rel) const {
        return sshd->homeDir() + QLatin1Char('/') + dir + QLatin1Char('/') + rel;
    }
    QStringList leftovers() const {
        QStringList found;
        for (const FsEntry& e : wait(fs->list(at(QString()))))
            if (isTemporarySibling(e.name)) found << e.name;
        return found;
    }

    static inline SshClient* client = nullptr;
    static inline SftpClient* sftp = nullptr;
    QString dir;
    std::unique_ptr<SftpFs> fs;
};

TEST_F(SftpFsTree, ListingFollowsLinksForTheirTypeAndKeepsAllModeBits) {
    QStringList rows;
    for (const FsEntry& e : wait(fs->list(at(QString())))) {
        rows << QStringLiteral("%1 %2%3").arg(e.name, e.isDir ? "d" : "-", e.link ? "l" : "-");
        EXPECT_EQ(e.path, at(e.name));
        if (e.name == QLatin1String("setid")) {
            EXPECT_EQ(e.mode, 06755u);
            EXPECT_EQ(fspath::shownMode(*e.mode), 0755u);
        }
        if (e.name == QLatin1String("a.txt")) {
            EXPECT_EQ(e.size, 3);
        }
    }
    EXPECT_EQ(rows, (QStringList{"locked d-", "out dl", "sub d-", "tosub dl", "a.txt --", "closed --",
                                 "dangling -l", "setid --"}));
    EXPECT_EQ(wait(fs->home()), sshd->homeDir());
}

TEST_F(SftpFsTree, MissingIsNoneAndRefusedIsAnError) {
    EXPECT_FALSE(wait(fs->stat(at("missing"))).has_value());
    EXPECT_FALSE(wait(fs->stat(at("dangling"))).has_value());
    EXPECT_TRUE(wait(fs->lstat(at("dangling")))->link);
    struct Case {
        const char* what;
        std::function<void()> op;
        FsError::Code code;
    } cases[] = {
        {"stat inside a folder closed to the user", [&] { wait(fs->stat(at("locked/x"))); },
         FsError::Code::permissionDenied},
        {"listing of that folder", [&] { wait(fs->list(at("locked"))); }, FsError::Code::permissionDenied},
        {"a write into it", [&] { wait(fs->openReplace(at("locked/x"))); }, FsError::Code::permissionDenied},
        {"a folder in it", [&] { wait(fs->mkdir(at("locked/x"))); }, FsError::Code::permissionDenied},
        {"a write over a folder", [&] { wait(fs->openReplace(at("sub"))); }, FsError::Code::isAFolder},
        {"a read of a missing file", [&] { wait(fs->openRead(at("missing"))); }, FsError::Code::notFound},
        {"a read of a file closed to the user", [&] { wait(fs->openRead(at("closed"))); },
         FsError::Code::permissionDenied},
        {"a listing of a missing folder", [&] { wait(fs->list(at("missing"))); }, FsError::Code::notFound},
        {"a rename onto a file", [&] { wait(fs->rename(at("sub/inner.txt"), at("a.txt"))); },
         FsError::Code::exists},
        {"a folder where one is", [&] { wait(fs->mkdir(at("sub"))); }, FsError::Code::exists},
        {"a delete outside the home", [&] { wait(fs->remove(QStringLiteral("/etc/hostname"))); },
         FsError::Code::permissionDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codeOf(c.op), c.code);
    }
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/a.txt")), QByteArray("aaa"));
}

TEST_F(SftpFsTree, ReplacingWriteKeepsTheOldFileUntilItSucceeds) {
    {
        std::unique_ptr<FsWriter> w = wait(fs->openReplace(at("a.txt")));
        wait(writeAll(*w, {"half"}));
        EXPECT_EQ(leftovers().size(), 1);
        wait(w->discard());
    }
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/a.txt")), QByteArray("aaa"));
    EXPECT_EQ(leftovers(), QStringList());
    { wait(writeAll(*wait(fs->openReplace(at("a.txt"))), {"dropped"})); }
    // The abandoned file's removal is on its way; the next request is answered after it.
    EXPECT_EQ(leftovers(), QStringList());

    QByteArray content(300 * 1024 + 5, 'z');
    std::unique_ptr<FsWriter> w = wait(fs->openReplace(at("a.txt")));
    wait(writeAll(*w, {content.left(1000), content.mid(1000)}));
    wait(w->commit(std::nullopt));
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/a.txt")), content);
    EXPECT_EQ(wait(fs->stat(at("a.txt")))->mode, 0640u);
    // A given mode wins, set-id bits included.
    std::unique_ptr<FsWriter> w2 = wait(fs->openReplace(at("new.bin")));
    wait(writeAll(*w2, {"x"}));
    wait(w2->commit(04750));
    EXPECT_EQ(wait(fs->stat(at("new.bin")))->mode, 04750u);
    EXPECT_EQ(leftovers(), QStringList());

    std::unique_ptr<FsReader> r = wait(fs->openRead(at("a.txt")));
    QByteArray back;
    while (std::optional<QByteArray> part = wait(r->next()))
        back += *part;
    wait(r->close());
    EXPECT_TRUE(back == content);
}

// Writing over a file that a new file in its place would change, as the unprivileged user: a link stays a
// link and its target (found with the server's realpath) gets the content; a file with another name keeps
// sharing it; a writable file in a folder closed to new files can still be written; a file of another
// owner stays theirs. The writer says when it wrote in place, and cuts the old file to the new length.
TEST_F(SftpFsTree, WritingOverKeepsWhatTheFileHad) {
    struct Case {
        const char* name;
        const char* setup; // shell commands in the test folder, as the test account
        const char* path;  // the file written
        InPlaceReason inPlace;
        const char* check; // a shell test that must pass afterwards
    };
    const Case cases[] = {
        {"a link to a file", "echo old content > real.txt && ln -s real.txt link.txt", "link.txt",
         InPlaceReason::none, "test -L link.txt && test \"$(cat real.txt)\" = new"},
        {"a link that leads out of the folder", "ln -s ~/outside-%1/keep.txt far", "far", InPlaceReason::none,
         "test -L far && test \"$(cat ~/outside-%1/keep.txt)\" = new && test -z \"$(ls -A ~/outside-%1 | "
         "grep nvpart)\""},
        {"a file with two hard links", "echo old content > h1 && ln h1 h2", "h1", InPlaceReason::hardLinks,
         "test h1 -ef h2 && test \"$(cat h2)\" = new"},
        {"a writable file in a folder closed to new files",
         "mkdir ro && echo old content > ro/w.txt && chmod 555 ro", "ro/w.txt", InPlaceReason::lockedFolder,
         "test \"$(ls -A ro)\" = w.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(QStringLiteral("cd ~/%1 && ").arg(dir) + QString::fromUtf8(c.setup).arg(dir));
        std::unique_ptr<FsWriter> w = wait(fs->openReplace(at(QString::fromUtf8(c.path))));
        EXPECT_EQ(int(w->inPlace()), int(c.inPlace));
        EXPECT_TRUE(w->existing().has_value());
        wait(writeAll(*w, {"ne", "w"}));
        wait(w->commit(std::nullopt));
        EXPECT_EQ(wait(client->run(QStringLiteral("cat ~/%1/%2").arg(dir, QString::fromUtf8(c.path)))).output,
                  QByteArray("new"));
        EXPECT_EQ(wait(client->run(QStringLiteral("cd ~/%1 && %2 && echo yes")
                                       .arg(dir, QString::fromUtf8(c.check).arg(dir))))
                      .output,
                  QByteArray("yes\n"));
        EXPECT_EQ(leftovers(), QStringList());
    }
    run(QStringLiteral("chmod 755 ~/%1/ro").arg(dir));
    // A file of another owner that the user may write: written over in place, and still the owner's.
    const QString theirs = sshd->homeDir() + QLatin1Char('/') + dir + QStringLiteral("/theirs");
    sshd->writeHomeFile(dir + QStringLiteral("/theirs"), "old content", 0666);
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 0, 0), 0);
    std::unique_ptr<FsWriter> w = wait(fs->openReplace(theirs));
    EXPECT_EQ(int(w->inPlace()), int(InPlaceReason::otherOwner));
    wait(writeAll(*w, {"new"}));
    wait(w->commit(std::nullopt));
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/theirs")), QByteArray("new"));
    EXPECT_EQ(QFileInfo(theirs).ownerId(), 0u);
    EXPECT_EQ(leftovers(), QStringList());
}

// A name near the longest a folder holds: the temporary file's name is shortened, the final one never.
TEST_F(SftpFsTree, ALongNameIsWrittenWithItsWholeName) {
    const QString name = QString(120, QChar(0x00E9)) + QStringLiteral("-long-name.txt"); // 254 bytes
    std::unique_ptr<FsWriter> w = wait(fs->openReplace(at(name)));
    EXPECT_LE(QFileInfo(w->temporaryPath()).fileName().toUtf8().size(), 255);
    wait(writeAll(*w, {"long"}));
    wait(w->commit(std::nullopt));
    EXPECT_EQ(sshd->readHomeFile(dir + QLatin1Char('/') + name), QByteArray("long"));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(SftpFsTree, DeleteStopsAtLinksAndFoldersKeepTheirModes) {
    wait(fs->mkdir(at("made"), 02770));
    EXPECT_EQ(wait(fs->stat(at("made")))->mode, 02770u);
    run(QStringLiteral("ln -s ~/outside-%1 ~/%1/sub/out2").arg(dir));
    wait(fs->remove(at("tosub")));
    EXPECT_TRUE(wait(fs->stat(at("sub/inner.txt"))).has_value());
    run(QStringLiteral("chmod 700 ~/%1/locked").arg(dir));
    wait(fs->remove(at(QString())));
    EXPECT_FALSE(wait(fs->lstat(at(QString()))).has_value());
    EXPECT_EQ(sshd->readHomeFile(QStringLiteral("outside-") + dir + QStringLiteral("/keep.txt")),
              QByteArray("outside"));
}

TEST_F(SftpFsTree, NothingIsTouchedOnceTheSessionIsGone) {
    auto c = connectOrFail(passwordParams(*sshd));
    auto s = wait(SftpClient::open(*c));
    SftpFs gone(*s);
    std::unique_ptr<FsReader> r = wait(gone.openRead(at("a.txt")));
    s.reset();
    EXPECT_EQ(codeOf([&] { wait(gone.stat(at("a.txt"))); }), FsError::Code::connectionLost);
    EXPECT_EQ(codeOf([&] { wait(r->next()); }), FsError::Code::connectionLost);
    r->abort();
    wait(c->close());
}

TEST_F(SftpFsTree, ANameThatIsNoTextStillReachesItsFile) {
    // "café" in Latin-1: the byte E9 alone is not UTF-8.
    run(QStringLiteral("cd ~/%1 && printf latin > \"$(printf 'caf\\351')\"").arg(dir));
    std::optional<FsEntry> found;
    for (const FsEntry& e : wait(fs->list(at(QString()))))
        if (fspath::displayName(e.name) == QStringLiteral("caf") + QChar::ReplacementCharacter) found = e;
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(wait(fs->stat(found->path))->size, 5);
    std::unique_ptr<FsReader> r = wait(fs->openRead(found->path));
    EXPECT_EQ(wait(r->next()), std::optional<QByteArray>("latin"));
    wait(r->close());
    const QString renamed = found->path + QStringLiteral(".old");
    wait(fs->rename(found->path, renamed));
    EXPECT_EQ(wait(client->run(QStringLiteral("cat ~/%1/\"$(printf 'caf\\351.old')\"").arg(dir))).output,
              QByteArray("latin"));
    wait(fs->remove(renamed));
    EXPECT_FALSE(wait(fs->lstat(renamed)).has_value());
}

// Servers that cannot rename over a file: one that does not offer "posix-rename@openssh.com", one that
// offers it and refuses it, and one that also refuses to rename the new file into place. The old file steps
// aside, the new one takes its name, the old one goes; when the new one cannot take the name, the old one
// comes back. At no point are both versions gone.
TEST(SftpFsPlainRename, AnOverwriteNeverLosesBothVersions) {
    const QString filter =
        QStringLiteral("/usr/bin/python3 ") + SshdFixture::supportFile(QStringLiteral("sftp_filter.py"));
    struct Case {
        const char* name;
        QString subsystem;
        bool replaced; // whether the new content ends up in place
    };
    const Case cases[] = {
        {"a server without the extension", filter + QStringLiteral(" --hide posix-rename@openssh.com"), true},
        {"a server that refuses it", QStringLiteral("/usr/lib/openssh/sftp-server -P posix-rename"), true},
        {"a server that also refuses the new file its name",
         filter + QStringLiteral(" --hide posix-rename@openssh.com --refuse-rename-from .nvpart-"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SshdFixture::Options o;
        o.sftpSubsystem = c.subsystem;
        SshdFixture sshd(o);
        if (!sshd.running()) GTEST_SKIP() << sshd.reason().toStdString();
        const QString rel = QStringLiteral("plain-%1").arg(QCoreApplication::applicationPid());
        sshd.removeHomePath(rel);
        sshd.writeHomeFile(rel + QStringLiteral("/a.txt"), "old content", 0640);
        auto ssh = connectOrFail(passwordParams(sshd));
        auto sftp = wait(SftpClient::open(*ssh));
        EXPECT_FALSE(c.subsystem.contains(QLatin1String("--hide")) &&
                     sftp->hasExtension("posix-rename@openssh.com"));
        SftpFs fs(*sftp);
        const QString folder = sshd.homeDir() + QLatin1Char('/') + rel;
        std::unique_ptr<FsWriter> w = wait(fs.openReplace(folder + QStringLiteral("/a.txt")));
        wait(writeAll(*w, {"new content"}));
        bool committed = true;
        try {
            wait(w->commit(std::nullopt));
        } catch (const FsError&) {
            committed = false;
            wait(w->discard());
        }
        EXPECT_EQ(committed, c.replaced);
        EXPECT_EQ(sshd.readHomeFile(rel + QStringLiteral("/a.txt")),
                  QByteArray(c.replaced ? "new content" : "old content"));
        EXPECT_EQ(wait(fs.stat(folder + QStringLiteral("/a.txt")))->mode, 0640u);
        // Neither the temporary file nor the old one set aside stays.
        QStringList names;
        for (const FsEntry& e : wait(fs.list(folder)))
            names << e.name;
        EXPECT_EQ(names, QStringList{QStringLiteral("a.txt")});
        // A new file needs no step aside.
        std::unique_ptr<FsWriter> fresh = wait(fs.openReplace(folder + QStringLiteral("/b.txt")));
        wait(writeAll(*fresh, {"b"}));
        if (c.replaced) {
            wait(fresh->commit(std::nullopt));
            EXPECT_EQ(sshd.readHomeFile(rel + QStringLiteral("/b.txt")), QByteArray("b"));
        }
        fresh.reset();
        sftp.reset();
        wait(ssh->close());
        sshd.removeHomePath(rel);
    }
}

} // namespace
