// One authenticated SSH connection. A worker thread of its own alone calls libssh for it; every operation
// here is a coroutine for the UI thread. Nothing of the machine's ~/.ssh is read (no config, no known hosts,
// no default keys, no system agent): keys sign through the in-process agent, the host key is checked by the
// caller's callback, and the connect, handshake and authentication limits are our own.
#pragma once

#include "platform/net/stream_pair.h"
#include "platform/net/unique_fd.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The two ends of a jump-host bridge.
using SshBridgeKind = StreamPairKind;

class SshChannel;
class SshIdentity;
class SshRemoteForward;
namespace sshcore {
class Core;
struct ChannelAccess;
} // namespace sshcore

struct SshHostKey {
    QString type;        // the key type name, e.g. "ssh-ed25519"
    QString fingerprint; // "SHA256:" + unpadded base64
};

struct SshLimits {
    std::chrono::milliseconds tcpConnect{8000}; // per address
    std::chrono::milliseconds addressStagger{400};
    // From the connected socket to an accepted host key; callers use 8 s when the key is pinned.
    std::chrono::milliseconds handshake{90000};
    // Time spent waiting for the password callback does not count.
    std::chrono::milliseconds authentication{16000};
    std::chrono::milliseconds keepAliveInterval{10000};
    // Intervals without an answer to the keep-alive after which the link counts as dead (0: never).
    int keepAliveMissedLimit = 3;
    // Opening a channel (including the server's connect for direct-tcpip) and its setup requests.
    std::chrono::milliseconds channelOpen{10000};
    // Connections of one remote forward that the server may open before this side has taken them: a burst
    // as large as clients make at once (a thousand) is served; past this they are refused and counted.
    int forwardWaiting = 4096;
    // The longest the connection's loop sleeps when nothing is due; whatever it waits for wakes it sooner.
    std::chrono::milliseconds idleWake{1000};
};

struct SshConnectParams {
    QString host; // name or address; when a name resolves to several addresses they are raced
    quint16 port = 22;
    QString user;
    // Offered through the in-process agent, in this order.
    std::vector<std::shared_ptr<SshIdentity>> identities;
    // Asked when the server offers password (or keyboard-interactive) login; nullopt gives up that method.
    std::function<QCoro::Task<std::optional<QString>>()> password;
    // Decides on the server's host key; absent: every key is refused.
    std::function<QCoro::Task<bool>(SshHostKey)> verifyHostKey;
    // An already connected stream (a jump-host bridge); host and port then only name the server.
    UniqueFd socket;
    // libssh algorithm lists; empty keeps libssh's defaults.
    QString hostKeyAlgorithms;
    QString ciphers;
    SshLimits limits;
};

struct SshPty {
    QByteArray term = "xterm-256color";
    int cols = 80;
    int rows = 24;
};

struct SshExecResult {
    QByteArray output;
    QByteArray errorOutput;
    std::optional<int> exitStatus;
    QString exitSignal;
};

class SshClient : public QObject {
    Q_OBJECT
  public:
    // Connects and authenticates. Throws SshTimeout, HostKeyRefused, AuthRejected, AuthAborted or SshError.
    static QCoro::Task<std::unique_ptr<SshClient>> connect(SshConnectParams params);
    // Disconnects without waiting; channels still held see closed().
    ~SshClient() override;

    SshHostKey hostKey() const { return hostKey_; }
    bool isConnected() const { return connected_; }
    QString disconnectReason() const { return reason_; }

    QCoro::Task<std::unique_ptr<SshChannel>> openShell(SshPty pty);
    QCoro::Task<std::unique_ptr<SshChannel>> openExec(QString command,
                                                      std::optional<SshPty> pty = std::nullopt);
    QCoro::Task<std::unique_ptr<SshChannel>> openSubsystem(QString name);
    QCoro::Task<std::unique_ptr<SshChannel>> openDirectTcpip(QString host, quint16 port,
                                                             QString originHost = QStringLiteral("127.0.0.1"),
                                                             quint16 originPort = 0);
    // The same to a host given as the exact bytes to send (a SOCKS client's name is not re-encoded). Its
    // data waits on the server's side of the window until someone listens or it is carried to a socket.
    QCoro::Task<std::unique_ptr<SshChannel>> openDirectTcpipTo(QByteArray host, quint16 port);
    // A direct-tcpip channel that the worker itself pumps to a new stream pair; the other end comes back
    // (for the next session of a jump chain). The channel closes when that end is closed. Its opening has
    // the limit given, or limits.channelOpen.
    QCoro::Task<UniqueFd> openBridge(QString host, quint16 port,
                                     SshBridgeKind kind = SshBridgeKind::socketPair,
                                     std::optional<std::chrono::milliseconds> openLimit = std::nullopt);
    // The same for an existing connected socket (an accepted local-forward connection); completes when the
    // channel is open, after which the worker owns the socket.
    QCoro::Task<void> forwardSocket(UniqueFd socket, QString host, quint16 port);
    // Asks the server to listen on bindAddress:port ("tcpip-forward"); for port 0 the server picks one, which
    // the forward's port() then gives.
    QCoro::Task<std::unique_ptr<SshRemoteForward>> listenForward(QString bindAddress, quint16 port);

    // Runs a command without a pseudo-terminal and collects its output (each stream up to outputLimit bytes;
    // more is dropped) until the channel closes.
    QCoro::Task<SshExecResult> run(QString command, qsizetype outputLimit = 16 * 1024 * 1024);

    // One keep-alive round trip now (the periodic ones run by themselves).
    QCoro::Task<void> ping();
    quint64 keepAliveRoundTrips() const { return roundTrips_; }

    // Disconnects and waits until the worker has finished.
    QCoro::Task<void> close();
    // Completes when the connection has ended, for whatever reason.
    QCoro::Task<void> waitDisconnected();

    // At exit, before the application object goes: asks every connection's worker thread to stop and joins
    // them, waiting up to limit in all. One still running then is left to end alone and posts nothing more.
    // Returns how many were left.
    static int shutdownAll(std::chrono::milliseconds limit);
    // Worker threads whose work has not ended yet.
    static int liveWorkers();

  signals:
    void disconnected(const QString& reason);
    void keepAliveAnswered(quint64 roundTrips);

  private:
    friend struct sshcore::ChannelAccess;
    explicit SshClient(std::shared_ptr<sshcore::Core> core);
    void onDisconnected(const QString& reason);

    std::shared_ptr<sshcore::Core> core_;
    SshHostKey hostKey_;
    bool connected_ = true;
    QString reason_;
    quint64 roundTrips_ = 0;
};
