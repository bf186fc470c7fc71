/*
 * Builds a connected pair of stream sockets, either with socketpair or, for tcpPair, by listening
 * on a free loopback port, connecting to it and accepting. The temporary listener is local to
 * tcpPair, so only the two ends are returned. Errors throw NetError with a "bridge:" prefix and
 * the saved errno.
 */
#include "platform/net/stream_pair.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>

namespace {

[[noreturn]] void fail(const char* what) {
    const int e = errno;
    throw nuvrel::net::NetError(nuvrel::net::NetErrorKind::system,
                                std::string("bridge: ") + what + ": " + std::strerror(e), e);
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::pair<UniqueFd, UniqueFd> tcpPair() {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid()) fail("socket");
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then reads it back into sa for the
    // connect.
    socklen_t len = sizeof sa;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listener.get(), 4) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        fail("listen");
    UniqueFd a(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!a.valid()) fail("socket");
    if (::connect(a.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) fail("connect");
    sockaddr_in mine{};
    len = sizeof mine;
    // Our socket's own address and port, to recognise its connection among those accepted.
    if (::getsockname(a.get(), reinterpret_cast<sockaddr*>(&mine), &len) != 0) fail("getsockname");
    // Another local program could connect to the listener first: accept only our own connection.
    setNonBlocking(listener.get());
    for (int tries = 0; tries < 16; ++tries) {
        pollfd p{listener.get(), POLLIN, 0};
        // A poll timeout or error ends the search after 2 s of quiet; at most 16 connections,
        // other programs' included, are accepted before giving up.
        if (::poll(&p, 1, 2000) <= 0) break;
        sockaddr_in peer{};
        len = sizeof peer;
        UniqueFd b(::accept4(listener.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC));
        if (!b.valid()) continue;
        // A connection from any other address or port is skipped, and b goes out of scope with it.
        if (peer.sin_port != mine.sin_port || peer.sin_addr.s_addr != mine.sin_addr.s_addr) continue;
        int one = 1;
        ::setsockopt(a.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(b.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setNonBlocking(a.get());
        setNonBlocking(b.get());
        return {std::move(a), std::move(b)};
    }
    errno = ETIMEDOUT;
    fail("accept");
}

} // namespace

std::pair<UniqueFd, UniqueFd> makeStreamPair(StreamPairKind kind) {
    if (kind == StreamPairKind::tcpPair) return tcpPair();
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sv) != 0) fail("socketpair");
    return {UniqueFd(sv[0]), UniqueFd(sv[1])};
}
