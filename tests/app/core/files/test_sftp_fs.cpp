// SftpFs against the real sshd, logged in as the fixture's unprivileged user: listings with links and all
// twelve mode bits, "not found" against "permission denied", replacing writes that keep the old file until
// they succeed, deletes that stop at links, and what happens once the session is gone.
#include "fs_test_support.h"

#include "app/core/files/sftp_fs.h"
#include "platform/ssh/sftp_client.h"
#include "tests/platform/ssh/ssh_test_support.h"
#include "tests/support/coro_wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using nuvrel::test::wait;

class SftpFsTree : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sshd = new SshdFixture();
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
        delete sshd;
        sshd = nullptr;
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
                "touch setid && chmod 6755 setid && mkdir locked && chmod 000 locked")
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

    static SshdFixture* sshd;
    static SshClient* client;
    static SftpClient* sftp;
    QString dir;
    std::unique_ptr<SftpFs> fs;
};
SshdFixture* SftpFsTree::sshd = nullptr;
SshClient* SftpFsTree::client = nullptr;
SftpClient* SftpFsTree::sftp = nullptr;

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
    EXPECT_EQ(rows, (QStringList{"locked d-", "out dl", "sub d-", "tosub dl", "a.txt --", "dangling -l",
                                 "setid --"}));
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

} // namespace
