/*
 * Implements the UI-thread side of an SSH connection. connect() builds a shared Core, fills a
 * ConnectJob from the parameters, starts a worker through the process's WorkerRegistry, and waits
 * for the worker's onConnected callback before it makes the client. Each later operation is a
 * closure posted to the Core that receives a Worker pointer; when that pointer is null, the
 * request fails with a closed error, and answers come back through Promises that the coroutines
 * await. The Core's ui() block is the state both sides share: the client pointer, the end flag and
 * reason, the end waiters and the connect callbacks. The ChannelAccess functions update that block
 * and emit the client's signals.
 */
#include "platform/ssh/ssh_client.h"

#include "platform/async/result.h"
#include "platform/async/spawn.h"
#include "platform/ssh/session_core.h"
#include "platform/ssh/ssh_agent_server.h"
#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_errors.h"
#include "platform/ssh/ssh_remote_forward.h"
#include "platform/ssh/worker_registry.h"

using nuvrel::async::Promise;
using nuvrel::async::Unit;
using sshcore::ChannelAccess;
using sshcore::ChannelSpec;
using sshcore::Core;
using sshcore::Worker;

namespace {

// Runs the caller's host-key check and always answers the Core. A missing callback or one that
// throws counts as a refusal. The Core is held weakly, so a pending prompt does not keep a
// finished connection alive; if the Core is gone, the answer is dropped.
QCoro::Task<void> askHostKey(std::weak_ptr<Core> weak, std::function<QCoro::Task<bool>(SshHostKey)> verify,
                             SshHostKey key) {
    bool ok = false;
    try {
        if (verify) ok = co_await verify(key);
    } catch (...) {
        ok = false;
    }
    if (auto core = weak.lock()) core->answerHostKey(ok);
}

// A missing callback, a thrown exception or nullopt all answer nullopt, which declines that login
// method. The password is converted to UTF-8, and the QString is then overwritten with zero
// characters so the plain text does not stay in this coroutine's copy.
QCoro::Task<void> askPassword(std::weak_ptr<Core> weak,
                              std::function<QCoro::Task<std::optional<QString>>()> ask) {
    std::optional<QString> pw;
    try {
        if (ask) pw = co_await ask();
    } catch (...) {
        pw.reset();
    }
    std::optional<QByteArray> utf8;
    if (pw) {
        utf8 = pw->toUtf8();
        pw->fill(QChar(0));
    }
    if (auto core = weak.lock()) core->answerPassword(std::move(utf8));
}

// The error that every posted request fails with when no Worker is there to run it.
std::exception_ptr closedError() {
    return std::make_exception_ptr(SshError(SshErrorKind::closed, "connection closed"));
}

// Wires the spec's opened and failed callbacks to one promise, then posts the spec. The spec sits
// behind a shared_ptr, so the posted closure copies only a pointer and the spec is moved out once
// on the worker. The opened callback builds the SshChannel from the Core and the new channel id.
QCoro::Task<std::unique_ptr<SshChannel>> openChannel(std::shared_ptr<Core> core, ChannelSpec req) {
    Promise<std::unique_ptr<SshChannel>> done;
    req.opened = [done, core](uint32_t id) mutable { done.resolve(ChannelAccess::makeChannel(core, id)); };
    req.failed = [done](std::exception_ptr e) mutable { done.fail(e); };
    auto shared = std::make_shared<ChannelSpec>(std::move(req));
    core->post([shared](Worker* w) {
        if (w)
            w->openChannel(std::move(*shared));
        else
            shared->failed(closedError());
    });
    co_return co_await done;
}

// Like openChannel, but for channels the worker pumps itself (a bridge or a forwarded socket):
// only the success of the opening is reported, and no SshChannel is made.
QCoro::Task<void> openPumped(std::shared_ptr<Core> core, ChannelSpec req) {
    Promise<Unit> done;
    req.opened = [done](uint32_t) mutable { done.resolve({}); };
    req.failed = [done](std::exception_ptr e) mutable { done.fail(e); };
    auto shared = std::make_shared<ChannelSpec>(std::move(req));
    core->post([shared](Worker* w) {
        if (w)
            w->openChannel(std::move(*shared));
        else
            shared->failed(closedError());
    });
    co_await done;
}

} // namespace

QCoro::Task<std::unique_ptr<SshClient>> SshClient::connect(SshConnectParams params) {
    auto core = std::make_shared<Core>();
    sshcore::ConnectJob job;
    job.host = params.host.toStdString();
    job.port = params.port;
    job.user = params.user.toStdString();
    job.socket = std::move(params.socket);
    // Only whether a password callback exists goes to the worker; the password itself is asked for
    // later through onPassword.
    job.offerPassword = bool(params.password);
    job.hostKeyAlgorithms = params.hostKeyAlgorithms.toStdString();
    job.ciphers = params.ciphers.toStdString();
    job.limits = params.limits;
    std::unique_ptr<SshAgentServer> agent;
    // With identities, a stream pair is made: one end serves the in-process agent with those
    // identities, and the other becomes the worker's agent socket. With no identities, no agent
    // exists.
    if (!params.identities.empty()) {
        auto [ours, libssh] = withSshErrors([] { return makeStreamPair(SshBridgeKind::socketPair); });
        agent = std::make_unique<SshAgentServer>(std::move(ours), params.identities);
        job.agentSocket = std::move(libssh);
    }
    Promise<SshHostKey> done;
    // onConnected settles the connect: an exception fails it, otherwise the host key is kept for
    // the client.
    core->ui().onConnected = [done](std::exception_ptr e, SshHostKey key) mutable {
        if (e)
            done.fail(e);
        else
            done.resolve(std::move(key));
    };
    // These callbacks are stored inside the Core, so they capture it weakly; a shared capture
    // would make the Core own a reference to itself.
    std::weak_ptr<Core> weak = core;
    core->ui().onHostKey = [weak, verify = params.verifyHostKey](SshHostKey key) {
        nuvrel::async::spawn(askHostKey(weak, verify, key), {}); // answers the worker whatever happens
    };
    core->ui().onPassword = [weak, ask = params.password] {
        nuvrel::async::spawn(askPassword(weak, ask), {});
    };

    // The job moves into a shared_ptr so that the start closure copies only a pointer; runWorker
    // takes the job out when it runs.
    auto shared = std::make_shared<sshcore::ConnectJob>(std::move(job));
    sshcore::WorkerRegistry::process().start(
        core, [core, shared] { sshcore::runWorker(core, std::move(*shared)); });

    // The callbacks are cleared after both success and failure, so a later report from the worker
    // cannot reach this finished promise or the captured user callbacks.
    auto clearCallbacks = [&] {
        core->ui().onConnected = nullptr;
        core->ui().onHostKey = nullptr;
        core->ui().onPassword = nullptr;
    };
    SshHostKey key;
    try {
        key = co_await done;
    } catch (...) {
        clearCallbacks();
        throw;
    }
    clearCallbacks();
    co_return ChannelAccess::makeClient(core, key);
}

// Registers as the Core's client so that disconnects and keep-alive answers reach it. If the
// connection already ended before this object existed, ended() had no client to tell, so the
// stored reason is taken over here.
SshClient::SshClient(std::shared_ptr<Core> core) : core_(std::move(core)) {
    core_->ui().client = this;
    if (core_->ui().ended) {
        connected_ = false;
        reason_ = core_->ui().endReason;
    }
}

// Unregisters before asking the worker to stop, so no later report calls into a destroyed client.
SshClient::~SshClient() {
    core_->ui().client = nullptr;
    core_->requestStop();
}

void SshClient::onDisconnected(const QString& reason) {
    connected_ = false;
    reason_ = reason;
    emit disconnected(reason);
}

QCoro::Task<std::unique_ptr<SshChannel>> SshClient::openShell(SshPty pty) {
    ChannelSpec req;
    req.start = ChannelSpec::Start::shell;
    req.pty = std::move(pty);
    return openChannel(core_, std::move(req));
}

QCoro::Task<std::unique_ptr<SshChannel>> SshClient::openExec(QString command, std::optional<SshPty> pty) {
    ChannelSpec req;
    req.start = ChannelSpec::Start::exec;
    req.arg = command.toStdString();
    req.pty = std::move(pty);
    return openChannel(core_, std::move(req));
}

QCoro::Task<std::unique_ptr<SshChannel>> SshClient::openSubsystem(QString name) {
    ChannelSpec req;
    req.start = ChannelSpec::Start::subsystem;
    req.arg = name.toStdString();
    return openChannel(core_, std::move(req));
}

QCoro::Task<std::unique_ptr<SshChannel>> SshClient::openDirectTcpip(QString host, quint16 port,
                                                                    QString originHost, quint16 originPort) {
    ChannelSpec req;
    req.kind = ChannelSpec::Kind::directTcpip;
    req.host = host.toStdString();
    req.port = port;
    req.originHost = originHost.toStdString();
    req.originPort = originPort;
    return openChannel(core_, std::move(req));
}

QCoro::Task<std::unique_ptr<SshChannel>> SshClient::openDirectTcpipTo(QByteArray host, quint16 port) {
    ChannelSpec req;
    req.kind = ChannelSpec::Kind::directTcpip;
    req.host = host.toStdString();
    req.port = port;
    req.originHost = "127.0.0.1";
    req.parked = true;
    return openChannel(core_, std::move(req));
}

QCoro::Task<UniqueFd> SshClient::openBridge(QString host, quint16 port, SshBridgeKind kind,
                                            std::optional<std::chrono::milliseconds> openLimit) {
    ChannelSpec req;
    req.kind = ChannelSpec::Kind::directTcpip;
    req.openLimit = openLimit;
    req.host = host.toStdString();
    req.port = port;
    req.bridge = kind;
    // The worker stores the caller's end of the new stream pair in this shared UniqueFd; it is
    // read only after the opening has succeeded.
    auto end = std::make_shared<UniqueFd>();
    req.bridgeEnd = end;
    co_await openPumped(core_, std::move(req));
    co_return std::move(*end);
}

QCoro::Task<void> SshClient::forwardSocket(UniqueFd socket, QString host, quint16 port) {
    ChannelSpec req;
    req.kind = ChannelSpec::Kind::directTcpip;
    req.host = host.toStdString();
    req.port = port;
    // The socket moves into the spec, so the caller no longer holds it once this call is made.
    req.pumpFd = std::move(socket);
    co_await openPumped(core_, std::move(req));
}

QCoro::Task<std::unique_ptr<SshRemoteForward>> SshClient::listenForward(QString bindAddress, quint16 port) {
    // The worker reports the forward id and the port actually bound, which differs from the
    // requested port when that was 0.
    Promise<std::pair<uint32_t, quint16>> done;
    std::string address = bindAddress.toStdString();
    core_->post([done, address, port](Worker* w) mutable {
        if (!w) {
            done.fail(closedError());
            return;
        }
        w->listenForward(
            address, port,
            [done](uint32_t id, uint16_t bound) mutable {
                done.resolve({id, bound});
            },
            [done](std::exception_ptr e) mutable { done.fail(e); });
    });
    std::shared_ptr<Core> core = core_;
    std::pair<uint32_t, quint16> got = co_await done;
    co_return ChannelAccess::makeForward(core, got.first, bindAddress, got.second);
}

QCoro::Task<SshExecResult> SshClient::run(QString command, qsizetype outputLimit) {
    std::unique_ptr<SshChannel> ch = co_await openExec(std::move(command));
    SshExecResult result;
    // Output past outputLimit is dropped per stream. With a limit of 10 and 8 bytes already held,
    // a 5-byte chunk adds only left(2) = 2 bytes; once the buffer is full, max(0, …) makes each
    // further chunk add nothing.
    auto append = [outputLimit](QByteArray& to, const QByteArray& bytes) {
        to.append(bytes.left(std::max<qsizetype>(0, outputLimit - to.size())));
    };
    QObject::connect(ch.get(), &SshChannel::received,
                     [&result, append](const QByteArray& b) { append(result.output, b); });
    QObject::connect(ch.get(), &SshChannel::receivedStderr,
                     [&result, append](const QByteArray& b) { append(result.errorOutput, b); });
    // EOF goes out at once because nothing is written to the command's input. Exit status and
    // signal are read only after the channel has closed.
    co_await ch->sendEof();
    co_await ch->waitClosed();
    result.exitStatus = ch->exitStatus();
    result.exitSignal = ch->exitSignal();
    co_return result;
}

// Completes when the worker reports the round trip; a missing worker or a failure throws.
QCoro::Task<void> SshClient::ping() {
    Promise<Unit> done;
    core_->post([done](Worker* w) mutable {
        if (!w) {
            done.fail(closedError());
            return;
        }
        w->ping([done]() mutable { done.resolve({}); },
                [done](std::exception_ptr e) mutable { done.fail(e); });
    });
    co_await done;
}

// Asks the worker to stop, then waits for ended() to run, which is the same wait as
// waitDisconnected.
QCoro::Task<void> SshClient::close() {
    core_->requestStop();
    co_await waitDisconnected();
}

QCoro::Task<void> SshClient::waitDisconnected() {
    // Already ended: return at once, because ended() runs its waiters only one time.
    if (core_->ui().ended) co_return;
    Promise<Unit> done;
    core_->ui().endWaiters.push_back([done]() mutable { done.resolve({}); });
    co_await done;
}

int SshClient::shutdownAll(std::chrono::milliseconds limit) {
    return sshcore::WorkerRegistry::process().shutdown(limit);
}

int SshClient::liveWorkers() {
    return sshcore::WorkerRegistry::process().live();
}

namespace sshcore {

std::unique_ptr<SshClient> ChannelAccess::makeClient(const std::shared_ptr<Core>& core, SshHostKey key) {
    auto client = std::unique_ptr<SshClient>(new SshClient(core));
    client->hostKey_ = std::move(key);
    return client;
}

// The flag and reason are set first so that a client built later, or a later waitDisconnected,
// sees them. The waiter list is swapped out before it is run, so it is left empty and running
// waiters cannot change the list being walked.
void ChannelAccess::ended(const std::shared_ptr<Core>& core, QString reason) {
    core->ui().ended = true;
    core->ui().endReason = reason;
    if (core->ui().client) core->ui().client->onDisconnected(reason);
    auto waiters = std::exchange(core->ui().endWaiters, {});
    for (auto& w : waiters)
        w();
}

// Dropped when no client is registered. count is the running total of answered round trips; it is
// stored, then emitted.
void ChannelAccess::keepAlive(const std::shared_ptr<Core>& core, quint64 count) {
    if (!core->ui().client) return;
    core->ui().client->roundTrips_ = count;
    emit core->ui().client->keepAliveAnswered(count);
}

} // namespace sshcore
