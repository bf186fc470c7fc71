/*
 * Accepts clients on a loopback port and gives each link a thread that connects to the target port
 * and copies bytes both ways, either at once (pump) or through timed queues when a latency is set
 * (latent). On each pass, the link loops poll for at most 20 ms and check shared atomics. Those
 * atomics are quit_, stalled_ and generation_; cutAll and a cut trip raise generation_, which
 * closes every link started under the old value. Bytes counted for an armed trip go through
 * allowance() and passed() under tripMutex_, and each link thread records its processor time in
 * linkCpu_ under m_ as it ends.
 */
#include "fault_proxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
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

using Clock = std::chrono::steady_clock;

// Bytes on their way in one direction, each read with the time it may be passed on.
struct Delayed {
    struct Piece {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Piece> pieces;

    // Reads what is readable on `from`; false when `from` has ended.
    bool take(int from, Clock::duration latency) {
        char buf[65536];
        // The read does not block; zero (the peer closed) and an error both end the link.
        ssize_t n = ::recv(from, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return false;
        pieces.push_back({Clock::now() + latency, std::string(buf, size_t(n))});
        return true;
    }
    // Passes on every piece that is due; false when `to` failed.
    bool give(int to) {
        // Every piece gets the same latency and they are queued in arrival order, so due times
        // rise and the first piece not yet due stops the loop.
        while (!pieces.empty() && pieces.front().due <= Clock::now()) {
            const std::string& b = pieces.front().bytes;
            // send may take only part of the bytes, so it repeats until all are written or a send
            // fails.
            for (size_t at = 0; at < b.size();) {
                ssize_t k = ::send(to, b.data() + at, b.size() - at, MSG_NOSIGNAL);
                if (k <= 0) return false;
                at += size_t(k);
            }
            pieces.pop_front();
        }
        return true;
    }
    // Milliseconds until the next piece is due, at most `cap`.
    int wait(int cap) const {
        if (pieces.empty()) return cap;
        // Rounded up so the poll does not wake just before a piece is due: 3.2 ms left gives 4, an
        // overdue piece gives 0, and a piece due after cap gives cap.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(pieces.front().due - Clock::now()).count();
        return int(std::clamp<long>(left, 0, cap));
    }
};

} // namespace

FaultProxy::FaultProxy(int targetPort) : target_(targetPort) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopback(0);
    socklen_t len = sizeof sa;
    // Port 0 lets the kernel pick the port that getsockname reads back.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
        throw std::runtime_error("fault proxy: listen failed");
    port_ = ntohs(sa.sin_port);
    acceptor_ = std::thread([this] {
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) continue;
            // A byte on the stop pipe ends accepting; links already running stop through quit_.
            if (p[1].revents) return;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++accepted_;
            std::lock_guard lk(m_);
            // The slot is reserved under m_ before the link thread starts, so its index is valid
            // and cpuSecondsOfLinks sees a running link as -1.
            const size_t index = linkCpu_.size();
            linkCpu_.push_back(-1);
            // The generation is taken at accept, so a later cut ends this link, while links
            // accepted after the cut carry the new value.
            links_.emplace_back([this, c, g = generation_.load(), index] {
                pump(c, g);
                // RUSAGE_THREAD covers only this link's thread; user and system time are summed
                // after pump has returned.
                rusage u{};
                getrusage(RUSAGE_THREAD, &u);
                std::lock_guard done(m_);
                linkCpu_[index] = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                                  (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
                linkEnded_.notify_all();
            });
        }
    });
}

FaultProxy::~FaultProxy() {
    quit_ = true;
    char b = 0;
    (void)!::write(stop_[1], &b, 1);
    // The acceptor is joined first, so no thread is added to links_ while they are being joined;
    // each link's loop ends at its next check of quit_.
    acceptor_.join();
    for (auto& t : links_)
        t.join();
    ::close(fd_);
    ::close(stop_[0]);
    ::close(stop_[1]);
}

double FaultProxy::cpuSecondsOfLinks(int links) {
    std::unique_lock lk(m_);
    auto ended = [&] {
        // Links not yet accepted count as still running: with links = 3 and two accepted, the wait
        // goes on.
        if (linkCpu_.size() < size_t(links)) return false;
        return std::all_of(linkCpu_.begin(), linkCpu_.begin() + links, [](double s) { return s >= 0; });
    };
    linkEnded_.wait(lk, ended);
    double sum = 0;
    for (int i = 0; i < links; ++i)
        sum += linkCpu_[size_t(i)];
    return sum;
}

void FaultProxy::tripAfter(long long bytes, Trip trip) {
    std::lock_guard lk(tripMutex_);
    tripped_ = false;
    trip_ = trip;
    tripLeft_ = bytes;
}

long long FaultProxy::allowance() const {
    const long long left = tripLeft_.load();
    // With no trip armed, the allowance is 2^62, more than any transfer reaches.
    return left < 0 ? (1LL << 62) : left;
}

void FaultProxy::passed(long long n) {
    std::lock_guard lk(tripMutex_);
    if (tripLeft_.load() < 0) return;
    // Example: after tripAfter(100, cut), 60 bytes leave 40, and 40 more reach 0 and strike;
    // tripLeft_ then becomes -1, so the trip strikes only once.
    tripLeft_ -= n;
    if (tripLeft_.load() > 0) return;
    tripLeft_ = -1;
    // A cut raises the generation, closing every link made before it; a stall holds every link
    // until setStalled(false).
    if (trip_.load() == Trip::cut)
        ++generation_;
    else
        stalled_ = true;
    tripped_ = true;
}

// Moves what is readable on `from` to `to`, no further than an armed trip allows; false when `from` has
// ended or either side failed.
bool FaultProxy::move(int from, int to) {
    char buf[65536];
    const long long allowed = allowance();
    // A zero allowance reads nothing and keeps the link open.
    if (allowed <= 0) return true;
    // Reading no more than the allowance places the trip at the exact byte: with 100 left, at most
    // 100 bytes are taken even when more are waiting.
    ssize_t n = ::recv(from, buf, size_t(std::min<long long>(sizeof buf, allowed)), MSG_DONTWAIT);
    if (n <= 0) return false;
    for (ssize_t at = 0; at < n;) {
        ssize_t k = ::send(to, buf + at, size_t(n - at), MSG_NOSIGNAL);
        if (k <= 0) return false;
        at += k;
    }
    // Only bytes fully sent count toward the trip.
    passed(n);
    return true;
}

void FaultProxy::pump(int client, int generation) {
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopback(target_);
    // When the target refuses, the client is closed at once.
    if (::connect(server, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    // Both ends pass bytes on as they come, as the peers' own sockets do: Nagle here would hold a small
    // answer behind an unacknowledged one until the far end's delayed ACK, 40 ms on top of the latency.
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The latency is read once per link, so setLatencyMs affects only links made after the call.
    const auto latency = std::chrono::milliseconds(latencyMs_.load());
    if (latency.count() > 0) {
        latent(client, server, generation, latency);
        return;
    }
    bool open = true;
    while (open && !quit_ && generation_.load() == generation) {
        // While stalled, both sockets are polled for no events, so nothing is read and bytes wait
        // in the kernel's buffers.
        const bool held = stalled_;
        pollfd p[2] = {{client, short(held ? 0 : POLLIN), 0}, {server, short(held ? 0 : POLLIN), 0}};
        // Short waits so that the controls take effect quickly.
        if (::poll(p, 2, 20) <= 0) continue;
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) open = move(client, server);
        // A trip that struck in the other direction holds this one too.
        if (open && generation_.load() == generation && !stalled_ &&
            (p[1].revents & (POLLIN | POLLHUP | POLLERR)))
            open = move(server, client);
    }
    ::close(server);
    ::close(client);
}

void FaultProxy::latent(int client, int server, int generation, std::chrono::milliseconds latency) {
    Delayed up, down;
    bool open = true;
    while (open && !quit_ && generation_.load() == generation) {
        bool held = stalled_.load();
        pollfd p[2] = {{client, short(held ? 0 : POLLIN), 0}, {server, short(held ? 0 : POLLIN), 0}};
        // When not stalled, the poll waits no longer than until the next queued piece is due in
        // either direction, and never more than 20 ms.
        int wait = held ? 20 : std::min(up.wait(20), down.wait(20));
        if (::poll(p, 2, wait) > 0) {
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) open = up.take(client, latency);
            if (open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) open = down.take(server, latency);
        }
        // Due pieces are sent on every pass that is not stalled, whether or not the poll saw
        // input.
        if (open && !held) open = up.give(server) && down.give(client);
    }
    ::close(server);
    ::close(client);
}
