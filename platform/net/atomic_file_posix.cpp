#include "platform/net/atomic_file.h"

#include "platform/net/name_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace nuvrel::net {

FileWriter::~FileWriter() {
    release();
}

FileWriter::FileWriter(FileWriter&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), targetFd_(std::exchange(o.targetFd_, -1)),
      overOld_(std::exchange(o.overOld_, false)), target_(std::move(o.target_)),
      temporary_(std::move(o.temporary_)), written_(o.written_), committed_(o.committed_),
      removed_(o.removed_.load()) {
    o.temporary_.clear();
}

FileWriter& FileWriter::operator=(FileWriter&& o) noexcept {
    if (this != &o) {
        release();
        fd_ = std::exchange(o.fd_, -1);
        targetFd_ = std::exchange(o.targetFd_, -1);
        overOld_ = std::exchange(o.overOld_, false);
        target_ = std::move(o.target_);
        temporary_ = std::exchange(o.temporary_, {});
        written_ = o.written_;
        committed_ = o.committed_;
        removed_ = o.removed_.load();
    }
    return *this;
}

void FileWriter::release() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (targetFd_ >= 0) ::close(std::exchange(targetFd_, -1));
    if (!committed_ && !temporary_.isEmpty() && !removed_.exchange(true))
        ::unlink(nameBytes(temporary_).constData());
}

AtomicReplaceFailure FileWriter::failure(AtomicReplaceFailure::Step step, int code) const {
    return AtomicReplaceFailure{step, code, temporary_.isEmpty() ? target_ : temporary_};
}

AtomicReplaceFailure FileWriter::targetFailure(AtomicReplaceFailure::Step step, int code) const {
    return AtomicReplaceFailure{step, code, target_};
}

std::optional<AtomicReplaceFailure> FileWriter::openTemporary(const QString& target, const QString& temporary,
                                                              uint32_t mode) {
    *this = FileWriter();
    target_ = target;
    // O_EXCL: a file of that name that is not ours (or a link) is never written through or removed. Read
    // too: a staged copy is read back when it is written over its target.
    const int fd = ::open(nameBytes(temporary).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_t(mode));
    if (fd < 0) return AtomicReplaceFailure{AtomicReplaceFailure::Step::create, errno, temporary};
    fd_ = fd;
    temporary_ = temporary;
    return std::nullopt;
}

std::optional<AtomicReplaceFailure> FileWriter::openStaged(const QString& target, const QString& staging) {
    *this = FileWriter();
    target_ = target;
    // The target first: one that cannot be written fails before anything is made.
    const int fd = ::open(nameBytes(target).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return targetFailure(AtomicReplaceFailure::Step::create, errno);
    if (auto failed = openTemporary(target, staging, 0600)) {
        ::close(fd);
        return failed;
    }
    targetFd_ = fd;
    overOld_ = true;
    return std::nullopt;
}

std::optional<AtomicReplaceFailure> FileWriter::stageOver() {
    const int fd = ::open(nameBytes(target_).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return targetFailure(AtomicReplaceFailure::Step::create, errno);
    targetFd_ = fd;
    overOld_ = true;
    // The staged copy never becomes the file: nobody else reads it meanwhile.
    (void)::fchmod(fd_, 0600);
    return std::nullopt;
}

std::optional<AtomicReplaceFailure> FileWriter::takeOwner(uint32_t uid, uint32_t gid, bool& refused) {
    refused = false;
    struct stat mine {};
    if (::fstat(fd_, &mine) != 0) return failure(AtomicReplaceFailure::Step::write, errno);
    if ((mine.st_uid != uid || mine.st_gid != gid) && ::fchown(fd_, uid_t(uid), gid_t(gid)) != 0)
        refused = true;
    return std::nullopt;
}

std::optional<AtomicReplaceFailure> FileWriter::setMode(uint32_t mode) {
    if (::fchmod(fd_, mode_t(mode & 07777)) != 0) return failure(AtomicReplaceFailure::Step::write, errno);
    return std::nullopt;
}

std::optional<AtomicReplaceFailure> FileWriter::write(QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t w = ::write(fd_, p, static_cast<size_t>(left));
        if (w < 0) {
            if (errno == EINTR) continue;
            return failure(AtomicReplaceFailure::Step::write, errno);
        }
        if (w == 0) return failure(AtomicReplaceFailure::Step::write, EIO);
        p += w;
        left -= w;
        written_ += uint64_t(w);
    }
    return std::nullopt;
}

std::optional<AtomicReplaceFailure> FileWriter::write(std::span<const QByteArray> pieces) {
    std::vector<iovec> iov;
    for (const QByteArray& p : pieces)
        if (!p.isEmpty()) iov.push_back({const_cast<char*>(p.constData()), size_t(p.size())});
    for (size_t first = 0; first < iov.size();) {
        const int count = int(std::min<size_t>(iov.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd_, iov.data() + first, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure(AtomicReplaceFailure::Step::write, errno);
        if (n == 0) return failure(AtomicReplaceFailure::Step::write, EIO);
        written_ += uint64_t(n);
        for (size_t left = size_t(n); left > 0;) {
            const size_t step = std::min(left, iov[first].iov_len);
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + step;
            iov[first].iov_len -= step;
            left -= step;
            if (iov[first].iov_len == 0) ++first;
        }
    }
    return std::nullopt;
}

void FileWriter::startWriteBack(uint64_t from, uint64_t length) {
    if (fd_ >= 0 && length > 0)
        (void)::sync_file_range(fd_, off_t(from), off_t(length), SYNC_FILE_RANGE_WRITE);
}

std::optional<AtomicReplaceFailure> FileWriter::commit() {
    using Step = AtomicReplaceFailure::Step;
    if (overOld_) return writeOver();
    // The data is on the disk before the name is: a crash never leaves an empty or short file under the
    // target's name. A full disk may also show only here; the size catches a short file.
    struct stat st {};
    if (::fsync(fd_) != 0 || ::fstat(fd_, &st) != 0) return failure(Step::write, errno);
    if (uint64_t(st.st_size) != written_) {
        AtomicReplaceFailure f = failure(Step::size, EIO);
        f.onDisk = int64_t(st.st_size);
        f.expected = int64_t(written_);
        return f;
    }
    if (::close(std::exchange(fd_, -1)) != 0) return failure(Step::write, errno);
    const QByteArray target = nameBytes(target_);
    if (::rename(nameBytes(temporary_).constData(), target.constData()) != 0)
        return failure(Step::replace, errno);
    committed_ = true;
    // The rename lives in the folder: until the folder is on disk, a power cut can bring the old file back.
    // The new file is in place either way, so a failure here is not reported.
    const QString folder = QFileInfo(target_).absolutePath();
    const int dir = ::open(nameBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

std::optional<AtomicReplaceFailure> FileWriter::writeOver() {
    using Step = AtomicReplaceFailure::Step;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return failure(Step::write, errno);
    if (uint64_t(st.st_size) != written_) {
        AtomicReplaceFailure f = failure(Step::size, EIO);
        f.onDisk = int64_t(st.st_size);
        f.expected = int64_t(written_);
        return f;
    }
    // Room for the whole new content first: a full disk fails here, with the target still whole. A file
    // system that cannot reserve is written over all the same.
    if (written_ > 0 && ::fallocate(targetFd_, FALLOC_FL_KEEP_SIZE, 0, off_t(written_)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return targetFailure(Step::write, errno);
    // From here on a failure leaves the target part new, part old.
    off_t in = 0, out = 0;
    bool plain = false;
    std::vector<char> buffer;
    while (uint64_t(in) < written_) {
        const size_t left = size_t(written_ - uint64_t(in));
        if (!plain) {
            const ssize_t n = ::copy_file_range(fd_, &in, targetFd_, &out, left, 0);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            // Not between these two files: copied through memory instead.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                plain = true;
                continue;
            }
            return targetFailure(Step::overwrite, n < 0 ? errno : EIO);
        }
        buffer.resize(1024 * 1024);
        const ssize_t got = ::pread(fd_, buffer.data(), std::min(left, buffer.size()), in);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return targetFailure(Step::overwrite, got < 0 ? errno : EIO);
        for (ssize_t at = 0; at < got;) {
            const ssize_t w = ::pwrite(targetFd_, buffer.data() + at, size_t(got - at), out);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return targetFailure(Step::overwrite, w < 0 ? errno : EIO);
            at += w;
            out += w;
        }
        in += got;
    }
    // Whatever the old file had beyond the new end goes.
    if (::ftruncate(targetFd_, off_t(written_)) != 0 || ::fsync(targetFd_) != 0)
        return targetFailure(Step::overwrite, errno);
    if (::close(std::exchange(targetFd_, -1)) != 0) return targetFailure(Step::overwrite, errno);
    committed_ = true;
    if (!removed_.exchange(true)) ::unlink(nameBytes(temporary_).constData());
    ::close(std::exchange(fd_, -1));
    return std::nullopt;
}

void FileWriter::removeTemporary() {
    if (!committed_ && !temporary_.isEmpty() && !removed_.exchange(true))
        ::unlink(nameBytes(temporary_).constData());
}

std::optional<AtomicReplaceFailure> atomicReplace(const QString& path, QByteArrayView bytes,
                                                  const AtomicReplaceOptions& options) {
    using Step = AtomicReplaceFailure::Step;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) return AtomicReplaceFailure{Step::folder, errno, {}};
    const uint32_t n = options.suffix ? options.suffix() : QRandomGenerator::global()->generate();
    const QString tmp = path + QLatin1Char('.') + QString::number(n, 16) + QStringLiteral(".tmp");
    FileWriter file;
    if (auto failed = file.openTemporary(path, tmp, 0600)) return failed;
    mode_t mode = 0600;
    if (!options.ownerOnly) {
        struct stat st {};
        mode = ::stat(nameBytes(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    }
    // Set in full: the umask may have narrowed the mode, and a kept mode may be wider than 0600.
    if (auto failed = file.setMode(mode)) return failed;
    if (auto failed = file.write(bytes)) return failed;
    return file.commit();
}

int removeReplaceLeftovers(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty()) return 0;
    static const QRegularExpression suffix(QStringLiteral("^\\.(0|[1-9a-f][0-9a-f]{0,7})\\.tmp$"));
    QDir folder = info.absoluteDir();
    int removed = 0;
    const QStringList candidates =
        folder.entryList({name + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& candidate : candidates) {
        if (!candidate.startsWith(name) || !suffix.match(QStringView(candidate).mid(name.size())).hasMatch())
            continue;
        const QByteArray native = nameBytes(folder.filePath(candidate));
        struct stat st {};
        // A link of that name is not the writer's: its own files are regular files.
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(native.constData()) == 0) ++removed;
    }
    return removed;
}

} // namespace nuvrel::net
