// The queue between this computer's disk and the real sshd, through a fault proxy: a tree goes up and comes
// back byte for byte; a cancel in the middle of a file and a link cut in the middle of one leave the old
// target whole and no temporary file behind.
#include "fs_test_support.h"

#include "app/core/files/local_fs.h"
#include "app/core/files/partial_files.h"
#include "app/core/files/sftp_fs.h"
#include "app/core/files/transfer_queue.h"
#include "platform/ssh/sftp_client.h"
#include "tests/platform/ssh/ssh_test_support.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/fault_proxy.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using nuvrel::test::wait;
using nuvrel::test::waitFor;

// Every file below root, relative path -> content; folders as empty entries with a trailing slash.
std::map<QString, QByteArray> snapshot(const QString& root) {
    std::map<QString, QByteArray> all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString p = it.next();
        QString rel = QDir(root).relativeFilePath(p);
        if (it.fileInfo().isDir())
            all[rel + QLatin1Char('/')] = {};
        else
            all[rel] = get(p);
    }
    return all;
}

// The files of one folder by the bytes of their names, as the disk keeps them.
std::map<std::string, std::string> rawFiles(const QByteArray& folder) {
    std::map<std::string, std::string> all;
    DIR* d = ::opendir(folder.constData());
    if (!d) return all;
    while (dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        QFile f;
        FILE* fp = ::fopen((folder + '/' + name).constData(), "rb");
        if (!fp) {
            all[name.toStdString()] = "<unreadable>";
            continue;
        }
        f.open(fp, QIODevice::ReadOnly, QFile::AutoCloseHandle);
        all[name.toStdString()] = f.readAll().toStdString();
    }
    ::closedir(d);
    return all;
}

// A name as the server's shell writes it in printf's format: bytes outside ASCII in octal.
QString shellOctal(const QByteArray& name) {
    QString out;
    for (char c : name)
        out +=
            uint8_t(c) < 0x80 ? QString(QLatin1Char(c)) : QStringLiteral("\\%1").arg(uint(uint8_t(c)), 3, 8);
    return out;
}

class TransferLive : public SshdSuite {
  protected:
    static void SetUpTestSuite() {
        SshdSuite::SetUpTestSuite();
        if (!sshd->running()) return;
        proxy = new FaultProxy(sshd->port());
    }
    static void TearDownTestSuite() {
        delete proxy;
        proxy = nullptr;
        SshdSuite::TearDownTestSuite();
    }
    void SetUp() override {
        REQUIRE_SSHD(sshd);
        ASSERT_TRUE(local.isValid());
        SshConnectParams p = passwordParams(*sshd);
        p.port = quint16(proxy->port());
        client = connectOrFail(std::move(p));
        sftp = wait(SftpClient::open(*client));
        remoteFs = std::make_shared<SftpFs>(*sftp);
        dir = QStringLiteral("live-%1-%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
        sshd->removeHomePath(dir);
        sshd->writeHomeFile(dir + QStringLiteral("/.keep"), {});
        queue = std::make_unique<TransferQueue>(
            [](TransferJob&, const FsEntry&) -> QCoro::Task<ConflictChoice> {
                co_return ConflictChoice::overwrite;
            },
            nullptr);
    }
    void TearDown() override {
        queue.reset();
        remoteFs.reset();
        sftp.reset();
        if (client) wait(client->close());
        if (sshd && sshd->running()) sshd->removeHomePath(dir);
    }
    QString remote(const QString& rel = {}) const {
        return sshd->homeDir() + QLatin1Char('/') + dir +
               (rel.isEmpty() ? QString() : QLatin1Char('/') + rel);
    }
    QStringList remoteLeftovers() {
        QStringList found;
        for (const FsEntry& e : wait(remoteFs->list(remote())))
            if (isTemporarySibling(e.name)) found << e.name;
        return found;
    }
    // Runs jobs until the queue is idle; `during` is called on every change while a job runs.
    void settle(std::function<void(TransferJob&)> during = {}) {
        QMetaObject::Connection c;
        if (during)
            c = QObject::connect(queue.get(), &TransferQueue::changed, [&] {
                for (auto& j : queue->jobs())
                    if (j->status == TransferStatus::running) during(*j);
            });
        ASSERT_TRUE(wait(queue->waitIdle(120s)));
        QObject::disconnect(c);
    }
    // Runs the queue with the proxy tripped once 4 MiB have passed through it, a sixth of the 24 MiB files
    // here, so that the fault always meets a job in the middle of its file: a cut ends every link there; a
    // stall holds them, `whileStalled` runs (the job cannot finish meanwhile) and the stall lasts until
    // `release` says so: at once, or once the queue is idle.
    enum class Release { atOnce, whenIdle };
    void settleWithFault(FaultProxy::Trip trip, const std::function<void()>& whileStalled = {},
                         Release release = Release::atOnce) {
        proxy->tripAfter(4 * 1024 * 1024, trip);
        ASSERT_TRUE(waitFor([&] { return proxy->tripped(); }, 120000)) << "the proxy never passed 4 MiB";
        ASSERT_NE(queue->jobs().back()->status, TransferStatus::done);
        if (whileStalled) whileStalled();
        if (release == Release::atOnce) proxy->setStalled(false);
        settle();
        proxy->setStalled(false);
    }

    static inline FaultProxy* proxy = nullptr;
    QTemporaryDir local;
    std::unique_ptr<SshClient> client;
    std::unique_ptr<SftpClient> sftp;
    std::shared_ptr<SftpFs> remoteFs;
    std::shared_ptr<LocalFs> localFs = std::make_shared<LocalFs>();
    std::unique_ptr<TransferQueue> queue;
    QString dir;
};

TEST_F(TransferLive, ATreeGoesUpAndComesBackByteForByte) {
    QString up = local.filePath(QStringLiteral("up/tree"));
    put(up + QStringLiteral("/empty.bin"), {});
    put(up + QStringLiteral("/one"), "1");
    put(up + QStringLiteral("/odd.bin"), randomContent(100 * 1024 + 7));
    put(up + QStringLiteral("/big.bin"), randomContent(3 * 1024 * 1024 + 4));
    put(up + QStringLiteral("/a/b/c/deep.txt"), "deep");
    put(up + QStringLiteral("/zażółć gęślą.txt"), "utf-8 name");
    QDir().mkpath(up + QStringLiteral("/empty folder"));
    queue->add(localFs, remoteFs, {up}, remote());
    settle();
    ASSERT_EQ(queue->jobs()[0]->status, TransferStatus::done);
    EXPECT_EQ(queue->jobs()[0]->totalFiles, 6);

    QString down = local.filePath(QStringLiteral("down"));
    QDir().mkpath(down);
    queue->add(remoteFs, localFs, {remote(QStringLiteral("tree"))}, down);
    settle();
    ASSERT_EQ(queue->jobs()[1]->status, TransferStatus::done);
    EXPECT_TRUE(snapshot(up) == snapshot(down + QStringLiteral("/tree")));
    EXPECT_EQ(remoteLeftovers(), QStringList());
}

TEST_F(TransferLive, ACancelInTheMiddleOfAFileKeepsTheOldTarget) {
    sshd->writeHomeFile(dir + QStringLiteral("/big.bin"), "old target");
    QString src = local.filePath(QStringLiteral("big.bin"));
    put(src, randomContent(24 * 1024 * 1024));
    queue->add(localFs, remoteFs, {src}, remote());
    settleWithFault(FaultProxy::Trip::stall, [&] { queue->cancel(queue->jobs()[0]); });
    EXPECT_EQ(queue->jobs()[0]->status, TransferStatus::cancelled);
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/big.bin")), QByteArray("old target"));
    EXPECT_EQ(remoteLeftovers(), QStringList());
    // The session goes on.
    queue->retry(queue->jobs()[0]);
    settle();
    EXPECT_EQ(queue->jobs()[0]->status, TransferStatus::done);
    EXPECT_TRUE(sshd->readHomeFile(dir + QStringLiteral("/big.bin")) == get(src));
}

TEST_F(TransferLive, ALinkCutInTheMiddleOfADownloadKeepsTheOldTarget) {
    QByteArray content = randomContent(24 * 1024 * 1024);
    sshd->writeHomeFile(dir + QStringLiteral("/big.bin"), content);
    put(local.filePath(QStringLiteral("big.bin")), "old target");
    queue->add(remoteFs, localFs, {remote(QStringLiteral("big.bin"))}, local.path());
    settleWithFault(FaultProxy::Trip::cut);
    const TransferJob& job = *queue->jobs()[0];
    EXPECT_EQ(job.status, TransferStatus::failed);
    EXPECT_EQ(errorCode(job), FsError::Code::connectionLost);
    EXPECT_EQ(get(local.filePath(QStringLiteral("big.bin"))), QByteArray("old target"));
    QStringList all = QDir(local.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(all, QStringList{QStringLiteral("big.bin")});
}

TEST_F(TransferLive, ACancelEndsAStalledUploadAndTheSessionGoesOn) {
    sshd->writeHomeFile(dir + QStringLiteral("/big.bin"), "old target");
    QString src = local.filePath(QStringLiteral("big.bin"));
    put(src, randomContent(24 * 1024 * 1024));
    queue->add(localFs, remoteFs, {src}, remote());
    // Nothing more comes back while the proxy holds the link; only the cancel can end the job (the answer
    // limit is 30 s).
    settleWithFault(
        FaultProxy::Trip::stall, [&] { queue->cancel(queue->jobs()[0]); }, Release::whenIdle);
    EXPECT_EQ(queue->jobs()[0]->status, TransferStatus::cancelled);
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/big.bin")), QByteArray("old target"));
    queue->retry(queue->jobs()[0]);
    settle();
    EXPECT_EQ(queue->jobs()[0]->status, TransferStatus::done);
    EXPECT_TRUE(sshd->readHomeFile(dir + QStringLiteral("/big.bin")) == get(src));
    EXPECT_EQ(remoteLeftovers(), QStringList());
}

TEST_F(TransferLive, AServerThatStopsAnsweringFailsTheJobAndKeepsTheOldTarget) {
    sftp->setAnswerTimeout(300ms);
    sshd->writeHomeFile(dir + QStringLiteral("/big.bin"), randomContent(24 * 1024 * 1024));
    put(local.filePath(QStringLiteral("big.bin")), "old target");
    queue->add(remoteFs, localFs, {remote(QStringLiteral("big.bin"))}, local.path());
    settleWithFault(FaultProxy::Trip::stall, {}, Release::whenIdle);
    const TransferJob& job = *queue->jobs()[0];
    ASSERT_EQ(job.status, TransferStatus::failed);
    EXPECT_EQ(errorCode(job), FsError::Code::connectionLost);
    EXPECT_EQ(get(local.filePath(QStringLiteral("big.bin"))), QByteArray("old target"));
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("big.bin")});
}

TEST_F(TransferLive, ALinkCutInTheMiddleOfAnUploadLeavesNothingOnceTheServerIsBack) {
    const QString origin = QStringLiteral("upload-cut-") + dir;
    const QString book = local.filePath(QStringLiteral("state/partial-files.json"));
    QDir().mkpath(QFileInfo(book).path());
    remoteFs->setOrigin(origin, book);
    sshd->writeHomeFile(dir + QStringLiteral("/big.bin"), "old target");
    QString src = local.filePath(QStringLiteral("big.bin"));
    put(src, randomContent(24 * 1024 * 1024));
    queue->add(localFs, remoteFs, {src}, remote());
    size_t notedWhileRunning = 0;
    // Noted while the link is held, before the cut.
    settleWithFault(FaultProxy::Trip::stall, [&] {
        notedWhileRunning = PartialFiles(book).of(origin).size();
        proxy->cutAll();
    });
    EXPECT_EQ(notedWhileRunning, 1u);
    EXPECT_EQ(queue->jobs()[0]->status, TransferStatus::failed);
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/big.bin")), QByteArray("old target"));

    // The app goes, and whatever it kept in memory with it.
    queue.reset();
    remoteFs.reset();
    sftp.reset();
    wait(client->close());
    client.reset();

    // Loaded again: the next session to the same server removes what the dead one could not.
    SshConnectParams p = passwordParams(*sshd);
    p.port = quint16(proxy->port());
    client = connectOrFail(std::move(p));
    sftp = wait(SftpClient::open(*client));
    remoteFs = std::make_shared<SftpFs>(*sftp);
    remoteFs->setOrigin(origin, book);
    EXPECT_EQ(remoteLeftovers().size(), 1);
    wait(remoteFs->sweepLeftovers());
    EXPECT_EQ(remoteLeftovers(), QStringList());
    EXPECT_TRUE(PartialFiles(book).of(origin).empty());
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/big.bin")), QByteArray("old target"));
}

// A folder's links on the real disk: a link to a file outside the folder is copied with its content; a
// dangling link and a loop of links cannot be, and the job names them.
TEST_F(TransferLive, LinksInAFolderAreCopiedOrNamed) {
    QString up = local.filePath(QStringLiteral("up/tree"));
    put(up + QStringLiteral("/plain.txt"), "plain");
    put(local.filePath(QStringLiteral("elsewhere.txt")), "from outside");
    ASSERT_TRUE(
        QFile::link(local.filePath(QStringLiteral("elsewhere.txt")), up + QStringLiteral("/out.txt")));
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), up + QStringLiteral("/dangling")));
    ASSERT_TRUE(QFile::link(up + QStringLiteral("/loop2"), up + QStringLiteral("/loop1")));
    ASSERT_TRUE(QFile::link(up + QStringLiteral("/loop1"), up + QStringLiteral("/loop2")));
    queue->add(localFs, remoteFs, {up}, remote());
    settle();
    const TransferJob& job = *queue->jobs()[0];
    ASSERT_EQ(job.status, TransferStatus::done);
    EXPECT_EQ(job.totalFiles, 2);
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/tree/out.txt")), QByteArray("from outside"));
    EXPECT_FALSE(QFileInfo(remote(QStringLiteral("tree/out.txt"))).isSymLink());
    std::map<QString, SkippedLink::Why> skipped;
    for (const SkippedLink& l : job.skippedLinks)
        skipped[QFileInfo(l.path).fileName()] = l.why;
    EXPECT_EQ(skipped,
              (std::map<QString, SkippedLink::Why>{{QStringLiteral("dangling"), SkippedLink::Why::dangling},
                                                   {QStringLiteral("loop1"), SkippedLink::Why::unreadable},
                                                   {QStringLiteral("loop2"), SkippedLink::Why::unreadable}}));
}

// Links of a copied folder, both ways: each followed to its file; those that lead out of the folder are
// named on the job with where they lead, those that stay inside are not.
TEST_F(TransferLive, LinksThatLeadOutOfTheFolderAreNamedBothWays) {
    const QString up = local.filePath(QStringLiteral("up/tree"));
    put(up + QStringLiteral("/a.txt"), "a");
    put(local.filePath(QStringLiteral("up/secret.txt")), "secret");
    ASSERT_TRUE(QFile::link(QStringLiteral("../secret.txt"), up + QStringLiteral("/out.txt")));
    QDir().mkpath(up + QStringLiteral("/sub"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../a.txt"), up + QStringLiteral("/sub/in.txt")));
    ASSERT_TRUE(QFile::link(QStringLiteral("a.txt"), up + QStringLiteral("/in.txt")));
    SshExecResult r =
        wait(client->run(QStringLiteral("mkdir -p ~/%1/down/tree/sub && cd ~/%1/down && "
                                        "echo secret > secret.txt && echo a > tree/a.txt && "
                                        "ln -s ../secret.txt tree/out.txt && "
                                        "ln -s ../a.txt tree/sub/in.txt && ln -s a.txt tree/in.txt")
                             .arg(dir)));
    ASSERT_EQ(r.exitStatus, 0) << r.errorOutput.toStdString();
    struct Case {
        const char* what;
        std::shared_ptr<Fs> from, to;
        QString source, into;
        QString out, leadsTo; // the link that leads out, where it leads
    };
    const QString down = local.filePath(QStringLiteral("down"));
    QDir().mkpath(down);
    const Case cases[] = {
        {"upload", localFs, remoteFs, up, remote(), up + QStringLiteral("/out.txt"),
         QFileInfo(local.filePath(QStringLiteral("up/secret.txt"))).canonicalFilePath()},
        {"download", remoteFs, localFs, remote(QStringLiteral("down/tree")), down,
         remote(QStringLiteral("down/tree/out.txt")), remote(QStringLiteral("down/secret.txt"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        queue->add(c.from, c.to, {c.source}, c.into);
        settle();
        const TransferJob& job = *queue->jobs().back();
        ASSERT_EQ(job.status, TransferStatus::done);
        EXPECT_EQ(job.totalFiles, 4);
        ASSERT_EQ(job.linksOut.size(), 1u);
        EXPECT_EQ(job.linksOut[0].path, c.out);
        EXPECT_EQ(job.linksOut[0].target, c.leadsTo);
        EXPECT_TRUE(job.skippedLinks.empty());
    }
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/tree/out.txt")), QByteArray("secret"));
    EXPECT_EQ(get(down + QStringLiteral("/tree/out.txt")), QByteArray("secret\n"));
}

// Server names that are no UTF-8 (Latin-1, stray bytes) that would read alike as text: each comes down to a
// file of its own under the same bytes, and goes back up unchanged.
TEST_F(TransferLive, NamesThatAreNoTextKeepTheirBytesBothWays) {
    const std::map<std::string, std::string> made = {
        {"r\350sum\350.txt", "latin-1 e grave"},
        {"r\351sum\351.txt", "latin-1 e acute"},
        {"a\200", "stray 80"},
        {"a\201", "stray 81"},
        {"r\303\251sum\303\251.txt", "utf-8"},
    };
    QString command = QStringLiteral("mkdir ~/%1/odd && cd ~/%1/odd").arg(dir);
    for (const auto& [name, content] : made)
        command += QStringLiteral(" && printf %1 > \"$(printf '%2')\"")
                       .arg(QString::fromStdString(content).replace(QLatin1Char(' '), QStringLiteral("\\ ")),
                            shellOctal(QByteArray::fromStdString(name)));
    SshExecResult r = wait(client->run(command));
    ASSERT_EQ(r.exitStatus, 0) << r.errorOutput.toStdString();
    const QByteArray serverOdd = QFile::encodeName(remote(QStringLiteral("odd")));
    ASSERT_EQ(rawFiles(serverOdd), made);

    const QString down = local.filePath(QStringLiteral("down"));
    QDir().mkpath(down);
    queue->add(remoteFs, localFs, {remote(QStringLiteral("odd"))}, down);
    settle();
    const TransferJob& got = *queue->jobs()[0];
    ASSERT_EQ(got.status, TransferStatus::done);
    EXPECT_EQ(got.doneFiles, 5);
    EXPECT_EQ(rawFiles(QFile::encodeName(down + QStringLiteral("/odd"))), made);

    sshd->writeHomeFile(dir + QStringLiteral("/back/.keep"), {});
    queue->add(localFs, remoteFs, {down + QStringLiteral("/odd")}, remote(QStringLiteral("back")));
    settle();
    const TransferJob& sent = *queue->jobs()[1];
    ASSERT_EQ(sent.status, TransferStatus::done);
    EXPECT_EQ(sent.doneFiles, 5);
    EXPECT_EQ(rawFiles(QFile::encodeName(remote(QStringLiteral("back/odd")))), made);
}

uint32_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? uint32_t(st.st_mode & 07777) : 0;
}

// A new file never gets more permission than a private source gave: a download has none of the bits its
// source lacks; an upload takes the server's default unless its source was its owner's alone.
TEST_F(TransferLive, APrivateFileStaysPrivateBothWays) {
    const mode_t umaskNow = ::umask(0);
    ::umask(umaskNow);
    const uint32_t modes[] = {0600, 0400, 0640, 0644, 0755};
    for (uint32_t m : modes)
        sshd->writeHomeFile(dir + QStringLiteral("/down/f%1").arg(m, 0, 8), "content", int(m));
    queue->add(remoteFs, localFs, {remote(QStringLiteral("down"))}, local.path());
    settle();
    ASSERT_EQ(queue->jobs()[0]->status, TransferStatus::done);
    for (uint32_t m : modes) {
        SCOPED_TRACE(QStringLiteral("download of %1").arg(m, 0, 8).toStdString());
        EXPECT_EQ(modeOf(local.filePath(QStringLiteral("down/f%1").arg(m, 0, 8))), 0666 & m & ~umaskNow);
    }

    for (uint32_t m : modes) {
        const QString src = local.filePath(QStringLiteral("up/f%1").arg(m, 0, 8));
        put(src, "content");
        ASSERT_EQ(::chmod(QFile::encodeName(src).constData(), m), 0);
    }
    queue->add(localFs, remoteFs, {local.filePath(QStringLiteral("up"))}, remote());
    settle();
    ASSERT_EQ(queue->jobs()[1]->status, TransferStatus::done);
    const uint32_t serverDefault = modeOf(remote(QStringLiteral("up/f644")));
    EXPECT_EQ(serverDefault & 0700, 0600u);
    for (uint32_t m : modes) {
        SCOPED_TRACE(QStringLiteral("upload of %1").arg(m, 0, 8).toStdString());
        EXPECT_EQ(modeOf(remote(QStringLiteral("up/f%1").arg(m, 0, 8))),
                  (m & 077) == 0 ? serverDefault & m : serverDefault);
    }
}

// Every upload spread over a second SFTP session of the connection as soon as its first writes are
// answered, so that the second session is in use whatever the speed.
class TransferSpread : public TransferLive {
  protected:
    void SetUp() override {
        TransferLive::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        remoteFs = std::make_shared<SftpFs>(*sftp, spreading());
    }
    static SftpFs::Window spreading() {
        SftpFs::Window w;
        w.spreadAt = 0;
        w.spreadLeast = 0;
        return w;
    }
    // A new connection to `server` (through the proxy when it is the suite's) with its session and queue.
    void reconnect(const SshdFixture& server) {
        queue.reset();
        remoteFs.reset();
        sftp.reset();
        if (client) wait(client->close());
        SshConnectParams p = passwordParams(server);
        // As the suite's account, whose home holds the test's folder, on whichever server.
        p.user = sshd->user();
        if (&server == sshd) p.port = quint16(proxy->port());
        client = connectOrFail(std::move(p));
        sftp = wait(SftpClient::open(*client));
        remoteFs = std::make_shared<SftpFs>(*sftp, spreading());
        queue = std::make_unique<TransferQueue>(
            [](TransferJob&, const FsEntry&) -> QCoro::Task<ConflictChoice> {
                co_return ConflictChoice::overwrite;
            },
            nullptr);
    }
    // The SFTP sessions a server has started so far, from its log.
    static int sftpSessions(const SshdFixture& server) {
        return int(server.log().count("Starting session: subsystem 'sftp'"));
    }
};

TEST_F(TransferSpread, WhatArrivesIsTheSourceByteForByte) {
    struct Case {
        const char* what;
        qsizetype size;
        qsizetype oldSize; // what the target held before (0: no target)
        bool hardLinked;   // the old target has a second name, so it is written over in place
    };
    const Case cases[] = {
        {"a new file of an odd size", 24 * 1024 * 1024 + 6, 0, false},
        {"over a longer old file", 12 * 1024 * 1024 + 2, 14 * 1024 * 1024, false},
        {"in place over a file with two names", 12 * 1024 * 1024 + 4, 13 * 1024 * 1024, true},
    };
    const int sessionsBefore = sftpSessions(*sshd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("f%1.bin").arg(&c - cases);
        if (c.oldSize) sshd->writeHomeFile(dir + QLatin1Char('/') + name, randomContent(c.oldSize));
        if (c.hardLinked) wait(client->run(QStringLiteral("cd ~/%1 && ln %2 %2.twin").arg(dir, name)));
        const QString src = local.filePath(name);
        put(src, randomContent(c.size));
        queue->add(localFs, remoteFs, {src}, remote());
        settle();
        ASSERT_EQ(queue->jobs().back()->status, TransferStatus::done);
        EXPECT_TRUE(sshd->readHomeFile(dir + QLatin1Char('/') + name) == get(src));
        if (c.hardLinked) {
            EXPECT_TRUE(sshd->readHomeFile(dir + QLatin1Char('/') + name + QStringLiteral(".twin")) ==
                        get(src));
        }
    }
    EXPECT_EQ(remoteLeftovers(), QStringList());
    // One more session than the first, kept for the later files.
    EXPECT_EQ(sftpSessions(*sshd) - sessionsBefore, 1);
}

TEST_F(TransferSpread, AFaultInTheMiddleKeepsTheOldTargetAndLeavesNothingBehind) {
    enum class Fault { cut, cancel };
    for (Fault fault : {Fault::cut, Fault::cancel}) {
        SCOPED_TRACE(fault == Fault::cut ? "link cut" : "cancel");
        reconnect(*sshd);
        const QString origin = QStringLiteral("spread-fault-") + dir;
        const QString book = local.filePath(QStringLiteral("state/partial-files.json"));
        QDir().mkpath(QFileInfo(book).path());
        remoteFs->setOrigin(origin, book);
        sshd->writeHomeFile(dir + QStringLiteral("/big.bin"), "old target");
        const QString src = local.filePath(QStringLiteral("big.bin"));
        put(src, randomContent(24 * 1024 * 1024));
        const int sessionsBefore = sftpSessions(*sshd);
        queue->add(localFs, remoteFs, {src}, remote());
        if (fault == Fault::cut)
            settleWithFault(FaultProxy::Trip::cut);
        else
            settleWithFault(FaultProxy::Trip::stall, [&] { queue->cancel(queue->jobs()[0]); });
        EXPECT_EQ(sftpSessions(*sshd) - sessionsBefore, 1);
        const TransferJob& job = *queue->jobs()[0];
        if (fault == Fault::cut) {
            ASSERT_EQ(job.status, TransferStatus::failed);
            EXPECT_EQ(errorCode(job), FsError::Code::connectionLost);
            // The next session to the same server removes what the dead one could not.
            reconnect(*sshd);
            remoteFs->setOrigin(origin, book);
            EXPECT_EQ(remoteLeftovers().size(), 1);
            wait(remoteFs->sweepLeftovers());
        } else {
            EXPECT_EQ(job.status, TransferStatus::cancelled);
        }
        EXPECT_EQ(remoteLeftovers(), QStringList());
        EXPECT_TRUE(PartialFiles(book).of(origin).empty());
        EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/big.bin")), QByteArray("old target"));
        // The sessions go on: the same file arrives whole.
        queue->add(localFs, remoteFs, {src}, remote());
        settle();
        EXPECT_EQ(queue->jobs().back()->status, TransferStatus::done);
        EXPECT_TRUE(sshd->readHomeFile(dir + QStringLiteral("/big.bin")) == get(src));
        EXPECT_EQ(remoteLeftovers(), QStringList());
    }
}

TEST_F(TransferSpread, AServerThatGivesOneSessionTakesTheUploadOverIt) {
    SshdFixture::Options o;
    o.extraConfig << QStringLiteral("Match User *") << QStringLiteral("MaxSessions 1");
    SshdFixture single(o);
    ASSERT_TRUE(single.running()) << single.reason().toStdString();
    reconnect(single);
    for (int i = 0; i < 2; ++i) {
        const QString src = local.filePath(QStringLiteral("f%1.bin").arg(i));
        put(src, randomContent(12 * 1024 * 1024 + 4 * i));
        queue->add(localFs, remoteFs, {src}, remote());
        settle();
        ASSERT_EQ(queue->jobs().back()->status, TransferStatus::done);
        EXPECT_TRUE(sshd->readHomeFile(dir + QStringLiteral("/f%1.bin").arg(i)) == get(src));
    }
    EXPECT_EQ(sftpSessions(single), 1);
    // Asked once: the refusal stands for the rest of the connection.
    EXPECT_EQ(single.log().count("no more sessions"), 1);
    EXPECT_EQ(remoteLeftovers(), QStringList());
    // Closed while this server still runs.
    queue.reset();
    remoteFs.reset();
    sftp.reset();
    wait(client->close());
    client.reset();
}

} // namespace
