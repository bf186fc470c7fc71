/*
 * Keeps a browser-access grant served from this device: one control WebSocket to the relay's
 * "/v1/web/<box>/phone" endpoint, reopened after each drop until the grant's end time, a stop, or
 * a final close code. Each valid "open" message on it starts a stream: a TCP connection to one of
 * the grant's targets, paired with its own relay WebSocket, with bytes copied both ways. Live
 * pairs sit in sockets_ (TCP socket to WebSocket); sockets that are only draining before their
 * close sit in closing_. Every socket is a child of context_, and every connection uses it as
 * context. stop() ends everything, and changed() tells the owner after each change of state.
 */
#include "app/core/link/web_bridge.h"

#include "app/core/base/diag.h"
#include "app/core/base/errors.h"
#include "app/core/base/json_text.h"
#include "platform/async/deadline.h"
#include "platform/async/result.h"
#include "platform/async/spawn.h"
#include "platform/async/wake.h"

#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;
using nuvrel::async::Promise;
using nuvrel::async::Wake;

// QTcpSocket stops taking data from the network once this much sits unread, so a slow browser
// holds the rest back at the target.
constexpr qint64 streamReadBuffer = 256 * 1024;
// Each binary message carries at most this many bytes read from the target.
constexpr qint64 streamChunk = 64 * 1024;
// Selects the error(SocketError) overload of QWebSocket's signal so that it can be passed to
// connect.
const auto webSocketFailed = QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error);

// Turns the promise into a task so that withDeadline can bound it.
QCoro::Task<bool> settled(Promise<bool> p) {
    co_return co_await p;
}

// True once `connected` came, false on an error or the end of the socket, or after `limit`.
template <typename S, typename Connected, typename Failed>
QCoro::Task<bool> connectedWithin(S* socket, QObject* context, Connected connected, Failed failed,
                                  std::chrono::milliseconds limit, const nuvrel::async::Clock& clock) {
    Promise<bool> p;
    // Queued, so that the waiter never resumes inside a signal of the socket it may delete.
    auto c1 = QObject::connect(
        socket, connected, context, [p] { p.resolve(true); }, Qt::QueuedConnection);
    auto c2 = QObject::connect(
        socket, &S::disconnected, context, [p] { p.resolve(false); }, Qt::QueuedConnection);
    auto c3 = QObject::connect(
        socket, failed, context, [p] { p.resolve(false); }, Qt::QueuedConnection);
    bool ok = false;
    // A time-out counts as a failed connect rather than an error; the socket is left for the
    // caller to abort.
    try {
        ok = co_await nuvrel::async::withDeadline(settled(p), nuvrel::async::deadlineOn(clock, limit),
                                                  TimeoutError(QStringLiteral("bridge connect")));
    } catch (const TimeoutError&) {
        ok = false;
    }
    // Removed on every path, so that a late signal no longer reaches the promise.
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QObject::disconnect(c3);
    co_return ok;
}

} // namespace

// With no clock function given, the current time comes from linkNowSecs().
WebBridge::WebBridge(WebGrant grant, std::function<void()> onChange, RelayAccess access,
                     WebBridgeLimits limits, std::function<qint64()> now)
    : grant_(std::move(grant)), onChange_(std::move(onChange)), access_(std::move(access)), limits_(limits),
      now_(now ? std::move(now) : std::function<qint64()>([] { return linkNowSecs(); })),
      context_(std::make_unique<QObject>()) {}

WebBridge::~WebBridge() = default;

void WebBridge::changed() {
    if (onChange_) onChange_();
}

QCoro::Task<void> WebBridge::run() {
    // Keeps the bridge alive across every suspension below.
    auto self = shared_from_this();
    // Seconds left in the grant; for example, until 1000 and now 940 arm a 60 s timer.
    const qint64 left = grant_.until - now_();
    if (left <= 0) {
        timeUp_ = true;
        changed();
        co_return;
    }
    trust_ = access_.trust();
    timeOver_ = access_.clock(std::chrono::seconds(left));
    // The watcher holds only a weak pointer, so it never keeps the bridge alive; when the timer
    // fires it stops everything and marks the time as up.
    nuvrel::async::spawn(
        [](std::weak_ptr<WebBridge> weak, Wake& over) -> QCoro::Task<void> {
            co_await over; // Cancelled when the bridge goes first
            if (auto b = weak.lock()) {
                b->timeUp_ = true;
                b->stop();
                b->changed();
            }
        }(weak_from_this(), *timeOver_),
        {});
    const QString base = controlUrl();
    const QString authMessage =
        QString::fromStdString(jsontext::dump(json{{"auth", grant_.auth.toStdString()}}));
    // Each pass runs one control connection; after it ends, the loop waits limits_.retry before
    // the next one.
    while (!stopped_) {
        if (now_() >= grant_.until) {
            timeUp_ = true;
            break;
        }
        // Reset on every pass, so that only a close following a rejected message is exempt from
        // the final close codes.
        controlFailed_ = false;
        auto* ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, context_.get());
        ws->setMaxAllowedIncomingMessageSize(quint64(limits_.maxControlMessage));
        ws->setSslConfiguration(trust_);
        control_ = nullptr;
        // Kept so that stop() can abort a connect that is still under way.
        opening_ws_ = ws;
        ws->open(QNetworkRequest(QUrl(base)));
        const bool open = co_await connectedWithin(ws, context_.get(), &QWebSocket::connected,
                                                   webSocketFailed, limits_.socket, access_.clock);
        opening_ws_ = nullptr;
        // stop() came while this socket was connecting.
        if (open && stopped_) ws->close();
        if (open && !stopped_) {
            ws->sendTextMessage(authMessage);
            // A new wake for each connection; the handler holds it only weakly, so a queued signal
            // from an older socket cannot wake a newer wait.
            closed_ = std::make_shared<Wake>();
            QObject::connect(ws, &QWebSocket::textMessageReceived, context_.get(),
                             [this](const QString& text) { onControlMessage(text); });
            QObject::connect(
                ws, &QWebSocket::disconnected, context_.get(),
                [w = std::weak_ptr<Wake>(closed_)] {
                    if (auto c = w.lock()) c->fire();
                },
                Qt::QueuedConnection);
            control_ = ws;
            changed();
            // The socket may have dropped before the handler was connected, and no signal would
            // then wake the wait.
            if (ws->state() != QAbstractSocket::ConnectedState) closed_->fire();
            co_await *closed_;
            const int code = int(ws->closeCode());
            // Close code 4403 or 4404 ends the bridge for good, unless the link was aborted here
            // over a bad message.
            if (!controlFailed_ && (code == 4403 || code == 4404)) {
                stopped_ = true;
                ended_ = true;
            }
            control_ = nullptr;
            changed();
        }
        // Detaching first keeps the abort's signals from reaching the handlers above.
        ws->disconnect(context_.get());
        ws->abort();
        ws->deleteLater();
        if (stopped_) break;
        // Kept so that stop() can fire it and cut the pause short.
        pause_ = access_.clock(limits_.retry);
        co_await *pause_;
        pause_.reset();
    }
    // Dropping the wake ends the timer watcher's wait.
    timeOver_.reset();
    changed();
}

void WebBridge::onControlMessage(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // A message over the size limit is treated like text that does not parse.
    json m =
        bytes.size() > limits_.maxControlMessage ? json() : jsontext::parseOrDiscard(bytes.toStdString());
    if (!m.is_object()) {
        // Not the relay's language: this link is given up and made again.
        Diag::log(QStringLiteral("bridge: control message dropped the link"));
        controlFailed_ = true;
        if (control_) control_->abort();
        return;
    }
    const auto id = m.find("open");
    const auto t = m.find("t");
    // A JSON object without integer "open" and "t" fields is ignored, and the link stays up.
    if (id == m.end() || t == m.end() || !id->is_number_integer() || !t->is_number_integer()) return;
    const qint64 target = t->get<qint64>();
    // "t" indexes grant_.targets; with three targets, only 0 to 2 are accepted.
    if (target < 0 || target >= qint64(grant_.targets.size())) return;
    // Streams still connecting count against the limit too.
    if (streams() + opening_ >= limits_.maxStreams) {
        Diag::log(QStringLiteral("bridge: stream refused, too many open"));
        return;
    }
    nuvrel::async::spawn(openStream(id->get<qint64>(), target), {});
}

QCoro::Task<void> WebBridge::openStream(qint64 id, qint64 target) {
    auto self = shared_from_this();
    // Undone right after both connects, on every path.
    ++opening_;
    const json& t = grant_.targets[size_t(target)];
    const QString host = QString::fromStdString(t.value("h", std::string()));
    // A target lacking "h" or "p" gets an empty host or port 0.
    const int port = t.value("p", 0);
    auto* tcp = new QTcpSocket(context_.get());
    tcp->setReadBufferSize(streamReadBuffer);
    tcp->connectToHost(host, quint16(port));
    bool ok = co_await connectedWithin(tcp, context_.get(), &QTcpSocket::connected,
                                       &QAbstractSocket::errorOccurred, limits_.target, access_.clock);
    QWebSocket* ws = nullptr;
    if (ok && !stopped_) {
        ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, context_.get());
        ws->setSslConfiguration(trust_);
        ws->setMaxAllowedIncomingMessageSize(quint64(limits_.targetBacklog));
        // The stream's socket is the control URL plus "/<id>".
        ws->open(QNetworkRequest(QUrl(controlUrl() + QLatin1Char('/') + QString::number(id))));
        ok = co_await connectedWithin(ws, context_.get(), &QWebSocket::connected, webSocketFailed,
                                      limits_.socket, access_.clock);
    }
    --opening_;
    // A target that already said all it had and closed still gets its words to the browser.
    const bool targetDone = tcp->state() != QAbstractSocket::ConnectedState;
    // The stream is dropped when a connect failed, the bridge stopped, or the target already
    // closed with nothing left to pass on.
    if (!ok || stopped_ || (targetDone && tcp->bytesAvailable() == 0)) {
        tcp->abort();
        tcp->deleteLater();
        if (ws) {
            if (ok) ws->close();
            ws->deleteLater();
        }
        co_return;
    }
    // The stream authenticates with the same message as the control link.
    ws->sendTextMessage(QString::fromStdString(jsontext::dump(json{{"auth", grant_.auth.toStdString()}})));
    sockets_.emplace(tcp, ws);
    changed();
    const qint64 highWater = limits_.outgoingHighWater;
    // Reads the target only while the WebSocket has room; its buffer draining reads on.
    auto pump = [this, tcp, ws, highWater] {
        if (!sockets_.count(tcp)) return;
        while (tcp->bytesAvailable() > 0 && ws->bytesToWrite() < highWater)
            ws->sendBinaryMessage(tcp->read(streamChunk));
    };
    QObject::connect(tcp, &QTcpSocket::readyRead, context_.get(), pump);
    QObject::connect(ws, &QWebSocket::bytesWritten, context_.get(), pump);
    QObject::connect(ws, &QWebSocket::binaryMessageReceived, context_.get(),
                     [this, tcp, ws](const QByteArray& data) { toTarget(tcp, ws, data); });
    QObject::connect(ws, &QWebSocket::textMessageReceived, context_.get(),
                     [this, tcp, ws](const QString& text) { toTarget(tcp, ws, text.toUtf8()); });
    // Queued, so that no socket is deleted inside one of its own signals.
    QObject::connect(
        tcp, &QTcpSocket::disconnected, context_.get(), [this, tcp, ws] { targetEnded(tcp, ws); },
        Qt::QueuedConnection);
    QObject::connect(
        tcp, &QTcpSocket::errorOccurred, context_.get(),
        [this, tcp, ws] {
            // The target closing its side ends the stream gracefully; any other error drops both
            // ends.
            if (tcp->error() == QAbstractSocket::RemoteHostClosedError)
                targetEnded(tcp, ws);
            else
                endStream(tcp, ws);
        },
        Qt::QueuedConnection);
    QObject::connect(
        ws, &QWebSocket::disconnected, context_.get(), [this, tcp, ws] { browserEnded(tcp, ws); },
        Qt::QueuedConnection);
    // The WebSocket may have dropped before the handlers existed.
    if (ws->state() != QAbstractSocket::ConnectedState) {
        endStream(tcp, ws);
        co_return;
    }
    if (targetDone) {
        targetEnded(tcp, ws);
        co_return;
    }
    pump(); // what the target sent before the stream was open
}

QString WebBridge::controlUrl() const {
    const QString& b = access_.baseUrl;
    return (b.startsWith(QLatin1String("http")) ? QStringLiteral("ws") + b.mid(4) : b) +
           QStringLiteral("/v1/web/") + grant_.box + QStringLiteral("/phone");
}

void WebBridge::endStream(QTcpSocket* tcp, QWebSocket* ws) {
    // erase returns 0 once the stream has ended, so each stream is ended at most once, whichever
    // signal comes first.
    if (!sockets_.erase(tcp)) return;
    tcp->disconnect(context_.get());
    ws->disconnect(context_.get());
    tcp->abort();
    tcp->deleteLater();
    ws->close();
    ws->deleteLater();
    changed();
}

// The target said all it had: what is still read but not sent goes to the browser before the close.
void WebBridge::targetEnded(QTcpSocket* tcp, QWebSocket* ws) {
    if (!sockets_.erase(tcp)) return;
    tcp->disconnect(context_.get());
    ws->disconnect(context_.get());
    // This final drain ignores the high-water mark.
    while (tcp->bytesAvailable() > 0)
        ws->sendBinaryMessage(tcp->read(streamChunk));
    tcp->abort();
    tcp->deleteLater();
    closeWhenSent(ws);
    changed();
}

// The browser is done: the target still gets what it sent.
void WebBridge::browserEnded(QTcpSocket* tcp, QWebSocket* ws) {
    // Same guard as endStream: each stream ends once.
    if (!sockets_.erase(tcp)) return;
    tcp->disconnect(context_.get());
    ws->disconnect(context_.get());
    ws->abort();
    ws->deleteLater();
    closeWhenSent(tcp);
    changed();
}

void WebBridge::toTarget(QTcpSocket* tcp, QWebSocket* ws, const QByteArray& data) {
    if (!sockets_.count(tcp)) return;
    tcp->write(data);
    // Once the target's write backlog passes the limit, the stream is dropped instead of buffering
    // without end.
    if (tcp->bytesToWrite() > limits_.targetBacklog) {
        Diag::log(QStringLiteral("bridge: the server does not take the browser's data, stream dropped"));
        endStream(tcp, ws);
    }
}

void WebBridge::closeWhenSent(QAbstractSocket* tcp) {
    // Listed so that stop() can abort it while it is still draining.
    closing_.insert(tcp);
    auto gone = [this, tcp] {
        closing_.erase(tcp);
        tcp->disconnect(context_.get());
        tcp->deleteLater();
    };
    QObject::connect(tcp, &QAbstractSocket::disconnected, context_.get(), gone, Qt::QueuedConnection);
    QObject::connect(tcp, &QAbstractSocket::errorOccurred, context_.get(), gone, Qt::QueuedConnection);
    tcp->disconnectFromHost(); // closes once the written bytes are out
    // An already unconnected socket sends no disconnected signal, so it is cleaned up now.
    if (tcp->state() == QAbstractSocket::UnconnectedState) gone();
}

void WebBridge::closeWhenSent(QWebSocket* ws) {
    closing_.insert(ws);
    auto gone = [this, ws] {
        closing_.erase(ws);
        ws->disconnect(context_.get());
        ws->deleteLater();
    };
    auto flushed = [ws] {
        // Closes only once nothing is queued; each bytesWritten checks again.
        if (ws->bytesToWrite() == 0 && ws->state() == QAbstractSocket::ConnectedState) ws->close();
    };
    QObject::connect(ws, &QWebSocket::disconnected, context_.get(), gone, Qt::QueuedConnection);
    QObject::connect(ws, &QWebSocket::bytesWritten, context_.get(), flushed);
    if (ws->state() != QAbstractSocket::ConnectedState)
        gone();
    else
        flushed();
}

void WebBridge::stop() {
    stopped_ = true;
    if (control_) control_->close();
    if (opening_ws_) opening_ws_->abort();
    if (pause_) pause_->fire();
    // Iterates over a copy, because endStream erases from sockets_.
    const auto open = sockets_;
    for (const auto& [tcp, ws] : open)
        endStream(tcp, ws);
    // Cleared before the loop, so that queued "gone" handlers find nothing left to erase.
    const auto closing = closing_;
    closing_.clear();
    for (QObject* o : closing) {
        o->disconnect(context_.get());
        if (auto* w = qobject_cast<QWebSocket*>(o))
            w->abort();
        else if (auto* t = qobject_cast<QAbstractSocket*>(o))
            t->abort();
        o->deleteLater();
    }
}
