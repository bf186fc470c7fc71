// A remote ("tcpip-forward") forward: the server listens on bindAddress:port and every connection that
// arrives there becomes a channel waiting here until taken. At most the connection's limits.forwardWaiting
// wait; more are refused, and refused() counts them.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>

class SshChannel;
namespace sshcore {
class Core;
struct ChannelAccess;
} // namespace sshcore

class SshRemoteForward : public QObject {
    Q_OBJECT
  public:
    ~SshRemoteForward() override;

    QString bindAddress() const { return bindAddress_; }
    // The port the server listens on: the one asked for, or the server's pick when that was 0.
    quint16 port() const { return port_; }
    // The next connection that came in, or null when none waits.
    std::unique_ptr<SshChannel> takeIncoming();
    qsizetype waiting() const { return qsizetype(waiting_.size()); }
    // Asks the server to stop listening; throws SshError when it refuses. Waiting channels are closed.
    QCoro::Task<void> cancel();
    bool isActive() const { return active_; }
    // Connections that arrived while too many waited and were refused.
    quint64 refused() const { return refused_; }

  signals:
    void incoming();
    void refusedChanged();
    // The forward ended without cancel() (the connection went away).
    void ended();

  private:
    friend struct sshcore::ChannelAccess;
    SshRemoteForward(std::shared_ptr<sshcore::Core> core, uint32_t id, QString bindAddress, quint16 port);

    std::shared_ptr<sshcore::Core> core_;
    uint32_t id_;
    QString bindAddress_;
    quint16 port_;
    std::deque<std::unique_ptr<SshChannel>> waiting_;
    bool active_ = true;
    quint64 refused_ = 0;
};
