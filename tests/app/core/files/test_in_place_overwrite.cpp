// Files that are written over in place rather than replaced (a second hard link, another owner, a folder
// that takes no new files), both ways between this computer's disk and the real sshd: a cancel, a cut link,
// a source that fails to read or a full disk part-way through leave the target holding its whole old
// content, never part of the new one; a run without a fault leaves the whole new content in the same file.
// Faults strike at a counted number of bytes, seen by file systems that wrap the real ones.
#include "fs_test_support.h"

#include "app/core/files/local_fs.h"
#include "app/core/files/partial_files.h"
#include "app/core/files/sftp_fs.h"
#include "app/core/files/transfer_queue.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "platform/ssh/sftp_client.h"
#include "tests/platform/ssh/ssh_test_support.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using nuvrel::test::wait;

// What happens once a counted number of bytes has passed.
struct Trip {
    int64_t at = -1; // bytes; none when negative
    std::function<void()> strike;
    int64_t seen = 0;
    bool struck = false;
    // Counts `bytes` more; true the first time the count passes `at`.
    bool pass(int64_t bytes) {
        seen += bytes;
        return at >= 0 && seen >= at && !std::exchange(struck, true);
    }
};

class TrippingReader : public FsReader {
  public:
    TrippingReader(std::unique_ptr<FsReader> inner, std::shared_ptr<Trip> trip, QString path)
        : inner_(std::move(inner)), trip_(std::move(trip)), path_(std::move(path)) {}
    QCoro::Task<std::optional<QByteArray>> next() override {
        std::optional<QByteArray> chunk = co_await inner_->next();
        if (chunk && trip_->pass(chunk->size()))
            throw FsError(FsError::Code::io, path_, QStringLiteral("a read that fails"));
        co_return chunk;
    }
    QCoro::Task<void> close() override { co_await inner_->close(); }
    void abort() override { inner_->abort(); }
    std::optional<uint32_t> mode() const override { return inner_->mode(); }

  private:
    std::unique_ptr<FsReader> inner_;
    std::shared_ptr<Trip> trip_;
    QString path_;
};

class TrippingWriter : public FsWriter {
  public:
    TrippingWriter(std::unique_ptr<FsWriter> inner, std::shared_ptr<Trip> trip)
        : inner_(std::move(inner)), trip_(std::move(trip)) {}
    QCoro::Task<void> write(QByteArray data) override {
        const qsizetype n = data.size();
        co_await inner_->write(std::move(data));
        if (trip_->pass(n)) trip_->strike();
    }
    void expect(uint64_t bytes) override { inner_->expect(bytes); }
    QCoro::Task<void> commit(std::optional<uint32_t> mode) override { co_await inner_->commit(mode); }
    QCoro::Task<void> discard() override { co_await inner_->discard(); }
    void abort() override { inner_->abort(); }
    QString temporaryPath() const override { return inner_->temporaryPath(); }
    uint64_t written() const override { return inner_->written(); }
    QString targetPath() const override { return inner_->targetPath(); }
    std::optional<FsEntry> existing() const override { return inner_->existing(); }
    InPlaceReason inPlace() const override { return inner_->inPlace(); }

  private:
    std::unique_ptr<FsWriter> inner_;
    std::shared_ptr<Trip> trip_;
};

// A file system as it is, except that what is read from it and what is written to it is counted.
class TrippingFs : public Fs {
  public:
    TrippingFs(std::shared_ptr<Fs> inner, std::shared_ptr<Trip> reads, std::shared_ptr<Trip> writes)
        : inner_(std::move(inner)), reads_(std::move(reads)), writes_(std::move(writes)) {}
    PathKind kind() const override { return inner_->kind(); }
    bool keepsModes() const override { return inner_->keepsModes(); }
    QCoro::Task<std::vector<FsEntry>> list(QString path) override { co_return co_await inner_->list(path); }
    QCoro::Task<std::optional<FsEntry>> stat(QString path) override { co_return co_await inner_->stat(path); }
    QCoro::Task<std::optional<FsEntry>> lstat(QString path) override {
        co_return co_await inner_->lstat(path);
    }
    QCoro::Task<QString> resolve(QString path) override { co_return co_await inner_->resolve(path); }
    QCoro::Task<std::unique_ptr<FsReader>> openRead(QString path) override {
        std::unique_ptr<FsReader> r = co_await inner_->openRead(path);
        co_return std::make_unique<TrippingReader>(std::move(r), reads_, path);
    }
    QCoro::Task<std::unique_ptr<FsWriter>> openReplace(QString target,
                                                       std::optional<uint32_t> sourceMode) override {
        std::unique_ptr<FsWriter> w = co_await inner_->openReplace(target, sourceMode);
        co_return std::make_unique<TrippingWriter>(std::move(w), writes_);
    }
    QCoro::Task<void> mkdir(QString path, std::optional<uint32_t> mode) override {
        co_await inner_->mkdir(path, mode);
    }
    QCoro::Task<void> rename(QString from, QString to) override { co_await inner_->rename(from, to); }
    QCoro::Task<void> remove(QString path) override { co_await inner_->remove(path); }
    QCoro::Task<void> chmod(QString path, uint32_t mode) override { co_await inner_->chmod(path, mode); }
    QCoro::Task<QString> home() override { co_return co_await inner_->home(); }

  private:
    std::shared_ptr<Fs> inner_;
    std::shared_ptr<Trip> reads_, writes_;
};

struct stat statusOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Runs the whole process as another user (glibc changes every thread), so that a file of root's is one
// of another owner that cannot be given to a new file.
class AsUser {
  public:
    explicit AsUser(uid_t uid) : active_(uid != 0) {
        if (active_) {
            EXPECT_EQ(::seteuid(uid), 0);
        }
    }
    ~AsUser() {
        if (active_) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
    // Root for a moment, for what only root may do (signal the server's processes).
    static void asRoot(const std::function<void()>& f) {
        const uid_t was = ::geteuid();
        if (was != 0) {
            EXPECT_EQ(::seteuid(0), 0);
        }
        f();
        if (was != 0) {
            EXPECT_EQ(::seteuid(was), 0);
        }
    }

  private:
    bool active_;
};

enum class Way { up, down };
enum class Fault {
    cancel,
    cut,
    readFails,
    diskFull,
    lastStepRefused, // the server refuses to cut the file to its new length once the new content is over it
};

const char* nameOf(Fault f) {
    switch (f) {
    case Fault::cancel:
        return "cancel";
    case Fault::cut:
        return "link cut";
    case Fault::readFails:
        return "read failure";
    case Fault::diskFull:
        return "full disk";
    case Fault::lastStepRefused:
        break;
    }
    return "the last step refused";
}

const char* nameOf(InPlaceReason r) {
    switch (r) {
    case InPlaceReason::hardLinks:
        return "a second hard link";
    case InPlaceReason::otherOwner:
        return "another owner";
    case InPlaceReason::lockedFolder:
        return "a folder that takes no new files";
    case InPlaceReason::none:
        break;
    }
    return "none";
}

constexpr qsizetype newSize = 24 * 1024 * 1024 + 3;
constexpr qsizetype oldSize = 26 * 1024 * 1024;
// Far enough into the file that the source cannot have sent all of it yet when a link is cut.
constexpr int64_t faultAt = 2 * 1024 * 1024;

// The disk full for this process past `limit` bytes of any file, while it lives.
class FullAt {
  public:
    explicit FullAt(int64_t limit) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
        oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = rlim_t(limit);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FullAt() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldSignal_);
    }

  private:
    rlimit old_{};
    sighandler_t oldSignal_ = SIG_DFL;
};

class InPlaceOverwrite : public SshdSuite {
  protected:
    struct Case {
        Way way;
        InPlaceReason why;
        Fault fault;
    };
    void SetUp() override {
        SshdSuite::SetUp();
        if (IsSkipped()) return;
        server = sshd;
        ASSERT_TRUE(local.isValid());
        // The test account reaches the local folder when the process runs as it.
        ASSERT_EQ(::chmod(QFile::encodeName(local.path()).constData(), 0777), 0);
        const passwd* pw = ::getpwnam(sshd->user().toUtf8().constData());
        ASSERT_NE(pw, nullptr);
        testUid = pw->pw_uid;
        dir = QStringLiteral("inplace-%1").arg(QCoreApplication::applicationPid());
        sshd->removeHomePath(dir);
        sshd->writeHomeFile(dir + QStringLiteral("/.keep"), {});
    }
    void TearDown() override {
        disconnect();
        if (sshd && sshd->running()) {
            ::chmod(QFile::encodeName(remote(QStringLiteral("ro"))).constData(), 0755);
            sshd->removeHomePath(dir);
        }
    }
    void run(const Case& c, int index);
    void connect() {
        // As the suite's account on whichever server: its home holds the test's folder.
        SshConnectParams p = passwordParams(*server);
        p.user = sshd->user();
        client = connectOrFail(std::move(p));
        sftp = wait(SftpClient::open(*client));
        remoteFs = std::make_shared<SftpFs>(*sftp);
        remoteFs->setOrigin(QStringLiteral("inplace-") + dir, local.filePath(QStringLiteral("book.json")));
    }
    void disconnect() {
        remoteFs.reset();
        sftp.reset();
        if (client) wait(client->close());
        client.reset();
    }
    QString remote(const QString& rel = {}) const {
        return sshd->homeDir() + QLatin1Char('/') + dir +
               (rel.isEmpty() ? QString() : QLatin1Char('/') + rel);
    }

    // The hidden files that writes of `name` may leave, in `folder`.
    static QStringList leftoversOf(const QString& folder, const QString& name) {
        QStringList found;
        for (const QString& n :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (isTemporarySibling(n) && n.contains(name)) found << n;
        return found;
    }

    SshdFixture* server = nullptr; // the suite's server, or a test's own
    QTemporaryDir local;
    uid_t testUid = 0;
    QString dir;
    std::unique_ptr<SshClient> client;
    std::unique_ptr<SftpClient> sftp;
    std::shared_ptr<SftpFs> remoteFs;
};

TEST_F(InPlaceOverwrite, AFaultPartWayLeavesTheWholeOldContentAndARunWithoutOneTheWholeNew) {
    std::vector<Case> cases;
    for (Way way : {Way::up, Way::down})
        for (InPlaceReason why :
             {InPlaceReason::hardLinks, InPlaceReason::otherOwner, InPlaceReason::lockedFolder})
            for (Fault fault : {Fault::cancel, Fault::cut, Fault::readFails, Fault::diskFull})
                if (way == Way::down || fault != Fault::diskFull) cases.push_back({way, why, fault});
    for (const Case& c : cases) {
        run(c, int(&c - cases.data()));
        if (HasFatalFailure()) return;
    }
}

// A server that offers to copy between its own files but refuses it, as its administrator may have it: the
// staged content is read back and written over the target.
TEST_F(InPlaceOverwrite, AServerThatWillNotCopyForUsGetsTheContentWrittenAgain) {
    SshdFixture::Options o;
    o.sftpSubsystem = QStringLiteral("/usr/lib/openssh/sftp-server -P copy-data");
    SshdFixture refusing(o);
    ASSERT_TRUE(refusing.running()) << refusing.reason().toStdString();
    server = &refusing;
    int index = 0;
    for (InPlaceReason why :
         {InPlaceReason::hardLinks, InPlaceReason::otherOwner, InPlaceReason::lockedFolder}) {
        run({Way::up, why, Fault::readFails}, index++);
        if (HasFatalFailure()) break;
    }
    disconnect();
    server = sshd;
}

// The last step itself fails, on a server that refuses to cut a file to its new length: the new content lies
// over the old one's start, the old one's end is still there, the job says that the file is damaged, and a
// retry (here through a server that does cut) writes it whole.
TEST_F(InPlaceOverwrite, AFileLeftPartWayByTheLastStepIsToldDamaged) {
    SshdFixture::Options o;
    o.sftpSubsystem = QStringLiteral("/usr/lib/openssh/sftp-server -P fsetstat");
    SshdFixture refusing(o);
    ASSERT_TRUE(refusing.running()) << refusing.reason().toStdString();
    server = &refusing;
    run({Way::up, InPlaceReason::hardLinks, Fault::lastStepRefused}, 0);
    server = sshd;
}

void InPlaceOverwrite::run(const Case& c, int index) {
    SCOPED_TRACE(QStringLiteral("%1, %2, %3")
                     .arg(c.way == Way::up ? "upload" : "download", nameOf(c.why), nameOf(c.fault))
                     .toStdString());
    const QString name = QStringLiteral("t%1-%2.bin").arg(QCoreApplication::applicationPid()).arg(index);
    const QByteArray oldContent = randomContent(oldSize);
    const QByteArray newContent = randomContent(newSize);
    const bool up = c.way == Way::up;
    const bool locked = c.why == InPlaceReason::lockedFolder;

    // The target, and where it is.
    const QString targetDir = up ? remote(locked ? QStringLiteral("ro") : QString())
                                 : (locked ? local.filePath(QStringLiteral("ro")) : local.path());
    const QString target = QDir(targetDir).filePath(name);
    const QString twin = target + QStringLiteral(".twin");
    QDir().mkpath(targetDir);
    if (up) {
        ASSERT_EQ(::chown(QFile::encodeName(targetDir).constData(), testUid, testUid), 0);
    }
    put(target, oldContent);
    if (HasFatalFailure()) return;
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    if (up) {
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), testUid, testUid), 0);
    }
    if (c.why == InPlaceReason::hardLinks) {
        ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(twin).constData()), 0);
    }
    if (c.why == InPlaceReason::otherOwner) {
        // Root's, and writable by the test account, which cannot give a new file to root.
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0666), 0);
    }
    const ino_t inode = statusOf(target).st_ino;
    const mode_t mode = statusOf(target).st_mode & 07777;
    const uid_t owner = statusOf(target).st_uid;
    // The source.
    const QString sourceDir = up ? local.filePath(QStringLiteral("src")) : remote(QStringLiteral("src"));
    const QString source = QDir(sourceDir).filePath(name);
    put(source, newContent);
    if (!up) {
        ASSERT_EQ(::chown(QFile::encodeName(sourceDir).constData(), testUid, testUid), 0);
        ASSERT_EQ(::chown(QFile::encodeName(source).constData(), testUid, testUid), 0);
    }
    std::function<void()> unlock = [] {};
    if (locked && up) {
        ASSERT_EQ(::chmod(QFile::encodeName(targetDir).constData(), 0555), 0);
        unlock = [targetDir] { ::chmod(QFile::encodeName(targetDir).constData(), 0755); };
    } else if (locked) {
        unlock = lockFolder(targetDir);
    }

    connect();
    auto reads = std::make_shared<Trip>();
    auto writes = std::make_shared<Trip>();
    std::shared_ptr<Fs> localFs = std::make_shared<LocalFs>();
    std::shared_ptr<Fs> from = std::make_shared<TrippingFs>(up ? localFs : std::shared_ptr<Fs>(remoteFs),
                                                            reads, std::make_shared<Trip>());
    std::shared_ptr<Fs> to = std::make_shared<TrippingFs>(up ? std::shared_ptr<Fs>(remoteFs) : localFs,
                                                          std::make_shared<Trip>(), writes);
    TransferQueue queue(
        [](TransferJob&, const FsEntry&) -> QCoro::Task<ConflictChoice> {
            co_return ConflictChoice::overwrite;
        },
        nullptr);
    std::shared_ptr<TransferJob> job;
    std::optional<FullAt> full;
    switch (c.fault) {
    case Fault::cancel:
        writes->at = faultAt;
        writes->strike = [&] { queue.cancel(job); };
        break;
    case Fault::cut:
        writes->at = faultAt;
        writes->strike = [&] { AsUser::asRoot([&] { server->dropConnections(); }); };
        break;
    case Fault::readFails:
        reads->at = faultAt;
        break;
    case Fault::diskFull:
        break;
    case Fault::lastStepRefused:
        break;
    }
    // Downloads over a file of another owner run as the test account; uploads always do, on the server.
    const bool asTestUser = !up && c.why == InPlaceReason::otherOwner;
    {
        AsUser as(asTestUser ? testUid : 0);
        if (c.fault == Fault::diskFull) full.emplace(faultAt);
        job = queue.add(from, to, {source}, targetDir).front();
        EXPECT_TRUE(wait(queue.waitIdle(120s)));
        full.reset();
    }
    EXPECT_EQ(job->status, c.fault == Fault::cancel ? TransferStatus::cancelled : TransferStatus::failed);
    ASSERT_EQ(job->inPlace.size(), 1u);
    EXPECT_EQ(int(job->inPlace.front().why), int(c.why));
    if (c.fault == Fault::lastStepRefused) {
        // Part new, part old: said so, about the file, in the words its row shows.
        try {
            std::rethrow_exception(job->error);
        } catch (const FsError& e) {
            EXPECT_EQ(e.code(), FsError::Code::damaged) << e.what();
            EXPECT_EQ(e.path(), target);
        }
        EXPECT_EQ(describeError(lookupAppLocalizations("en"), job->error),
                  target + QStringLiteral(" is damaged: writing it over in place stopped part-way. Retry to "
                                          "write it whole"));
        EXPECT_TRUE(describeError(lookupAppLocalizations("pl"), job->error)
                        .startsWith(QStringLiteral("Plik %1 jest uszkodzony").arg(target)));
        const QByteArray after = get(target);
        EXPECT_EQ(after.size(), oldContent.size());
        EXPECT_TRUE(after.startsWith(newContent) && after.endsWith(oldContent.mid(newContent.size())));
    } else {
        if (c.fault != Fault::diskFull) {
            EXPECT_TRUE(reads->struck || writes->struck);
        }
        // The old content whole, in the same file. A cut session is closed first: while the dead client's
        // worker tears down, it may close a descriptor number that by then is another file's (the reads
        // of this test came back empty that way now and then).
        if (c.fault == Fault::cut) disconnect();
        const QByteArray after = get(target);
        std::string why;
        if (job->error) {
            try {
                std::rethrow_exception(job->error);
            } catch (const std::exception& e) {
                why = e.what();
            }
        }
        EXPECT_EQ(after.size(), oldContent.size()) << why;
        EXPECT_TRUE(after == oldContent)
            << "the first "
            << std::mismatch(after.begin(), after.end(), oldContent.begin(), oldContent.end()).first -
                   after.begin()
            << " bytes are old";
        if (c.why == InPlaceReason::hardLinks) {
            EXPECT_TRUE(get(twin) == oldContent);
        }
    }
    EXPECT_EQ(statusOf(target).st_ino, inode);

    // The dead session's file systems go, and a later session removes what the fault left on the server.
    if (c.fault == Fault::lastStepRefused) server = sshd;
    if (c.fault == Fault::cut || c.fault == Fault::lastStepRefused) {
        job->from.reset();
        job->to.reset();
        from.reset();
        to.reset();
        disconnect();
        connect();
        if (up) wait(remoteFs->sweepLeftovers());
        job->from = std::make_shared<TrippingFs>(up ? localFs : std::shared_ptr<Fs>(remoteFs), reads, writes);
        job->to = std::make_shared<TrippingFs>(up ? std::shared_ptr<Fs>(remoteFs) : localFs, reads, writes);
    }
    EXPECT_EQ(leftoversOf(targetDir, name), QStringList());
    EXPECT_EQ(leftoversOf(up ? sshd->homeDir() : QDir::tempPath(), name), QStringList());
    EXPECT_EQ(leftoversOf(up ? QStringLiteral("/tmp") : QDir::tempPath(), name), QStringList());

    // Retried, on a session that is alive: the whole new content in the same file, which keeps its other
    // name, its owner and its mode.
    {
        AsUser as(asTestUser ? testUid : 0);
        queue.retry(job);
        EXPECT_TRUE(wait(queue.waitIdle(120s)));
    }
    EXPECT_EQ(job->status, TransferStatus::done);
    EXPECT_TRUE(get(target) == newContent);
    if (c.why == InPlaceReason::hardLinks) {
        EXPECT_TRUE(get(twin) == newContent);
    }
    EXPECT_EQ(statusOf(target).st_ino, inode);
    EXPECT_EQ(statusOf(target).st_uid, owner);
    EXPECT_EQ(statusOf(target).st_mode & 07777, mode);
    EXPECT_EQ(leftoversOf(targetDir, name), QStringList());
    EXPECT_EQ(leftoversOf(up ? sshd->homeDir() : QDir::tempPath(), name), QStringList());

    job.reset();
    queue.clearFinished();
    disconnect();
    unlock();
    ::unlink(QFile::encodeName(target).constData());
    ::unlink(QFile::encodeName(twin).constData());
    ::unlink(QFile::encodeName(source).constData());
}

} // namespace
