#include "app/core/files/local_fs.h"

#include "app/core/files/fs_error.h"
#include "platform/net/atomic_file.h"
#include "platform/net/name_bytes.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Names are kept as their bytes, so that two names that are no UTF-8 never become one.
QByteArray native(const QString& path) {
    return nuvrel::net::nameBytes(path);
}

QString fromNative(QByteArrayView bytes) {
    return nuvrel::net::nameFromBytes(bytes);
}

[[noreturn]] void throwErrno(int err, const QString& path) {
    FsError::Code code = FsError::Code::io;
    switch (err) {
    case ENOENT:
        code = FsError::Code::notFound;
        break;
    case EACCES:
    case EPERM:
        code = FsError::Code::permissionDenied;
        break;
    case EEXIST:
    case ENOTEMPTY:
        code = FsError::Code::exists;
        break;
    case ENOTDIR:
        code = FsError::Code::notAFolder;
        break;
    case EISDIR:
        code = FsError::Code::isAFolder;
        break;
    default:
        break;
    }
    throw FsError(code, path, QString::fromLocal8Bit(strerror(err)));
}

// Runs blocking work on the thread pool and hands its value or its exception back to the awaiting task.
// GCC 12 destroys a capturing lambda twice when it is a temporary inside a co_await expression, so the
// work, the job and its future are all named.
template <typename F> auto offThread(const F& work) -> QCoro::Task<decltype(work())> {
    using R = decltype(work());
    struct Out {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
        std::exception_ptr error;
    };
    auto job = [work]() mutable {
        Out o;
        try {
            if constexpr (std::is_void_v<R>)
                work();
            else
                o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    };
    QFuture<Out> future = QtConcurrent::run(std::move(job));
    Out out = co_await future;
    if (out.error) std::rethrow_exception(out.error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*out.value);
}

FsEntry entryFrom(const QString& path, const struct stat* st, bool link) {
    FsEntry e;
    e.path = path;
    e.name = fspath::basename(localPathKind(), path);
    e.link = link;
    if (st) {
        e.isDir = S_ISDIR(st->st_mode);
        e.size = int64_t(st->st_size);
        e.modified = QDateTime::fromSecsSinceEpoch(st->st_mtim.tv_sec);
    }
    return e;
}

std::optional<FsEntry> statBlocking(const QString& path, bool follow) {
    struct stat st {};
    int rc = follow ? ::stat(native(path).constData(), &st) : ::lstat(native(path).constData(), &st);
    if (rc != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throwErrno(errno, path);
    }
    return entryFrom(path, &st, !follow && S_ISLNK(st.st_mode));
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// The names of a folder's direct entries, "." and ".." left out.
QStringList namesIn(const QString& path) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(native(path).constData()));
    if (!dir) throwErrno(errno, path);
    QStringList names;
    for (;;) {
        errno = 0;
        dirent* d = readdir(dir.get());
        if (!d) {
            if (errno != 0) throwErrno(errno, path);
            break;
        }
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        names << fromNative(d->d_name);
    }
    return names;
}

std::vector<FsEntry> listBlocking(const QString& path) {
    std::vector<FsEntry> entries;
    PathKind k = localPathKind();
    for (const QString& name : namesIn(path)) {
        QString full = fspath::join(k, path, name);
        struct stat own {};
        if (::lstat(native(full).constData(), &own) != 0) continue; // gone meanwhile
        bool link = S_ISLNK(own.st_mode);
        struct stat target {};
        // A dangling link or a loop of links stays, as a file with nothing known of it.
        bool reached = !link || ::stat(native(full).constData(), &target) == 0;
        entries.push_back(entryFrom(full, reached ? (link ? &target : &own) : nullptr, link));
    }
    std::sort(entries.begin(), entries.end(), fsOrder);
    return entries;
}

void removeBlocking(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0) throwErrno(errno, path);
    if (S_ISDIR(st.st_mode)) {
        for (const QString& name : namesIn(path))
            removeBlocking(fspath::join(localPathKind(), path, name));
        if (::rmdir(native(path).constData()) != 0) throwErrno(errno, path);
    } else if (::unlink(native(path).constData()) != 0) {
        throwErrno(errno, path);
    }
}

// A file descriptor shared with the pool thread that uses it, closed when both are done with it.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Reads one chunk ahead: the next chunk comes off the disk while the last one goes out, so the trip to the
// pool is off the transfer's way.
class LocalReader : public FsReader {
  public:
    LocalReader(std::shared_ptr<Fd> fd, QString path, int64_t size, std::optional<uint32_t> mode)
        : fd_(std::move(fd)), path_(std::move(path)), size_(size), mode_(mode) {}
    QCoro::Task<std::optional<QByteArray>> next() override {
        if (aborted_) throw FsError(FsError::Code::cancelled, path_);
        if (ended_) co_return std::nullopt;
        if (!ahead_) ahead_ = readChunk();
        QCoro::Task<QByteArray> asked = std::move(*ahead_);
        ahead_.reset();
        QByteArray chunk = co_await std::move(asked);
        if (aborted_) throw FsError(FsError::Code::cancelled, path_);
        if (chunk.isEmpty()) {
            ended_ = true;
            co_return std::nullopt;
        }
        read_ += chunk.size();
        ahead_ = readChunk();
        co_return chunk;
    }
    QCoro::Task<void> close() override {
        // The read on its way uses the descriptor: it ends first.
        if (ahead_) {
            QCoro::Task<QByteArray> asked = std::move(*ahead_);
            ahead_.reset();
            try {
                co_await std::move(asked);
            } catch (const FsError&) {
                // Of no interest once the file is done with.
            }
        }
        if (fd_ && fd_->fd >= 0 && ::close(fd_->release()) != 0) throwErrno(errno, path_);
    }
    // The read on its way, if any, keeps the descriptor until it ends.
    void abort() override { aborted_ = true; }
    std::optional<uint32_t> mode() const override { return mode_; }

  private:
    QCoro::Task<QByteArray> readChunk() {
        std::shared_ptr<Fd> fd = fd_;
        QString path = path_;
        // What is left and one byte more, so that a small file costs no large buffer; a file that grew
        // meanwhile is read on in chunks.
        const qsizetype want =
            qsizetype(std::clamp<int64_t>(size_ - read_ + 1, 64 * 1024, LocalFs::chunkBytes));
        auto work = [fd, path, want] {
            QByteArray b(want, Qt::Uninitialized);
            for (;;) {
                ssize_t n = ::read(fd->fd, b.data(), size_t(b.size()));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throwErrno(errno, path);
                b.truncate(n);
                return b;
            }
        };
        return offThread(work);
    }

    std::shared_ptr<Fd> fd_;
    QString path_;
    int64_t size_ = 0, read_ = 0;
    std::optional<uint32_t> mode_;
    std::optional<QCoro::Task<QByteArray>> ahead_;
    bool aborted_ = false;
    bool ended_ = false;
};

// A failed step of the writer as the file manager's error: the rename fails on the target's name, the other
// steps on the file being written.
[[noreturn]] void throwWriteFailure(const nuvrel::net::AtomicReplaceFailure& failed, const QString& target) {
    using Step = nuvrel::net::AtomicReplaceFailure::Step;
    if (failed.step == Step::size)
        throw FsError(FsError::Code::sizeMismatch, target,
                      QStringLiteral("%1 of %2 bytes").arg(failed.onDisk).arg(failed.expected));
    if (failed.step == Step::overwrite)
        throw FsError(FsError::Code::damaged, target, QString::fromLocal8Bit(strerror(failed.code)));
    throwErrno(failed.code, failed.step == Step::replace ? target : failed.temporary);
}

struct LocalPlan {
    QString target; // the file written: a link's target
    QString temp;   // beside the target, or staged elsewhere for a target written over in place
    std::optional<FsEntry> existing;
    std::optional<uint32_t> keepMode;
    InPlaceReason inPlace = InPlaceReason::none;
};

using nuvrel::net::FileWriter;

class LocalWriter : public FsWriter {
  public:
    LocalWriter(std::shared_ptr<FileWriter> file, LocalPlan plan)
        : file_(std::move(file)), plan_(std::move(plan)) {}
    ~LocalWriter() override {
        if (!committed_) abort();
    }
    // Pieces are gathered and go to the disk a batch at a time: one trip to the pool per batch rather than
    // per piece (a network answer is 64 KiB), written without copying them together. One batch is on its
    // way to the disk while the next one gathers.
    QCoro::Task<void> write(QByteArray data) override {
        if (aborted_) throw FsError(FsError::Code::cancelled, plan_.target);
        written_ += uint64_t(data.size());
        gatheredBytes_ += data.size();
        gathered_.push_back(std::move(data));
        if (gatheredBytes_ >= batchBytes) {
            co_await settle();
            startBatch();
        }
    }
    QCoro::Task<void> commit(std::optional<uint32_t>) override {
        if (aborted_) throw FsError(FsError::Code::cancelled, plan_.target);
        co_await settle();
        startBatch();
        co_await settle();
        std::shared_ptr<FileWriter> file = file_;
        LocalPlan plan = plan_;
        auto work = [file, plan] {
            if (!file->inPlace() && plan.keepMode)
                if (const auto failed = file->setMode(*plan.keepMode))
                    throwWriteFailure(*failed, plan.target);
            if (const auto failed = file->commit()) throwWriteFailure(*failed, plan.target);
        };
        co_await offThread(work);
        committed_ = true;
    }
    QCoro::Task<void> discard() override {
        abort();
        co_return;
    }
    void abort() override {
        if (aborted_ || committed_) return;
        aborted_ = true;
        // The target is not touched before the commit, also when it is to be written over in place.
        file_->removeTemporary();
        file_.reset();
    }
    QString temporaryPath() const override { return plan_.temp; }
    uint64_t written() const override { return written_; }
    QString targetPath() const override { return plan_.target; }
    std::optional<FsEntry> existing() const override { return plan_.existing; }
    InPlaceReason inPlace() const override { return plan_.inPlace; }

  private:
    static constexpr qsizetype batchBytes = 1024 * 1024;

    // Hands what is gathered to the pool without waiting for it.
    void startBatch() {
        std::vector<QByteArray> batch = std::exchange(gathered_, {});
        gatheredBytes_ = 0;
        if (batch.empty()) return;
        std::shared_ptr<FileWriter> file = file_;
        QString target = plan_.target;
        auto work = [file, target, batch] {
            const uint64_t at = file->written();
            if (const auto failed = file->write(batch)) throwWriteFailure(*failed, target);
            // The disk starts on these pages now rather than all at once in the flush of the commit, which
            // then has only the last of them left to wait for.
            file->startWriteBack(at, file->written() - at);
        };
        pending_ = offThread(work);
    }
    // Waits for the batch on its way, if any.
    QCoro::Task<void> settle() {
        if (!pending_) co_return;
        QCoro::Task<void> batch = std::move(*pending_);
        pending_.reset();
        co_await std::move(batch);
        if (aborted_) throw FsError(FsError::Code::cancelled, plan_.target);
    }

    std::shared_ptr<FileWriter> file_;
    LocalPlan plan_;
    std::vector<QByteArray> gathered_;
    qsizetype gatheredBytes_ = 0;
    std::optional<QCoro::Task<void>> pending_;
    uint64_t written_ = 0;
    bool aborted_ = false;
    bool committed_ = false;
};

// The file a write to `path` reaches: links followed to their end, also to a target that does not exist
// yet (a dangling link makes its target).
QString writtenThrough(const QString& path) {
    PathKind k = localPathKind();
    QString at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(native(at).constData(), &st) != 0) {
            if (errno != ENOENT) throwErrno(errno, at);
            if (at == path) return path;
            std::unique_ptr<char, decltype(&free)> folder(
                ::realpath(native(fspath::parent(k, at)).constData(), nullptr), &free);
            if (!folder) throwErrno(errno, at);
            return fspath::join(k, fromNative(folder.get()), fspath::basename(k, at));
        }
        if (!S_ISLNK(st.st_mode)) {
            if (at == path) return path;
            std::unique_ptr<char, decltype(&free)> real(::realpath(native(at).constData(), nullptr), &free);
            if (!real) throwErrno(errno, at);
            return fromNative(real.get());
        }
        QByteArray to(PATH_MAX, Qt::Uninitialized);
        ssize_t n = ::readlink(native(at).constData(), to.data(), size_t(to.size()));
        if (n < 0) throwErrno(errno, at);
        to.truncate(n);
        QString next = fromNative(to);
        at = next.startsWith(QLatin1Char('/')) ? next : fspath::join(k, fspath::parent(k, at), next);
    }
    throwErrno(ELOOP, path);
}

} // namespace

QCoro::Task<std::vector<FsEntry>> LocalFs::list(QString path) {
    auto work = [path] { return listBlocking(path); };
    co_return co_await offThread(work);
}

QCoro::Task<std::optional<FsEntry>> LocalFs::stat(QString path) {
    auto work = [path] { return statBlocking(path, true); };
    co_return co_await offThread(work);
}

QCoro::Task<std::optional<FsEntry>> LocalFs::lstat(QString path) {
    auto work = [path] { return statBlocking(path, false); };
    co_return co_await offThread(work);
}

QCoro::Task<QString> LocalFs::resolve(QString path) {
    auto work = [path] {
        std::unique_ptr<char, decltype(&free)> real(::realpath(native(path).constData(), nullptr), &free);
        if (!real) throwErrno(errno, path);
        return fromNative(real.get());
    };
    co_return co_await offThread(work);
}

QCoro::Task<std::unique_ptr<FsReader>> LocalFs::openRead(QString path) {
    auto fd = std::make_shared<Fd>();
    auto work = [fd, path] {
        fd->fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd->fd < 0) throwErrno(errno, path);
        struct stat st {};
        using Known = std::pair<int64_t, std::optional<uint32_t>>;
        if (::fstat(fd->fd, &st) != 0) return Known(0, std::nullopt);
        if (S_ISDIR(st.st_mode)) throwErrno(EISDIR, path);
        return Known(st.st_size, st.st_mode & 07777);
    };
    const auto [size, mode] = co_await offThread(work);
    co_return std::make_unique<LocalReader>(fd, path, size, mode);
}

QCoro::Task<std::unique_ptr<FsWriter>> LocalFs::openReplace(QString target,
                                                            std::optional<uint32_t> sourceMode) {
    auto file = std::make_shared<FileWriter>();
    // A new file has no bit that its source lacks (the umask narrows it further).
    const uint32_t createMode = 0666 & (sourceMode ? *sourceMode : 0666);
    auto work = [file, target, createMode]() -> LocalPlan {
        LocalPlan plan;
        plan.target = writtenThrough(target);
        struct stat old {};
        if (::stat(native(plan.target).constData(), &old) == 0) {
            if (S_ISDIR(old.st_mode)) throwErrno(EISDIR, target);
            plan.existing = entryFrom(plan.target, &old, false);
            plan.keepMode = uint32_t(old.st_mode & 07777);
            // Its other names would keep the old content.
            if (old.st_nlink > 1) plan.inPlace = InPlaceReason::hardLinks;
        }
        if (plan.inPlace == InPlaceReason::none) {
            plan.temp = temporarySibling(localPathKind(), plan.target);
            if (const auto failed = file->openTemporary(plan.target, plan.temp, createMode)) {
                // A folder closed to new files, while the file itself may still be written over.
                if (!plan.existing ||
                    (failed->code != EACCES && failed->code != EPERM && failed->code != EROFS))
                    throwErrno(failed->code, plan.temp);
                plan.temp.clear();
                plan.inPlace = InPlaceReason::lockedFolder;
            } else if (plan.existing) {
                // The new file takes the old one's owner and group, where this user may give them.
                bool refused = false;
                if (const auto failed = file->takeOwner(old.st_uid, old.st_gid, refused))
                    throwErrno(failed->code, plan.temp);
                if (refused) {
                    // It stays as the staged copy of the new content.
                    plan.inPlace = InPlaceReason::otherOwner;
                    if (const auto failed = file->stageOver()) throwErrno(failed->code, plan.target);
                }
            }
        }
        // Written over in place, the new content is staged whole first, beside the target where its
        // folder takes it, else in the temporary folder; the target is written only at the commit.
        if (plan.inPlace != InPlaceReason::none && !file->inPlace()) {
            std::optional<nuvrel::net::AtomicReplaceFailure> failed;
            if (plan.inPlace == InPlaceReason::hardLinks) {
                plan.temp = temporarySibling(localPathKind(), plan.target);
                failed = file->openStaged(plan.target, plan.temp);
            }
            if (plan.inPlace == InPlaceReason::lockedFolder ||
                (failed && failed->temporary == plan.temp &&
                 (failed->code == EACCES || failed->code == EPERM || failed->code == EROFS))) {
                plan.temp = temporarySibling(localPathKind(),
                                             fspath::join(localPathKind(), QDir::tempPath(),
                                                          fspath::basename(localPathKind(), target)));
                failed = file->openStaged(plan.target, plan.temp);
            }
            if (failed) throwErrno(failed->code, failed->temporary);
        }
        return plan;
    };
    LocalPlan plan = co_await offThread(work);
    co_return std::make_unique<LocalWriter>(file, std::move(plan));
}

QCoro::Task<void> LocalFs::mkdir(QString path, std::optional<uint32_t>) {
    auto work = [path] {
        if (::mkdir(native(path).constData(), 0777) != 0) throwErrno(errno, path);
    };
    co_await offThread(work);
}

QCoro::Task<void> LocalFs::rename(QString from, QString to) {
    auto work = [from, to] {
        if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(),
                        RENAME_NOREPLACE) == 0)
            return;
        if (errno != EINVAL) throwErrno(errno, errno == EEXIST ? to : from);
        // A file system without the no-replace flag: look first (a race with another writer remains).
        struct stat st {};
        if (::lstat(native(to).constData(), &st) == 0) throwErrno(EEXIST, to);
        if (::rename(native(from).constData(), native(to).constData()) != 0) throwErrno(errno, from);
    };
    co_await offThread(work);
}

QCoro::Task<void> LocalFs::remove(QString path) {
    auto work = [path] { removeBlocking(path); };
    co_await offThread(work);
}

QCoro::Task<void> LocalFs::chmod(QString path, uint32_t mode) {
    auto work = [path, mode] {
        if (::chmod(native(path).constData(), mode_t(mode & 07777)) != 0) throwErrno(errno, path);
    };
    co_await offThread(work);
}

QCoro::Task<QString> LocalFs::home() {
    co_return QDir::homePath();
}
