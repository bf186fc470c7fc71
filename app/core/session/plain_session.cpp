/*
 * Runs a plain SSH shell, or tmux, on a PTY and passes raw bytes both ways, with no framing. Typed
 * input is buffered and written in pieces by a single drainInput at a time. A run lasts until the
 * channel closes or the client disconnects. An exit status then ends the session (true); a run
 * without one returns false, a lost link.
 */
#include "app/core/session/plain_session.h"

#include "app/core/async/task_deadline.h"
#include "app/core/base/errors.h"
#include "app/core/base/spawn.h"
#include "platform/async/wake.h"
#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_client.h"

#include <QTimer>

using nuvrel::async::Wake;

// "new -A" attaches to the tmux session named "nuvrel" if it exists, else creates it; the option
// turns mouse mode on.
const char* const PlainSession::tmuxCommand = "tmux new -A -s nuvrel \\; set-option mouse on";

namespace {

// A plain host has no agent to take the diagnostics log.
SessionOptions withoutShipping(SessionOptions options) {
    options.shipping = false;
    return options;
}

} // namespace

PlainSession::PlainSession(SshConnect connect, SessionNotices notices, bool tmux, Options options)
    : SessionBase(sshConnect(std::move(connect)), std::move(notices), withoutShipping(std::move(options))),
      tmux_(tmux) {}

PlainSession::~PlainSession() = default;

QCoro::Task<bool> PlainSession::runOnce(SessionLink& link) {
    std::shared_ptr<SshClient> client = link.ssh();
    if (!client)
        throw StateError(StateError::Code::connectFailed,
                         QStringLiteral("a plain session needs an SSH connection"));
    SshPty pty;
    pty.term = terminalType;
    pty.cols = cols();
    pty.rows = rows();
    // Two statements: GCC 12 miscompiles co_await inside a conditional expression.
    std::shared_ptr<SshChannel> channel;
    if (tmux_)
        channel = co_await client->openExec(QString::fromLatin1(tmuxCommand), pty);
    else
        channel = co_await client->openShell(pty);
    // A resize that came while the channel was being opened.
    if (cols() != pty.cols || rows() != pty.rows) channel->resizePty(cols(), rows());
    channel_ = channel;
    setState(LinkState::connected);
    // tmux brings back the same session after a reconnect, while a plain shell starts anew, hence
    // the different notices.
    if (connectedBefore_) {
        emitOutput(tmux_ ? noticeLine(NoticeColour::green, notices().reconnected)
                         : noticeLine(NoticeColour::yellow, notices().reconnectedNewShell));
    }
    connectedBefore_ = true;

    auto ended = std::make_shared<Wake>();
    // Woken from the event loop, not from inside the channel's or the client's signal.
    auto wakeLater = [weak = std::weak_ptr<Wake>(ended)] {
        QTimer::singleShot(0, [weak] {
            if (std::shared_ptr<Wake> w = weak.lock()) w->fire();
        });
    };
    auto listening = std::make_unique<QObject>();
    QObject::connect(channel.get(), &SshChannel::received, listening.get(),
                     [this](const QByteArray& bytes) { emitOutput(bytes); });
    QObject::connect(channel.get(), &SshChannel::receivedStderr, listening.get(),
                     [this](const QByteArray& bytes) { emitOutput(bytes); });
    // Only closed is watched, not eof, so output after eof is still shown until the channel
    // closes.
    QObject::connect(channel.get(), &SshChannel::closed, listening.get(), wakeLater);
    QObject::connect(client.get(), &SshClient::disconnected, listening.get(), wakeLater);
    // A close or disconnect before the connections were made would be missed, so it is checked
    // here.
    if (channel->isClosed() || !client->isConnected()) wakeLater();
    co_await *ended;

    listening.reset();
    // After a disconnect the channel may still be open, so no status is read and the run counts as
    // lost.
    const std::optional<int> status = channel->isClosed() ? channel->exitStatus() : std::nullopt;
    if (channel_ == channel) channel_.reset();
    // Input not yet written is discarded with the run.
    input_.clear();
    inputHead_ = 0;
    channel->close(); // a writer still waiting gives up
    if (status) {
        if (tmux_ && *status == commandNotFound)
            emitOutput(noticeLine(NoticeColour::red, notices().tmuxMissing));
        setExitCode(status);
        co_return true;
    }
    co_return false;
}

// waiting counts only the unsent part, since the buffer still holds the already-sent prefix before
// inputHead_.
void PlainSession::write(const QByteArray& bytes) {
    if (!channel_ || bytes.isEmpty()) return;
    const qsizetype waiting = input_.size() - inputHead_;
    if (waiting + bytes.size() > inputLimit) {
        refuseInput(bytes.size(), waiting, inputLimit);
        return;
    }
    input_.append(bytes);
    if (!draining_) spawn(drainInput(shared_from_this(), channel_));
}

QCoro::Task<void> PlainSession::drainInput(std::shared_ptr<SessionBase> /*keepAlive*/,
                                           std::shared_ptr<SshChannel> channel) {
    draining_ = true;
    try {
        // In pieces, so that what the channel holds stays within its own limit and input typed during a
        // long paste follows it in order.
        while (inputHead_ < input_.size() && channel_ == channel) {
            QByteArray piece = input_.mid(inputHead_, inputPiece);
            inputHead_ += piece.size();
            if (inputHead_ == input_.size()) {
                input_.clear();
                inputHead_ = 0;
            } else if (inputHead_ > input_.size() / 2) {
                input_.remove(0, inputHead_);
                inputHead_ = 0;
            }
            co_await channel->write(std::move(piece));
        }
    } catch (...) {
        // The channel closed under the writer: what was typed meanwhile is lost, as while disconnected.
    }
    draining_ = false;
}

void PlainSession::resize(int cols, int rows) {
    storeSize(cols, rows);
    // The stored size is sent, and only while a channel is open.
    if (channel_) channel_->resizePty(this->cols(), this->rows());
}

void PlainSession::probe() {
    std::shared_ptr<SessionLink> link = currentLink();
    if (link && link->ssh()) spawn(probeLink(shared_from_this(), link));
}

// Uses an SSH keepalive under a probeLimit deadline; a failure or time-out drops the link, and the
// loop then reconnects.
QCoro::Task<void> PlainSession::probeLink(std::shared_ptr<SessionBase> /*keepAlive*/,
                                          std::shared_ptr<SessionLink> link) {
    std::shared_ptr<SshClient> client = link->ssh();
    Sleep sleep = sleeper();
    Deadline limit = [sleep] { return sleep(probeLimit); };
    try {
        co_await withDeadline(client->ping(), limit, QStringLiteral("no answer within 4 s"));
        log(QStringLiteral("probe: keepalive answered"));
    } catch (const std::exception& e) {
        log(QStringLiteral("probe: no keepalive answer (") + QString::fromUtf8(e.what()) +
            QStringLiteral("), reconnecting"));
        dropLink(link);
    }
}
