/*
 * Listens on loopback ports that the kernel picks. StallListener's thread accepts every
 * connection, counts it, and keeps it open without reading or writing until destruction; a byte on
 * a pipe wakes that thread to stop. FullBacklogListener listens with a backlog of zero, points
 * three non-blocking connects of its own at itself and never accepts.
 */
#include "fault_listeners.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Binding to port 0 lets the kernel choose the port, which getsockname then reads back; on failure
// the socket is closed and an exception is thrown.
int listenLoopback(int backlog, int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("listen failed");
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

} // namespace

StallListener::StallListener() {
    fd_ = listenLoopback(16, &port_);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] {
        std::vector<int> held;
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            // A failed poll, such as one interrupted by a signal, is simply retried.
            if (::poll(p, 2, -1) < 0) continue;
            if (p[1].revents) break;
            if (p[0].revents & POLLIN) {
                int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    held.push_back(c);
                    ++accepted_;
                }
            }
        }
        for (int c : held)
            ::close(c);
    });
}

// The byte makes the stop pipe readable, which ends the thread's loop; the join comes before the
// closes so the thread never polls a closed descriptor.
StallListener::~StallListener() {
    char b = 0;
    (void)!::write(stopPipe_[1], &b, 1);
    thread_.join();
    ::close(fd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

FullBacklogListener::FullBacklogListener() {
    fd_ = listenLoopback(0, &port_);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port_));
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, so connect returns at once instead of waiting on a handshake that may
        // never be answered.
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        (void)::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers_.push_back(c);
    }
    // Until the handshakes of the fillers have landed: TCP_INFO of a listener gives the accept queue's length
    // and its limit, and sk_acceptq_is_full means a length above the limit.
    for (int i = 0; i < 500; ++i) {
        // The wait is bounded: at most 500 checks, 10 ms apart, about five seconds, after which
        // the constructor returns anyway.
        tcp_info info{};
        socklen_t len = sizeof info;
        if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
            info.tcpi_unacked > info.tcpi_sacked)
            break;
        ::usleep(10 * 1000);
    }
}

FullBacklogListener::~FullBacklogListener() {
    for (int c : fillers_)
        ::close(c);
    ::close(fd_);
}
