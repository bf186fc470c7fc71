#include "app/core/tunnel/socks5.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>

namespace socks5 {
namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads exactly what the handshake needs, so that what follows stays in the socket for the copying stage.
class Reader : public QObject {
    Q_OBJECT
  public:
    Reader(int fd, std::chrono::milliseconds limit) : fd_(fd), notifier_(fd, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { emit woke(); });
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            timedOut_ = true;
            emit woke();
        });
        timer_.start(limit);
    }

    QCoro::Task<QByteArray> read(qsizetype n) {
        QByteArray got;
        while (got.size() < n) {
            if (timedOut_) throw Failure("SOCKS: handshake timed out");
            QByteArray buf(n - got.size(), Qt::Uninitialized);
            ssize_t r = ::recv(fd_, buf.data(), size_t(buf.size()), 0);
            if (r > 0) {
                got.append(buf.constData(), r);
                continue;
            }
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                co_await qCoro(this, &Reader::woke);
                continue;
            }
            throw Failure("SOCKS: connection closed during handshake");
        }
        co_return got;
    }

    void finish() {
        timer_.stop();
        notifier_.setEnabled(false);
    }

  signals:
    void woke();

  private:
    int fd_;
    QSocketNotifier notifier_;
    QTimer timer_;
    bool timedOut_ = false;
};

void sendAll(int fd, const QByteArray& b) {
    qsizetype off = 0;
    while (off < b.size()) {
        ssize_t n = ::send(fd, b.constData() + off, size_t(b.size() - off), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Failure("SOCKS: cannot answer");
        off += n;
    }
}

QByteArray reply(char code) {
    return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

quint8 byte(const QByteArray& b, qsizetype i) {
    return quint8(b.at(i));
}

} // namespace

QCoro::Task<void> serve(UniqueFd socket, Connect connect, std::chrono::milliseconds limit,
                        std::function<void(const QString&)> onFailure) {
    int fd = socket.get();
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
    QString failure;
    try {
        QByteArray host;
        bool badName = false;
        quint16 port = 0;
        {
            Reader in(fd, limit);
            QByteArray head = co_await in.read(2);
            if (byte(head, 0) != 5) throw Failure("not SOCKS5");
            QByteArray methods = co_await in.read(byte(head, 1));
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
            port = quint16(byte(p, 0) << 8 | byte(p, 1));
            if (cmd != 1) {
                sendAll(fd, reply(7));
                throw Failure("command");
            }
            in.finish();
        }
        Handoff handoff;
        if (badName) {
            failure = QStringLiteral("SOCKS: bad target name");
        } else {
            try {
                handoff = co_await connect(host, port);
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        }
        if (!handoff) {
            sendAll(fd, reply(5));
            if (failure.isEmpty()) failure = QStringLiteral("SOCKS: target not reachable");
        } else {
            sendAll(fd, reply(0));
            handoff(std::move(socket));
            co_return;
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A failed connection: the reply already written goes out before the FIN.
    ::shutdown(fd, SHUT_WR);
    if (onFailure) onFailure(failure);
}

} // namespace socks5

#include "socks5.moc"
