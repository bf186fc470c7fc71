// Runs a host's port forwards (local, remote, dynamic) for one terminal tab over one SSH connection of its
// own, opened when a forward first needs it and opened again after it has ended. Keeps a status per forward
// (keyed by the forward record itself) and emits changed() whenever one changes.
#pragma once

#include "app/core/hosts/port_forward.h"
#include "platform/async/clock.h"
#include "platform/net/unique_fd.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class SshClient;
class SshChannel;
struct TunnelAttempt;

enum class TunnelState { stopped, starting, active, portBusy, error };

struct TunnelStatus {
    TunnelState state = TunnelState::stopped;
    std::optional<QString> message; // why portBusy or error
    bool byServer = false;          // portBusy: the server refused the port (message says so)
    quint64 refused = 0;            // remote, while it runs: connections it could not take
};

// A failure of this computer's sockets, with the operating system's error code.
class TunnelSocketError : public std::runtime_error {
  public:
    TunnelSocketError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// True when the failure means that the address and port are already taken.
bool isAddressInUse(const std::exception& failure);

class TunnelRunner : public QObject {
    Q_OBJECT
  public:
    using OpenClient = std::function<QCoro::Task<std::unique_ptr<SshClient>>()>;
    struct Limits {
        std::chrono::milliseconds remoteTargetConnect{10000};
        std::chrono::milliseconds remoteCancel{5000};
        std::chrono::milliseconds socksHandshake{15000};
        // After a failed login the runner's own next one waits this long, doubling up to retryMax, while a
        // connection that a forward accepts logs in again at once. A refusal that no retry mends (the login
        // or the host key refused) stops the forwards instead.
        std::chrono::milliseconds retryFirst{500};
        std::chrono::milliseconds retryMax{10000};
        // Accepted connections that may wait at once for the SSH connection to open; more are closed.
        int waitingConnections = 64;
        std::function<std::chrono::steady_clock::time_point()> clock; // the steady clock when empty
        nuvrel::async::Clock timers; // the limits above run on it; the system's timers when empty
    };

    explicit TunnelRunner(OpenClient openClient, QObject* parent = nullptr);
    TunnelRunner(OpenClient openClient, Limits limits, QObject* parent = nullptr);
    ~TunnelRunner() override;

    // Completes when the forward is active or has failed; never throws.
    QCoro::Task<void> start(PortForwardPtr forward);
    QCoro::Task<void> stop(PortForwardPtr forward);
    // Starts the forwards marked to start by themselves, one after the other, in list order.
    QCoro::Task<void> startAll(std::vector<PortForwardPtr> forwards);
    // Stops every forward and closes the connection.
    QCoro::Task<void> stopAll();

    TunnelStatus status(const PortForwardPtr& forward) const;
    bool isRunning(const PortForwardPtr& forward) const;
    // The port a forward listens on while it runs (here, or on the server for a remote one): the system's or
    // the server's pick when its port is 0. 0 when it does not listen.
    quint16 boundPort(const PortForwardPtr& forward) const;
    int active() const;
    // Connection attempts made so far (each is a login on the server).
    int attempts() const { return attempts_; }
    // Accepted connections waiting for the SSH connection.
    int waitingConnections() const { return waiting_; }
    // Where state changes are logged; Diag::log when empty.
    void setLog(std::function<void(const QString&)> log) { log_ = std::move(log); }
    // Stops everything in the background; no more notifications.
    void dispose();
    bool disposed() const { return disposed_; }

  signals:
    void changed();

  private:
    struct Remote;
    class Server;
    struct Teardown;

    // Who needs the connection: a forward being started, or a connection that a forward accepted.
    enum class Need { forward, connection };
    QCoro::Task<std::shared_ptr<SshClient>> ssh(Need need = Need::forward);
    static QCoro::Task<std::shared_ptr<SshClient>> ssh(QPointer<TunnelRunner> self, Need need);
    QCoro::Task<void> startRemote(PortForwardPtr f, quint64 epoch);
    void accepted(const PortForwardPtr& f, UniqueFd socket);
    void remoteEnded(const PortForwardPtr& f, SshClient* client);
    void takeIncoming(const PortForwardPtr& f);
    Teardown takeOut(const PortForwardPtr& f);
    static QCoro::Task<void> tearDown(Teardown t, std::chrono::milliseconds cancelLimit,
                                      nuvrel::async::Clock clock);
    void setStatus(const PortForwardPtr& f, TunnelStatus s, bool notify = true);
    bool current(const PortForwardPtr& f, quint64 epoch) const;
    void attemptFailed(const std::exception_ptr& error);
    void halt(const QString& message);
    // The forwards that listen, are set up on the server or are starting, each once.
    std::vector<PortForwardPtr> runningOrStarting() const;
    std::chrono::steady_clock::time_point now() const;

    OpenClient openClient_;
    Limits limits_;
    std::shared_ptr<TunnelAttempt> client_;
    std::map<PortForwardPtr, TunnelStatus> statuses_;
    std::map<PortForwardPtr, std::unique_ptr<Server>> servers_;
    std::map<PortForwardPtr, std::unique_ptr<Remote>> remotes_;
    std::map<PortForwardPtr, quint64> epochs_; // bumped by every start and stop
    bool disposed_ = false;
    int attempts_ = 0;
    int waiting_ = 0;
    std::function<void(const QString&)> log_;
    // No login of the runner's own before retryAt_ after a failure; it fails as that one did meanwhile.
    std::chrono::milliseconds retryDelay_{0};
    std::optional<std::chrono::steady_clock::time_point> retryAt_;
    std::exception_ptr lastFailure_;
};
