// HardwareKeyBridge: the native end of "nuvrelid/hwkey". Each call runs on a thread of its own (key
// providers can take hundreds of milliseconds) and its answer comes back to the window thread through
// WindowTaskQueue::hardwareKey(). Without a provider every method answers not implemented, so the
// application keeps its software key.
#pragma once

#include "platform/engine/method_channel.h"

#include <functional>
#include <memory>

namespace nuvrel::runner {

class KeyProvider;
struct HwReply;

inline const QString hardwareKeyChannelName = QStringLiteral("nuvrelid/hwkey");

class HardwareKeyBridge {
  public:
    // Runs a call's work on a new thread; throws when no thread can be started.
    using StartThread = std::function<void(std::function<void()> work)>;

    // Sets the handler of the native end. provider may be null; startThread empty: a detached std::thread.
    static void install(engine::Messenger& messenger, std::shared_ptr<KeyProvider> provider,
                        StartThread startThread = {});

    static engine::MethodResult toResult(const HwReply& reply);
};

} // namespace nuvrel::runner
