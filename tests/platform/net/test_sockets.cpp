// Sockets of platform/net on 127.0.0.1: listeners, stream pairs and TCP connect. Every wait is bounded.
#include "platform/net/listener.h"
#include "platform/net/stream_pair.h"
#include "platform/net/tcp_ack.h"
#include "platform/net/tcp_connect.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace nuvrel::net;

// Bounds every poll below, so a stall fails the check after 5 s instead of hanging the test run.
constexpr int waitMs = 5000;

// True only when poll reports the descriptor ready (data, end of stream or a pending connection);
// both a timeout (0) and an error (-1) give false.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, waitMs) == 1;
}

// The port stays in network byte order; the tests compare these raw ports with each other or with
// htons values.
sockaddr_in localOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return a;
}

sockaddr_in peerOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return a;
}

// Answers an empty UniqueFd when the connect fails; on loopback a blocking connect finishes at
// once or is refused.
UniqueFd connectTo(uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
    return fd;
}

// MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE; a partial
// send also counts as failure.
bool sendText(int fd, const std::string& s) {
    return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size());
}

// What arrives next: the bytes, "<eof>", or "<nothing>" when nothing came within the limit.
std::string next(int fd) {
    // A single recv of at most 256 bytes, so a message is compared as it came in that one read.
    if (!readable(fd)) return "<nothing>";
    char buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) return std::string("<error ") + std::strerror(errno) + ">";
    return n == 0 ? "<eof>" : std::string(buf, size_t(n));
}

bool closeOnExec(int fd) {
    return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

bool nonBlocking(int fd) {
    return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

std::string inUseText(uint16_t port) {
    return std::string(std::strerror(EADDRINUSE)) + " (127.0.0.1:" + std::to_string(port) + ")";
}

} // namespace

TEST(Listener, PortZeroListensOnAFreeLoopbackPortAndAcceptsConnections) {
    // Port 0 lets the kernel pick a free port, which port() must then report.
    Listener listener = Listener::open(ListenOn::loopback, 0);
    ASSERT_NE(listener.port(), 0);
    const sockaddr_in bound = localOf(listener.descriptor());
    EXPECT_EQ(ntohs(bound.sin_port), listener.port());
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // With no connection queued, accept returns an invalid descriptor at once; waiting for
    // readability first is the caller's job.
    EXPECT_FALSE(listener.accept().valid()) << "nothing waits, and accept must not block";

    UniqueFd client = connectTo(listener.port());
    ASSERT_TRUE(client.valid());
    ASSERT_TRUE(readable(listener.descriptor()));
    UniqueFd served = listener.accept();
    ASSERT_TRUE(served.valid());
    // Matching the served peer's port with the client's local port shows that accept returned this
    // client's connection.
    EXPECT_EQ(peerOf(served.get()).sin_port, localOf(client.get()).sin_port) << "not the client's connection";
    EXPECT_TRUE(closeOnExec(served.get()));
    ASSERT_TRUE(sendText(client.get(), "ping"));
    EXPECT_EQ(next(served.get()), "ping");
    ASSERT_TRUE(sendText(served.get(), "pong"));
    EXPECT_EQ(next(client.get()), "pong");
    EXPECT_FALSE(listener.accept().valid());
}

TEST(Listener, ListeningAgainOnAPortIsRefusedOnlyWhileAListenerHoldsIt) {
    struct Case {
        const char* name;
        bool endedConnection; // the first listener served a connection and closed it first
        bool firstStillListens;
        bool inUse;
    };
    // In the second case a connection was served and closed while the first listener stays open,
    // and the port must still count as in use.
    const Case cases[] = {
        {"while the first listens", false, true, true},
        {"while the first listens, after a connection it ended", true, true, true},
        {"after the first closed", false, false, false},
        // Our end of the old connection waits out TIME_WAIT on the port: a forward stopped and started.
        {"after the first closed, with a connection it ended", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held in an optional so that the first listener can be closed partway through a case.
        std::optional<Listener> first = Listener::open(ListenOn::loopback, 0);
        const uint16_t port = first->port();
        if (c.endedConnection) {
            UniqueFd client = connectTo(port);
            ASSERT_TRUE(client.valid());
            ASSERT_TRUE(readable(first->descriptor()));
            UniqueFd served = first->accept();
            ASSERT_TRUE(served.valid());
            // Closing the served end first puts that end, which holds the listening port, into
            // TIME_WAIT; the last case expects Listener::open to bind the port again in spite of
            // it.
            served.reset();
            EXPECT_EQ(next(client.get()), "<eof>");
        }
        if (!c.firstStillListens) first.reset();
        // Either outcome is checked: success is right only when the port is free, and a refusal
        // must carry EADDRINUSE and the exact text.
        try {
            Listener second = Listener::open(ListenOn::loopback, port);
            EXPECT_FALSE(c.inUse) << "a second listener took a port in use";
            EXPECT_EQ(second.port(), port);
        } catch (const NetError& e) {
            EXPECT_TRUE(c.inUse) << e.what();
            EXPECT_EQ(e.code(), EADDRINUSE);
            EXPECT_EQ(e.what(), inUseText(port));
        }
    }
}

TEST(StreamPair, BothKindsCarryBytesEachWayAndEndOneWayAtATime) {
    for (StreamPairKind kind : {StreamPairKind::socketPair, StreamPairKind::tcpPair}) {
        SCOPED_TRACE(kind == StreamPairKind::socketPair ? "socket pair" : "loopback TCP pair");
        auto [a, b] = makeStreamPair(kind);
        for (int fd : {a.get(), b.get()}) {
            EXPECT_TRUE(nonBlocking(fd));
            EXPECT_TRUE(closeOnExec(fd));
        }
        ASSERT_TRUE(sendText(a.get(), "to b"));
        EXPECT_EQ(next(b.get()), "to b");
        ASSERT_TRUE(sendText(b.get(), "to a"));
        EXPECT_EQ(next(a.get()), "to a");
        // A half close: b sees end of stream but can still send to a, so each direction ends on
        // its own.
        ASSERT_EQ(::shutdown(a.get(), SHUT_WR), 0);
        EXPECT_EQ(next(b.get()), "<eof>");
        ASSERT_TRUE(sendText(b.get(), "still open"));
        EXPECT_EQ(next(a.get()), "still open");
    }
}

// Linux reads back quick mode as TCP_QUICKACK; a connection that traffic put into delayed mode (set here
// directly) acknowledges at once again, on a TCP socket, and a socket pair is left alone without harm.
TEST(TcpAck, AckAtOnceTurnsDelayedAcknowledgementOff) {
    // Answers -1 when getsockopt fails, which no expectation below accepts.
    auto quick = [](int fd) {
        int v = -1;
        socklen_t len = sizeof v;
        return ::getsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &v, &len) == 0 ? v : -1;
    };
    auto [a, b] = makeStreamPair(StreamPairKind::tcpPair);
    const int zero = 0;
    // Forces delayed acknowledgement first, so that the reading of 1 afterwards can only come from
    // ackAtOnce.
    ASSERT_EQ(::setsockopt(a.get(), IPPROTO_TCP, TCP_QUICKACK, &zero, sizeof zero), 0);
    ASSERT_EQ(quick(a.get()), 0);
    ackAtOnce(a.get());
    EXPECT_EQ(quick(a.get()), 1);
    ASSERT_TRUE(sendText(b.get(), "after"));
    EXPECT_EQ(next(a.get()), "after");

    // On a socket pair the TCP option does not apply; the stream must keep carrying data after
    // ackAtOnce.
    auto [c, d] = makeStreamPair(StreamPairKind::socketPair);
    ackAtOnce(c.get());
    ASSERT_TRUE(sendText(d.get(), "still"));
    EXPECT_EQ(next(c.get()), "still");
}

TEST(TcpConnect, ConnectsOrSaysWhyNot) {
    struct Case {
        const char* name;
        bool listening;
        bool cancelled;    // the wake descriptor is readable and the caller has given up
        const char* error; // nullptr: connects; "refused": the refusal for the port
        NetErrorKind kind;
    };
    const Case cases[] = {
        {"a listening port", true, false, nullptr, NetErrorKind::system},
        {"a port nobody listens on", false, false, "refused", NetErrorKind::unreachable},
        {"a caller that gave up", true, true, "connection cancelled", NetErrorKind::cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Listener> listener = Listener::open(ListenOn::loopback, 0);
        const uint16_t port = listener->port();
        if (!c.listening) listener.reset();
        int wake[2];
        // Writing one byte makes the read end readable; together with the callback answering true,
        // that is how a cancelled caller is shown to tcpConnect.
        ASSERT_EQ(::pipe2(wake, O_NONBLOCK | O_CLOEXEC), 0);
        UniqueFd wakeRead(wake[0]), wakeWrite(wake[1]);
        if (c.cancelled) {
            ASSERT_EQ(::write(wakeWrite.get(), "x", 1), 1);
        }
        const TcpConnectLimits limits{std::chrono::milliseconds(waitMs), std::chrono::milliseconds(400)};
        try {
            UniqueFd fd = tcpConnect("127.0.0.1", port, limits, wakeRead.get(), [&] { return c.cancelled; });
            ASSERT_EQ(c.error, nullptr) << "connected";
            // A connected descriptor must come back non-blocking with TCP_NODELAY set.
            EXPECT_TRUE(nonBlocking(fd.get()));
            int nodelay = 0;
            socklen_t len = sizeof nodelay;
            ::getsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &len);
            EXPECT_NE(nodelay, 0);
            ASSERT_TRUE(readable(listener->descriptor()));
            UniqueFd served = listener->accept();
            ASSERT_TRUE(served.valid());
            EXPECT_EQ(peerOf(served.get()).sin_port, localOf(fd.get()).sin_port);
        } catch (const NetError& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            // A refusal or a cancel must not surface as the NetTimeout subtype.
            EXPECT_EQ(dynamic_cast<const NetTimeout*>(&e), nullptr) << "not a time limit: " << e.what();
            // A refusal names the host, the port and the system's ECONNREFUSED text; a cancel
            // carries its fixed message.
            const std::string expected = std::strcmp(c.error, "refused") == 0
                                             ? "connect to 127.0.0.1 port " + std::to_string(port) +
                                                   " failed: " + std::strerror(ECONNREFUSED)
                                             : std::string(c.error);
            EXPECT_EQ(e.what(), expected);
            EXPECT_EQ(e.kind(), c.kind);
        }
    }
}
