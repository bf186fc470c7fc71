// Loopback helpers for the tunnel tests: an echo server and a one-page HTTP server on their own threads
// (blocking sockets with time limits), and a client that runs off the UI thread while events are pumped.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tunneltest {

inline void setTimeouts(int fd, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A listening socket on 127.0.0.1 at a free port (or the given one).
inline int listenLoopback(quint16& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A port that nothing listens on right now (bound and let go at once), for targets that must refuse. Never
// for something that is to listen there: another process may take the port in between.
inline quint16 closedPort() {
    quint16 p = 0;
    int fd = listenLoopback(p);
    ::close(fd);
    return p;
}

// A port listened on at every local address, IPv4 and IPv6 (0 when that failed): nobody else, the server
// included, can listen there while this lives.
class TakenEverywhere {
  public:
    TakenEverywhere() {
        fd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int zero = 0;
        ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin6_port);
    }
    ~TakenEverywhere() { ::close(fd_); }
    TakenEverywhere(const TakenEverywhere&) = delete;
    TakenEverywhere& operator=(const TakenEverywhere&) = delete;
    quint16 port() const { return port_; }

  private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// A loopback port held by a socket bound with SO_REUSEADDR that does not listen: no other program can take
// it, yet a listener that sets SO_REUSEADDR as well (the runner's, sshd's) can listen there.
class ReservedPort {
  public:
    ReservedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~ReservedPort() { ::close(fd_); }
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;
    quint16 port() const { return port_; }

  private:
    int fd_ = -1;
    quint16 port_ = 0;
};

inline int connectLoopback(quint16 port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setTimeouts(fd, 20);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const QByteArray& b) {
    qsizetype off = 0;
    while (off < b.size()) {
        ssize_t n = ::send(fd, b.constData() + off, size_t(b.size() - off), MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += n;
    }
    return true;
}

// Everything until the peer's end (or a time-out / error).
inline QByteArray readAll(int fd) {
    QByteArray out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, n);
    }
    return out;
}

// Serves each connection on a thread of its own with `handle(fd)`.
class ThreadServer {
  public:
    template <typename F> explicit ThreadServer(F handle) {
        fd_ = listenLoopback(port_);
        acceptor_ = std::thread([this, handle] {
            for (;;) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                accepted_++;
                setTimeouts(c, 20);
                std::lock_guard lock(m_);
                if (stopping_) {
                    ::close(c);
                    return;
                }
                conns_.push_back(c);
                workers_.emplace_back([c, handle] { handle(c); });
            }
        });
    }
    ~ThreadServer() {
        {
            std::lock_guard lock(m_);
            stopping_ = true;
            for (int c : conns_)
                ::shutdown(c, SHUT_RDWR);
        }
        ::shutdown(fd_, SHUT_RDWR);
        acceptor_.join();
        for (auto& w : workers_)
            w.join();
        for (int c : conns_)
            ::close(c);
        ::close(fd_);
    }
    quint16 port() const { return port_; }
    int accepted() const { return accepted_; }

  private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<int> accepted_{0};
    std::mutex m_;
    bool stopping_ = false;
    std::vector<int> conns_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// Echoes everything; at the client's end of input it adds "<eof>" and then ends its own side.
inline void echo(int fd) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        if (!sendAll(fd, QByteArray(buf, n))) return;
    }
    sendAll(fd, "<eof>");
    ::shutdown(fd, SHUT_WR);
}

// One HTTP/1.0 page whatever the request.
inline void httpPage(int fd, QByteArray body) {
    QByteArray req;
    char buf[4096];
    while (!req.contains("\r\n\r\n")) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        req.append(buf, n);
    }
    sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ::shutdown(fd, SHUT_WR);
}

// Runs f on another thread while the UI thread keeps serving events; nullopt after the limit.
template <typename F> auto offThread(F f, int limitMs = 30000) -> std::optional<decltype(f())> {
    auto fut = std::async(std::launch::async, f);
    bool ready = QTest::qWaitFor(
        [&] { return fut.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, limitMs);
    if (!ready) {
        fut.wait(); // the client's own socket time-outs end it
        return std::nullopt;
    }
    return fut.get();
}

// A client that sends `payload`, ends its side, and gives back everything it received.
inline QByteArray exchange(quint16 port, QByteArray payload) {
    int fd = connectLoopback(port);
    if (fd < 0) return "<refused>";
    std::thread writer([fd, payload] {
        sendAll(fd, payload);
        ::shutdown(fd, SHUT_WR);
    });
    QByteArray got = readAll(fd);
    writer.join();
    ::close(fd);
    return got;
}

inline QByteArray pattern(qsizetype n, int seed) {
    QByteArray b(n, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 24);
    }
    return b;
}

} // namespace tunneltest
