// The loop: commands from the UI thread, the keep-alive and the forward requests, one poll over the
// session, the wake pipe and the pumped sockets, and the teardown.
#include "platform/net/tcp_ack.h"
#include "platform/ssh/session_worker.h"
#include "platform/ssh/ssh_errors.h"

#include <libssh/server.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sshcore {

void SessionWorker::listenForward(std::string address, uint16_t port,
                                  std::function<void(uint32_t, uint16_t)> done,
                                  std::function<void(std::exception_ptr)> failed) {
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
    GlobalOp op;
    op.kind = GlobalOp::Kind::probe;
    op.ok = std::move(done);
    op.failed = std::move(failed);
    globals_.push_back(std::move(op));
}

void SessionWorker::serviceGlobals() {
    ssh_session s = session_.get();
    Clock::time_point now = Clock::now();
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
            rc = ssh_channel_cancel_forward(s, probeAddress, 0);
            break;
        case GlobalOp::Kind::listen: {
            const std::string before = ssh_get_error(s);
            rc = ssh_channel_listen_forward(s, op.address.c_str(), op.port, &bound);
            // libssh reads the port the server chose from the last packet it took in, which is the answer
            // only when nothing came after it; otherwise the call fails without an error of its own while
            // the server listens on a port not known here. That listener is left unused until the
            // connection ends, and the server is asked again.
            if (rc == SSH_ERROR && op.port == 0 && ssh_is_connected(s) && before == ssh_get_error(s) &&
                op.portUnread < 3) {
                ++op.portUnread;
                continue;
            }
            break;
        }
        case GlobalOp::Kind::cancel:
            rc = ssh_channel_cancel_forward(s, op.address.c_str(), op.port);
            break;
        }
        if (rc == SSH_AGAIN) {
            if (op.kind == GlobalOp::Kind::probe && job_.limits.keepAliveMissedLimit > 0 &&
                now - op.sentAt > job_.limits.keepAliveInterval * job_.limits.keepAliveMissedLimit)
                fatal_ = "no answer to keep-alive";
            return;
        }
        bool answered = rc == SSH_OK || ssh_get_error_code(s) == SSH_REQUEST_DENIED;
        GlobalOp done = std::move(op);
        globals_.pop_front();
        if (done.periodic) periodicProbeQueued_ = false;
        if (!answered) {
            if (done.failed) {
                auto e = std::make_exception_ptr(
                    SshError(SshErrorKind::closed, "connection closed: " + sshError()));
                Core::toUi([f = done.failed, e = std::move(e)] { f(e); });
            }
            continue;
        }
        switch (done.kind) {
        case GlobalOp::Kind::probe: {
            quint64 count = ++roundTrips_;
            auto core = core_;
            Core::toUi([core, count] { ChannelAccess::keepAlive(core, count); });
            if (done.ok) Core::toUi(done.ok);
            break;
        }
        case GlobalOp::Kind::listen:
            if (rc == SSH_OK && done.port == 0 && (bound <= 0 || bound > 65535)) {
                auto e = std::make_exception_ptr(
                    SshError(SshErrorKind::protocol, "the server did not say which port it listens on"));
                Core::toUi([f = done.failed, e = std::move(e)] { f(e); });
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
                Core::toUi([f = done.failed, e = std::move(e)] { f(e); });
            }
            break;
        case GlobalOp::Kind::cancel:
            if (rc == SSH_OK) {
                Core::toUi(done.ok);
            } else {
                auto e = std::make_exception_ptr(
                    SshRequestDenied(SshErrorKind::forwardRefused, "server refused to cancel the forward"));
                Core::toUi([f = done.failed, e = std::move(e)] { f(e); });
            }
            break;
        }
    }
}

void SessionWorker::service() {
    for (auto it = channels_.begin(); it != channels_.end();) {
        WChannel& c = *it->second;
        ++it; // serviceChannel may erase c
        serviceChannel(c);
    }
    serviceGlobals();
}

std::string SessionWorker::mainLoop() {
    ssh_session s = session_.get();
    ssh_set_blocking(s, 0);
    ssh_set_message_callback(
        s,
        [](ssh_session, ssh_message msg, void* ud) {
            return static_cast<SessionWorker*>(ud)->onMessage(msg);
        },
        this);
    event_.reset(ssh_event_new());
    if (!event_ || ssh_event_add_session(event_.get(), s) != SSH_OK) return "cannot poll the session";
    nextProbe_ = Clock::now() + job_.limits.keepAliveInterval;
    std::vector<pollfd> fds;
    for (;;) {
        for (Command& c : core_->takeCommands())
            c(this);
        if (core_->stopRequested()) return "closed";
        service();
        if (fatal_) return *fatal_;
        if (!ssh_is_connected(s)) return "connection closed: " + sshError();

        fds.clear();
        fds.push_back({core_->wakeFd(), POLLIN, 0});
        fds.push_back({ssh_get_fd(s), short(POLLIN | (writeBlocked() ? POLLOUT : 0)), 0});
        Clock::time_point wakeAt = Clock::now() + job_.limits.idleWake;
        if (job_.limits.keepAliveInterval.count() > 0) wakeAt = std::min(wakeAt, nextProbe_);
        // Decided on what the channels' marks and libssh's state say, never by asking libssh whether a
        // stream holds data: that question reads the session when the stream is empty, and the packet it
        // reads may hold another stream's data, which would then wait for the next packet or the cap.
        // Nothing here reads the session, so whatever libssh took in so far has set its marks already.
        const bool blocked = writeBlocked();
        for (auto& [id, c] : channels_) {
            PumpedSocket* p = c->pump();
            UiChannel* u = c->ui();
            if (p) p->pollIndex = -1;
            if (c->state != WChannel::State::open) {
                wakeAt = std::min(wakeAt, c->deadline);
                continue;
            }
            if (c->closeQueued || (c->eofQueued && !c->eofSent && (!u || u->out.empty())) ||
                (u && u->sizeDue())) {
                wakeAt = Clock::now();
                continue;
            }
            uint32_t window = ssh_channel_is_open(c->ch) ? ssh_channel_window_size(c->ch) : 0;
            bool canWrite = !blocked && window > 0;
            bool ready = false;
            if (p) {
                const bool drained = p->toFdOff == p->toFd.size();
                // An EOF or close that libssh took in after this channel was served.
                ready = (drained && (p->buffered || (!p->fdShut && ssh_channel_is_eof(c->ch)) ||
                                     ssh_channel_is_closed(c->ch))) ||
                        (canWrite && p->fromFdOff < p->fromFd.size());
            } else if (!u->parked) {
                ready = ((u->mayHold[0] || u->mayHold[1] || ssh_channel_is_closed(c->ch)) &&
                         u->inFlight < readAhead) ||
                        (!u->eofPosted && ssh_channel_is_eof(c->ch)) || (canWrite && !u->out.empty());
            }
            if (ready) wakeAt = Clock::now();
            if (p) {
                short ev = 0;
                if (p->fromFdOff == p->fromFd.size() && !p->fdEof) ev |= POLLIN;
                if (p->toFdOff < p->toFd.size()) ev |= POLLOUT;
                p->pollIndex = int(fds.size());
                fds.push_back({p->fd.get(), ev, 0});
            }
        }
        if (!globals_.empty()) wakeAt = std::min(wakeAt, Clock::now() + milliseconds(1000));
        Clock::time_point now = Clock::now();
        int timeout = wakeAt <= now ? 0 : int(std::chrono::ceil<milliseconds>(wakeAt - now).count());
        // Made again before every wait: what the session read and wrote since may have put the socket back
        // into delayed ACKs, which an answer the server holds back under Nagle would wait for.
        nuvrel::net::ackAtOnce(fds[1].fd);
        int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) return std::string("poll failed: ") + std::strerror(errno);
        if (fds[0].revents) core_->drainWake();
        for (auto& [id, c] : channels_)
            if (PumpedSocket* p = c->pump();
                p && p->pollIndex >= 0 && (fds[size_t(p->pollIndex)].revents & (POLLIN | POLLHUP | POLLERR)))
                p->fdReadable = true;
        if (fds[1].revents) {
            for (int i = 0; i < sessionReadsPerPass; ++i) {
                int rc = ssh_event_dopoll(event_.get(), 0);
                if (rc == SSH_ERROR && !ssh_is_connected(s)) return "connection closed: " + sshError();
                if (rc != SSH_OK) break; // nothing more to read now
            }
        }
    }
}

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
    for (auto& [id, f] : forwards_) {
        uint32_t fid = id;
        Core::toUi([core, fid] { ChannelAccess::forwardEnded(core, fid); });
    }
    forwards_.clear();
    for (GlobalOp& op : globals_) {
        if (op.failed) {
            auto e = std::make_exception_ptr(SshError(SshErrorKind::closed, "connection closed"));
            Core::toUi([f = op.failed, e = std::move(e)] { f(e); });
        }
    }
    globals_.clear();
    event_.reset();
    if (session_) {
        if (ssh_is_connected(session_.get())) ssh_disconnect(session_.get());
        session_.reset();
    }
    // libssh leaves a descriptor handed to it with SSH_OPTIONS_FD open, unless the link failed: without
    // this the TCP connection stays up after a channel was closed while its command still ran. Only the
    // number that is still this socket is closed; after a failed link it may be another file's by now.
    struct stat st {};
    if (sockFd_ >= 0 &&
        (::fstat(sockFd_, &st) != 0 ||
         std::pair<uint64_t, uint64_t>{uint64_t(st.st_dev), uint64_t(st.st_ino)} != sockFile_))
        sockFd_ = -1;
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
    core_->interruptOnStop(-1, -1);
    agentFd_ = -1;
    auto core = core_;
    QString reason;
    if (error) {
        teardown(QStringLiteral("connect failed"));
        reason = QStringLiteral("connect failed");
        // Moved, not copied: the last reference to the error must be dropped on the UI thread alone.
        Core::toUi([core, error = std::move(error)] {
            if (core->ui().onConnected) core->ui().onConnected(error, {});
        });
    } else {
        Core::toUi([core, key] {
            if (core->ui().onConnected) core->ui().onConnected(nullptr, key);
        });
        reason = QString::fromStdString(mainLoop());
        teardown(reason);
    }
    for (Command& c : core_->finish())
        Core::toUi([c = std::move(c)] { c(nullptr); });
    Core::toUi([core, reason] { ChannelAccess::ended(core, reason); });
}

void runWorker(std::shared_ptr<Core> core, ConnectJob job) {
    core->bindWorkerThread();
    SessionWorker w(std::move(core), std::move(job));
    w.run();
}

} // namespace sshcore
