/*
 * Reads the file in 4096-byte chunks into the caller's buffer. The stack chunk is wiped after
 * reading, and on a read error so is whatever had been gathered. With narrowToOwner set, a file
 * with any group or other bits is made 0600 once read.
 */
#include "platform/net/file_read.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvrel::net {

namespace {

void wipe(void* p, size_t n) {
    ::explicit_bzero(p, n);
}

} // namespace

FileRead readWholeFile(const QString& path, QByteArray& out, const FileReadOptions& options) {
    out.clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // Only ENOENT counts as missing; any other open error is failed, with its errno.
    if (fd < 0) return {errno == ENOENT ? FileRead::Status::missing : FileRead::Status::failed, errno};
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is saved first because close and the wipes after it may change it.
            const int err = errno;
            ::close(fd);
            wipe(buf, sizeof buf);
            if (!out.isEmpty()) wipe(out.data(), size_t(out.size()));
            out.clear();
            return {FileRead::Status::failed, err};
        }
        out.append(buf, n);
    }
    wipe(buf, sizeof buf);
    struct stat st {};
    if (options.narrowToOwner && ::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ::close(fd);
    return {};
}

} // namespace nuvrel::net
