// A lock for tasks on one thread: holders run one after another in the order they asked, so a chain of
// changes to one store never interleaves. `auto hold = co_await lock.acquire();` keeps it until `hold` dies.
#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

class TaskLock {
  public:
    class Hold {
      public:
        Hold() = default;
        explicit Hold(TaskLock* lock) : lock_(lock) {}
        Hold(Hold&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        Hold& operator=(Hold&& other) noexcept {
            if (this != &other) {
                release();
                lock_ = std::exchange(other.lock_, nullptr);
            }
            return *this;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }
        void release() {
            if (auto* l = std::exchange(lock_, nullptr)) l->handOver();
        }

      private:
        TaskLock* lock_ = nullptr;
    };

    struct Awaiter {
        TaskLock* lock;
        bool await_ready() noexcept {
            if (lock->held_) return false;
            lock->held_ = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { lock->waiters_.push_back(h); }
        Hold await_resume() noexcept { return Hold(lock); }
    };

    Awaiter acquire() { return Awaiter{this}; }
    bool held() const { return held_; }

  private:
    // The lock passes straight to the next waiter, so no newcomer can overtake it.
    void handOver() {
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        auto next = waiters_.front();
        waiters_.pop_front();
        next.resume();
    }

    bool held_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};
