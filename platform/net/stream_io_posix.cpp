/*
 * Thin wrappers over recv, send and fcntl for a connected socket: each call retries on EINTR and
 * reports the rest through its return value rather than throwing.
 */
#include "platform/net/stream_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>

namespace nuvrel::net {

ReadSome readSome(int fd, qsizetype max) {
    ReadSome out;
    QByteArray buf(max, Qt::Uninitialized);
    for (;;) {
        const ssize_t r = ::recv(fd, buf.data(), size_t(buf.size()), 0);
        if (r > 0) {
            buf.truncate(r);
            out.bytes = std::move(buf);
            return out;
        }
        if (r < 0 && errno == EINTR) continue;
        // A zero return (peer closed) and any other error both leave wouldBlock false and bytes
        // empty.
        out.wouldBlock = r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        return out;
    }
}

bool sendAll(int fd, QByteArrayView bytes) {
    qsizetype off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + off, size_t(bytes.size() - off), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A send that returns 0 also counts as failure, so the loop cannot spin.
        if (n <= 0) return false;
        off += n;
    }
    return true;
}

void setNonBlocking(int fd) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

void shutdownWrite(int fd) {
    ::shutdown(fd, SHUT_WR);
}

} // namespace nuvrel::net
