// One SSH channel (shell, exec, subsystem, direct-tcpip or forwarded) as seen from the UI thread. Incoming
// data arrives as queued signals, in order, and only while someone listens to received(): the worker reads
// no more than a bounded amount ahead of what has been delivered, so a paused or absent consumer closes the
// SSH window. Writes are bounded too: write() waits while too much is queued toward the server.
#pragma once

#include "platform/async/lock.h"
#include "platform/async/wake.h"
#include "platform/net/unique_fd.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

namespace sshcore {
class Core;
struct ChannelAccess;
} // namespace sshcore

class SshChannel : public QObject {
    Q_OBJECT
  public:
    // Bytes queued toward the server beyond which write() waits.
    static constexpr qint64 writeLimit = 2 * 1024 * 1024;

    ~SshChannel() override;

    // Queues data for the server; waits first while more than writeLimit bytes are queued. Writes keep their
    // order. Throws SshError when the channel is closed or destroyed, also while waiting.
    QCoro::Task<void> write(QByteArray data);
    // Sends EOF after everything written before it.
    QCoro::Task<void> sendEof();
    // Window change of the pseudo-terminal (ignored on channels without one).
    void resizePty(int cols, int rows);
    // Closes the channel now; queued writes are dropped.
    void close();

    // While paused nothing is delivered and, once the bounded read-ahead is used up, nothing more is read.
    void setReadPaused(bool paused);
    bool readPaused() const { return paused_; }

    qint64 bytesToWrite() const { return pendingWrite_; }
    bool isEof() const { return eof_; }
    bool isClosed() const { return closed_; }
    std::optional<int> exitStatus() const { return exitStatus_; }
    QString exitSignal() const { return exitSignal_; }
    QString closeReason() const { return closeReason_; }

    // Completes once closed() has been emitted, or the channel is destroyed. Awaiting it also counts as
    // consuming: output that nobody listens to is dropped instead of held.
    QCoro::Task<void> waitClosed();

    // Hands the channel to its connection's worker thread, which copies between it and `socket` from now
    // on, both ways, with bounded buffers and half-close (each direction ends when its source ends and then
    // closes its destination for writing; errors end both). `toChannel` goes before what the socket sends.
    // For a channel nobody has listened to (a parked one: opened to a SOCKS target or taken from a remote
    // forward); one already closed just closes the socket.
    static void carry(std::unique_ptr<SshChannel> channel, UniqueFd socket, QByteArray toChannel = {});

  signals:
    void received(const QByteArray& data);
    void receivedStderr(const QByteArray& data);
    void eofReceived();
    void closed();
    void bytesWritten(qint64 bytes);

  protected:
    void connectNotify(const QMetaMethod& signal) override;

  private:
    friend struct sshcore::ChannelAccess;
    SshChannel(std::shared_ptr<sshcore::Core> core, uint32_t id);

    struct Event {
        enum Kind { data, errData, eof, closed } kind;
        QByteArray bytes;
        std::optional<int> status;
        QString signal;
        QString reason;
    };
    void push(Event e);
    void deliver();
    void scheduleDeliver();
    void onWritten(qint64 n);
    void wakeWriters();
    void unpark();

    std::shared_ptr<sshcore::Core> core_;
    uint32_t id_;
    std::deque<Event> held_;
    qint64 pendingWrite_ = 0;
    nuvrel::async::Lock writeTurn_;             // writes and the EOF go one at a time, in order
    std::unique_ptr<nuvrel::async::Wake> room_; // the turn's holder waits here for the queue to shrink
    nuvrel::async::Wake closedWake_;
    bool paused_ = false;
    bool delivering_ = false;
    bool deliverQueued_ = false;
    bool consuming_ = false;
    bool eof_ = false;
    bool closed_ = false;
    bool eofSent_ = false;
    bool closing_ = false;
    bool unparked_ = false;
    bool carried_ = false;
    std::optional<int> exitStatus_;
    QString exitSignal_;
    QString closeReason_;
};
