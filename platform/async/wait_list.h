// The parked coroutines of one awaitable, in the order they came. A waiter's node lives in its awaiter,
// inside the waiting coroutine's frame, so nothing is allocated per wait and a frame destroyed while parked
// simply leaves the list. Destroying the list resumes everyone still in it with `cancelled` set, and a waiter
// that parks on it again meanwhile (it retries once cancelled) does not suspend: it resumes at once,
// cancelled.
#pragma once

#include <cassert>
#include <coroutine>
#include <exception>

namespace nuvrel::async {

// What a waiter gets when the thing it waited for was destroyed first.
class Cancelled : public std::exception {
  public:
    const char* what() const noexcept override;
};

namespace detail {

class WaitList;

struct Waiter {
    Waiter() = default;
    // An awaiter may be moved on its way into co_await, before it parks; a parked one stays put.
    Waiter([[maybe_unused]] Waiter&& other) noexcept { assert(!other.list); }
    Waiter& operator=(const Waiter&) = delete;
    ~Waiter();
    // Throws Cancelled when the awaitable went away instead of answering.
    void check() const {
        if (cancelled) throw Cancelled();
    }

    std::coroutine_handle<> handle;
    bool cancelled = false;
    WaitList* list = nullptr;
    Waiter* prev = nullptr;
    Waiter* next = nullptr;
};

class WaitList {
  public:
    WaitList() = default;
    WaitList(const WaitList&) = delete;
    WaitList& operator=(const WaitList&) = delete;
    ~WaitList() {
        closing_ = true;
        cancelAll();
    }

    bool empty() const { return head_ == nullptr; }
    // For await_suspend: false when the list is being destroyed, with the waiter marked cancelled, so that
    // it resumes at once instead of waiting on a list that is about to go.
    [[nodiscard]] bool park(Waiter& w, std::coroutine_handle<> h);
    void remove(Waiter& w);
    // Resumes the longest-waiting coroutine; false when there is none.
    bool resumeFirst();
    // Every waiter is taken out before the first resumes: a resumed coroutine may destroy this list's owner.
    void resumeAll() { release(false); }
    void cancelAll() { release(true); }

  private:
    Waiter* pop();
    void release(bool cancel);

    Waiter* head_ = nullptr;
    Waiter* tail_ = nullptr;
    bool closing_ = false;
};

} // namespace detail
} // namespace nuvrel::async
