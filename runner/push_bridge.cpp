/*
 * Connects the native end of the push channel to a Notifier and the window. handle() answers the
 * application's calls on the window thread and keeps a bounded deque of notice numbers with their
 * data, so that later clicks and withdrawals can find them. Clicks and raw pushes from other
 * threads are posted to the push task queue and run against Shared, which the channel handler and
 * every posted task hold by shared_ptr. shutdown() clears Shared's bridge pointer, so tasks and
 * calls that arrive later find null and do nothing; the destructor calls it too.
 */
#include "runner/push_bridge.h"

#include "runner/notice_text.h"
#include "runner/queue_wake.h"
#include "runner/window_task_queue.h"

#include <algorithm>
#include <utility>

namespace nuvrel::runner {

using engine::MethodChannel;
using engine::MethodResult;
using engine::Value;
using engine::ValueMap;

struct PushBridge::Shared {
    PushBridge* bridge = nullptr; // window thread only; null once the bridge is shut down or gone
    QPointer<MethodChannel> channel;
};

namespace {

QString cleaned(const QString& text) {
    return QString::fromStdU16String(withoutXmlForbidden(text.toStdU16String()));
}

} // namespace

void DeferredNotifier::show(const QString& title, const QString& body, std::uint64_t notice) {
    // The factory runs at most once, because exchange leaves make_ null. If it returned null,
    // every later show and withdraw does nothing.
    if (make_) made_ = std::exchange(make_, nullptr)();
    if (made_) made_->show(title, body, notice);
}

void DeferredNotifier::withdraw(std::uint64_t notice) {
    if (made_) made_->withdraw(notice); // none made: nothing was shown
}

PushBridge::PushBridge(engine::Messenger& messenger, std::unique_ptr<Notifier> notifier, PushWindow window)
    : shared_(std::make_shared<Shared>()), notifier_(std::move(notifier)), window_(std::move(window)) {
    // The push queue gets its wake before activated() or rawArrived() can post anything, so each
    // post schedules a drain on the Qt event loop.
    drainOnWindowThread(WindowTaskQueue::push());
    MethodChannel* native = messenger.nativeEnd(pushChannelName);
    shared_->bridge = this;
    shared_->channel = native;
    // The handler captures Shared rather than this. A call that arrives after shutdown or
    // destruction answers notImplemented instead of reaching a freed bridge.
    native->setHandler([shared = shared_](QString method, Value args) -> QCoro::Task<MethodResult> {
        if (!shared->bridge) co_return MethodResult::notImplemented();
        co_return shared->bridge->handle(method, args);
    });
}

PushBridge::~PushBridge() {
    shutdown();
}

MethodResult PushBridge::handle(const QString& method, const Value& args) {
    if (method == QLatin1String("token")) return MethodResult::success(); // no push service here
    if (method == QLatin1String("show")) {
        if (!args.isMap() || !notifier_) return MethodResult::success();
        const ValueMap* data = args.mapAt(QStringLiteral("data"));
        // Numbers start at 1 and only grow, so a click on an old notice never matches a newer one.
        // With 20 retained, the 21st show drops notice 1, and a later click on notice 1 is
        // ignored.
        const std::uint64_t notice = next_++;
        retained_.push_back({notice, data ? *data : ValueMap{}});
        while (retained_.size() > retainedNotices)
            retained_.pop_front();
        notifier_->show(cleaned(args.stringAt(QStringLiteral("title")).value_or(QString())),
                        cleaned(args.stringAt(QStringLiteral("body")).value_or(QString())), notice);
        return MethodResult::success();
    }
    if (method == QLatin1String("withdraw")) {
        // Withdrawal matches by subset: a retained notice goes when its data holds each key of the
        // given map with an equal value. So {"chat": "a"} withdraws both {"chat": "a"} and
        // {"chat": "a", "id": 7}. An empty map would match every notice and is refused.
        const ValueMap* match = args.isMap() ? args.mapAt(QStringLiteral("data")) : nullptr;
        if (!match || match->empty() || !notifier_) return MethodResult::success();
        for (auto it = retained_.begin(); it != retained_.end();) {
            const bool matches = std::all_of(match->begin(), match->end(), [&](const auto& entry) {
                const auto held = it->data.find(entry.first);
                return held != it->data.end() && held->second == entry.second;
            });
            if (!matches) {
                ++it;
                continue;
            }
            notifier_->withdraw(it->notice);
            // erase returns the following element, which is why the loop advances by hand only on
            // a miss.
            it = retained_.erase(it);
        }
        return MethodResult::success();
    }
    if (method == QLatin1String("foreground"))
        return MethodResult::success(Value(window_.inFront && window_.inFront()));
    if (method == QLatin1String("initialTap")) return MethodResult::success();
    return MethodResult::notImplemented();
}

void PushBridge::activated(std::uint64_t notice) {
    WindowTaskQueue::push().post([shared = shared_, notice] {
        PushBridge* self = shared->bridge;
        if (!self) return;
        auto it = std::find_if(self->retained_.begin(), self->retained_.end(),
                               [notice](const Retained& r) { return r.notice == notice; });
        if (it == self->retained_.end()) return; // released: it no longer answers
        // The notice stays retained after a click, so a second click on the same notice taps
        // again.
        const ValueMap data = it->data;
        if (self->window_.restore) self->window_.restore();
        if (!data.empty() && shared->channel) shared->channel->send(QStringLiteral("tap"), Value(data));
    });
}

void PushBridge::rawArrived(const QString& content) {
    WindowTaskQueue::push().post([shared = shared_, content] {
        if (shared->bridge && shared->channel) shared->channel->send(QStringLiteral("raw"), Value(content));
    });
}

void PushBridge::shutdown() {
    // Repeated calls return here, including the destructor's call after an explicit shutdown().
    if (!shared_->bridge) return;
    shared_->bridge = nullptr;
    // With the handler, the channel pointer and the notifier all gone, new calls and already
    // posted tasks have nothing left to reach.
    if (shared_->channel) shared_->channel->setHandler({});
    shared_->channel = nullptr;
    retained_.clear();
    notifier_.reset();
}

} // namespace nuvrel::runner
