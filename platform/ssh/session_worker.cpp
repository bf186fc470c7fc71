// The worker thread of one connection: the only code that calls libssh for that session. Connecting and
// authenticating use libssh's blocking calls under a watchdog; afterwards the session is non-blocking and
// one poll loop serves commands from the UI thread, channels, forwards, bridges and the keep-alive.
#include "platform/net/stream_pair.h"
#include "platform/net/tcp_connect.h"
#include "platform/ssh/fingerprint.h"
#include "platform/ssh/session_core.h"
#include "platform/ssh/ssh_errors.h"
#include "platform/ssh/ssh_remote_forward.h"
#include "platform/ssh/watchdog.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/socket.h>

namespace sshcore {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Bytes handed to the UI thread but not yet consumed there, per channel: past this the worker stops
// reading the channel, libssh stops growing its window and the server stops sending.
constexpr qint64 readAhead = 1024 * 1024;
// Largest piece read or written per call: the size of the stack buffers in serviceIo and
// servicePump, and the cap on one ssh_channel_write in serviceIo.
constexpr size_t chunk = 64 * 1024;
// Ends of a keep-alive probe that no server has: the request is answered with failure, which is all we
// want to see.
const char* const probeAddress = "keepalive.invalid";

// Deleters for the unique_ptrs that own libssh's session, key and event handles.
struct SessionFree {
    void operator()(ssh_session s) const { ssh_free(s); }
};
struct KeyFree {
    void operator()(ssh_key k) const { ssh_key_free(k); }
};
struct EventFree {
    void operator()(ssh_event e) const { ssh_event_free(e); }
};

// detach() gives this QByteArray storage of its own first, so the cleanse writes only into that
// storage before the array is cleared.
void wipe(QByteArray& b) {
    if (!b.isEmpty()) {
        b.detach();
        OPENSSL_cleanse(b.data(), size_t(b.size()));
    }
    b.clear();
}

// The stored password answers a round only when it is one hidden question for a password: a code, a
// one-time password or a second question asked beside it must never receive it.
bool asksForThePassword(ssh_session s) {
    char echo = 0;
    // Only a round with exactly one prompt is looked at; with any other count prompt stays nullptr
    // and the answer is false. For example "Password:" with echo off lowers to "password:" and
    // passes, while "One-time password:" fails.
    const char* prompt =
        ssh_userauth_kbdint_getnprompts(s) == 1 ? ssh_userauth_kbdint_getprompt(s, 0, &echo) : nullptr;
    if (!prompt || echo) return false;
    const QByteArray text = QByteArray(prompt).toLower();
    return text.contains("password") && !text.contains("one-time") && !text.contains("one time");
}

// One channel's worker-side state. state moves from opening to setup to open in serviceOpening,
// and step counts the setup requests (0 pty, 1 start, 2 done). inFlight counts bytes posted to the
// UI and not yet acked, and out with outOff holds the UI's writes and the offset into the front
// block. When fd is valid the channel is pumped between that socket and the channel through toFd
// and fromFd instead.
struct WChannel {
    uint32_t id = 0;
    ssh_channel ch = nullptr;
    ChannelSpec req;
    enum class State { opening, setup, open } state = State::opening;
    int step = 0;
    Clock::time_point deadline;
    qint64 inFlight = 0;
    bool eofPosted = false;
    std::deque<QByteArray> out;
    qsizetype outOff = 0;
    bool eofQueued = false;
    bool eofSent = false;
    bool closeQueued = false;
    std::optional<std::pair<int, int>> resize;
    // Socket pumping (bridges and forwarded sockets).
    UniqueFd fd;
    QByteArray toFd;
    qsizetype toFdOff = 0;
    QByteArray fromFd;
    qsizetype fromFdOff = 0;
    bool fdEof = false;
    bool fdShut = false;
    bool fdFailed = false;
    // Whether the socket may have something to read: set by poll, cleared when a read would block.
    bool fdReadable = true;
    int pollIndex = -1;
    // Lives inside the heap-held WChannel, so the address registered with libssh in addChannel
    // stays fixed; it is removed before the channel is freed.
    ssh_channel_callbacks_struct cbs{};
    std::optional<int> exitStatus;
    std::string exitSignal;
    // Nonzero only for channels accepted in onMessage for a remote forward.
    uint32_t forwardId = 0;
    // Also decides whether finishChannel posts closed to the UI.
    bool announced = false; // the UI has a SshChannel for it
};

struct Forward {
    uint32_t id = 0;
    std::string address;
    uint16_t port = 0;
    // Incoming channels handed to the UI and not yet taken (forwardTaken). onMessage turns new
    // ones away once this reaches SshRemoteForward::maxWaiting.
    int waiting = 0;
};

// A queued global request that serviceGlobals drives from the front of the queue. ok answers probe
// and cancel, listened answers listen, and failed serves every kind. sentAt is set on the first
// attempt and times a probe against the keep-alive limit.
struct GlobalOp {
    enum class Kind { probe, listen, cancel } kind = Kind::probe;
    std::string address;
    uint16_t port = 0;
    uint32_t forwardId = 0;
    bool started = false;
    bool periodic = false;
    Clock::time_point sentAt;
    std::function<void()> ok;
    std::function<void(uint32_t, uint16_t)> listened;
    std::function<void(std::exception_ptr)> failed;
};

// Implements Worker for one session. Commands from Core run on this thread and mostly just queue
// state; service() and the poll loop act on that state.
class SessionWorker final : public Worker {
  public:
    SessionWorker(std::shared_ptr<Core> core, ConnectJob job)
        : core_(std::move(core)), job_(std::move(job)) {}
    void run();

    void openChannel(ChannelSpec req) override;
    void write(uint32_t id, QByteArray data) override;
    void sendEof(uint32_t id) override;
    void closeChannel(uint32_t id) override;
    void ack(uint32_t id, qint64 n) override;
    void resize(uint32_t id, int cols, int rows) override;
    void listenForward(std::string address, uint16_t port, std::function<void(uint32_t, uint16_t)> done,
                       std::function<void(std::exception_ptr)> failed) override;
    void cancelForward(uint32_t forwardId, std::function<void()> done,
                       std::function<void(std::exception_ptr)> failed) override;
    void forwardTaken(uint32_t forwardId) override;
    void ping(std::function<void()> done, std::function<void(std::exception_ptr)> failed) override;

  private:
    SshHostKey connectAndAuthenticate();
    void authenticate(Watchdog& wd);
    std::optional<QByteArray> askPassword(Watchdog& wd);
    int keyboardInteractive(const QByteArray& password);
    enum class Step { handshake, authentication };
    [[noreturn]] void throwLost(Step step);
    void onDeadline();
    std::string mainLoop();
    void service();
    void serviceChannel(WChannel& c);
    bool serviceOpening(WChannel& c);
    void serviceIo(WChannel& c);
    void servicePump(WChannel& c);
    void serviceGlobals();
    void finishChannel(WChannel& c, const QString& reason);
    void failChannel(WChannel& c, std::exception_ptr e);
    int onMessage(ssh_message msg);
    WChannel& addChannel(ssh_channel ch, ChannelSpec req);
    void teardown(const QString& reason);
    std::string sshError() const { return session_ ? ssh_get_error(session_.get()) : "no session"; }
    // While libssh holds output it could not yet write to the socket, no channel data is written
    // and the loop also polls the session socket for POLLOUT.
    bool writeBlocked() const { return ssh_get_poll_flags(session_.get()) & SSH_WRITE_PENDING; }

    std::shared_ptr<Core> core_;
    ConnectJob job_;
    std::unique_ptr<ssh_session_struct, SessionFree> session_;
    std::unique_ptr<ssh_event_struct, EventFree> event_;
    // The TCP socket handed to libssh; teardown closes it.
    int sockFd_ = -1;
    // Shut down by onDeadline from the watchdog's thread; run sets it to -1 once connecting is
    // over.
    int agentFd_ = -1;
    // One counter serves both channel ids and forward ids, starting at 1.
    uint32_t nextId_ = 1;
    std::map<uint32_t, std::unique_ptr<WChannel>> channels_;
    std::map<uint32_t, Forward> forwards_;
    std::deque<GlobalOp> globals_;
    Clock::time_point nextProbe_;
    // At most one periodic probe is queued at a time; the flag is cleared when that probe
    // completes.
    bool periodicProbeQueued_ = false;
    quint64 roundTrips_ = 0;
    // Set when the connection must end; mainLoop returns it as the reason.
    std::optional<std::string> fatal_;
    // Lets later methods in the same authentication reuse the password, so the user is asked once;
    // wiped when authenticate returns or throws.
    std::optional<QByteArray> password_;
};

// ---------------------------------------------------------------------------------------------------------
// Connecting

void SessionWorker::onDeadline() {
    {
        // Runs on the watchdog's thread. The flag ends a wait for the host key, and the shutdowns
        // make blocking libssh calls return so throwLost can tell a timeout from a failure.
        std::lock_guard lk(core_->m);
        core_->deadlineFired = true;
    }
    core_->cv.notify_all();
    // Blocking libssh calls return once their sockets are shut down.
    if (sockFd_ >= 0) ::shutdown(sockFd_, SHUT_RDWR);
    if (agentFd_ >= 0) ::shutdown(agentFd_, SHUT_RDWR);
}

// Order matters: the deadline outranks a stop, and a stop outranks the plain failure, because
// shutting the sockets down also makes libssh report an error of its own.
void SessionWorker::throwLost(Step step) {
    const bool handshake = step == Step::handshake;
    const std::string what = handshake ? "SSH handshake" : "SSH authentication";
    bool deadline, stop;
    {
        std::lock_guard lk(core_->m);
        deadline = core_->deadlineFired;
        stop = core_->stopRequested;
    }
    if (deadline)
        throw SshTimeout(handshake ? SshErrorKind::handshakeTimeout : SshErrorKind::authTimeout,
                         what + " timed out");
    if (stop) throw SshError(SshErrorKind::cancelled, "connection cancelled");
    throw SshError(handshake ? SshErrorKind::handshakeFailed : SshErrorKind::authFailed,
                   what + " failed: " + sshError());
}

SshHostKey SessionWorker::connectAndAuthenticate() {
    // Together with the wake pipe, lets a stop interrupt tcpConnect while it is still connecting.
    auto cancelled = [this] {
        std::lock_guard lk(core_->m);
        return core_->stopRequested;
    };
    // Without a socket the worker connects itself; a socket supplied by the job is switched to
    // non-blocking.
    if (!job_.socket.valid())
        job_.socket = withSshErrors([&] {
            return tcpConnect(job_.host, job_.port, {job_.limits.tcpConnect, job_.limits.addressStagger},
                              core_->wakeFd(), cancelled);
        });
    else
        ::fcntl(job_.socket.get(), F_SETFL, ::fcntl(job_.socket.get(), F_GETFL) | O_NONBLOCK);
    agentFd_ = job_.agentSocket.get();

    session_.reset(ssh_new());
    if (!session_) throw SshError(SshErrorKind::local, "cannot create an SSH session");
    ssh_session s = session_.get();
    int no = 0, yes = 1;
    int port = job_.port;
    // libssh's own timeout is placed beyond both limits together. For example, handshake 15000 ms
    // plus authentication 30000 ms gives 45 + 60 = 105 seconds.
    long timeoutSeconds = long((job_.limits.handshake + job_.limits.authentication).count() / 1000 + 60);
    // Nothing of the machine's OpenSSH setup may change the connection.
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    // No known-hosts file is consulted; the host key is judged on the UI side through onHostKey.
    ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    ssh_options_set(s, SSH_OPTIONS_STRICTHOSTKEYCHECK, &no);
    ssh_options_set(s, SSH_OPTIONS_GSSAPI_AUTH, &no);
    ssh_options_set(s, SSH_OPTIONS_NODELAY, &yes);
    ssh_options_set(s, SSH_OPTIONS_HOST, job_.host.c_str());
    ssh_options_set(s, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s, SSH_OPTIONS_USER, job_.user.c_str());
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeoutSeconds);
    if (!job_.hostKeyAlgorithms.empty() &&
        ssh_options_set(s, SSH_OPTIONS_HOSTKEYS, job_.hostKeyAlgorithms.c_str()) != SSH_OK)
        throw SshError(SshErrorKind::local, "bad host key algorithm list: " + sshError());
    if (!job_.ciphers.empty() &&
        (ssh_options_set(s, SSH_OPTIONS_CIPHERS_C_S, job_.ciphers.c_str()) != SSH_OK ||
         ssh_options_set(s, SSH_OPTIONS_CIPHERS_S_C, job_.ciphers.c_str()) != SSH_OK))
        throw SshError(SshErrorKind::local, "bad cipher list: " + sshError());
    socket_t fd = job_.socket.get();
    ssh_options_set(s, SSH_OPTIONS_FD, &fd);
    sockFd_ = fd;
    // From here on the worker owns the socket: libssh uses it but never closes it (teardown does).
    job_.socket.release();
    if (job_.agentSocket.valid()) {
        ssh_set_agent_socket(s, job_.agentSocket.get());
        job_.agentSocket.release();
    }

    // The callback runs onDeadline when an armed limit passes.
    Watchdog wd([this](const std::string&) { onDeadline(); });
    wd.arm(job_.limits.handshake, "handshake");
    // Connecting and authenticating use blocking calls; mainLoop switches the session to
    // non-blocking later.
    ssh_set_blocking(s, 1);
    if (ssh_connect(s) != SSH_OK) throwLost(Step::handshake);

    ssh_key raw = nullptr;
    if (ssh_get_server_publickey(s, &raw) != SSH_OK || !raw) throwLost(Step::handshake);
    std::unique_ptr<ssh_key_struct, KeyFree> key(raw);
    char* b64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key.get(), &b64) != SSH_OK || !b64)
        throw SshError(SshErrorKind::handshakeFailed, "cannot read the server's host key");
    // The base64 export is decoded back to the key's raw blob, which is what the fingerprint is
    // taken over.
    QByteArray blob = QByteArray::fromBase64(QByteArray(b64));
    ssh_string_free_char(b64);
    SshHostKey hk;
    hk.type = QString::fromUtf8(ssh_key_type_to_char(ssh_key_type(key.get())));
    hk.fingerprint = sshFingerprint(blob);
    auto core = core_;
    // With no host-key handler on the UI, the key is refused at once, so the wait below still
    // ends.
    Core::toUi([core, hk] {
        if (core->onHostKey)
            core->onHostKey(hk);
        else
            core->answerHostKey(false);
    });
    {
        std::unique_lock lk(core_->m);
        core_->cv.wait(lk,
                       [&] { return core_->hostKeyAnswer || core_->deadlineFired || core_->stopRequested; });
        // No answer means the deadline or a stop ended the wait. The lock is released first
        // because throwLost takes the same non-recursive mutex.
        if (!core_->hostKeyAnswer) {
            lk.unlock();
            throwLost(Step::handshake);
        }
        if (!*core_->hostKeyAnswer) throw HostKeyRefused();
    }
    // A false return from arm is reported as the handshake being lost, and throwLost picks the
    // kind from the flags.
    if (!wd.arm(job_.limits.authentication, "authentication")) throwLost(Step::handshake);
    authenticate(wd);
    // A false return from disarm is reported as lost authentication, classified by the flags in
    // the same way.
    if (!wd.disarm()) throwLost(Step::authentication);
    return hk;
}

std::optional<QByteArray> SessionWorker::askPassword(Watchdog& wd) {
    // A password given earlier in this authentication is reused without asking again.
    if (password_) return password_;
    // The wait below ends only on an answer or a stop, not on the deadline; the watchdog is paused
    // around it.
    wd.pause();
    auto core = core_;
    {
        std::lock_guard lk(core_->m);
        // Reset before the question is posted, so an earlier answer cannot end this wait.
        core_->passwordAnswered = false;
    }
    Core::toUi([core] {
        if (core->onPassword)
            core->onPassword();
        else
            core->answerPassword(std::nullopt);
    });
    std::unique_lock lk(core_->m);
    core_->cv.wait(lk, [&] { return core_->passwordAnswered || core_->stopRequested; });
    wd.resume();
    if (!core_->passwordAnswered) return std::nullopt;
    // The answer is moved into password_ and the shared slot is left empty.
    password_ = std::exchange(core_->passwordAnswer, std::nullopt);
    return password_;
}

int SessionWorker::keyboardInteractive(const QByteArray& password) {
    ssh_session s = session_.get();
    int rc = ssh_userauth_kbdint(s, nullptr, nullptr);
    // At most 8 rounds. If the server still asks after that, the result is turned into
    // SSH_AUTH_DENIED.
    for (int round = 0; rc == SSH_AUTH_INFO && round < 8; ++round) {
        // A round without prompts is a notice and is answered with no answers. Any other question is left
        // unanswered: the method fails and the next one is tried.
        if (ssh_userauth_kbdint_getnprompts(s) > 0) {
            if (!asksForThePassword(s)) return SSH_AUTH_DENIED;
            ssh_userauth_kbdint_setanswer(s, 0, password.constData());
        }
        rc = ssh_userauth_kbdint(s, nullptr, nullptr);
    }
    return rc == SSH_AUTH_INFO ? SSH_AUTH_DENIED : rc;
}

void SessionWorker::authenticate(Watchdog& wd) {
    ssh_session s = session_.get();
    // The guard runs on every return and throw, so the cached password never outlives
    // authenticate.
    struct WipeOnExit {
        std::optional<QByteArray>& pw;
        ~WipeOnExit() {
            if (pw) wipe(*pw);
            pw.reset();
        }
    } wipeGuard{password_};

    // Success here means the server let the user in without credentials.
    int rc = ssh_userauth_none(s, nullptr);
    if (rc == SSH_AUTH_SUCCESS) return;
    // An SSH_AUTH_ERROR counts as lost when a deadline or stop is flagged or the link dropped. Any
    // other result moves on to the next method.
    auto lost = [&](int code) {
        if (code != SSH_AUTH_ERROR) return false;
        bool deadline;
        {
            std::lock_guard lk(core_->m);
            deadline = core_->deadlineFired || core_->stopRequested;
        }
        return deadline || !ssh_is_connected(s);
    };
    // Always throws, choosing a timeout, a cancel or an abort from the flags.
    auto aborted = [&] {
        bool deadline, stop;
        {
            std::lock_guard lk(core_->m);
            deadline = core_->deadlineFired;
            stop = core_->stopRequested;
        }
        if (deadline) throw SshTimeout(SshErrorKind::authTimeout, "SSH authentication timed out");
        if (stop) throw SshError(SshErrorKind::cancelled, "connection cancelled");
        throw AuthAborted(std::string("Authentication aborted: ") + sshError());
    };
    if (rc == SSH_AUTH_ERROR) {
        if (lost(rc)) aborted();
        throw SshError(SshErrorKind::authFailed, "SSH authentication failed: " + sshError());
    }
    int methods = ssh_userauth_list(s, nullptr);
    std::vector<std::string> tried;
    bool agentTried = false, passwordTried = false, kbdTried = false;
    // Each method is tried at most once, in the order agent key, password, keyboard-interactive.
    // For example, the server lists publickey and password and an agent is present: the agent goes
    // first; if denied the password is asked for; if that is denied too nothing is left and the
    // error lists "publickey, password".
    for (;;) {
        if ((methods & SSH_AUTH_METHOD_PUBLICKEY) && agentFd_ >= 0 && !agentTried) {
            agentTried = true;
            tried.push_back("publickey");
            rc = ssh_userauth_agent(s, nullptr);
        } else if ((methods & SSH_AUTH_METHOD_PASSWORD) && job_.offerPassword && !passwordTried) {
            passwordTried = true;
            std::optional<QByteArray> pw = askPassword(wd);
            // A declined password skips the method and keeps it out of the list of tried methods.
            if (!pw) continue;
            tried.push_back("password");
            rc = ssh_userauth_password(s, nullptr, pw->constData());
            // Only this copy is wiped; password_ keeps the cached one for keyboard-interactive
            // until the guard runs.
            wipe(*pw);
        } else if ((methods & SSH_AUTH_METHOD_INTERACTIVE) && job_.offerPassword && !kbdTried) {
            kbdTried = true;
            std::optional<QByteArray> pw = askPassword(wd);
            if (!pw) continue;
            tried.push_back("keyboard-interactive");
            rc = keyboardInteractive(*pw);
            wipe(*pw);
        } else {
            break;
        }
        if (rc == SSH_AUTH_SUCCESS) return;
        if (lost(rc)) aborted();
        // After a partial success the server names the methods it still accepts; methods already
        // tried stay skipped by their flags.
        if (rc == SSH_AUTH_PARTIAL) methods = ssh_userauth_list(s, nullptr);
    }
    std::string list;
    for (const std::string& t : tried)
        list += (list.empty() ? "" : ", ") + t;
    throw AuthRejected("Authentication rejected: the server refused every method offered (" +
                       (list.empty() ? std::string("none usable") : list) + ")");
}

// ---------------------------------------------------------------------------------------------------------
// Commands

WChannel& SessionWorker::addChannel(ssh_channel ch, ChannelSpec req) {
    // The deadline starts when the channel is added, so the connection's channelOpen limit bounds
    // opening and setup together.
    auto c = std::make_unique<WChannel>();
    c->id = nextId_++;
    c->ch = ch;
    c->req = std::move(req);
    // Moved out of the spec, so the WChannel is the socket's one owner.
    c->fd = std::move(c->req.pumpFd);
    // The worker serves every channel of the connection: a socket that blocks in recv or send while its
    // client waits for an answer would freeze all of them and the keep-alive.
    if (c->fd.valid()) ::fcntl(c->fd.get(), F_SETFL, ::fcntl(c->fd.get(), F_GETFL) | O_NONBLOCK);
    c->deadline = Clock::now() + job_.limits.channelOpen;
    ssh_callbacks_init(&c->cbs);
    // The exit callbacks record status and signal on the WChannel; finishChannel reads them.
    c->cbs.userdata = c.get();
    c->cbs.channel_exit_status_function = [](ssh_session, ssh_channel, int status, void* ud) {
        static_cast<WChannel*>(ud)->exitStatus = status;
    };
    c->cbs.channel_exit_signal_function = [](ssh_session, ssh_channel, const char* sig, int, const char*,
                                             const char*, void* ud) {
        // A null signal name is stored as an empty string.
        static_cast<WChannel*>(ud)->exitSignal = sig ? sig : "";
    };
    ssh_set_channel_callbacks(ch, &c->cbs);
    WChannel& ref = *c;
    channels_.emplace(ref.id, std::move(c));
    return ref;
}

void SessionWorker::openChannel(ChannelSpec req) {
    // bridgeEnd must be non-null whenever bridge is set. If the pair cannot be made, only failed
    // is posted and no channel is created.
    if (req.bridge) {
        // Made here rather than on the UI thread: the loopback TCP pair connects and accepts.
        try {
            auto [ours, theirs] = withSshErrors([&] { return makeStreamPair(*req.bridge); });
            req.pumpFd = std::move(ours);
            *req.bridgeEnd = std::move(theirs);
        } catch (...) {
            auto failed = req.failed;
            auto e = std::current_exception();
            Core::toUi([failed, e] { failed(e); });
            return;
        }
    }
    // Only allocated here; serviceOpening opens it and sends the setup requests on later passes.
    ssh_channel ch = ssh_channel_new(session_.get());
    if (!ch) {
        auto failed = req.failed;
        auto e =
            std::make_exception_ptr(SshError(SshErrorKind::local, "cannot create a channel: " + sshError()));
        Core::toUi([failed, e] { failed(e); });
        return;
    }
    addChannel(ch, std::move(req));
}

void SessionWorker::write(uint32_t id, QByteArray data) {
    auto it = channels_.find(id);
    // Data for an unknown id, or sent after EOF or close was asked for, is dropped.
    if (it == channels_.end() || it->second->eofQueued || it->second->closeQueued) return;
    it->second->out.push_back(std::move(data));
}

void SessionWorker::sendEof(uint32_t id) {
    auto it = channels_.find(id);
    if (it != channels_.end()) it->second->eofQueued = true;
}

void SessionWorker::closeChannel(uint32_t id) {
    auto it = channels_.find(id);
    if (it != channels_.end()) it->second->closeQueued = true;
}

void SessionWorker::ack(uint32_t id, qint64 n) {
    auto it = channels_.find(id);
    // Clamped at 0, so acks larger than inFlight never make it negative.
    if (it != channels_.end()) it->second->inFlight = std::max<qint64>(0, it->second->inFlight - n);
}

void SessionWorker::resize(uint32_t id, int cols, int rows) {
    auto it = channels_.find(id);
    // Only pty channels take a size, and a later call before serviceIo runs replaces the pending
    // one.
    if (it != channels_.end() && it->second->req.pty) it->second->resize = std::make_pair(cols, rows);
}

void SessionWorker::listenForward(std::string address, uint16_t port,
                                  std::function<void(uint32_t, uint16_t)> done,
                                  std::function<void(std::exception_ptr)> failed) {
    // Only queued here; serviceGlobals sends it and answers through listened or failed.
    GlobalOp op;
    op.kind = GlobalOp::Kind::listen;
    op.address = std::move(address);
    op.port = port;
    op.listened = std::move(done);
    op.failed = std::move(failed);
    globals_.push_back(std::move(op));
}

void SessionWorker::cancelForward(uint32_t forwardId, std::function<void()> done,
                                  std::function<void(std::exception_ptr)> failed) {
    auto it = forwards_.find(forwardId);
    // An unknown forward is treated as already cancelled, and done is posted at once.
    if (it == forwards_.end()) {
        Core::toUi(done);
        return;
    }
    GlobalOp op;
    op.kind = GlobalOp::Kind::cancel;
    op.address = it->second.address;
    op.port = it->second.port;
    op.forwardId = forwardId;
    op.ok = std::move(done);
    op.failed = std::move(failed);
    // New connections for it are refused from now on.
    forwards_.erase(it);
    globals_.push_back(std::move(op));
}

void SessionWorker::forwardTaken(uint32_t forwardId) {
    auto it = forwards_.find(forwardId);
    if (it != forwards_.end() && it->second.waiting > 0) --it->second.waiting;
}

void SessionWorker::ping(std::function<void()> done, std::function<void(std::exception_ptr)> failed) {
    // Served like the periodic probe but with callbacks; periodic stays false, so it does not
    // clear periodicProbeQueued_.
    GlobalOp op;
    op.kind = GlobalOp::Kind::probe;
    op.ok = std::move(done);
    op.failed = std::move(failed);
    globals_.push_back(std::move(op));
}

// ---------------------------------------------------------------------------------------------------------
// The loop

int SessionWorker::onMessage(ssh_message msg) {
    // Returning 1 leaves the message to libssh's default handling; returning 0 marks it handled
    // here. Only forwarded-tcpip channel opens are taken.
    if (ssh_message_type(msg) != SSH_REQUEST_CHANNEL_OPEN ||
        ssh_message_subtype(msg) != SSH_CHANNEL_FORWARDED_TCPIP)
        return 1;
    int port = ssh_message_channel_request_open_destination_port(msg);
    Forward* fw = nullptr;
    // When several forwards share the port, the last one in id order wins.
    for (auto& [id, f] : forwards_)
        if (f.port == port) fw = &f;
    // An unknown port, or a forward whose UI already holds maxWaiting channels, is left to libssh.
    if (!fw || fw->waiting >= SshRemoteForward::maxWaiting) return 1;
    ssh_channel ch = ssh_message_channel_request_open_reply_accept(msg);
    if (!ch) return 0;
    ChannelSpec req;
    req.kind = ChannelSpec::Kind::directTcpip;
    WChannel& c = addChannel(ch, std::move(req));
    // Accepted channels need no opening or setup, and the UI learns of them through
    // forwardIncoming, so they start open and announced.
    c.state = WChannel::State::open;
    c.forwardId = fw->id;
    c.announced = true;
    ++fw->waiting;
    auto core = core_;
    uint32_t fid = fw->id, cid = c.id;
    Core::toUi([core, fid, cid] { ChannelAccess::forwardIncoming(core, fid, cid); });
    return 0;
}

void SessionWorker::failChannel(WChannel& c, std::exception_ptr e) {
    // Posts failed if set, then closes and frees the channel.
    auto failed = c.req.failed;
    if (failed) Core::toUi([failed, e] { failed(e); });
    ssh_remove_channel_callbacks(c.ch, &c.cbs);
    // A channel the server never confirmed has no far end to send EOF or CLOSE to.
    if (ssh_channel_is_open(c.ch)) ssh_channel_close(c.ch);
    ssh_channel_free(c.ch);
    // Erasing destroys c; callers must not touch it afterwards.
    channels_.erase(c.id);
}

void SessionWorker::finishChannel(WChannel& c, const QString& reason) {
    // Only channels the UI holds hear closed, with the exit status and signal that the callbacks
    // recorded.
    if (c.announced) {
        auto core = core_;
        uint32_t id = c.id;
        std::optional<int> status = c.exitStatus;
        QString sig = QString::fromStdString(c.exitSignal);
        Core::toUi([core, id, status, sig, reason] { ChannelAccess::closed(core, id, status, sig, reason); });
    }
    ssh_remove_channel_callbacks(c.ch, &c.cbs);
    if (ssh_channel_is_open(c.ch)) ssh_channel_close(c.ch);
    ssh_channel_free(c.ch);
    channels_.erase(c.id);
}

// Each call advances as far as libssh allows without blocking. SSH_AGAIN keeps state and step for
// the next pass. Returns true only on the pass where the channel becomes open.
bool SessionWorker::serviceOpening(WChannel& c) {
    int rc = SSH_OK;
    if (c.state == WChannel::State::opening) {
        if (c.req.kind == ChannelSpec::Kind::session)
            rc = ssh_channel_open_session(c.ch);
        else
            rc = ssh_channel_open_forward(c.ch, c.req.host.c_str(), c.req.port, c.req.originHost.c_str(),
                                          c.req.originPort);
        if (rc == SSH_OK) c.state = WChannel::State::setup;
    }
    while (rc == SSH_OK && c.state == WChannel::State::setup) {
        // Without a pty, step 0 sends nothing and rc stays SSH_OK. For example, exec without a pty
        // goes step 0 to 1, sends exec, reaches 2, then is open.
        if (c.step == 0 && c.req.pty) {
            rc = ssh_channel_request_pty_size(c.ch, c.req.pty->term.constData(), c.req.pty->cols,
                                              c.req.pty->rows);
        } else if (c.step == 1) {
            switch (c.req.start) {
            case ChannelSpec::Start::shell:
                rc = ssh_channel_request_shell(c.ch);
                break;
            case ChannelSpec::Start::exec:
                rc = ssh_channel_request_exec(c.ch, c.req.arg.c_str());
                break;
            case ChannelSpec::Start::subsystem:
                rc = ssh_channel_request_subsystem(c.ch, c.req.arg.c_str());
                break;
            // Nothing is started (a direct-tcpip channel); step still advances to 2.
            case ChannelSpec::Start::none:
                break;
            }
        } else if (c.step >= 2) {
            c.state = WChannel::State::open;
            break;
        }
        if (rc == SSH_OK) ++c.step;
    }
    if (rc == SSH_AGAIN) {
        // Past the deadline a still-pending open fails with channelTimeout; before it the channel
        // simply waits for the next pass.
        if (Clock::now() >= c.deadline) {
            failChannel(c, std::make_exception_ptr(
                               SshTimeout(SshErrorKind::channelTimeout, "opening the channel timed out")));
            return false;
        }
        return false;
    }
    if (rc != SSH_OK) {
        std::string what = sshError();
        // A live session means the server refused the request; otherwise the connection was lost.
        if (ssh_is_connected(session_.get()))
            failChannel(c, std::make_exception_ptr(SshRequestDenied(SshErrorKind::channelRefused, what)));
        else
            failChannel(
                c, std::make_exception_ptr(SshError(SshErrorKind::closed, "connection closed: " + what)));
        return false;
    }
    // Open and set up.
    auto opened = c.req.opened;
    uint32_t id = c.id;
    // A pumped channel is carried by the worker alone, so the UI is not told when it closes.
    c.announced = !c.fd.valid();
    Core::toUi([opened, id] { opened(id); });
    return true;
}

void SessionWorker::serviceIo(WChannel& c) {
    char buf[chunk];
    auto core = core_;
    uint32_t id = c.id;
    for (int isStderr = 0; isStderr < 2; ++isStderr) {
        // The check comes before each read, so inFlight can exceed readAhead by up to one chunk:
        // at 1,000,000 one more 65,536-byte read happens, reaching 1,065,536.
        while (c.inFlight < readAhead) {
            int n = ssh_channel_read_nonblocking(c.ch, buf, uint32_t(sizeof buf), isStderr);
            if (n <= 0) break;
            c.inFlight += n;
            QByteArray bytes(buf, n);
            bool err = isStderr;
            // Each read is posted separately, stdout before stderr within a pass.
            Core::toUi([core, id, bytes, err] { ChannelAccess::data(core, id, bytes, err); });
        }
    }
    // EOF is posted once, after the data read in this same pass.
    if (!c.eofPosted && ssh_channel_is_eof(c.ch)) {
        c.eofPosted = true;
        Core::toUi([core, id] { ChannelAccess::eof(core, id); });
    }
    qint64 written = 0;
    while (!c.out.empty() && !writeBlocked() && ssh_channel_is_open(c.ch)) {
        uint32_t window = ssh_channel_window_size(c.ch);
        if (window == 0) break;
        const QByteArray& front = c.out.front();
        // Capped by what remains of the front block, the window and chunk. For example, 100,000
        // bytes left with a 30,000-byte window writes 30,000.
        uint32_t n =
            uint32_t(std::min<qsizetype>({front.size() - c.outOff, qsizetype(window), qsizetype(chunk)}));
        int rc = ssh_channel_write(c.ch, front.constData() + c.outOff, n);
        // A failed write drops everything queued and closes the channel on the next service.
        if (rc < 0) {
            c.out.clear();
            c.closeQueued = true;
            break;
        }
        written += rc;
        c.outOff += rc;
        if (c.outOff == front.size()) {
            c.out.pop_front();
            c.outOff = 0;
        }
        // libssh took less than offered; the rest waits for the next pass.
        if (uint32_t(rc) < n) break;
    }
    // One written notice per pass carries the total, so the UI can release that many bytes.
    if (written > 0) Core::toUi([core, id, written] { ChannelAccess::written(core, id, written); });
    // EOF is sent only after every queued write has gone out.
    if (c.out.empty() && c.eofQueued && !c.eofSent && ssh_channel_is_open(c.ch)) {
        ssh_channel_send_eof(c.ch);
        c.eofSent = true;
    }
    if (c.resize && ssh_channel_is_open(c.ch)) {
        ssh_channel_change_pty_size(c.ch, c.resize->first, c.resize->second);
        c.resize.reset();
    }
}

void SessionWorker::servicePump(WChannel& c) {
    char buf[chunk];
    // Channel to socket, until the socket would block or the channel has nothing buffered.
    while (!c.fdFailed) {
        // A new piece is read from the channel only when the previous one is fully sent, so the
        // bytes reach the socket in order.
        if (c.toFdOff == c.toFd.size()) {
            c.toFd.clear();
            c.toFdOff = 0;
            int n = ssh_channel_read_nonblocking(c.ch, buf, uint32_t(sizeof buf), 0);
            if (n <= 0) break;
            c.toFd = QByteArray(buf, n);
        }
        ssize_t n = ::send(c.fd.get(), c.toFd.constData() + c.toFdOff, size_t(c.toFd.size() - c.toFdOff),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            c.toFdOff += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        else
            c.fdFailed = true;
    }
    // The socket's write side is shut down only after everything from the channel has been
    // delivered.
    if (c.toFdOff == c.toFd.size() && !c.fdShut && ssh_channel_is_eof(c.ch)) {
        ::shutdown(c.fd.get(), SHUT_WR);
        c.fdShut = true;
    }
    // Socket to channel, until the socket is empty or the window or libssh's output is full.
    while (!c.fdFailed && ssh_channel_is_open(c.ch)) {
        if (c.fromFdOff == c.fromFd.size()) {
            // fdReadable false means the last recv would have blocked; the loop sets it again
            // after poll reports the socket.
            if (c.fdEof || !c.fdReadable) break;
            c.fromFd.clear();
            c.fromFdOff = 0;
            ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                c.fromFd = QByteArray(buf, int(n));
            } else if (n == 0) {
                c.fdEof = true;
                break;
            } else {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    c.fdReadable = false;
                else if (errno != EINTR)
                    c.fdFailed = true;
                break;
            }
        }
        if (writeBlocked()) break;
        uint32_t window = ssh_channel_window_size(c.ch);
        if (window == 0) break;
        // Not capped by chunk, because each recv returns at most chunk bytes.
        uint32_t n = uint32_t(std::min<qsizetype>(c.fromFd.size() - c.fromFdOff, qsizetype(window)));
        int rc = ssh_channel_write(c.ch, c.fromFd.constData() + c.fromFdOff, n);
        if (rc < 0) {
            c.fdFailed = true;
            break;
        }
        c.fromFdOff += rc;
        if (uint32_t(rc) < n) break;
    }
    // The channel's EOF follows the socket's EOF only after the last bytes read from the socket
    // were written.
    if (c.fdEof && c.fromFdOff == c.fromFd.size() && !c.eofSent && ssh_channel_is_open(c.ch)) {
        ssh_channel_send_eof(c.ch);
        c.eofSent = true;
    }
}

// An opening channel is served only once it becomes open in this pass, and a queued close wins
// over any remaining I/O.
void SessionWorker::serviceChannel(WChannel& c) {
    if (c.state != WChannel::State::open && !serviceOpening(c)) return;
    if (c.closeQueued) {
        finishChannel(c, QStringLiteral("closed"));
        return;
    }
    if (c.fd.valid()) {
        servicePump(c);
        bool drained = c.toFdOff == c.toFd.size() && ssh_channel_poll(c.ch, 0) <= 0;
        // A pumped channel ends when its socket fails, when the channel is closed and nothing is
        // left for the socket, or when both directions have ended.
        if (c.fdFailed || (ssh_channel_is_closed(c.ch) && drained) || (c.eofSent && c.fdShut))
            finishChannel(c, QStringLiteral("closed"));
        return;
    }
    serviceIo(c);
    if (ssh_channel_is_closed(c.ch)) {
        // Deliver everything first; the close comes after the last data.
        if (ssh_channel_poll(c.ch, 0) > 0 || ssh_channel_poll(c.ch, 1) > 0) return;
        finishChannel(c, QString());
    }
}

// Keeps the periodic probe on schedule, then drives the queue from the front. While the front
// answers SSH_AGAIN nothing behind it is tried, so answers come in queue order.
void SessionWorker::serviceGlobals() {
    ssh_session s = session_.get();
    Clock::time_point now = Clock::now();
    // The schedule moves on even when the previous probe is still queued, so a slow answer never
    // piles up probes.
    if (job_.limits.keepAliveInterval.count() > 0 && now >= nextProbe_) {
        nextProbe_ = now + job_.limits.keepAliveInterval;
        if (!periodicProbeQueued_) {
            periodicProbeQueued_ = true;
            GlobalOp op;
            op.kind = GlobalOp::Kind::probe;
            op.periodic = true;
            globals_.push_back(std::move(op));
        }
    }
    while (!globals_.empty()) {
        GlobalOp& op = globals_.front();
        if (!op.started) {
            op.started = true;
            op.sentAt = now;
        }
        int rc = SSH_ERROR;
        int bound = 0; // the port the server chose, when asked for port 0
        switch (op.kind) {
        case GlobalOp::Kind::probe:
            // The probe asks to cancel a forward the server does not have; a refusal proves the
            // server is still answering.
            rc = ssh_channel_cancel_forward(s, probeAddress, 0);
            break;
        case GlobalOp::Kind::listen:
            rc = ssh_channel_listen_forward(s, op.address.c_str(), op.port, &bound);
            break;
        case GlobalOp::Kind::cancel:
            rc = ssh_channel_cancel_forward(s, op.address.c_str(), op.port);
            break;
        }
        if (rc == SSH_AGAIN) {
            // For example, an interval of 15 s and a missed limit of 3 end the connection once a
            // probe has gone more than 45 s unanswered.
            if (op.kind == GlobalOp::Kind::probe && job_.limits.keepAliveMissedLimit > 0 &&
                now - op.sentAt > job_.limits.keepAliveInterval * job_.limits.keepAliveMissedLimit)
                fatal_ = "no answer to keep-alive";
            return;
        }
        // A denial is still an answer from the server; any other failure counts as the connection
        // being lost.
        bool answered = rc == SSH_OK || ssh_get_error_code(s) == SSH_REQUEST_DENIED;
        GlobalOp done = std::move(op);
        globals_.pop_front();
        if (done.periodic) periodicProbeQueued_ = false;
        if (!answered) {
            if (done.failed) {
                auto e = std::make_exception_ptr(
                    SshError(SshErrorKind::closed, "connection closed: " + sshError()));
                Core::toUi([f = done.failed, e] { f(e); });
            }
            continue;
        }
        switch (done.kind) {
        case GlobalOp::Kind::probe: {
            // Counts every answered probe, whether periodic or from ping.
            quint64 count = ++roundTrips_;
            auto core = core_;
            Core::toUi([core, count] { ChannelAccess::keepAlive(core, count); });
            if (done.ok) Core::toUi(done.ok);
            break;
        }
        case GlobalOp::Kind::listen:
            // With port 0 the chosen port must be 1 to 65535 to be usable.
            if (rc == SSH_OK && done.port == 0 && (bound <= 0 || bound > 65535)) {
                auto e = std::make_exception_ptr(
                    SshError(SshErrorKind::protocol, "the server did not say which port it listens on"));
                Core::toUi([f = done.failed, e] { f(e); });
            } else if (rc == SSH_OK) {
                Forward f;
                f.id = nextId_++;
                f.address = done.address;
                // Arriving connections and the cancel name the port the server really listens on.
                f.port = done.port != 0 ? done.port : uint16_t(bound);
                forwards_[f.id] = f;
                uint32_t id = f.id;
                uint16_t port = f.port;
                Core::toUi([cb = done.listened, id, port] { cb(id, port); });
            } else {
                auto e = std::make_exception_ptr(
                    SshRequestDenied(SshErrorKind::forwardRefused, "server refused the port"));
                Core::toUi([f = done.failed, e] { f(e); });
            }
            break;
        case GlobalOp::Kind::cancel:
            if (rc == SSH_OK) {
                Core::toUi(done.ok);
            } else {
                auto e = std::make_exception_ptr(
                    SshRequestDenied(SshErrorKind::forwardRefused, "server refused to cancel the forward"));
                Core::toUi([f = done.failed, e] { f(e); });
            }
            break;
        }
    }
}

void SessionWorker::service() {
    for (auto it = channels_.begin(); it != channels_.end();) {
        WChannel& c = *it->second;
        // The iterator moves before the call because finishChannel and failChannel erase the
        // entry.
        ++it; // serviceChannel may erase c
        serviceChannel(c);
    }
    serviceGlobals();
}

std::string SessionWorker::mainLoop() {
    ssh_session s = session_.get();
    // From here on every libssh call returns at once, with SSH_AGAIN when it cannot finish.
    ssh_set_blocking(s, 0);
    // Incoming opens for remote forwards reach onMessage through this callback.
    ssh_set_message_callback(
        s,
        [](ssh_session, ssh_message msg, void* ud) {
            return static_cast<SessionWorker*>(ud)->onMessage(msg);
        },
        this);
    event_.reset(ssh_event_new());
    if (!event_ || ssh_event_add_session(event_.get(), s) != SSH_OK) return "cannot poll the session";
    // The first periodic probe falls due one interval after the loop starts.
    nextProbe_ = Clock::now() + job_.limits.keepAliveInterval;
    std::vector<pollfd> fds;
    for (;;) {
        // Commands run before the stop check, so their queued work is present for teardown.
        for (Command& c : core_->takeCommands())
            c(this);
        {
            std::lock_guard lk(core_->m);
            if (core_->stopRequested) return "closed";
        }
        service();
        if (fatal_) return *fatal_;
        if (!ssh_is_connected(s)) return "connection closed: " + sshError();

        fds.clear();
        fds.push_back({core_->wakeFd(), POLLIN, 0});
        fds.push_back({ssh_get_fd(s), short(POLLIN | (writeBlocked() ? POLLOUT : 0)), 0});
        // The loop wakes at least once a second even when nothing is pending.
        Clock::time_point wakeAt = Clock::now() + milliseconds(1000);
        if (job_.limits.keepAliveInterval.count() > 0) wakeAt = std::min(wakeAt, nextProbe_);
        // Asking libssh whether a channel has data may itself read packets (a window adjust, data for
        // another channel), so first ask everyone, then decide whether anything can move without waiting.
        std::vector<std::pair<bool, bool>> buffered;
        for (auto& [id, c] : channels_) {
            bool out = false, err = false;
            if (c->state == WChannel::State::open && !c->closeQueued) {
                out = ssh_channel_poll(c->ch, 0) > 0;
                // stderr is checked only for channels that talk to the UI; pumped channels carry
                // stdout alone.
                err = !c->fd.valid() && ssh_channel_poll(c->ch, 1) > 0;
            }
            buffered.emplace_back(out, err);
        }
        bool blocked = writeBlocked();
        size_t index = 0;
        for (auto& [id, c] : channels_) {
            auto [out, err] = buffered[index++];
            c->pollIndex = -1;
            if (c->state != WChannel::State::open) {
                wakeAt = std::min(wakeAt, c->deadline);
                continue;
            }
            // A queued close, an EOF ready to send or a pending resize needs no waiting, so poll
            // returns at once.
            if (c->closeQueued || (c->eofQueued && !c->eofSent && c->out.empty()) || c->resize) {
                wakeAt = Clock::now();
                continue;
            }
            uint32_t window = ssh_channel_is_open(c->ch) ? ssh_channel_window_size(c->ch) : 0;
            bool canWrite = !blocked && window > 0;
            // A pumped channel is ready when channel data can go to an empty toFd, or socket data
            // can go into the window. A UI channel is ready when it has data to read under
            // readAhead, or writes that fit.
            bool ready =
                c->fd.valid()
                    ? ((out && c->toFdOff == c->toFd.size()) || (canWrite && c->fromFdOff < c->fromFd.size()))
                    : (((out || err) && c->inFlight < readAhead) || (canWrite && !c->out.empty()));
            if (ready) wakeAt = Clock::now();
            if (c->fd.valid()) {
                short ev = 0;
                // POLLIN only once the last read from the socket is written and no EOF was seen;
                // POLLOUT while toFd still has bytes to send.
                if (c->fromFdOff == c->fromFd.size() && !c->fdEof) ev |= POLLIN;
                if (c->toFdOff < c->toFd.size()) ev |= POLLOUT;
                c->pollIndex = int(fds.size());
                fds.push_back({c->fd.get(), ev, 0});
            }
        }
        // The session socket's interest may have changed while the channels were asked.
        fds[1].events = short(POLLIN | (writeBlocked() ? POLLOUT : 0));
        // Queued global requests are retried at least once a second.
        if (!globals_.empty()) wakeAt = std::min(wakeAt, Clock::now() + milliseconds(1000));
        Clock::time_point now = Clock::now();
        // Rounded up, so a wake time 250.3 ms away gives 251 and the loop does not spin just
        // before it.
        int timeout = wakeAt <= now ? 0 : int(std::chrono::ceil<milliseconds>(wakeAt - now).count());
        int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) return std::string("poll failed: ") + std::strerror(errno);
        if (fds[0].revents) core_->drainWake();
        // POLLHUP and POLLERR also mark the socket readable, so the next recv reports the EOF or
        // the error.
        for (auto& [id, c] : channels_)
            if (c->pollIndex >= 0 && (fds[size_t(c->pollIndex)].revents & (POLLIN | POLLHUP | POLLERR)))
                c->fdReadable = true;
        if (fds[1].revents) {
            // An error is fatal only when the session is no longer connected.
            if (ssh_event_dopoll(event_.get(), 0) == SSH_ERROR && !ssh_is_connected(s))
                return "connection closed: " + sshError();
        }
    }
}

// Channels still opening fail with closed; open ones finish and carry the reason to the UI.
void SessionWorker::teardown(const QString& reason) {
    while (!channels_.empty()) {
        WChannel& c = *channels_.begin()->second;
        if (c.state != WChannel::State::open) {
            failChannel(c, std::make_exception_ptr(SshError(SshErrorKind::closed, "connection closed")));
            continue;
        }
        finishChannel(c, reason);
    }
    auto core = core_;
    // Each forward that is still listening tells the UI it ended.
    for (auto& [id, f] : forwards_) {
        uint32_t fid = id;
        Core::toUi([core, fid] { ChannelAccess::forwardEnded(core, fid); });
    }
    forwards_.clear();
    for (GlobalOp& op : globals_) {
        if (op.failed) {
            auto e = std::make_exception_ptr(SshError(SshErrorKind::closed, "connection closed"));
            Core::toUi([f = op.failed, e] { f(e); });
        }
    }
    globals_.clear();
    // The event is freed before the session it polls.
    event_.reset();
    if (session_) {
        if (ssh_is_connected(session_.get())) ssh_disconnect(session_.get());
        session_.reset();
    }
    // libssh leaves a descriptor handed to it with SSH_OPTIONS_FD open: without this the TCP connection
    // stays up after a channel was closed while its command still ran.
    if (sockFd_ >= 0) {
        ::close(sockFd_);
        sockFd_ = -1;
    }
}

void SessionWorker::run() {
    SshHostKey key;
    std::exception_ptr error;
    try {
        key = connectAndAuthenticate();
    } catch (...) {
        error = std::current_exception();
    }
    // The watchdog is gone: the descriptors must not be touched from elsewhere any more.
    agentFd_ = -1;
    auto core = core_;
    QString reason;
    if (error) {
        teardown(QStringLiteral("connect failed"));
        reason = QStringLiteral("connect failed");
        // Without a successful connect the main loop never runs, and the UI hears the error
        // through onConnected.
        Core::toUi([core, error] {
            if (core->onConnected) core->onConnected(error, {});
        });
    } else {
        Core::toUi([core, key] {
            if (core->onConnected) core->onConnected(nullptr, key);
        });
        // mainLoop returns the reason the connection ended, which teardown passes on to the
        // channels.
        reason = QString::fromStdString(mainLoop());
        teardown(reason);
    }
    // finish() runs after teardown; commands still queued, or posted later, are run on the UI
    // thread with nullptr.
    for (Command& c : core_->finish())
        Core::toUi([c = std::move(c)] { c(nullptr); });
    // Posted last, after every channel, forward and command has been answered.
    Core::toUi([core, reason] { ChannelAccess::ended(core, reason); });
}

} // namespace

void runWorker(std::shared_ptr<Core> core, ConnectJob job) {
    SessionWorker w(std::move(core), std::move(job));
    w.run();
}

} // namespace sshcore
