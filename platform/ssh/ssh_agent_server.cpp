/*
 * Answers ssh-agent requests on a nonblocking socket for a fixed list of identities. onReadable
 * drains the socket into in_, and processNext cuts length-prefixed requests off its front and
 * answers them in order. send appends replies to out_, and flush writes them until the socket
 * would block, then waits on the write notifier. A sign request sets busy_, so no later request is
 * answered before its signature, and the sign callback resumes processNext. A bad length,
 * oversized input or a closed peer all go through shutdown.
 */
#include "platform/ssh/ssh_agent_server.h"

#include "platform/async/spawn.h"
#include "platform/ssh/agent_protocol.h"
#include "platform/ssh/ssh_identity.h"
#include "platform/ssh/wire.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>

using ssh_wire::WireReader;
using ssh_wire::WireWriter;

namespace {

// Every outcome becomes a reply frame: an empty signature or an exception is answered as a
// failure. done runs only while the server still exists, because it touches the server's members.
QCoro::Task<void> answerSign(QPointer<SshAgentServer> self, std::shared_ptr<SshIdentity> id, QByteArray data,
                             quint32 flags, std::function<void(QByteArray)> done) {
    QByteArray frame;
    try {
        QByteArray sig = co_await id->sign(std::move(data), flags);
        frame = sig.isEmpty() ? agent::encodeFailure() : agent::encodeSignature(sig);
    } catch (...) {
        frame = agent::encodeFailure();
    }
    if (self) done(frame);
}

} // namespace

SshAgentServer::SshAgentServer(UniqueFd fd, std::vector<std::shared_ptr<SshIdentity>> identities,
                               QObject* parent)
    : QObject(parent), fd_(std::move(fd)), identities_(std::move(identities)) {
    ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
    // The write notifier starts disabled and is enabled only while out_ holds bytes the socket
    // refused, so it does not fire on every turn for a writable socket.
    readNotifier_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &SshAgentServer::onReadable);
    writeNotifier_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &SshAgentServer::flush);
}

SshAgentServer::~SshAgentServer() = default;

// Leaves fd_ invalid; processNext, send and flush all test that and stop. Buffered requests and
// replies are discarded.
void SshAgentServer::shutdown() {
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    in_.clear();
    out_.clear();
    fd_.reset();
}

void SshAgentServer::onReadable() {
    char buf[16384];
    for (;;) {
        // Reads until the socket would block, so everything that arrived is taken in one
        // notification.
        ssize_t n = ::read(fd_.get(), buf, sizeof buf);
        if (n > 0) {
            in_.append(buf, n);
            // More than one largest message plus its 4-byte prefix means the peer sends beyond the
            // limit, and the connection is dropped.
            if (in_.size() > qsizetype(agent::maxMessage) + 4) {
                shutdown();
                return;
            }
            continue;
        }
        if (n < 0 && (errno == EINTR)) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The client side went away.
        shutdown();
        return;
    }
    processNext();
}

void SshAgentServer::processNext() {
    // While a signature is pending, further requests stay in in_ so replies keep the order of
    // their requests.
    while (!busy_ && fd_.valid() && in_.size() >= 4) {
        WireReader head(QByteArrayView(in_).first(4));
        uint32_t len = head.u32();
        if (len == 0 || len > agent::maxMessage) {
            shutdown();
            return;
        }
        // An incomplete body waits; the next onReadable calls processNext again.
        if (in_.size() < qsizetype(len) + 4) return;
        QByteArray body = in_.mid(4, len);
        in_.remove(0, qsizetype(len) + 4);
        std::optional<agent::Request> req = agent::parseRequest(body);
        if (!req) {
            send(agent::encodeFailure());
            continue;
        }
        if (req->type == agent::requestIdentities) {
            std::vector<agent::IdentityEntry> list;
            for (const auto& id : identities_)
                list.push_back({id->publicKeyBlob(), id->comment()});
            send(agent::encodeIdentities(list));
            continue;
        }
        if (req->type != agent::signRequest) {
            send(agent::encodeFailure());
            continue;
        }
        std::shared_ptr<SshIdentity> match;
        // When several identities have the same key blob, the last one listed signs.
        for (const auto& id : identities_)
            if (id->publicKeyBlob() == req->keyBlob) match = id;
        if (!match) {
            send(agent::encodeFailure());
            continue;
        }
        busy_ = true;
        QPointer<SshAgentServer> self(this);
        // A failed signature is answered as a failure, so nothing escapes the task.
        nuvrel::async::spawn(answerSign(self, match, std::move(req->data), req->flags,
                                        [this](QByteArray frame) {
                                            busy_ = false;
                                            if (frame.size() > 9) ++signed_;
                                            send(frame);
                                            processNext();
                                        }),
                             {});
    }
}

void SshAgentServer::send(const QByteArray& frame) {
    if (!fd_.valid()) return;
    out_.append(frame);
    flush();
}

void SshAgentServer::flush() {
    while (!out_.isEmpty() && fd_.valid()) {
        // MSG_NOSIGNAL makes sending to a closed peer return an error here instead of raising
        // SIGPIPE.
        ssize_t n = ::send(fd_.get(), out_.constData(), out_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            out_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier_->setEnabled(true);
            return;
        }
        shutdown();
        return;
    }
    // Everything was sent, so stop watching for writability.
    if (fd_.valid()) writeNotifier_->setEnabled(false);
}
