// The phone transport of one browser grant: a control WebSocket to the relay, over which the relay asks
// for streams; each stream is a TCP connection from this device to one of the grant's targets, piped
// through a stream WebSocket of its own. The control link is retried every 3 s until stopped, until the
// relay says the grant is over (close code 4403 or 4404), or until the grant's time runs out.
#pragma once

#include "app/core/link/relay_client.h"
#include "app/core/link/web_grant.h"
#include "platform/async/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSslConfiguration>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QAbstractSocket;
class QTcpSocket;
class QWebSocket;

struct WebBridgeLimits {
    std::chrono::milliseconds target{10000}; // TCP connect to a target
    std::chrono::milliseconds socket{15000}; // WebSocket open
    std::chrono::milliseconds retry{3000};   // between control links
    int maxStreams = 16;                     // open at once; more requests are dropped
    qint64 maxControlMessage = 64 * 1024;    // a longer control message ends the control link
    qint64 outgoingHighWater = 1024 * 1024;  // reading a target pauses above this much unsent
    // A browser message can not be paused, so a target that leaves more than this unsent (or a message
    // longer than this) ends the stream.
    qint64 targetBacklog = 4 * 1024 * 1024;
};

class WebBridge : public std::enable_shared_from_this<WebBridge> {
  public:
    WebBridge(WebGrant grant, std::function<void()> onChange, RelayAccess access, WebBridgeLimits limits = {},
              std::function<qint64()> now = {});
    ~WebBridge();

    // Runs until stopped, ended or out of time; keep the bridge in a shared_ptr while it runs.
    QCoro::Task<void> run();
    void stop();

    QWebSocket* control() const { return control_; }
    int streams() const { return int(sockets_.size()); }
    bool stopped() const { return stopped_; }
    bool ended() const { return ended_; }
    // The grant's time ran out (before or while the bridge ran).
    bool timeUp() const { return timeUp_; }
    const WebGrant& grant() const { return grant_; }

  private:
    QCoro::Task<void> openStream(qint64 id, qint64 target);
    void onControlMessage(const QString& text);
    void endStream(QTcpSocket* tcp, QWebSocket* ws);
    void targetEnded(QTcpSocket* tcp, QWebSocket* ws);
    void browserEnded(QTcpSocket* tcp, QWebSocket* ws);
    void toTarget(QTcpSocket* tcp, QWebSocket* ws, const QByteArray& data);
    void closeWhenSent(QAbstractSocket* tcp);
    void closeWhenSent(QWebSocket* ws);
    void changed();
    QString controlUrl() const;

    WebGrant grant_;
    std::function<void()> onChange_;
    RelayAccess access_;
    QSslConfiguration trust_; // read once from access_ when the bridge starts
    WebBridgeLimits limits_;
    std::function<qint64()> now_;
    std::unique_ptr<QObject> context_; // receiver of every socket signal; dies with the bridge
    QWebSocket* control_ = nullptr;
    std::map<QTcpSocket*, QWebSocket*> sockets_; // each target socket and its stream WebSocket
    std::set<QObject*> closing_; // one side of an ended stream, still handing on what the other side sent
    QWebSocket* opening_ws_ = nullptr;
    int opening_ = 0;
    bool stopped_ = false;
    bool ended_ = false;
    bool timeUp_ = false;
    bool controlFailed_ = false;
    std::shared_ptr<nuvrel::async::Wake> pause_;  // the wait between control links
    std::shared_ptr<nuvrel::async::Wake> closed_; // fires when the control link ends
    std::shared_ptr<nuvrel::async::Wake> timeOver_;
};
