/*
 * Keeps parked coroutines in an intrusive doubly linked list whose nodes live in the waiting
 * frames. park() appends at the tail and pop() takes the head, so waiters resume first come, first
 * served. Each node records its list, so removal works from either side.
 */
#include "platform/async/wait_list.h"

#include <utility>

namespace nuvrel::async {

const char* Cancelled::what() const noexcept {
    return "cancelled";
}

namespace detail {

// A frame destroyed while parked unlinks its node, so no list points into a dead frame.
Waiter::~Waiter() {
    if (list) list->remove(*this);
}

bool WaitList::park(Waiter& w, std::coroutine_handle<> h) {
    if (closing_) {
        w.cancelled = true;
        return false;
    }
    w.handle = h;
    w.list = this;
    w.prev = tail_;
    w.next = nullptr;
    (tail_ ? tail_->next : head_) = &w;
    tail_ = &w;
    return true;
}

void WaitList::remove(Waiter& w) {
    (w.prev ? w.prev->next : head_) = w.next;
    (w.next ? w.next->prev : tail_) = w.prev;
    w.prev = w.next = nullptr;
    w.list = nullptr;
}

Waiter* WaitList::pop() {
    Waiter* w = head_;
    if (w) remove(*w);
    return w;
}

bool WaitList::resumeFirst() {
    Waiter* w = pop();
    if (!w) return false;
    w->handle.resume();
    return true;
}

void WaitList::release(bool cancel) {
    if (!head_) return;
    // Nodes move to a local list first, so a coroutine that parks again while others resume joins
    // the emptied list instead of this round.
    WaitList taken;
    taken.head_ = std::exchange(head_, nullptr);
    taken.tail_ = std::exchange(tail_, nullptr);
    for (Waiter* w = taken.head_; w; w = w->next)
        w->list = &taken;
    // A resumed coroutine may destroy another parked frame; its node then leaves `taken` by itself.
    while (Waiter* w = taken.pop()) {
        w->cancelled = cancel;
        w->handle.resume();
    }
}

} // namespace detail
} // namespace nuvrel::async
