#include "echo_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(uint16_t(port));
    return sa;
}

} // namespace

EchoServer::EchoServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopback(0);
    socklen_t len = sizeof sa;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
        throw std::runtime_error("echo server: listen failed");
    port_ = ntohs(sa.sin_port);
    acceptor_ = std::thread([this] {
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) continue;
            if (p[1].revents) return;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++connections_;
            workers_.emplace_back([c, stop = stop_[0]] {
                char buf[65536];
                for (;;) {
                    pollfd q[2] = {{c, POLLIN, 0}, {stop, POLLIN, 0}};
                    if (::poll(q, 2, -1) < 0) continue;
                    if (q[1].revents) break;
                    ssize_t n = ::recv(c, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    if (!sendAll(c, buf, size_t(n))) break;
                }
                ::shutdown(c, SHUT_WR);
                ::close(c);
            });
        }
    });
}

EchoServer::~EchoServer() {
    char b = 0;
    (void)!::write(stop_[1], &b, 1);
    acceptor_.join();
    for (auto& w : workers_)
        w.join();
    ::close(fd_);
    ::close(stop_[0]);
    ::close(stop_[1]);
}

int closedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopback(0);
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

int connectLoopback(int port, const char* address) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopback(port);
    if (address) ::inet_pton(AF_INET, address, &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        data += k;
        n -= size_t(k);
    }
    return true;
}

std::vector<char> recvUpTo(int fd, size_t n) {
    std::vector<char> out;
    char buf[65536];
    while (out.size() < n) {
        ssize_t k = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (k <= 0) break;
        out.insert(out.end(), buf, buf + k);
    }
    return out;
}
