#include "platform/net/listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace nuvrel::net {

std::string listenAddressText(ListenOn on, int port) {
    return std::string(on == ListenOn::everyAddress ? "0.0.0.0:" : "127.0.0.1:") + std::to_string(port);
}

Listener Listener::open(ListenOn on, uint16_t port, int backlog) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
        const int e = errno;
        throw NetError(NetErrorKind::system, std::strerror(e), e);
    }
    // On Linux this only lets a port be listened on again while connections of an earlier listener wait out
    // TIME_WAIT (a forward stopped and started at once); a port that a socket listens on stays refused.
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(on == ListenOn::everyAddress ? INADDR_ANY : INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd.get(), backlog) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        const int e = errno;
        throw NetError(NetErrorKind::system,
                       std::string(std::strerror(e)) + " (" + listenAddressText(on, port) + ")", e);
    }
    return Listener(std::move(fd), ntohs(addr.sin_port));
}

UniqueFd Listener::accept() {
    for (;;) {
        UniqueFd c(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (c.valid()) {
            // Forwarded traffic is mostly small requests and answers: Nagle would hold an answer's second
            // part until the client's delayed ACK.
            const int one = 1;
            ::setsockopt(c.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return c;
        }
        const int e = errno;
        if (e == EINTR) continue;
        if (e == EAGAIN || e == EWOULDBLOCK) return {};
        throw NetError(NetErrorKind::system, std::string("accept: ") + std::strerror(e), e);
    }
}

} // namespace nuvrel::net
