/*
 * Runs port forwards over one shared SSH client. Local and dynamic forwards get a Server that
 * listens on this computer, and each accepted socket goes either to forwardSocket or to a SOCKS5
 * handshake that opens a direct-tcpip channel. Remote forwards ask the server to listen, and each
 * incoming channel is connected to the target by remoteConnection and handed to SshChannel::carry.
 * ssh() merges logins into one TunnelAttempt, backs off after failures and halts every forward on
 * a final refusal. Each start, stop or halt bumps the forward's epoch, and coroutines check
 * current() after every wait so that a superseded start changes nothing. takeOut empties the maps
 * at once, and tearDown then closes and cancels without the runner.
 */
#include "app/core/tunnel/tunnel_runner.h"

#include "app/core/base/diag.h"
#include "app/core/base/errors.h"
#include "app/core/base/spawn.h"
#include "app/core/connect/connect_ssh.h"
#include "app/core/tunnel/socks5.h"
#include "platform/async/when_fired.h"
#include "platform/net/listener.h"
#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_client.h"
#include "platform/ssh/ssh_errors.h"
#include "platform/ssh/ssh_remote_forward.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using nuvrel::async::Wake;

bool isAddressInUse(const std::exception& failure) {
    // Only a TunnelSocketError carries an operating system code, so any other failure answers
    // false whatever its text says.
    auto* s = dynamic_cast<const TunnelSocketError*>(&failure);
    if (!s) return false;
    return s->code() == 98 || s->code() == 48 || s->code() == 10048 ||
           std::strstr(failure.what(), "shared flag") != nullptr;
}

// One connection attempt, shared by everyone who needs the connection while it runs.
struct TunnelAttempt {
    // Set by runAttempt when open succeeds; its deleter only schedules deletion.
    std::shared_ptr<SshClient> client;
    // What open threw, which is shared with every caller that joined the attempt.
    std::exception_ptr error;
    // Fired once by runAttempt after client or error is set, and it wakes every waiter.
    Wake finished;
};

struct TunnelRunner::Remote {
    // Held so that the forward keeps its own connection even after the runner's client_ moves on.
    std::shared_ptr<SshClient> client;
    std::shared_ptr<SshRemoteForward> handle;
    // The three connections are kept so that takeOut and remoteEnded can cut them, and no signal
    // then reaches a removed forward.
    QMetaObject::Connection incoming;
    QMetaObject::Connection ended;
    QMetaObject::Connection refused;
};

// A listener whose accepted sockets come out as plain descriptors, while accepting is on (it starts off).
class TunnelRunner::Server : public QObject {
  public:
    explicit Server(nuvrel::net::Listener listener)
        : listener_(std::move(listener)), notifier_(listener_.descriptor(), QSocketNotifier::Read) {
        // start turns accepting on only after the login succeeds. Until then, connections wait in
        // the listen backlog.
        notifier_.setEnabled(false);
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
    }

    std::function<void(UniqueFd)> onAccepted;
    void setAccepting(bool on) { notifier_.setEnabled(on); }
    quint16 port() const { return listener_.port(); }

  private:
    // Accepts every pending connection in one go, ending when accept returns an invalid descriptor
    // because nothing more is waiting.
    void acceptWaiting() {
        QPointer<Server> self(this);
        for (;;) {
            UniqueFd s;
            try {
                s = listener_.accept();
            } catch (const nuvrel::net::NetError&) {
                // A listener that fails stops accepting until the forward is started again.
                notifier_.setEnabled(false);
                return;
            }
            if (!s.valid()) return;
            if (onAccepted) onAccepted(std::move(s));
            // onAccepted can end with this server deleted (for example a failed login that halts
            // every forward), so the loop stops before touching any member.
            if (!self) return;
        }
    }

    nuvrel::net::Listener listener_;
    QSocketNotifier notifier_; // goes before the listener closes its descriptor
};

struct TunnelRunner::Teardown {
    // Moved out of the runner's maps at once, so a new start of the same forward is free to begin
    // while this one is still being closed.
    std::unique_ptr<Server> server;
    std::unique_ptr<Remote> remote;
};

namespace {

QCoro::Task<void> runAttempt(std::shared_ptr<TunnelAttempt> a, TunnelRunner::OpenClient open);

// Listens on the port the forward names (0 takes one the system picks); a failure keeps the operating
// system's error code, which tells a port in use from other failures.
nuvrel::net::Listener listenFor(int port, bool all) {
    using namespace nuvrel::net;
    const ListenOn on = all ? ListenOn::everyAddress : ListenOn::loopback;
    // Checked before narrowing to quint16, where 70000 would otherwise wrap to 4464. EINVAL makes
    // isAddressInUse false, so the forward shows as an error, not as a busy port.
    if (port < 0 || port > 65535)
        throw TunnelSocketError(EINVAL, "Invalid port " + listenAddressText(on, port));
    try {
        return Listener::open(on, quint16(port));
    } catch (const NetError& e) {
        throw TunnelSocketError(e.code(), e.what());
    }
}

QCoro::Task<void> remoteConnection(QString host, quint16 port, std::unique_ptr<SshChannel> ch,
                                   std::chrono::milliseconds limit, nuvrel::async::Clock clock) {
    QTcpSocket sock;
    // Either outcome ends the wait: a refusal must not hold the channel until the limit. Both wakes go
    // with this frame, and the channel with them when the limit comes first. Queued: the frame, and the
    // socket with it, may end once woken, which must not happen inside the socket's own signal.
    const auto ended = [&sock] {
        // Host lookup and connecting are intermediate states; only connected or unconnected settle
        // the attempt.
        return sock.state() == QAbstractSocket::ConnectedState ||
               sock.state() == QAbstractSocket::UnconnectedState;
    };
    // The slot and the deadline hold only weak references, so a firing after this frame has ended
    // does nothing.
    auto settled = std::make_shared<Wake>();
    QObject::connect(
        &sock, &QAbstractSocket::stateChanged, &sock,
        [ended, w = std::weak_ptr<Wake>(settled)] {
            if (auto wake = w.lock(); wake && ended()) wake->fire();
        },
        Qt::QueuedConnection);
    const std::shared_ptr<Wake> deadline = clock(limit);
    spawn(nuvrel::async::whenFired(*deadline, [w = std::weak_ptr<Wake>(settled)] {
        if (auto wake = w.lock()) wake->fire();
    }));
    sock.connectToHost(host, port);
    // The state may already be final right after connectToHost; checking first avoids a wait that
    // nothing needs.
    if (!ended()) co_await *settled;
    // Refused, failed or out of time: the channel is destroyed with this frame, which closes it.
    if (sock.state() != QAbstractSocket::ConnectedState) co_return;
    // Bytes the socket has already buffered would be lost on abort, so they go ahead of everything
    // else on the channel.
    QByteArray first = sock.readAll();
    // abort closes the socket's own descriptor, and the duplicate keeps the connection open for
    // carry.
    UniqueFd fd(::dup(int(sock.socketDescriptor())));
    sock.abort();
    if (!fd.valid()) co_return;
    // As on the sockets a forward accepts: small answers leave at once instead of waiting for an ACK.
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The connection's worker carries it from here, off this thread.
    SshChannel::carry(std::move(ch), std::move(fd), std::move(first));
}

QCoro::Task<void> localConnection(QCoro::Task<std::shared_ptr<SshClient>> ssh, UniqueFd fd, QString host,
                                  quint16 port) {
    std::shared_ptr<SshClient> c;
    try {
        c = co_await std::move(ssh);
        // The socket is moved in only after the login, so a failed login closes it when the frame
        // ends.
        co_await c->forwardSocket(std::move(fd), host, port);
    } catch (...) {
        // Only this connection fails; the socket is closed with it.
    }
}

} // namespace

TunnelRunner::TunnelRunner(OpenClient openClient, QObject* parent)
    : TunnelRunner(std::move(openClient), Limits{}, parent) {}

TunnelRunner::TunnelRunner(OpenClient openClient, Limits limits, QObject* parent)
    : QObject(parent), openClient_(std::move(openClient)), limits_(limits) {
    // Every limit waits on limits_.timers, so it must never be empty.
    if (!limits_.timers) limits_.timers = &nuvrel::async::timerWake;
}

TunnelRunner::~TunnelRunner() {
    // dispose's stopAll empties the maps before its first wait, so the teardown can go on after
    // the runner is gone.
    if (!disposed_) dispose();
}

namespace {
QCoro::Task<void> runAttempt(std::shared_ptr<TunnelAttempt> a, TunnelRunner::OpenClient open) {
    try {
        std::unique_ptr<SshClient> c = co_await open();
        // Deleted later: the last holder may let go inside one of the client's own signals.
        a->client = std::shared_ptr<SshClient>(c.release(), [](SshClient* p) { p->deleteLater(); });
    } catch (...) {
        a->error = std::current_exception();
    }
    // Fired on both paths; any waiter that missed it would hang forever.
    a->finished.fire();
}
} // namespace

QCoro::Task<std::shared_ptr<SshClient>> TunnelRunner::ssh(Need need) {
    // The QPointer lets the coroutine notice, after each wait, that the runner has been destroyed.
    return ssh(QPointer<TunnelRunner>(this), need);
}

namespace {
// Counts an accepted connection among those waiting for the SSH connection while it lives.
struct WaitingConnection {
    QPointer<TunnelRunner> runner;
    int* count;
    // Counts from construction to destruction, and this spans every wait in ssh.
    WaitingConnection(QPointer<TunnelRunner> r, int* c) : runner(std::move(r)), count(c) { ++*count; }
    WaitingConnection(const WaitingConnection&) = delete;
    WaitingConnection& operator=(const WaitingConnection&) = delete;
    ~WaitingConnection() {
        // count points into the runner, so it is left alone once the runner is gone.
        if (runner) --*count;
    }
};
} // namespace

QCoro::Task<std::shared_ptr<SshClient>> TunnelRunner::ssh(QPointer<TunnelRunner> self, Need need) {
    if (!self) throw SshError(SshErrorKind::cancelled, "tunnels closed");
    std::optional<WaitingConnection> waiting;
    if (need == Need::connection) {
        // Only accepted connections are limited. With the default of 64 already waiting, the 65th
        // throws, and its socket closes with its frame.
        if (self->waiting_ >= self->limits_.waitingConnections)
            throw SshError(SshErrorKind::local, "too many connections waiting for the SSH connection");
        waiting.emplace(self, &self->waiting_);
    }
    if (std::shared_ptr<TunnelAttempt> a = self->client_) {
        // One login at a time: whoever joins a running attempt shares its outcome, its failure too.
        const bool joined = !a->finished.fired();
        co_await a->finished;
        if (a->client && a->client->isConnected()) {
            std::shared_ptr<SshClient> c = a->client; // a copy: GCC 12 moves from a returned member
            co_return c;
        }
        if (!self) throw SshError(SshErrorKind::cancelled, "tunnels closed");
        // A joiner fails as the attempt did; a late caller instead falls through and logs in
        // afresh.
        if (joined && a->error) std::rethrow_exception(a->error);
        // Compared first, because another caller may already have replaced the attempt during the
        // wait.
        if (self->client_ == a) self->client_.reset();
    }
    if (!self->client_) {
        // Within the back-off after a failed login the runner's own need fails as that login did; a
        // connection that a forward accepted is someone waiting for an answer, so it logs in at once.
        if (need != Need::connection && self->retryAt_ && self->now() < *self->retryAt_ && self->lastFailure_)
            std::rethrow_exception(self->lastFailure_);
        // Stored before spawning, so anyone who arrives while the login runs joins it instead of
        // starting a second one.
        self->client_ = std::make_shared<TunnelAttempt>();
        ++self->attempts_;
        spawn(runAttempt(self->client_, self->openClient_));
    }
    std::shared_ptr<TunnelAttempt> a = self->client_;
    co_await a->finished;
    if (a->client && a->client->isConnected()) {
        // A success resets the back-off only if this attempt is still the runner's, because
        // stopAll may have moved it out.
        if (self && self->client_ == a) {
            self->retryDelay_ = {};
            self->retryAt_.reset();
        }
        std::shared_ptr<SshClient> c = a->client; // a copy: GCC 12 moves from a returned member
        co_return c;
    }
    if (self && self->client_ == a) {
        self->client_.reset();
        // Only a thrown failure counts toward the back-off; a client that connected and then
        // dropped does not.
        if (a->error) self->attemptFailed(a->error);
    }
    if (a->error) std::rethrow_exception(a->error);
    // The client connected but was gone by the time this caller woke.
    throw SshError(SshErrorKind::closed, a->client ? a->client->disconnectReason().toStdString()
                                                   : std::string("connection closed"));
}

std::chrono::steady_clock::time_point TunnelRunner::now() const {
    return limits_.clock ? limits_.clock() : std::chrono::steady_clock::now();
}

void TunnelRunner::attemptFailed(const std::exception_ptr& error) {
    lastFailure_ = error;
    if (isFinalConnectError(error)) {
        // Logging in again for every accepted connection would only get this address blocked.
        QString message;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
        }
        halt(message);
        return;
    }
    // With the default limits, successive failures wait 500, 1000, 2000, 4000 and 8000 ms, and
    // then 10000 ms from then on, because the cap holds it there.
    retryDelay_ = retryDelay_.count() == 0 ? limits_.retryFirst : std::min(retryDelay_ * 2, limits_.retryMax);
    // ssh compares now() with this point, so a failed login's delay runs from the moment of the
    // failure.
    retryAt_ = now() + retryDelay_;
}

std::vector<PortForwardPtr> TunnelRunner::runningOrStarting() const {
    std::vector<PortForwardPtr> fs;
    auto add = [&fs](const PortForwardPtr& f) {
        // A forward can be both listening and starting, or in more than one map, so each is added
        // once.
        if (std::find(fs.begin(), fs.end(), f) == fs.end()) fs.push_back(f);
    };
    for (auto& [f, s] : servers_)
        add(f);
    for (auto& [f, r] : remotes_)
        add(f);
    for (auto& [f, st] : statuses_)
        if (st.state == TunnelState::starting) add(f);
    return fs;
}

void TunnelRunner::halt(const QString& message) {
    const std::vector<PortForwardPtr> fs = runningOrStarting();
    for (const PortForwardPtr& f : fs) {
        // The bumped epoch makes every start still in flight for the forward give up after its
        // next wait.
        ++epochs_[f];
        spawn(tearDown(takeOut(f), limits_.remoteCancel, limits_.timers));
        setStatus(f, {TunnelState::error, message});
    }
}

bool TunnelRunner::current(const PortForwardPtr& f, quint64 epoch) const {
    auto it = epochs_.find(f);
    // A start holds epoch N, and any later start, stop, halt or remote end raises it to N+1, so
    // the start no longer counts once that happens.
    return !disposed_ && it != epochs_.end() && it->second == epoch;
}

QCoro::Task<void> TunnelRunner::start(PortForwardPtr f) {
    // Ignores a forward that is already running or starting, so a double click starts nothing
    // twice.
    if (!f || disposed_ || isRunning(f) || status(f).state == TunnelState::starting) co_return;
    QPointer<TunnelRunner> self(this);
    // Switched on by the user (or the session's start): a login is tried again at once.
    retryAt_.reset();
    retryDelay_ = {};
    quint64 epoch = ++epochs_[f];
    setStatus(f, {TunnelState::starting, std::nullopt});
    if (f->kind == ForwardKind::remote) {
        co_await startRemote(f, epoch);
        co_return;
    }
    std::exception_ptr failure;
    try {
        // Listening comes before the login, so a busy port is reported at once and the port stays
        // held while the login runs.
        auto server = std::make_unique<Server>(listenFor(f->l, f->all));
        Server* s = server.get();
        // Captures this without a guard: the server belongs to the runner's map and is destroyed
        // no later than the runner.
        s->onAccepted = [this, f](UniqueFd sock) { accepted(f, std::move(sock)); };
        servers_[f] = std::move(server);
        co_await ssh();
        // A stop or restart during the login has already taken this server out, so nothing is left
        // to switch on.
        if (!self || !current(f, epoch)) co_return;
        s->setAccepting(true);
        setStatus(f, {TunnelState::active, std::nullopt});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A superseded start leaves the cleanup to whoever bumped the epoch.
    if (!self || !current(f, epoch)) co_return;
    Teardown t = takeOut(f);
    co_await tearDown(std::move(t), limits_.remoteCancel, limits_.timers);
    if (!self || !current(f, epoch)) co_return;
    TunnelStatus st{TunnelState::error, std::nullopt};
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        // portBusy only for an address already taken; every other failure is an error with its
        // text.
        st = {isAddressInUse(e) ? TunnelState::portBusy : TunnelState::error, QString::fromUtf8(e.what())};
    } catch (...) {
        st.message = QStringLiteral("unknown error");
    }
    setStatus(f, st);
}

QCoro::Task<void> TunnelRunner::startRemote(PortForwardPtr f, quint64 epoch) {
    QPointer<TunnelRunner> self(this);
    // Copied into the frame because the teardown below may run after the runner is gone.
    const std::chrono::milliseconds cancelLimit = limits_.remoteCancel;
    const nuvrel::async::Clock timers = limits_.timers;
    std::optional<TunnelStatus> failed;
    std::shared_ptr<SshClient> c;
    std::unique_ptr<SshRemoteForward> handle;
    try {
        c = co_await ssh();
        if (!self || !current(f, epoch)) co_return;
        // all listens on every server address, otherwise only on the server's localhost; port 0
        // lets the server pick.
        handle = co_await c->listenForward(f->all ? QStringLiteral("0.0.0.0") : QStringLiteral("localhost"),
                                           quint16(f->l));
    } catch (const SshRequestDenied&) {
        // byServer tells the status reader that the server, not this computer, refused the port.
        failed = TunnelStatus{TunnelState::portBusy, QStringLiteral("server refused the port"), true};
    } catch (const std::exception& e) {
        failed = TunnelStatus{isAddressInUse(e) ? TunnelState::portBusy : TunnelState::error,
                              QString::fromUtf8(e.what())};
    }
    if (!self || !current(f, epoch)) {
        // The server did set up a forward that no one wants any more, so it is cancelled in the
        // background with the copied limits.
        if (handle)
            spawn(tearDown(
                Teardown{nullptr, std::make_unique<Remote>(Remote{c, std::move(handle), {}, {}, {}})},
                cancelLimit, timers));
        co_return;
    }
    if (failed) {
        setStatus(f, *failed);
        co_return;
    }
    auto r = std::make_unique<Remote>();
    r->client = c;
    r->handle = std::shared_ptr<SshRemoteForward>(std::move(handle));
    SshClient* raw = c.get();
    r->incoming = connect(r->handle.get(), &SshRemoteForward::incoming, this, [this, f] { takeIncoming(f); });
    // status() reads the refused count live from the handle, so a change only needs a
    // notification.
    r->refused = connect(r->handle.get(), &SshRemoteForward::refusedChanged, this, &TunnelRunner::changed);
    // The raw pointer lets remoteEnded ignore a disconnect from an older client after a restart.
    r->ended = connect(raw, &SshClient::disconnected, this, [this, f, raw] { remoteEnded(f, raw); });
    remotes_[f] = std::move(r);
    setStatus(f, {TunnelState::active, std::nullopt});
    // Channels that arrived before the connections existed would otherwise never be taken.
    takeIncoming(f);
    // The client may have dropped during the wait, before the disconnect slot existed.
    if (!raw->isConnected()) remoteEnded(f, raw);
}

void TunnelRunner::takeIncoming(const PortForwardPtr& f) {
    auto it = remotes_.find(f);
    if (it == remotes_.end()) return;
    // Drains every waiting channel, and each one gets its own connection to the target with its
    // own time limit.
    while (std::unique_ptr<SshChannel> ch = it->second->handle->takeIncoming())
        spawn(remoteConnection(f->h, quint16(f->r), std::move(ch), limits_.remoteTargetConnect,
                               limits_.timers));
}

void TunnelRunner::remoteEnded(const PortForwardPtr& f, SshClient* client) {
    auto it = remotes_.find(f);
    // A signal from a client that this forward no longer uses is ignored.
    if (it == remotes_.end() || it->second->client.get() != client) return;
    std::unique_ptr<Remote> r = std::move(it->second);
    remotes_.erase(it);
    disconnect(r->incoming);
    disconnect(r->ended);
    disconnect(r->refused);
    // No tearDown: the connection is gone, so there is nothing on the server left to cancel.
    ++epochs_[f];
    setStatus(f, {TunnelState::error, QStringLiteral("connection closed")});
}

void TunnelRunner::accepted(const PortForwardPtr& f, UniqueFd socket) {
    if (f->kind == ForwardKind::local) {
        spawn(localConnection(ssh(Need::connection), std::move(socket), f->h, quint16(f->r)));
        return;
    }
    QPointer<TunnelRunner> self(this);
    // Called by the SOCKS5 handshake with the requested target; the login, the channel and the
    // handoff all happen inside it.
    socks5::Connect connect = [self](QByteArray host, quint16 port) -> QCoro::Task<socks5::Handoff> {
        return
            [](QPointer<TunnelRunner> self, QByteArray host, quint16 port) -> QCoro::Task<socks5::Handoff> {
                std::shared_ptr<SshClient> c = co_await ssh(self, Need::connection);
                auto ch =
                    std::make_shared<std::unique_ptr<SshChannel>>(co_await c->openDirectTcpipTo(host, port));
                co_return [ch](UniqueFd s) { SshChannel::carry(std::move(*ch), std::move(s)); };
            }(self, host, port);
    };
    spawn(socks5::serve(std::move(socket), std::move(connect), limits_.socksHandshake, {}, limits_.timers));
}

// Synchronous, so the maps are free before any teardown waits.
TunnelRunner::Teardown TunnelRunner::takeOut(const PortForwardPtr& f) {
    Teardown t;
    if (auto it = servers_.find(f); it != servers_.end()) {
        t.server = std::move(it->second);
        servers_.erase(it);
    }
    if (auto it = remotes_.find(f); it != remotes_.end()) {
        t.remote = std::move(it->second);
        remotes_.erase(it);
        // Cut here so that neither incoming channels nor a disconnect reach a forward that has
        // been taken out.
        disconnect(t.remote->incoming);
        disconnect(t.remote->ended);
        disconnect(t.remote->refused);
    }
    return t;
}

// Static, and it takes its limits as values, so it can run after the runner has been destroyed.
QCoro::Task<void> TunnelRunner::tearDown(Teardown t, std::chrono::milliseconds cancelLimit,
                                         nuvrel::async::Clock clock) {
    t.server.reset(); // stops listening
    if (!t.remote || !t.remote->handle) co_return;
    // The cancel runs on by itself; we wait for it at most cancelLimit.
    auto done = std::make_shared<Wake>();
    // The cancel is skipped when the forward or the client is already gone. Its failures are
    // ignored, and done fires either way.
    auto cancel = [](std::shared_ptr<Remote> r, std::shared_ptr<Wake> done) -> QCoro::Task<void> {
        try {
            if (r->handle->isActive() && r->client->isConnected()) co_await r->handle->cancel();
        } catch (...) {
        }
        done->fire();
    };
    // The Remote moves into the cancel's frame, so the handle and the client live until the cancel
    // ends even if this frame ends first.
    spawn(cancel(std::shared_ptr<Remote>(std::move(t.remote)), done));
    // A cancel that finished at once needs no timer.
    if (done->fired()) co_return;
    // The limit fires the same wake and goes with this frame, so nothing is left waiting once it is over.
    const std::shared_ptr<Wake> limit = clock(cancelLimit);
    spawn(nuvrel::async::whenFired(*limit, [done] { done->fire(); }));
    co_await *done;
}

QCoro::Task<void> TunnelRunner::stop(PortForwardPtr f) {
    if (!f) co_return;
    QPointer<TunnelRunner> self(this);
    // Bumped before anything else, so a start still running drops its result.
    ++epochs_[f];
    Teardown t = takeOut(f);
    co_await tearDown(std::move(t), limits_.remoteCancel, limits_.timers);
    // The status is set only after teardown, so the forward reads as stopped once its port is
    // free.
    if (self) setStatus(f, {TunnelState::stopped, std::nullopt});
}

QCoro::Task<void> TunnelRunner::startAll(std::vector<PortForwardPtr> forwards) {
    QPointer<TunnelRunner> self(this);
    for (const PortForwardPtr& f : forwards) {
        // A start may destroy or dispose the runner while it waits, so the list stops there.
        if (!self || disposed_) co_return;
        if (f && f->autoStart) co_await start(f);
    }
}

QCoro::Task<void> TunnelRunner::stopAll() {
    // Everything is taken out at once, so that nothing here touches the runner after the first wait.
    std::vector<Teardown> all;
    const std::vector<PortForwardPtr> fs = runningOrStarting();
    for (const PortForwardPtr& f : fs) {
        ++epochs_[f];
        all.push_back(takeOut(f));
        // Statuses are set without a notification; a single changed() follows for all of them.
        setStatus(f, {TunnelState::stopped, std::nullopt}, false);
    }
    // Moving the attempt out makes the next ssh() log in afresh.
    std::shared_ptr<TunnelAttempt> attempt = std::move(client_);
    std::chrono::milliseconds limit = limits_.remoteCancel;
    const nuvrel::async::Clock timers = limits_.timers;
    if (!disposed_) emit changed();
    for (Teardown& t : all)
        co_await tearDown(std::move(t), limit, timers);
    if (!attempt) co_return;
    // Waits for a login still running, so a client that connects late is closed, not left open.
    co_await attempt->finished;
    if (attempt->client) {
        try {
            co_await attempt->client->close();
        } catch (...) {
        }
    }
}

TunnelStatus TunnelRunner::status(const PortForwardPtr& f) const {
    auto it = statuses_.find(f);
    TunnelStatus s = it == statuses_.end() ? TunnelStatus{} : it->second;
    // The refused count is read live from the server-side handle rather than from the stored
    // status.
    if (auto r = remotes_.find(f); r != remotes_.end()) s.refused = r->second->handle->refused();
    return s;
}

quint16 TunnelRunner::boundPort(const PortForwardPtr& f) const {
    if (auto it = servers_.find(f); it != servers_.end()) return it->second->port();
    if (auto it = remotes_.find(f); it != remotes_.end()) return it->second->handle->port();
    return 0;
}

bool TunnelRunner::isRunning(const PortForwardPtr& f) const {
    // Counts forwards holding a listener or a server-side forward; a forward that is still
    // starting is not counted.
    return servers_.count(f) > 0 || remotes_.count(f) > 0;
}

int TunnelRunner::active() const {
    int n = 0;
    for (const auto& [f, st] : statuses_)
        n += st.state == TunnelState::active;
    return n;
}

void TunnelRunner::dispose() {
    if (disposed_) return;
    // Set first: setStatus then emits nothing, and current() turns false for every start in
    // flight.
    disposed_ = true;
    // Every connection to changed() is cut, so no listener hears from the runner again.
    disconnect(this, &TunnelRunner::changed, nullptr, nullptr);
    spawn(stopAll());
}

namespace {
const char* stateName(TunnelState s) {
    switch (s) {
    case TunnelState::stopped:
        return "stopped";
    case TunnelState::starting:
        return "starting";
    case TunnelState::active:
        return "active";
    case TunnelState::portBusy:
        return "portBusy";
    case TunnelState::error:
        // error breaks out of the switch, so any value the switch does not name also reads
        // "error".
        break;
    }
    return "error";
}
} // namespace

void TunnelRunner::setStatus(const PortForwardPtr& f, TunnelStatus s, bool notify) {
    // A failure's text may hold the server's own words.
    if (s.message) s.message = printableText(*s.message);
    QString line =
        QStringLiteral("tunnel ") + f->toString() + QLatin1Char(' ') + QLatin1String(stateName(s.state));
    if (s.message) line += QStringLiteral(" (") + *s.message + QLatin1Char(')');
    if (log_)
        log_(line);
    else
        Diag::log(line);
    statuses_[f] = std::move(s);
    // notify is false only for stopAll's batch, which sends one changed() itself.
    if (notify && !disposed_) emit changed();
}
