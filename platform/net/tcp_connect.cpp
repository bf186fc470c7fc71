/*
 * Connects to a host by trying its resolved addresses in order, starting another non-blocking
 * attempt each stagger interval while earlier ones are still pending, so several attempts can
 * race. One poll loop watches the wake descriptor and every pending socket. The first socket that
 * becomes writable without error wins. Each attempt has its own perAddress deadline. When none
 * remain, the last error decides between NetTimeout and an unreachable NetError.
 */
#include "platform/net/tcp_connect.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nuvrel::net::NetError;
using nuvrel::net::NetErrorKind;
using nuvrel::net::NetTimeout;

struct AddrInfoFree {
    void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};

struct Attempt {
    UniqueFd fd;
    Clock::time_point deadline;
};

// Reads until read returns 0 or fails, so pending wake bytes do not keep poll returning at once.
void drain(int fd) {
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

} // namespace

UniqueFd tcpConnect(const std::string& host, uint16_t port, TcpConnectLimits limits, int wakeFd,
                    const std::function<bool()>& cancelled) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* raw = nullptr;
    std::string service = std::to_string(port);
    int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &raw);
    if (gai != 0)
        throw NetError(NetErrorKind::unresolved, "cannot resolve " + host + ": " + ::gai_strerror(gai));
    std::unique_ptr<addrinfo, AddrInfoFree> list(raw);
    std::vector<const addrinfo*> addrs;
    for (const addrinfo* a = raw; a; a = a->ai_next)
        addrs.push_back(a);

    std::vector<Attempt> active;
    size_t next = 0;
    Clock::time_point nextStart = Clock::now();
    std::string lastError = "no address";
    bool lastWasTimeout = false;

    // Starts the next address whose socket and connect get under way; addresses whose socket or
    // connect fails at once are skipped, recording the error. On success the next start is set one
    // stagger later.
    auto startNext = [&] {
        while (next < addrs.size()) {
            const addrinfo* a = addrs[next++];
            UniqueFd fd(
                ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
            if (!fd.valid()) {
                lastError = std::strerror(errno);
                continue;
            }
            int rc = ::connect(fd.get(), a->ai_addr, a->ai_addrlen);
            if (rc != 0 && errno != EINPROGRESS) {
                lastError = std::strerror(errno);
                lastWasTimeout = false;
                continue;
            }
            active.push_back({std::move(fd), Clock::now() + limits.perAddress});
            nextStart = Clock::now() + limits.stagger;
            return;
        }
    };

    startNext();
    while (!active.empty() || next < addrs.size()) {
        // With nothing pending, the next address starts at once instead of waiting out the
        // stagger.
        if (active.empty()) startNext();
        if (active.empty()) break;
        Clock::time_point now = Clock::now();
        Clock::time_point wakeAt = std::min_element(active.begin(), active.end(), [](auto& x, auto& y) {
                                       return x.deadline < y.deadline;
                                   })->deadline;
        if (next < addrs.size()) wakeAt = std::min(wakeAt, nextStart);
        // Adds 1 ms so poll does not wake just before the deadline and spin: 0.4 ms left casts to
        // 0, giving 1. A past deadline gives 0.
        int timeout = int(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count() + 1));
        std::vector<pollfd> fds;
        fds.push_back({wakeFd, POLLIN, 0});
        for (Attempt& at : active)
            fds.push_back({at.fd.get(), POLLOUT, 0});
        int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) {
            const int e = errno;
            throw NetError(NetErrorKind::system, std::string("poll: ") + std::strerror(e), e);
        }
        // The wake descriptor only interrupts the wait; the attempt stops only if cancelled()
        // agrees.
        if (fds[0].revents) {
            drain(wakeFd);
            if (cancelled()) throw NetError(NetErrorKind::cancelled, "connection cancelled");
        }
        // Walked backwards so erasing an entry leaves the indexes still to check unchanged; fds[i
        // + 1] pairs with active[i] because fds[0] is the wake descriptor.
        for (size_t i = active.size(); i-- > 0;) {
            short ev = fds[i + 1].revents;
            if (!ev) continue;
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(active[i].fd.get(), SOL_SOCKET, SO_ERROR, &err, &len);
            if (err == 0 && (ev & POLLOUT) && !(ev & (POLLERR | POLLHUP))) {
                UniqueFd won = std::move(active[i].fd);
                int one = 1;
                ::setsockopt(won.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                return won;
            }
            // An event with SO_ERROR 0 but without a clean POLLOUT is reported as refused.
            lastError = std::strerror(err ? err : ECONNREFUSED);
            lastWasTimeout = false;
            active.erase(active.begin() + long(i));
        }
        now = Clock::now();
        for (size_t i = active.size(); i-- > 0;) {
            if (active[i].deadline <= now) {
                lastError = "timed out";
                lastWasTimeout = true;
                active.erase(active.begin() + long(i));
            }
        }
        if (next < addrs.size() && (now >= nextStart || active.empty())) startNext();
    }
    std::string what = "connect to " + host + " port " + service + " failed: " + lastError;
    if (lastWasTimeout) throw NetTimeout(what, ETIMEDOUT);
    throw NetError(NetErrorKind::unreachable, what);
}
