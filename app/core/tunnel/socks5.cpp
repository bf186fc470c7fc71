/*
 * Serves one SOCKS5 client. serve reads the greeting, the method list and the CONNECT request
 * through a Reader that takes exactly the bytes each field needs, all under one time limit, and
 * answers with fixed RFC 1928 replies. It then asks connect for the target. On success the socket
 * goes untouched to the returned handoff; on failure the reply already sent is flushed with a
 * write shutdown, and onFailure hears the reason.
 */
#include "app/core/tunnel/socks5.h"

#include "platform/async/spawn.h"
#include "platform/net/stream_io.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <memory>
#include <stdexcept>

namespace socks5 {
namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads exactly what the handshake needs, so that what follows stays in the socket for the copying stage.
// The whole handshake has one time limit, from the clock; it goes with the reader.
class Reader {
  public:
    // The limit starts counting here, at the start of the handshake.
    Reader(int fd, std::chrono::milliseconds limit, const nuvrel::async::Clock& clock)
        : fd_(fd), notifier_(fd, QSocketNotifier::Read), limit_(clock(limit)) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { wakeReader(); });
        nuvrel::async::spawn(watchLimit(*limit_, this), {});
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads exactly n bytes, looping over partial reads; an n of zero returns empty at once.
    // Would-block waits on a fresh wake that the notifier or the limit fires. The timeout flag is
    // checked on each pass, so a limit firing mid-wait throws on the next pass, and end of stream
    // with no data throws too.
    QCoro::Task<QByteArray> read(qsizetype n) {
        QByteArray got;
        while (got.size() < n) {
            if (timedOut_) throw Failure("SOCKS: handshake timed out");
            nuvrel::net::ReadSome r = nuvrel::net::readSome(fd_, n - got.size());
            if (!r.bytes.isEmpty()) {
                got.append(r.bytes);
                continue;
            }
            if (r.wouldBlock) {
                // Held by this frame alone: the notifier and the limit reach it only while it waits.
                auto ready = std::make_shared<nuvrel::async::Wake>();
                ready_ = ready;
                co_await *ready;
                continue;
            }
            throw Failure("SOCKS: connection closed during handshake");
        }
        co_return got;
    }

    // Called once the request has been fully read, so the limit no longer runs while the target is
    // being reached.
    void finish() {
        limit_.reset();
        notifier_.setEnabled(false);
    }

  private:
    // Ends cancelled when the reader drops the limit, without touching the reader.
    static QCoro::Task<void> watchLimit(nuvrel::async::Wake& limit, Reader* reader) {
        try {
            co_await limit;
        } catch (const nuvrel::async::Cancelled&) {
            co_return;
        }
        reader->timedOut_ = true;
        reader->wakeReader();
    }

    void wakeReader() {
        if (auto ready = ready_.lock()) ready->fire();
    }

    int fd_;
    QSocketNotifier notifier_;
    std::shared_ptr<nuvrel::async::Wake> limit_;
    std::weak_ptr<nuvrel::async::Wake> ready_;
    bool timedOut_ = false;
};

void sendAll(int fd, const QByteArray& b) {
    if (!nuvrel::net::sendAll(fd, b)) throw Failure("SOCKS: cannot answer");
}

// A reply in RFC 1928's layout: version 5, the code, a reserved zero, then an IPv4 bound address
// and a port that are all zero.
QByteArray reply(char code) {
    return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

quint8 byte(const QByteArray& b, qsizetype i) {
    return quint8(b.at(i));
}

} // namespace

QCoro::Task<void> serve(UniqueFd socket, Connect connect, std::chrono::milliseconds limit,
                        std::function<void(const QString&)> onFailure, nuvrel::async::Clock clock) {
    if (!clock) clock = &nuvrel::async::timerWake;
    int fd = socket.get();
    nuvrel::net::setNonBlocking(fd);
    QString failure;
    try {
        QByteArray host;
        bool badName = false;
        quint16 port = 0;
        {
            // The reader lives only in this block, so its notifier and limit are gone before
            // connecting and before the socket is handed on.
            Reader in(fd, limit, clock);
            QByteArray head = co_await in.read(2);
            if (byte(head, 0) != 5) throw Failure("not SOCKS5");
            QByteArray methods = co_await in.read(byte(head, 1));
            // A client offering no "no authentication" method gets 0xFF and is dropped; this
            // includes a client that offers zero methods.
            if (!methods.contains('\0')) {
                sendAll(fd, QByteArray("\x05\xFF", 2));
                throw Failure("no acceptable auth method");
            }
            sendAll(fd, QByteArray("\x05\x00", 2));
            QByteArray req = co_await in.read(4);
            if (byte(req, 0) != 5) throw Failure("bad request");
            quint8 cmd = byte(req, 1);
            switch (byte(req, 3)) {
            case 1: {
                QByteArray a = co_await in.read(4);
                host = QHostAddress(quint32(byte(a, 0)) << 24 | quint32(byte(a, 1)) << 16 |
                                    quint32(byte(a, 2)) << 8 | quint32(byte(a, 3)))
                           .toString()
                           .toLatin1();
                break;
            }
            case 3: {
                QByteArray len = co_await in.read(1);
                QByteArray name = co_await in.read(byte(len, 0));
                // Passed on byte for byte; a name the server could not be asked for is refused below.
                host = name;
                badName = name.isEmpty() || name.contains('\0');
                break;
            }
            case 4: {
                QByteArray a = co_await in.read(16);
                host = QHostAddress(reinterpret_cast<const quint8*>(a.constData())).toString().toLatin1();
                break;
            }
            default:
                sendAll(fd, reply(8));
                throw Failure("address type");
            }
            QByteArray p = co_await in.read(2);
            // The port is big-endian: bytes 0x01 and 0xBB give port 443.
            port = quint16(byte(p, 0) << 8 | byte(p, 1));
            // The command is checked only after the whole request has been read, so an unsupported
            // one still consumes its address before reply 7.
            if (cmd != 1) {
                sendAll(fd, reply(7));
                throw Failure("command");
            }
            in.finish();
        }
        Handoff handoff;
        // An empty name, or one holding NUL, never reaches connect; it ends in reply 5 like an
        // unreachable target.
        if (badName) {
            failure = QStringLiteral("SOCKS: bad target name");
        } else {
            try {
                handoff = co_await connect(host, port);
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        }
        // A connect that returns an empty handoff without throwing also gets reply 5, with a
        // generic reason.
        if (!handoff) {
            sendAll(fd, reply(5));
            if (failure.isEmpty()) failure = QStringLiteral("SOCKS: target not reachable");
        } else {
            sendAll(fd, reply(0));
            // Success skips the shutdown below, because the handler owns the socket from here.
            handoff(std::move(socket));
            co_return;
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A failed connection: the reply already written goes out before the FIN.
    nuvrel::net::shutdownWrite(fd);
    // Every failure, whether from the handshake or from the target, reaches onFailure with its
    // message.
    if (onFailure) onFailure(failure);
}

} // namespace socks5
