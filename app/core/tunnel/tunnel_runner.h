// Runs a host's port forwards (local, remote, dynamic) for one terminal tab over one SSH connection of its
// own, opened when a forward first needs it and opened again after it has ended. Keeps a status per forward
// (keyed by the forward record itself) and emits changed() whenever one changes.
#pragma once

#include "app/core/hosts/port_forward.h"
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
    // Stops everything in the background; no more notifications.
    void dispose();
    bool disposed() const { return disposed_; }

  signals:
    void changed();

  private:
    struct Remote;
    class Server;
    struct Teardown;

    QCoro::Task<std::shared_ptr<SshClient>> ssh();
    static QCoro::Task<std::shared_ptr<SshClient>> ssh(QPointer<TunnelRunner> self);
    QCoro::Task<void> startRemote(PortForwardPtr f, quint64 epoch);
    void accepted(const PortForwardPtr& f, UniqueFd socket);
    void remoteEnded(const PortForwardPtr& f, SshClient* client);
    void takeIncoming(const PortForwardPtr& f);
    Teardown takeOut(const PortForwardPtr& f);
    static QCoro::Task<void> tearDown(Teardown t, std::chrono::milliseconds cancelLimit);
    void setStatus(const PortForwardPtr& f, TunnelStatus s, bool notify = true);
    bool current(const PortForwardPtr& f, quint64 epoch) const;

    OpenClient openClient_;
    Limits limits_;
    std::shared_ptr<TunnelAttempt> client_;
    std::map<PortForwardPtr, TunnelStatus> statuses_;
    std::map<PortForwardPtr, std::unique_ptr<Server>> servers_;
    std::map<PortForwardPtr, std::unique_ptr<Remote>> remotes_;
    std::map<PortForwardPtr, quint64> epochs_; // bumped by every start and stop
    bool disposed_ = false;
};
