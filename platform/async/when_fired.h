// Something to do once a wake fires, for code that owns the wake (usually one armed on a Clock). The task
// holds only a reference to the wake: its owner drops the wake to call the action off, and the task then
// ends without touching anything of the owner's.
#pragma once

#include "platform/async/wake.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace nuvrel::async {

inline QCoro::Task<void> whenFired(Wake& wake, std::function<void()> then) {
    try {
        co_await wake;
    } catch (const Cancelled&) {
        co_return;
    }
    then();
}

} // namespace nuvrel::async
