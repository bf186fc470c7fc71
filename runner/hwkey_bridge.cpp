/*
 * Answers calls on the hardware-key channel by handing each one to a worker thread that runs
 * runHardwareKeyOperation. The worker posts its outcome to WindowTaskQueue::hardwareKey(), and
 * that posted task sends the reply on the window thread. The handler's coroutine waits on the
 * reply in the meantime. toResult turns the worker's HwReply into the engine's MethodResult.
 */
#include "runner/hwkey_bridge.h"

#include "runner/hwkey_ops.h"
#include "runner/queue_wake.h"
#include "runner/window_task_queue.h"

#include <QPointer>

#include <thread>

namespace nuvrel::runner {

using engine::MethodReply;
using engine::MethodResult;
using engine::Value;
using engine::ValueMap;

namespace {

// The default StartThread: the thread is not joined, so it may outlive the call that started it.
void detached(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

QByteArray bytesOf(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

} // namespace

// A public key becomes a map holding the point bytes under "pub" and the storage as "tpm"; any
// other value payload is sent as plain bytes.
MethodResult HardwareKeyBridge::toResult(const HwReply& reply) {
    switch (reply.kind) {
    case HwReply::Kind::value:
        if (reply.payload == HwReply::Payload::publicKey)
            return MethodResult::success(Value(ValueMap{{QStringLiteral("pub"), Value(bytesOf(reply.bytes))},
                                                        {QStringLiteral("storage"), Value("tpm")}}));
        return MethodResult::success(Value(bytesOf(reply.bytes)));
    // A null outcome answers success without a value.
    case HwReply::Kind::null:
        return MethodResult::success();
    case HwReply::Kind::error:
        return MethodResult::error(QString::fromStdString(reply.code), QString::fromStdString(reply.message));
    // Falls through to the notImplemented answer after the switch.
    case HwReply::Kind::notImplemented:
        break;
    }
    return MethodResult::notImplemented();
}

void HardwareKeyBridge::install(engine::Messenger& messenger, std::shared_ptr<KeyProvider> provider,
                                StartThread startThread) {
    if (!startThread) startThread = detached;
    // Done before the handler is set, so it comes ahead of the first post a worker makes to this
    // queue.
    drainOnWindowThread(WindowTaskQueue::hardwareKey());
    engine::MethodChannel* native = messenger.nativeEnd(hardwareKeyChannelName);
    native->setHandler([provider, startThread, channel = QPointer<engine::MethodChannel>(native)](
                           QString method, Value args) -> QCoro::Task<MethodResult> {
        // An absent or non-string "alias" leaves "device"; an absent "data" leaves data empty,
        // which sign treats as having no key.
        std::string alias = "device";
        std::optional<std::vector<std::uint8_t>> data;
        if (const auto a = args.stringAt(QStringLiteral("alias"))) alias = a->toStdString();
        if (const auto d = args.bytesAt(QStringLiteral("data"))) data.emplace(d->begin(), d->end());
        MethodReply reply;
        try {
            // The reply and the channel pointer are copied into the worker and then into the
            // posted task, so the answer can be sent after this handler has suspended.
            startThread([provider, method = method.toStdString(), alias, data, reply, channel] {
                const HwReply outcome = runHardwareKeyOperation(provider.get(), method, alias, data);
                WindowTaskQueue::hardwareKey().post([outcome, reply, channel] {
                    // An engine that closed meanwhile is not answered.
                    if (channel) reply.send(toResult(outcome));
                });
            });
        } catch (...) {
            // Only reached when startThread throws; the reply is then answered at once, and the
            // co_await below returns this error.
            reply.send(MethodResult::error(QLatin1String(hwError), QStringLiteral("thread")));
        }
        co_return co_await reply;
    });
}

} // namespace nuvrel::runner
