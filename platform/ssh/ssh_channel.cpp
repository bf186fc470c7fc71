/*
 * Gives the UI thread its side of one channel that lives on the connection's worker. Every action
 * is posted to the worker by channel id. The worker's events come back through ChannelAccess,
 * which finds the channel in core_->ui().channels. Incoming events are queued in held_ and emitted
 * in order by deliver, which holds data until someone consumes it and acknowledges each delivered
 * chunk so the worker may read further. Writers take writeTurn_ one at a time, wait on room_ while
 * pendingWrite_ is at writeLimit, and are woken by onWritten or by closing.
 */
#include "platform/ssh/ssh_channel.h"

#include "platform/ssh/session_core.h"
#include "platform/ssh/ssh_errors.h"

#include <QMetaMethod>
#include <QPointer>

using nuvrel::async::Cancelled;
using nuvrel::async::Wake;
using sshcore::Worker;

SshChannel::SshChannel(std::shared_ptr<sshcore::Core> core, uint32_t id) : core_(std::move(core)), id_(id) {
    core_->ui().channels[id_] = this;
}

SshChannel::~SshChannel() {
    // Writers resumed by the members' ends below find the channel closing instead of waiting on it again.
    closing_ = true;
    core_->ui().channels.erase(id_);
    // The worker is told to close only a channel that is still open and was not handed over by
    // carry.
    if (!closed_ && !carried_) {
        uint32_t id = id_;
        core_->post([id](Worker* w) {
            if (w) w->closeChannel(id);
        });
    }
}

QCoro::Task<void> SshChannel::write(QByteArray data) {
    // Fails before queuing anything. Empty data returns without taking the turn.
    if (closed_ || closing_ || eofSent_) throw SshError(SshErrorKind::closed, "channel closed");
    if (data.isEmpty()) co_return;
    // The turn is kept until the bytes are queued: the next writer or the EOF must not go first.
    nuvrel::async::Lock::Hold turn;
    try {
        turn = co_await writeTurn_.acquire();
        // A wake only means look again. After closing, it ends the wait without room, and the
        // check below then throws.
        while (pendingWrite_ >= writeLimit && !(closed_ || closing_ || eofSent_)) {
            if (!room_) room_ = std::make_unique<Wake>();
            co_await *room_;
        }
    } catch (const Cancelled&) {
        // The channel was destroyed while this write waited: nothing of it may be touched.
        throw SshError(SshErrorKind::closed, "channel closed");
    }
    if (closed_ || closing_ || eofSent_) throw SshError(SshErrorKind::closed, "channel closed");
    // Counted before posting; onWritten subtracts what the worker reports sent. Example: with 2
    // MiB pending, the next write waits. Once 512 KiB is reported written, 1.5 MiB remain and it
    // proceeds.
    pendingWrite_ += data.size();
    uint32_t id = id_;
    core_->post([id, data = std::move(data)](Worker* w) mutable {
        if (w) w->write(id, std::move(data));
    });
}

QCoro::Task<void> SshChannel::sendEof() {
    if (closed_ || closing_ || eofSent_) co_return;
    nuvrel::async::Lock::Hold turn; // kept until the EOF is queued, so no later write goes before it
    try {
        turn = co_await writeTurn_.acquire();
    } catch (const Cancelled&) {
        co_return;
    }
    if (closed_ || closing_ || eofSent_) co_return;
    // Set before posting so any later write() throws instead of queuing data behind the EOF.
    eofSent_ = true;
    uint32_t id = id_;
    core_->post([id](Worker* w) {
        if (w) w->sendEof(id);
    });
}

// The writer holding the turn looks again: there is room now, or the channel is closing and it fails (and
// so does every writer queued behind it).
void SshChannel::wakeWriters() {
    // A full queue on an open channel wakes nobody. Moving room_ out first makes a writer that
    // must wait again create a fresh Wake.
    if (pendingWrite_ >= writeLimit && !(closed_ || closing_ || eofSent_)) return;
    if (std::unique_ptr<Wake> room = std::move(room_)) room->fire();
}

void SshChannel::resizePty(int cols, int rows) {
    if (closed_ || closing_) return;
    uint32_t id = id_;
    core_->post([id, cols, rows](Worker* w) {
        if (w) w->resize(id, cols, rows);
    });
}

void SshChannel::close() {
    if (closed_ || closing_) return;
    closing_ = true;
    consuming_ = true;
    // What has not been delivered yet is of no interest any more.
    std::erase_if(held_, [](const Event& e) { return e.kind == Event::data || e.kind == Event::errData; });
    uint32_t id = id_;
    core_->post([id](Worker* w) {
        if (w) w->closeChannel(id);
    });
    // A writer waiting for room sees closing_ and throws.
    wakeWriters();
}

void SshChannel::setReadPaused(bool paused) {
    paused_ = paused;
    // Unpausing delivers on a later event-loop turn, not inside the caller.
    if (!paused_) scheduleDeliver();
}

QCoro::Task<void> SshChannel::waitClosed() {
    // Marks the channel consumed and unparks it, so held and incoming output is emitted without a
    // listener and cannot hold back the close event.
    consuming_ = true;
    unpark();
    if (closed_) co_return;
    scheduleDeliver();
    try {
        co_await closedWake_;
    } catch (const Cancelled&) {
        // Destroyed before it closed: that is closed too.
    }
}

void SshChannel::connectNotify(const QMetaMethod& signal) {
    // The first listener to received() unparks the channel so the worker starts reading. Held data
    // is delivered on a later turn, after the connect call has returned.
    if (signal != QMetaMethod::fromSignal(&SshChannel::received)) return;
    unpark();
    scheduleDeliver();
}

void SshChannel::unpark() {
    // Posted at most once per channel.
    if (std::exchange(unparked_, true)) return;
    uint32_t id = id_;
    core_->post([id](Worker* w) {
        if (w) w->unpark(id);
    });
}

// The channel is destroyed when this returns; carried_ keeps its destructor from closing the
// worker-side channel. Only held stdout data goes to the socket; held stderr and EOF events are
// not forwarded.
void SshChannel::carry(std::unique_ptr<SshChannel> channel, UniqueFd socket, QByteArray toChannel) {
    if (!channel || channel->closed_ || channel->closing_) return;
    // Whatever reached this side already goes to the socket before the rest.
    QByteArray toSocket;
    for (const Event& e : channel->held_)
        if (e.kind == Event::data) toSocket += e.bytes;
    channel->carried_ = true;
    auto fd = std::make_shared<UniqueFd>(std::move(socket));
    uint32_t id = channel->id_;
    channel->core_->post(
        [id, fd, toSocket = std::move(toSocket), toChannel = std::move(toChannel)](Worker* w) {
            if (w) w->carry(id, std::move(*fd), toSocket, toChannel);
        });
}

void SshChannel::scheduleDeliver() {
    // At most one queued call at a time. The flag is cleared before deliver runs, so a later
    // change can queue another.
    if (deliverQueued_) return;
    deliverQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            deliverQueued_ = false;
            deliver();
        },
        Qt::QueuedConnection);
}

void SshChannel::push(Event e) {
    held_.push_back(std::move(e));
    deliver();
}

void SshChannel::deliver() {
    // Guards against reentry: an emit that leads back to push only appends, and the outer loop
    // delivers it.
    if (delivering_) return;
    delivering_ = true;
    QPointer<SshChannel> self(this);
    while (!held_.empty() && !paused_) {
        Event& head = held_.front();
        bool isData = head.kind == Event::data || head.kind == Event::errData;
        // Data with no consumer stops the loop, and any eof or closed event behind it waits too,
        // so order is kept.
        if (isData && !consuming_ && !isSignalConnected(QMetaMethod::fromSignal(&SshChannel::received)))
            break;
        Event e = std::move(head);
        held_.pop_front();
        if (isData) {
            // The read-ahead is handed back before the consumer runs; the consumer holds the bytes now.
            qint64 n = e.bytes.size();
            uint32_t id = id_;
            core_->post([id, n](Worker* w) {
                if (w) w->ack(id, n);
            });
        }
        switch (e.kind) {
        case Event::data:
            emit received(e.bytes);
            break;
        case Event::errData:
            emit receivedStderr(e.bytes);
            break;
        case Event::eof:
            eof_ = true;
            emit eofReceived();
            break;
        case Event::closed: {
            closed_ = true;
            exitStatus_ = e.status;
            exitSignal_ = e.signal;
            closeReason_ = e.reason;
            // Removing the registry entry makes events still arriving for this id be ignored.
            core_->ui().channels.erase(id_);
            wakeWriters();
            // A slot may destroy the channel during any emit; then self is null and no member is
            // touched again.
            if (!self) return;
            emit closed();
            if (!self) return;
            closedWake_.fire();
            break;
        }
        }
        if (!self) return;
    }
    delivering_ = false;
}

void SshChannel::onWritten(qint64 n) {
    // Clamped at zero, so a report larger than the counted total cannot make pendingWrite_
    // negative.
    pendingWrite_ = std::max<qint64>(0, pendingWrite_ - n);
    QPointer<SshChannel> self(this);
    emit bytesWritten(n);
    if (self) wakeWriters();
}

namespace sshcore {

std::unique_ptr<SshChannel> ChannelAccess::makeChannel(const std::shared_ptr<Core>& core, uint32_t id) {
    return std::unique_ptr<SshChannel>(new SshChannel(core, id));
}

void ChannelAccess::data(const std::shared_ptr<Core>& core, uint32_t id, QByteArray bytes, bool isStderr) {
    auto it = core->ui().channels.find(id);
    if (it == core->ui().channels.end()) return;
    SshChannel* ch = it->second;
    // Output arriving after close() is dropped, like the output close() already discarded.
    if (ch->closing_) return;
    ch->push({isStderr ? SshChannel::Event::errData : SshChannel::Event::data, std::move(bytes), {}, {}, {}});
}

void ChannelAccess::eof(const std::shared_ptr<Core>& core, uint32_t id) {
    auto it = core->ui().channels.find(id);
    if (it != core->ui().channels.end()) it->second->push({SshChannel::Event::eof, {}, {}, {}, {}});
}

void ChannelAccess::closed(const std::shared_ptr<Core>& core, uint32_t id, std::optional<int> status,
                           QString signal, QString reason) {
    auto it = core->ui().channels.find(id);
    if (it != core->ui().channels.end())
        it->second->push({SshChannel::Event::closed, {}, status, std::move(signal), std::move(reason)});
}

void ChannelAccess::written(const std::shared_ptr<Core>& core, uint32_t id, qint64 n) {
    auto it = core->ui().channels.find(id);
    if (it != core->ui().channels.end()) it->second->onWritten(n);
}

} // namespace sshcore
