/*
 * Implements the UI side of a remote forward. Each object registers itself in the Core's forwards
 * map under its id, and the ChannelAccess functions look it up there to queue incoming channels,
 * store the refused count or mark the forward ended. takeIncoming hands queued channels out in
 * arrival order and tells the worker each time one is taken. cancel() and the destructor ask the
 * worker to cancel the forward, but only while it is still active.
 */
#include "platform/ssh/ssh_remote_forward.h"

#include "platform/async/result.h"
#include "platform/ssh/session_core.h"
#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_errors.h"

using nuvrel::async::Promise;
using nuvrel::async::Unit;
using sshcore::Worker;

SshRemoteForward::SshRemoteForward(std::shared_ptr<sshcore::Core> core, uint32_t id, QString bindAddress,
                                   quint16 port)
    : core_(std::move(core)), id_(id), bindAddress_(std::move(bindAddress)), port_(port) {
    core_->ui().forwards[id_] = this;
}

SshRemoteForward::~SshRemoteForward() {
    // The map entry goes first so that no worker report reaches a destroyed object. The cancel is
    // posted without waiting, and its outcome is ignored.
    core_->ui().forwards.erase(id_);
    if (active_) {
        uint32_t id = id_;
        core_->post([id](Worker* w) {
            if (w)
                w->cancelForward(
                    id, [] {}, [](std::exception_ptr) {});
        });
    }
}

std::unique_ptr<SshChannel> SshRemoteForward::takeIncoming() {
    if (waiting_.empty()) return nullptr;
    std::unique_ptr<SshChannel> ch = std::move(waiting_.front());
    waiting_.pop_front();
    uint32_t id = id_;
    // Reports each taken channel to the worker under this forward's id.
    core_->post([id](Worker* w) {
        if (w) w->forwardTaken(id);
    });
    return ch;
}

QCoro::Task<void> SshRemoteForward::cancel() {
    // Marked inactive before posting, so channels and reports that arrive meanwhile are dropped.
    // Waiting channels are destroyed here, and a missing worker counts as cancelled, not as an
    // error.
    if (!active_) co_return;
    active_ = false;
    waiting_.clear();
    Promise<Unit> done;
    uint32_t id = id_;
    core_->post([id, done](Worker* w) mutable {
        if (!w) {
            done.resolve({});
            return;
        }
        w->cancelForward(
            id, [done]() mutable { done.resolve({}); },
            [done](std::exception_ptr e) mutable { done.fail(e); });
    });
    co_await done;
}

namespace sshcore {

std::unique_ptr<SshRemoteForward> ChannelAccess::makeForward(const std::shared_ptr<Core>& core, uint32_t id,
                                                             QString address, quint16 port) {
    return std::unique_ptr<SshRemoteForward>(new SshRemoteForward(core, id, std::move(address), port));
}

void ChannelAccess::forwardIncoming(const std::shared_ptr<Core>& core, uint32_t forwardId,
                                    uint32_t channelId) {
    // Made before the lookup, so an incoming channel always has an owner: the queue, or this local
    // until return.
    std::unique_ptr<SshChannel> ch = makeChannel(core, channelId);
    auto it = core->ui().forwards.find(forwardId);
    if (it == core->ui().forwards.end() || !it->second->active_) return; // ch closes the channel as it goes
    SshRemoteForward* fw = it->second;
    fw->waiting_.push_back(std::move(ch));
    emit fw->incoming();
}

void ChannelAccess::forwardRefused(const std::shared_ptr<Core>& core, uint32_t forwardId, quint64 count) {
    auto it = core->ui().forwards.find(forwardId);
    // Reports for an unknown or inactive forward are ignored, so none of the signals fires after
    // cancel() or ended.
    if (it == core->ui().forwards.end() || !it->second->active_) return;
    it->second->refused_ = count;
    emit it->second->refusedChanged();
}

void ChannelAccess::forwardEnded(const std::shared_ptr<Core>& core, uint32_t forwardId) {
    auto it = core->ui().forwards.find(forwardId);
    if (it == core->ui().forwards.end() || !it->second->active_) return;
    // Marked inactive so that later arrivals and refusals for this forward are dropped.
    it->second->active_ = false;
    emit it->second->ended();
}

} // namespace sshcore
