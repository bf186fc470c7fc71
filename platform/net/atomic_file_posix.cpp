#include "platform/net/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvrel::net {

std::optional<AtomicReplaceFailure> atomicReplace(const QString& path, QByteArrayView bytes,
                                                  const AtomicReplaceOptions& options) {
    using Step = AtomicReplaceFailure::Step;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) return AtomicReplaceFailure{Step::folder, errno, {}};
    const uint32_t n = options.suffix ? options.suffix() : QRandomGenerator::global()->generate();
    const QString tmp = path + QLatin1Char('.') + QString::number(n, 16) + QStringLiteral(".tmp");
    const QByteArray tmpName = QFile::encodeName(tmp);
    const QByteArray target = QFile::encodeName(path);
    // O_EXCL: a file of that name that is not ours (or a link) is never written through or removed.
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return AtomicReplaceFailure{Step::create, errno, tmp};
    auto failed = [&](Step step, int err, bool stillOpen) {
        if (stillOpen) ::close(fd);
        ::unlink(tmpName.constData());
        return AtomicReplaceFailure{step, err, tmp};
    };
    mode_t mode = 0600;
    if (!options.ownerOnly) {
        struct stat st {};
        mode = ::stat(target.constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    }
    // Set in full: the umask may have narrowed the mode, and a kept mode may be wider than 0600.
    if (::fchmod(fd, mode) != 0) return failed(Step::write, errno, true);
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t w = ::write(fd, p, static_cast<size_t>(left));
        if (w < 0) {
            if (errno == EINTR) continue;
            return failed(Step::write, errno, true);
        }
        p += w;
        left -= w;
    }
    if (::fsync(fd) != 0) return failed(Step::write, errno, true);
    if (::close(fd) != 0) return failed(Step::write, errno, false);
    if (::rename(tmpName.constData(), target.constData()) != 0) return failed(Step::replace, errno, false);
    // The rename lives in the folder: until the folder is on disk, a power cut can bring the old file back.
    // The new file is in place either way, so a failure here is not reported.
    const int dir =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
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
        const QByteArray native = QFile::encodeName(folder.filePath(candidate));
        struct stat st {};
        // A link of that name is not the writer's: its own files are regular files.
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(native.constData()) == 0) ++removed;
    }
    return removed;
}

} // namespace nuvrel::net
