// The SOCKS5 handshake on one end of a socket pair: what is sent back, why a connection is dropped, which
// target the connect step is asked for, and that bytes sent right after the request stay for the copying
// stage.
#include "app/core/tunnel/socks5.h"
#include "tests/support/coro_wait.h"

#include <QByteArray>
#include <QHostAddress>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

// Builds the ten-byte reply expected after the request, differing only in its second byte:
// reply(0) is success, and the table below expects 5 for a bad name or a refused target, 7 for an
// unsupported command and 8 for an unknown address type.
QByteArray reply(int code) {
    QByteArray r = hex("05000001000000000000");
    r[1] = char(code);
    return r;
}

// Everything one handshake leaves behind; host and port keep their defaults (empty, -1) unless
// connect was reached, which tells a rejected request apart from a refused target.
struct Outcome {
    QByteArray sent; // what the client got before the end
    QString failure; // empty on success
    QByteArray host; // what connect was asked for
    int port = -1;
    bool handedOff = false;
    QByteArray leftover; // readable from the handed-over socket
};

// Runs one handshake. `input` is written at once; `endInput` then ends the client's side.
Outcome run(const QByteArray& input, bool endInput, bool reachable = true,
            std::chrono::milliseconds limit = 5s) {
    // The server end is given to socks5::serve, while the client end plays the SOCKS client from
    // this thread.
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) throw std::runtime_error("socketpair");
    UniqueFd client(sv[0]);
    UniqueFd server(sv[1]);
    // The five-second receive timeout keeps the blocking reads below from hanging the test if the
    // server neither writes nor closes.
    timeval tv{5, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    Outcome o;
    // All input is written before serve starts, so the server may find greeting, request and
    // payload already queued together.
    if (!input.isEmpty()) {
        EXPECT_EQ(::send(client.get(), input.constData(), size_t(input.size()), 0), input.size());
    }
    // Ending the client's write side turns a cut-short message into end of input, which the "cut"
    // rows expect to end as a closed-connection failure; tests that leave it open end through the
    // handoff or the handshake limit.
    if (endInput) ::shutdown(client.get(), SHUT_WR);
    UniqueFd kept;
    // Records what the server asked for, then either throws to act as an unreachable target or
    // returns a handoff that parks the server's socket in `kept`, so its unread bytes can be
    // inspected.
    socks5::Connect connect = [&o, &kept, reachable](QByteArray host,
                                                     quint16 port) -> QCoro::Task<socks5::Handoff> {
        o.host = host;
        o.port = port;
        if (!reachable) throw std::runtime_error("target down");
        co_return [&kept](UniqueFd s) { kept = std::move(s); };
    };
    // Drives serve to its end with 20 seconds as the outer bound; the failure callback stores the
    // message and is not expected to fire on success.
    nuvrel::test::wait(
        socks5::serve(std::move(server), connect, limit, [&o](const QString& f) { o.failure = f; }), 20000);
    // Success is judged only by whether the handoff received a socket.
    o.handedOff = kept.valid();
    if (kept.valid()) {
        // Whatever the server wrote is there; read exactly the reply's length, then check the leftover.
        char buf[4096];
        // Reads at most the two-byte method reply plus the ten-byte request reply; one recv may
        // return fewer bytes, which would show as a mismatch in sent.
        ssize_t n = ::recv(client.get(), buf, 2 + 10, 0);
        if (n > 0) o.sent.append(buf, n);
        ::shutdown(client.get(), SHUT_WR);
        for (;;) {
            // MSG_DONTWAIT drains only what is already queued on the handed-over socket, so bytes
            // sent after the request must still be there and not held inside serve.
            ssize_t m = ::recv(kept.get(), buf, sizeof buf, MSG_DONTWAIT);
            if (m <= 0) break;
            o.leftover.append(buf, m);
        }
    } else {
        char buf[4096];
        for (;;) {
            // Without a handoff the server end is expected to be closed, so reading until end of
            // stream collects everything it wrote; the receive timeout bounds this otherwise.
            ssize_t n = ::recv(client.get(), buf, sizeof buf, 0);
            if (n <= 0) break;
            o.sent.append(buf, n);
        }
    }
    return o;
}

// One table row; an empty failure means success, and an empty host with port -1 means connect must
// never be called.
struct Case {
    const char* name;
    QByteArray input;
    QByteArray sent;
    const char* failure; // empty: success
    const char* host;
    int port;
};

TEST(Socks5, HandshakeTable) {
    const QByteArray hello = hex("050100");
    const QByteArray ok = hex("0500");
    // 255 is the largest length the request's one-byte length field can carry.
    QByteArray longName(255, 'a');
    longName.replace(0, 4, "xn--");
    // Sixteen address bytes that the server must report in compressed text form, 2001:db8::1.
    const QByteArray v6 = hex("20010db8000000000000000000000001");
    const std::vector<Case> cases{
        {"domain", hello + hex("0501000309") + "buildhost" + hex("0050"), ok + reply(0), "", "buildhost", 80},
        {"ipv4", hello + hex("050100017f0000011f90"), ok + reply(0), "", "127.0.0.1", 8080},
        {"ipv6", hello + hex("05010004") + v6 + hex("0016"), ok + reply(0), "", "2001:db8::1", 22},
        {"name of 255 bytes", hello + hex("05010003ff") + longName + hex("01bb"), ok + reply(0), "",
         longName.constData(), 443},
        {"name bytes passed as received", hello + hex("0501000304") + "\xc3\xa9\xe9." + hex("0050"),
         ok + reply(0), "", "\xc3\xa9\xe9.", 80},
        {"empty name", hello + hex("0501000300") + hex("0050"), ok + reply(5), "SOCKS: bad target name", "",
         -1},
        {"name holding NUL", hello + hex("0501000303") + QByteArray("a\0b", 3) + hex("0050"), ok + reply(5),
         "SOCKS: bad target name", "", -1},
        {"methods among others", hex("0503020100") + hex("050100017f0000010050"), ok + reply(0), "",
         "127.0.0.1", 80},
        {"SOCKS4", hex("040100500a000001") + "user" + hex("00"), "", "not SOCKS5", "", -1},
        {"only password method", hex("050102"), hex("05ff"), "no acceptable auth method", "", -1},
        {"no methods", hex("0500"), hex("05ff"), "no acceptable auth method", "", -1},
        {"255 methods none acceptable", hex("05ff") + QByteArray(255, '\x02'), hex("05ff"),
         "no acceptable auth method", "", -1},
        {"request version", hello + hex("040100017f0000010050"), ok, "bad request", "", -1},
        {"BIND", hello + hex("050200017f0000010050"), ok + reply(7), "command", "", -1},
        {"UDP ASSOCIATE", hello + hex("05030001000000000000"), ok + reply(7), "command", "", -1},
        {"address type", hello + hex("050100027f0000010050"), ok + reply(8), "address type", "", -1},
        {"greeting cut", hex("0502"), "", "SOCKS: connection closed during handshake", "", -1},
        {"methods cut", hex("050300"), "", "SOCKS: connection closed during handshake", "", -1},
        {"name cut", hello + hex("0501000310") + "short", ok, "SOCKS: connection closed during handshake", "",
         -1},
        {"ipv6 cut", hello + hex("05010004") + v6.left(9), ok, "SOCKS: connection closed during handshake",
         "", -1},
        {"port cut", hello + hex("050100017f00000100"), ok, "SOCKS: connection closed during handshake", "",
         -1},
    };
    // Each row runs a fresh handshake with the client's input already ended.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run(c.input, true);
        EXPECT_EQ(o.sent.toHex(), c.sent.toHex());
        EXPECT_EQ(o.failure, QString::fromLatin1(c.failure));
        // A row expects a handoff exactly when it expects no failure message.
        EXPECT_EQ(o.handedOff, QByteArray(c.failure).isEmpty());
        EXPECT_EQ(o.host, QByteArray(c.host));
        EXPECT_EQ(o.port, c.port);
    }
}

// The client keeps its side open and sends the request and an HTTP payload in one write; the
// payload must reach the handed-over socket untouched.
TEST(Socks5, DataSentWithTheRequestStaysForTheTarget) {
    QByteArray input =
        hex("050100") + hex("0501000309") + "buildhost" + hex("0050") + "GET / HTTP/1.0\r\n\r\n";
    Outcome o = run(input, false);
    EXPECT_TRUE(o.handedOff);
    EXPECT_EQ(o.sent.toHex(), (hex("0500") + reply(0)).toHex());
    EXPECT_EQ(o.leftover, QByteArray("GET / HTTP/1.0\r\n\r\n"));
}

// A connect that throws yields reply code 5 and the exception's text as the failure, with the host
// already recorded.
TEST(Socks5, UnreachableTargetGetsConnectionRefused) {
    Outcome o = run(hex("050100") + hex("050100017f0000010050"), false, false);
    EXPECT_EQ(o.sent.toHex(), (hex("0500") + reply(5)).toHex());
    EXPECT_EQ(o.failure, "target down");
    EXPECT_EQ(o.host, "127.0.0.1");
    EXPECT_FALSE(o.handedOff);
}

TEST(Socks5, SilentClientIsDroppedAtTheHandshakeLimit) {
    // Greeting done, request never comes.
    Outcome o = run(hex("050100"), false, true, 200ms);
    // Only the greeting is answered; with a 200 ms limit serve gives up long before the
    // five-second receive timeout.
    EXPECT_EQ(o.sent.toHex(), hex("0500").toHex());
    EXPECT_EQ(o.failure, "SOCKS: handshake timed out");
    // Port -1 shows that connect was never called.
    EXPECT_EQ(o.port, -1);
}

} // namespace
