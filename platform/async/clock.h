// Waits on a clock. A Clock arms a Wake that fires once the given time has passed. The caller holds the only
// owning pointer (a clock keeps at most a weak one), so whoever waits owns the wait: dropping the Wake stops
// its timer and frees what the clock set up for it, and a wait nobody holds any more leaves nothing behind.
// A Deadline arms one such Wake for a limit fixed beforehand. Production code uses the system's timers;
// tests hand in wakes that they fire themselves (virtual time).
#pragma once

#include "platform/async/wake.h"

#include <chrono>
#include <functional>
#include <memory>

namespace nuvrel::async {

using Clock = std::function<std::shared_ptr<Wake>(std::chrono::milliseconds)>;
using Deadline = std::function<std::shared_ptr<Wake>()>;

// The system's clock: a single-shot timer of the calling thread (which runs an event loop) that lives and
// dies with the Wake.
std::shared_ptr<Wake> timerWake(std::chrono::milliseconds after);

inline Deadline deadlineOn(Clock clock, std::chrono::milliseconds after) {
    return [clock = std::move(clock), after] { return clock(after); };
}

inline Deadline timerDeadline(std::chrono::milliseconds after) {
    return deadlineOn(&timerWake, after);
}

} // namespace nuvrel::async
