// The atomic file replace of platform/net on the real file system: what a replace leaves, its modes, and
// that a failure at any step changes nothing on disk.
#include "platform/net/atomic_file.h"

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
