// A one-shot event that any number of coroutines wait for: `co_await wake` returns once fire() has been
// called (at once if it already was) and throws Cancelled when the Wake is destroyed first. Code that fires
// later from elsewhere holds a std::weak_ptr to it, so a late fire finds nothing instead of a dead object.
#pragma once

#include "platform/async/wait_list.h"

namespace nuvrel::async {

class Wake {
  public:
    Wake() = default;
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    // Only the first call counts. The waiters run before fire() returns.
    void fire() {
        if (fired_) return;
        fired_ = true;
        waiters_.resumeAll();
    }
    bool fired() const { return fired_; }

    struct Awaiter {
        Wake& wake;
        detail::Waiter node;
        bool await_ready() const noexcept { return wake.fired_; }
        bool await_suspend(std::coroutine_handle<> h) { return wake.waiters_.park(node, h); }
        void await_resume() const { node.check(); }
    };
    Awaiter operator co_await() { return Awaiter{*this, {}}; }

  private:
    bool fired_ = false;
    detail::WaitList waiters_;
};

} // namespace nuvrel::async
