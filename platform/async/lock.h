// A lock for coroutines on one thread: holders run one after another in the order they asked, so a chain of
// changes to one store never interleaves. `auto hold = co_await lock.acquire();` keeps it until `hold` dies.
// Destroying the Lock cancels everyone still queued; a Hold that outlives its Lock releases nothing.
#pragma once

#include "platform/async/wait_list.h"

#include <memory>
#include <utility>

namespace nuvrel::async {

class Lock {
    struct State {
        bool held = false;
        detail::WaitList waiters;
    };

  public:
    class Hold {
      public:
        Hold() = default;
        explicit Hold(std::weak_ptr<State> state) : state_(std::move(state)) {}
        Hold(Hold&& other) noexcept = default;
        Hold& operator=(Hold&& other) noexcept {
            if (this != &other) {
                release();
                state_ = std::move(other.state_);
            }
            return *this;
        }
        ~Hold() { release(); }
        // The lock passes straight to the next in line, so no newcomer can overtake it.
        void release() {
            std::shared_ptr<State> s = std::exchange(state_, {}).lock();
            if (s && !s->waiters.resumeFirst()) s->held = false;
        }

      private:
        std::weak_ptr<State> state_;
    };

    // Holds no reference while parked: the Lock's end is what cancels the queue. Asking a Lock that is being
    // destroyed (a cancelled waiter that asks again) is cancelled at once.
    struct Awaiter {
        std::weak_ptr<State> state;
        detail::Waiter node;
        bool await_ready() {
            std::shared_ptr<State> s = state.lock();
            if (!s) {
                node.cancelled = true;
                return true;
            }
            if (s->held) return false;
            s->held = true;
            return true;
        }
        bool await_suspend(std::coroutine_handle<> h) { return state.lock()->waiters.park(node, h); }
        Hold await_resume() {
            node.check();
            return Hold(state);
        }
    };

    Lock() : state_(std::make_shared<State>()) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    Awaiter acquire() { return Awaiter{state_, {}}; }
    bool held() const { return state_->held; }

  private:
    std::shared_ptr<State> state_;
};

} // namespace nuvrel::async
