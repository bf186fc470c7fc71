// Reads and writes on a connected socket the OS way, for the SOCKS5 handshake of app/core/tunnel, which reads
// only what it needs so that what follows stays in the socket. The POSIX build is stream_io_posix.cpp.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace nuvrel::net {

struct ReadSome {
    QByteArray bytes;        // empty when nothing came
    bool wouldBlock = false; // nothing there yet; empty bytes without it: the peer closed, or the read failed
};

// At most `max` bytes of what is there now, without waiting on a non-blocking socket.
ReadSome readSome(int fd, qsizetype max);

// Writes all of `bytes` (no SIGPIPE when the peer has gone); false when the socket takes no more.
[[nodiscard]] bool sendAll(int fd, QByteArrayView bytes);

void setNonBlocking(int fd);

// Ends this side's sending: what was written goes out before the FIN.
void shutdownWrite(int fd);

} // namespace nuvrel::net
