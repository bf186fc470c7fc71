// Channels: opening and setting them up, their reads and writes, socket pumps, and the connections that
// arrive for remote forwards.
#include "platform/net/stream_pair.h"
#include "platform/ssh/session_worker.h"
#include "platform/ssh/ssh_errors.h"

#include <libssh/server.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <vector>

namespace sshcore {
namespace {

// The forward a "forwarded-tcpip" open is for: the one listening on that address and port. A server that
// names the address its own way (not as it was asked) still reaches the only forward on that port.
Forward* forwardFor(std::map<uint32_t, Forward>& forwards, const char* address, int port) {
    Forward* onPort = nullptr;
    int sharing = 0;
    for (auto& [id, f] : forwards) {
        if (f.port != port) continue;
        if (address && f.address == address) return &f;
        onPort = &f;
        ++sharing;
    }
    return sharing == 1 ? onPort : nullptr;
}

// The worker serves every channel of the connection: a socket that blocks in recv or send while its client
// waits for an answer would freeze all of them and the keep-alive.
void setNonBlocking(const UniqueFd& fd) {
    if (fd.valid()) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
}

// The worker's buffer for reads of up to `size` bytes (the largest asked for so far), left uninitialised: a
// zeroed one would touch every page of it on each worker thread, that is at each connection's first read,
// where a read of a few bytes touches one.
char* wideBuffer(size_t size) {
    static thread_local std::unique_ptr<char[]> buffer;
    static thread_local size_t held = 0;
    if (held < size) {
        buffer.reset(new char[size]);
        held = size;
    }
    return buffer.get();
}

// Called by libssh as each data packet lands in the channel's buffer; the data stays there for the reads.
int onChannelData(WChannel& c, int isStderr) {
    if (PumpedSocket* p = c.pump(); p && !isStderr) p->buffered = true;
    if (UiChannel* u = c.ui()) u->mayHold[isStderr ? 1 : 0] = true;
    return 0;
}

} // namespace

WChannel& SessionWorker::addChannel(ssh_channel ch, ChannelSpec req) {
    auto c = std::make_unique<WChannel>();
    c->id = nextId_++;
    c->ch = ch;
    c->req = std::move(req);
    if (c->req.pumpFd.valid()) {
        PumpedSocket& p = c->io.emplace<PumpedSocket>();
        p.fd = std::move(c->req.pumpFd);
        setNonBlocking(p.fd);
    } else {
        c->ui()->parked = c->req.parked;
    }
    c->openLimit = c->req.openLimit.value_or(job_.limits.channelOpen);
    c->deadline = Clock::now() + c->openLimit;
    ssh_callbacks_init(&c->cbs);
    c->cbs.userdata = c.get();
    c->cbs.channel_exit_status_function = [](ssh_session, ssh_channel, int status, void* ud) {
        static_cast<WChannel*>(ud)->exitStatus = status;
    };
    c->cbs.channel_exit_signal_function = [](ssh_session, ssh_channel, const char* sig, int, const char*,
                                             const char*, void* ud) {
        static_cast<WChannel*>(ud)->exitSignal = sig ? sig : "";
    };
    c->cbs.channel_data_function = [](ssh_session, ssh_channel, void*, uint32_t, int isStderr, void* ud) {
        return onChannelData(*static_cast<WChannel*>(ud), isStderr);
    };
    ssh_set_channel_callbacks(ch, &c->cbs);
    WChannel& ref = *c;
    channels_.emplace(ref.id, std::move(c));
    return ref;
}

void SessionWorker::openChannel(ChannelSpec req) {
    if (req.bridge) {
        // Made here rather than on the UI thread: the loopback TCP pair connects and accepts.
        try {
            auto [ours, theirs] = withSshErrors([&] { return makeStreamPair(*req.bridge); });
            req.pumpFd = std::move(ours);
            *req.bridgeEnd = std::move(theirs);
        } catch (...) {
            auto failed = req.failed;
            auto e = std::current_exception();
            Core::toUi([failed, e = std::move(e)] { failed(e); });
            return;
        }
    }
    ssh_channel ch = ssh_channel_new(session_.get());
    if (!ch) {
        auto failed = req.failed;
        auto e =
            std::make_exception_ptr(SshError(SshErrorKind::local, "cannot create a channel: " + sshError()));
        Core::toUi([failed, e = std::move(e)] { failed(e); });
        return;
    }
    addChannel(ch, std::move(req));
}

void SessionWorker::write(uint32_t id, QByteArray data) {
    auto it = channels_.find(id);
    if (it == channels_.end() || it->second->eofQueued || it->second->closeQueued) return;
    UiChannel* u = it->second->ui();
    if (!u) return; // carried by a socket: the UI's channel is gone
    u->out.push_back(std::move(data));
    ++u->piecesQueued;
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
    if (it == channels_.end()) return;
    if (UiChannel* u = it->second->ui()) u->inFlight = std::max<qint64>(0, u->inFlight - n);
}

void SessionWorker::resize(uint32_t id, int cols, int rows) {
    auto it = channels_.find(id);
    if (it == channels_.end() || !it->second->req.pty) return;
    if (UiChannel* u = it->second->ui()) u->sizes.push_back({u->piecesQueued, cols, rows});
}

void SessionWorker::unpark(uint32_t id) {
    auto it = channels_.find(id);
    if (it == channels_.end()) return;
    if (UiChannel* u = it->second->ui()) u->parked = false;
}

void SessionWorker::carry(uint32_t id, UniqueFd socket, QByteArray toSocket, QByteArray toChannel) {
    auto it = channels_.find(id);
    if (it == channels_.end() || !it->second->ui() || it->second->closeQueued) return;
    WChannel& c = *it->second;
    UiChannel& u = *c.ui();
    // Writes queued through the UI's channel go before what the socket sends.
    QByteArray queued;
    for (const QByteArray& b : u.out)
        queued += u.outOff ? b.mid(std::exchange(u.outOff, 0)) : b;
    // The UI's channel is gone: what it kept goes with it.
    PumpedSocket& p = c.io.emplace<PumpedSocket>();
    p.fd = std::move(socket);
    setNonBlocking(p.fd);
    p.toFd = std::move(toSocket);
    p.fromFd = queued + toChannel;
    if (c.eofQueued) p.fdEof = true;
}

int SessionWorker::onMessage(ssh_message msg) {
    if (ssh_message_type(msg) != SSH_REQUEST_CHANNEL_OPEN ||
        ssh_message_subtype(msg) != SSH_CHANNEL_FORWARDED_TCPIP)
        return 1;
    Forward* fw = forwardFor(forwards_, ssh_message_channel_request_open_destination(msg),
                             ssh_message_channel_request_open_destination_port(msg));
    if (!fw) return 1;
    if (fw->waiting >= job_.limits.forwardWaiting) {
        auto core = core_;
        uint32_t fid = fw->id;
        quint64 count = ++fw->refused;
        Core::toUi([core, fid, count] { ChannelAccess::forwardRefused(core, fid, count); });
        return 1;
    }
    ssh_channel ch = ssh_message_channel_request_open_reply_accept(msg);
    if (!ch) return 0;
    ChannelSpec req;
    req.kind = ChannelSpec::Kind::directTcpip;
    req.parked = true; // most are carried to a socket, which takes them from the first byte
    WChannel& c = addChannel(ch, std::move(req));
    c.state = WChannel::State::open;
    c.forwardId = fw->id;
    c.ui()->announced = true;
    ++fw->waiting;
    auto core = core_;
    uint32_t fid = fw->id, cid = c.id;
    Core::toUi([core, fid, cid] { ChannelAccess::forwardIncoming(core, fid, cid); });
    return 0;
}

void SessionWorker::failChannel(WChannel& c, std::exception_ptr e) {
    auto failed = c.req.failed;
    if (failed) Core::toUi([failed, e = std::move(e)] { failed(e); });
    ssh_remove_channel_callbacks(c.ch, &c.cbs);
    // A channel the server never confirmed has no far end to send EOF or CLOSE to.
    if (ssh_channel_is_open(c.ch)) ssh_channel_close(c.ch);
    ssh_channel_free(c.ch);
    channels_.erase(c.id);
}

void SessionWorker::finishChannel(WChannel& c, const QString& reason) {
    if (const UiChannel* u = c.ui(); u && u->announced) {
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
        if (Clock::now() >= c.deadline) {
            failChannel(c, std::make_exception_ptr(SshTimeout(SshErrorKind::channelTimeout,
                                                              "opening the channel timed out", c.openLimit)));
            return false;
        }
        return false;
    }
    if (rc != SSH_OK) {
        std::string what = sshError();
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
    if (UiChannel* u = c.ui()) u->announced = true;
    Core::toUi([opened, id] { opened(id); });
    return true;
}

void SessionWorker::serviceIo(WChannel& c) {
    auto core = core_;
    uint32_t id = c.id;
    UiChannel& u = *c.ui();
    for (int isStderr = 0; isStderr < 2 && !u.parked; ++isStderr) {
        // All that is there now crosses to the UI thread as one piece: one event and one hand-back each.
        QByteArray bytes;
        while (u.inFlight < readAhead) {
            int n;
            if (!isStderr && c.sinceWiden >= widenEvery) {
                // Waits for nothing (time limit 0); reads what is there, up to the wide window.
                char* wide = wideBuffer(wideWindow);
                n = ssh_channel_read_timeout(c.ch, wide, wideWindow, 0, 0);
                c.sinceWiden = 0;
                if (n > 0) bytes.append(wide, n);
            } else {
                // Read straight into the piece that crosses, sized once for what libssh holds (asking may
                // read the session when nothing is held, and data that it reads sets the mark again).
                u.mayHold[isStderr] = false;
                const int held = ssh_channel_poll(c.ch, isStderr);
                if (held <= 0) break;
                const qsizetype at = bytes.size();
                const qsizetype take =
                    std::min<qsizetype>(held, std::max<qsizetype>(readAhead - u.inFlight, chunk));
                bytes.resize(at + take);
                n = ssh_channel_read_nonblocking(c.ch, bytes.data() + at, uint32_t(take), isStderr);
                bytes.truncate(at + std::max(n, 0));
            }
            if (n <= 0) break;
            if (!isStderr) c.sinceWiden += n;
            u.inFlight += n;
        }
        if (bytes.isEmpty()) continue;
        bool err = isStderr;
        Core::toUi([core, id, bytes = std::move(bytes), err] { ChannelAccess::data(core, id, bytes, err); });
    }
    if (!u.eofPosted && ssh_channel_is_eof(c.ch)) {
        u.eofPosted = true;
        Core::toUi([core, id] { ChannelAccess::eof(core, id); });
    }
    qint64 written = 0;
    auto sendSizes = [&c, &u] {
        while (u.sizeDue() && ssh_channel_is_open(c.ch)) {
            UiChannel::PendingSize size = u.sizes.front();
            u.sizes.pop_front();
            // Of sizes with nothing written between them, only the last matters.
            if (!u.sizeDue() || u.sizes.front().after != size.after)
                ssh_channel_change_pty_size(c.ch, size.cols, size.rows);
        }
    };
    sendSizes();
    while (!u.out.empty() && !writeBlocked() && ssh_channel_is_open(c.ch)) {
        uint32_t window = ssh_channel_window_size(c.ch);
        if (window == 0) break;
        const QByteArray& front = u.out.front();
        uint32_t n =
            uint32_t(std::min<qsizetype>({front.size() - u.outOff, qsizetype(window), qsizetype(chunk)}));
        int rc = ssh_channel_write(c.ch, front.constData() + u.outOff, n);
        if (rc < 0) {
            u.out.clear();
            c.closeQueued = true;
            break;
        }
        written += rc;
        u.outOff += rc;
        if (u.outOff == front.size()) {
            u.out.pop_front();
            u.outOff = 0;
            ++u.piecesSent;
            sendSizes();
        }
        if (uint32_t(rc) < n) break;
    }
    if (written > 0) Core::toUi([core, id, written] { ChannelAccess::written(core, id, written); });
    if (u.out.empty() && c.eofQueued && !c.eofSent && ssh_channel_is_open(c.ch)) {
        ssh_channel_send_eof(c.ch);
        c.eofSent = true;
    }
}

void SessionWorker::servicePump(WChannel& c) {
    PumpedSocket& p = *c.pump();
    // Channel to socket, until the socket would block or the channel has nothing buffered. What the channel
    // holds goes out in one send straight from the read; only what the socket does not take is kept, and
    // nothing more is read while it waits, so the window closes behind a slow socket.
    char* scratch = wideBuffer(pumpWindow);
    while (!p.fdFailed) {
        const char* from = nullptr;
        qsizetype size = 0;
        const bool held = p.toFdOff < p.toFd.size();
        if (held) {
            from = p.toFd.constData() + p.toFdOff;
            size = p.toFd.size() - p.toFdOff;
        } else {
            p.toFd.clear();
            p.toFdOff = 0;
            int n;
            uint32_t asked;
            if (c.sinceWiden >= widenEvery) {
                // Waits for nothing (time limit 0); reads what is there, up to the wide window.
                asked = pumpWindow;
                n = ssh_channel_read_timeout(c.ch, scratch, asked, 0, 0);
                c.sinceWiden = 0;
            } else {
                if (!p.buffered) break;
                asked = uint32_t(pumpChunk);
                n = ssh_channel_read_timeout(c.ch, scratch, asked, 0, 0);
            }
            if (n < int(asked)) p.buffered = false;
            if (n <= 0) break;
            c.sinceWiden += n;
            from = scratch;
            size = n;
        }
        ssize_t n = ::send(p.fd.get(), from, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        const bool interrupted = n < 0 && errno == EINTR;
        if (n < 0 && !interrupted && errno != EAGAIN && errno != EWOULDBLOCK) {
            p.fdFailed = true;
            break;
        }
        const qsizetype sent = std::max<ssize_t>(n, 0);
        if (held)
            p.toFdOff += sent;
        else if (sent < size)
            p.toFd = QByteArray(from + sent, size - sent);
        if (sent < size && !interrupted) break;
    }
    if (p.toFdOff == p.toFd.size() && !p.fdShut && ssh_channel_is_eof(c.ch)) {
        ::shutdown(p.fd.get(), SHUT_WR);
        p.fdShut = true;
    }
    // Socket to channel, until the socket is empty or the window or libssh's output is full.
    while (!p.fdFailed && ssh_channel_is_open(c.ch)) {
        if (p.fromFdOff == p.fromFd.size()) {
            if (p.fdEof || !p.fdReadable) break;
            p.fromFdOff = 0;
            // Received straight into the held bytes, whose room stays while the socket keeps sending; an
            // idle socket holds none.
            p.fromFd.resize(qsizetype(chunk));
            ssize_t n = ::recv(p.fd.get(), p.fromFd.data(), chunk, MSG_DONTWAIT);
            p.fromFd.truncate(std::max<ssize_t>(n, 0));
            if (n == 0) {
                p.fromFd.clear();
                p.fdEof = true;
                break;
            }
            if (n < 0) {
                p.fromFd.clear();
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    p.fdReadable = false;
                else if (errno != EINTR)
                    p.fdFailed = true;
                break;
            }
        }
        if (writeBlocked()) break;
        uint32_t window = ssh_channel_window_size(c.ch);
        if (window == 0) break;
        uint32_t n = uint32_t(std::min<qsizetype>(p.fromFd.size() - p.fromFdOff, qsizetype(window)));
        int rc = ssh_channel_write(c.ch, p.fromFd.constData() + p.fromFdOff, n);
        if (rc < 0) {
            p.fdFailed = true;
            break;
        }
        p.fromFdOff += rc;
        if (uint32_t(rc) < n) break;
    }
    if (p.fdEof && p.fromFdOff == p.fromFd.size() && !c.eofSent && ssh_channel_is_open(c.ch)) {
        ssh_channel_send_eof(c.ch);
        c.eofSent = true;
    }
}

void SessionWorker::serviceChannel(WChannel& c) {
    if (c.state != WChannel::State::open && !serviceOpening(c)) return;
    if (c.closeQueued) {
        finishChannel(c, QStringLiteral("closed"));
        return;
    }
    if (PumpedSocket* p = c.pump()) {
        servicePump(c);
        // Polled last: on an empty buffer the poll itself reads the session.
        if (p->fdFailed || (c.eofSent && p->fdShut) ||
            (ssh_channel_is_closed(c.ch) && p->toFdOff == p->toFd.size() && ssh_channel_poll(c.ch, 0) <= 0))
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

} // namespace sshcore
