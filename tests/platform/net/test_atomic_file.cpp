// The atomic file replace of platform/net on the real file system: what a replace leaves, its modes, and
// that a failure at any step changes nothing on disk.
#include "platform/net/atomic_file.h"
#include "tests/support/writer/save_child_run.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace nuvrel::net;
using Step = AtomicReplaceFailure::Step;

void put(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// Every entry under `root` with its mode and, for files, its content.
std::map<std::string, std::string> snapshot(const QString& root) {
    std::map<std::string, std::string> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString what =
            it.fileInfo().isDir() ? QStringLiteral("<folder>") : QString::fromUtf8(contentOf(path));
        out[QDir(root).relativeFilePath(path).toStdString()] =
            QString::number(modeOf(path), 8).toStdString() + " " + what.toStdString();
    }
    return out;
}

// Lowers the process's file size limit for one scope, so that writing more fails with EFBIG.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

  private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

// Drops root's power to write anywhere for one scope (nothing changes for other users).
class Unprivileged {
  public:
    Unprivileged() : dropped_(::geteuid() == 0 && ::seteuid(65534) == 0) {}
    ~Unprivileged() {
        if (dropped_) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }

  private:
    bool dropped_;
};

} // namespace

TEST(AtomicReplace, ReplacesTheTargetWholeWithTheModeItShouldHave) {
    struct Case {
        const char* name;
        std::optional<mode_t> existing; // the mode of the file replaced; none: a new file in a new folder
        bool ownerOnly;
        mode_t umaskBits;
        mode_t mode;
    };
    const Case cases[] = {
        {"a new file", std::nullopt, false, 022, 0644},
        {"a new file under a narrow umask", std::nullopt, false, 077, 0644},
        {"a file whose mode is kept", 0640, false, 022, 0640},
        {"a wide mode is kept too", 0666, false, 022, 0666},
        {"an owner-only new file under an open umask", std::nullopt, true, 0, 0600},
        {"owner-only over a wider file", 0664, true, 022, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("deep/er/a.json");
        if (c.existing) put(target, "an older and longer content\n", *c.existing);
        const mode_t oldMask = ::umask(c.umaskBits);
        AtomicReplaceOptions options;
        options.ownerOnly = c.ownerOnly;
        const std::optional<AtomicReplaceFailure> failed = atomicReplace(target, "new", options);
        ::umask(oldMask);
        ASSERT_FALSE(failed) << "step " << int(failed->step) << ": " << std::strerror(failed->code);
        EXPECT_EQ(contentOf(target), QByteArray("new"));
        EXPECT_EQ(modeOf(target), c.mode) << std::oct << modeOf(target);
        EXPECT_EQ(
            QDir(dir.filePath("deep/er")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"a.json"});
    }
}

TEST(AtomicReplace, AFailureAtAnyStepChangesNothingOnDisk) {
    struct Case {
        const char* name;
        // Prepares the folder and answers the target.
        std::function<QString(const QString& dir)> prepare;
        Step step;
        int code;
        bool fileSizeLimit = false;
        bool unprivileged = false;
    };
    const Case cases[] = {
        {"the folder cannot be made",
         [](const QString& dir) {
             put(dir + "/blocker", "a file where the folder would go");
             return dir + "/blocker/a.json";
         },
         Step::folder, EEXIST},
        {"the temporary name is taken by a file not ours",
         [](const QString& dir) {
             put(dir + "/a.json", "old");
             put(dir + "/a.json.beef.tmp", "not ours");
             return dir + "/a.json";
         },
         Step::create, EEXIST},
        {"the folder is not writable",
         [](const QString& dir) {
             put(dir + "/ro/a.json", "old");
             ::chmod(QFile::encodeName(dir).constData(), 0755);
             ::chmod(QFile::encodeName(dir + "/ro").constData(), 0555);
             return dir + "/ro/a.json";
         },
         Step::create, EACCES, false, true},
        {"the file size limit stops the write",
         [](const QString& dir) {
             put(dir + "/a.json", "old");
             return dir + "/a.json";
         },
         Step::write, EFBIG, true},
        {"the target is a folder",
         [](const QString& dir) {
             put(dir + "/a.json/inside", "old");
             return dir + "/a.json";
         },
         Step::replace, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = c.prepare(dir.path());
        const auto before = snapshot(dir.path());
        AtomicReplaceOptions options;
        options.suffix = [] { return 0xbeefu; };
        std::optional<AtomicReplaceFailure> failed;
        {
            std::optional<FileSizeLimit> limit;
            if (c.fileSizeLimit) limit.emplace(4);
            std::optional<Unprivileged> user;
            if (c.unprivileged) user.emplace();
            failed = atomicReplace(target, "a new content, longer than the limit", options);
        }
        ASSERT_TRUE(failed) << "replaced";
        EXPECT_EQ(int(failed->step), int(c.step));
        EXPECT_EQ(failed->code, c.code) << std::strerror(failed->code);
        EXPECT_EQ(failed->temporary, c.step == Step::folder ? QString() : target + ".beef.tmp");
        EXPECT_EQ(snapshot(dir.path()), before);
        ::chmod(QFile::encodeName(dir.filePath("ro")).constData(), 0755); // so that the folder can go
    }
}

// The rename lives in the folder: the writer flushes the folder after it, so that a power cut cannot bring
// back the old file. Seen from a real writer process whose calls to the file system are traced.
TEST(AtomicReplace, FlushesTheFolderAfterTheRename) {
    QTemporaryDir dir;
    const QString target = dir.filePath("a.json");
    put(target, "old");
    const savechild::Outcome o = savechild::runSaveChild("trace", target, 1000);
    ASSERT_EQ(o.exitCode, 0) << o.output.toStdString();
    const QList<QByteArray> calls = o.output.trimmed().split('\n');
    const qsizetype renamed = calls.indexOf("rename " + QFile::encodeName(target));
    ASSERT_GE(renamed, 0) << o.output.toStdString();
    const QByteArray folderFlush =
        "fsync folder " + QFile::encodeName(QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_GT(calls.indexOf(folderFlush, renamed), renamed) << o.output.toStdString();
    EXPECT_EQ(contentOf(target), QByteArray(1000, 'x'));
}

// A file that arrives a piece at a time: the target keeps its old content until the commit, a writer that
// goes without a commit leaves nothing of its own, and one written in place (staged beside it, then written
// over it) keeps its file and loses what lay past its new end.
TEST(FileWriter, PiecesLandWholeAtTheCommitOnly) {
    enum class End { commit, dropped };
    const struct {
        const char* name;
        bool inPlace;
        End end;
        QByteArray after;
    } cases[] = {
        {"a temporary file, committed", false, End::commit, "one-two-three"},
        {"a temporary file, dropped", false, End::dropped, "an older and longer content"},
        {"in place, committed", true, End::commit, "one-two-three"},
        {"in place, dropped", true, End::dropped, "an older and longer content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("a.bin");
        put(target, "an older and longer content");
        const ino_t inode = inodeOf(target);
        {
            FileWriter file;
            const auto opened = c.inPlace ? file.openStaged(target, target + ".1.tmp")
                                          : file.openTemporary(target, target + ".1.tmp", 0600);
            ASSERT_FALSE(opened);
            const QByteArray pieces[] = {"one", "", "-two-"};
            ASSERT_FALSE(file.write(std::span<const QByteArray>(pieces)));
            ASSERT_FALSE(file.write(QByteArrayView("three")));
            EXPECT_EQ(file.written(), 13u);
            EXPECT_EQ(contentOf(target), QByteArray("an older and longer content"));
            if (c.end == End::commit) {
                ASSERT_FALSE(file.commit());
            }
        }
        EXPECT_EQ(contentOf(target), c.after);
        if (c.inPlace) {
            EXPECT_EQ(inodeOf(target), inode);
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"a.bin"});
    }
}

// Written over in place, a file whose staged content is whole still fails when the disk fills while it goes
// over the old one (here: a file-size limit set between the last write and the commit): the failure says
// the target is damaged, and the staged copy goes.
TEST(FileWriter, AStagedFileThatCannotGoWhollyOverItsTargetSaysTheTargetIsDamaged) {
    QTemporaryDir dir;
    const QString target = dir.filePath("a.bin");
    put(target, QByteArray(64, 'o'));
    std::optional<AtomicReplaceFailure> failed;
    {
        FileWriter file;
        ASSERT_FALSE(file.openStaged(target, target + ".1.tmp"));
        ASSERT_FALSE(file.write(QByteArrayView(QByteArray(48, 'n'))));
        FileSizeLimit limit(16);
        failed = file.commit();
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(int(failed->step), int(Step::overwrite));
    EXPECT_EQ(failed->code, EFBIG) << std::strerror(failed->code);
    EXPECT_EQ(failed->temporary, target);
    EXPECT_EQ(contentOf(target), QByteArray(16, 'n') + QByteArray(48, 'o'));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"a.bin"});
}

// A writer killed in the middle of a save leaves the old file and a whole temporary copy; the clean-up
// removes that copy and others of its pattern beside the same file, and nothing else.
TEST(ReplaceLeftovers, AWriterKilledMidSaveLeavesACopyThatTheCleanUpRemovesAndNothingElse) {
    QTemporaryDir dir, elsewhere;
    const QString target = dir.filePath("hosts.json");
    put(target, "old");
    const savechild::Outcome o = savechild::runSaveChild("hold", target, 64 * 1024);
    ASSERT_TRUE(o.output.contains("holding")) << o.output.toStdString();
    ASSERT_TRUE(o.killed);
    EXPECT_EQ(contentOf(target), QByteArray("old"));
    const QStringList left = QDir(dir.path()).entryList({"hosts.json.*.tmp"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(QFileInfo(dir.filePath(left[0])).size(), 64 * 1024);

    // Also this writer's: the smallest and the largest number it can put in a name.
    for (const char* name : {"hosts.json.0.tmp", "hosts.json.ffffffff.tmp"})
        put(dir.filePath(name), "a copy");
    const auto before = snapshot(dir.path());
    // Not this writer's: other names, other files' copies, a folder, a link, another folder.
    for (const char* name :
         {"hosts.json.1A2B.tmp", "hosts.json.01a2b.tmp", "hosts.json.123456789.tmp", "hosts.json..tmp",
          "hosts.json.tmp", "hosts.json.1a2b.tmp.part", "hosts.json.g1.tmp", "xhosts.json.1a2b.tmp",
          "other.json.1a2b.tmp", "sub/hosts.json.1a2b.tmp"})
        put(dir.filePath(name), "kept");
    ASSERT_TRUE(QDir(dir.path()).mkdir("hosts.json.beef.tmp"));
    put(elsewhere.filePath("linked"), "kept");
    ASSERT_TRUE(QFile::link(elsewhere.filePath("linked"), dir.filePath("hosts.json.cafe.tmp")));
    auto expected = snapshot(dir.path());
    for (const QString& gone : QStringList{left[0], "hosts.json.0.tmp", "hosts.json.ffffffff.tmp"}) {
        ASSERT_EQ(expected.erase(gone.toStdString()), 1u);
        ASSERT_TRUE(before.count(gone.toStdString()));
    }

    EXPECT_EQ(removeReplaceLeftovers(target), 3);
    EXPECT_EQ(snapshot(dir.path()), expected);
    EXPECT_EQ(contentOf(elsewhere.filePath("linked")), QByteArray("kept"));
    EXPECT_EQ(removeReplaceLeftovers(target), 0);
}
