// Any bytes a SOCKS5 client sends, then the end of its side: the handshake finishes without waiting, sends
// what RFC 1928 asks for, asks the connect step for the target that the request names, says why it refused,
// and hands on a socket in which everything after the request is still unread. The expectation is worked
// out here from the bytes alone, independently of the server's code.
#include "app/core/tunnel/socks5.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <cstdlib>
#include <stdexcept>
#include <sys/socket.h>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The handshake never reads past its request, so only the start of a long input matters.
constexpr size_t maxInput = 2048;

struct Expected {
    QByteArray sent;
    bool reachesConnect = false;
    QHostAddress address; // for IPv4 and IPv6 targets
    bool named = false;   // a domain name rather than an address
    QByteArray name;      // exactly the bytes the client sent
    quint16 port = 0;
    qsizetype requestEnd = 0;
};

QByteArray reply(char code) {
    return QByteArray("\x05", 1) + code + QByteArray(8, '\0').replace(1, 1, "\x01");
}

Expected expect(const QByteArray& in) {
    Expected e;
    auto at = [&](qsizetype i) { return quint8(in[i]); };
    if (in.size() < 2 || at(0) != 5) return e;
    const qsizetype methods = at(1);
    if (in.size() < 2 + methods) return e;
    if (!in.mid(2, methods).contains('\0')) {
        e.sent = QByteArray("\x05\xff", 2);
        return e;
    }
    e.sent = QByteArray("\x05\x00", 2);
    qsizetype p = 2 + methods;
    if (in.size() < p + 4 || at(p) != 5) return e;
    const quint8 command = at(p + 1), kind = at(p + 3);
    p += 4;
    qsizetype length = 0;
    if (kind == 1) {
        length = 4;
    } else if (kind == 4) {
        length = 16;
    } else if (kind == 3) {
        if (in.size() < p + 1) return e;
        length = at(p++);
    } else {
        e.sent += reply(8);
        return e;
    }
    if (in.size() < p + length + 2) return e;
    if (kind == 1) {
        e.address = QHostAddress(quint32(at(p)) << 24 | quint32(at(p + 1)) << 16 | quint32(at(p + 2)) << 8 |
                                 at(p + 3));
    } else if (kind == 4) {
        e.address = QHostAddress(reinterpret_cast<const quint8*>(in.constData() + p));
    } else {
        e.named = true;
        e.name = in.mid(p, length);
    }
    p += length;
    e.port = quint16(at(p) << 8 | at(p + 1));
    p += 2;
    if (command != 1) {
        e.sent += reply(7);
        return e;
    }
    // A name the server could not be asked for (empty, or holding NUL) is refused without a connect.
    if (e.named && (e.name.isEmpty() || e.name.contains('\0'))) {
        e.sent += reply(5);
        return e;
    }
    e.reachesConnect = true;
    e.requestEnd = p;
    return e;
}

// What the connect step does, chosen by the port: hand on, give nothing, or fail.
enum class Target { reached, none, fails };
Target targetFor(quint16 port) {
    return Target(port % 3);
}

// What the connect step was asked, and the socket it took over.
struct Seen {
    bool asked = false;
    QByteArray host;
    quint16 port = 0;
    UniqueFd kept;
};

QCoro::Task<socks5::Handoff> reach(Seen& seen, QByteArray host, quint16 port) {
    seen.asked = true;
    seen.host = std::move(host);
    seen.port = port;
    switch (targetFor(port)) {
    case Target::reached:
        co_return [&seen](UniqueFd s) { seen.kept = std::move(s); };
    case Target::none:
        break;
    case Target::fails:
        throw std::runtime_error("target down");
    }
    co_return socks5::Handoff();
}

QByteArray drain(int fd) {
    QByteArray got;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        got.append(buf, n);
    }
    return got;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_socks5_handshake";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(std::min(size, maxInput)));
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
    UniqueFd client(sv[0]);
    check(::send(client.get(), input.constData(), size_t(input.size()), 0) == input.size());
    ::shutdown(client.get(), SHUT_WR);

    Seen seen;
    socks5::Connect connect = [&seen](QByteArray h, quint16 p) { return reach(seen, std::move(h), p); };
    int failures = 0;
    QString failure;
    auto served =
        socks5::serve(UniqueFd(sv[1]), connect, std::chrono::milliseconds(60000), [&](const QString& f) {
            ++failures;
            failure = f;
        });
    // All input and its end are there, so nothing is left to wait for.
    check(served.isReady());

    const Expected e = expect(input);
    check(seen.asked == e.reachesConnect);
    if (seen.asked) {
        check(seen.port == e.port);
        check(e.named ? seen.host == e.name : QHostAddress(QString::fromLatin1(seen.host)) == e.address);
    }
    const bool handedOn = seen.asked && targetFor(seen.port) == Target::reached;
    check(seen.kept.valid() == handedOn);
    check(failures == (handedOn ? 0 : 1));
    check(handedOn || !failure.isEmpty());
    const QByteArray sent = drain(client.get());
    if (!seen.asked) {
        check(sent == e.sent);
    } else if (handedOn) {
        check(sent == e.sent + reply(0));
        check(drain(seen.kept.get()) == input.mid(e.requestEnd));
    } else {
        check(sent == e.sent + reply(5));
        check(failure == (targetFor(seen.port) == Target::fails
                              ? QStringLiteral("target down")
                              : QStringLiteral("SOCKS: target not reachable")));
    }
    return 0;
}
