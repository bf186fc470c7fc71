// A one-shot result: a value or an exception, given once and taken by one awaiting coroutine.
// `co_await result` returns the value (at once if it is there) or throws the error, and throws Cancelled
// when the Result is destroyed first. Promise<T> is the shared form for answers that come back through
// callbacks: every copy is the same Result, and the awaiting copy keeps it alive.
#pragma once

#include "platform/async/wait_list.h"

#include <cassert>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace nuvrel::async {

// The value of a result that only says "done".
struct Unit {};

template <typename T> class Result {
  public:
    Result() = default;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    bool done() const { return done_; }
    // Only the first resolve() or fail() counts; the waiter runs before it returns.
    void resolve(T value) {
        if (done_) return;
        value_.emplace(std::move(value));
        settle();
    }
    void fail(std::exception_ptr error) {
        if (done_) return;
        error_ = std::move(error);
        settle();
    }
    template <typename E> void fail(E error) { fail(std::make_exception_ptr(std::move(error))); }

    struct Awaiter {
        Result& result;
        detail::Waiter node;
        bool await_ready() const noexcept { return result.done_; }
        bool await_suspend(std::coroutine_handle<> h) {
            assert(result.waiters_.empty() && "a Result has one awaiter");
            return result.waiters_.park(node, h);
        }
        // Resumed from inside resolve() or fail(), so the Result is still there unless it was cancelled.
        T await_resume() {
            node.check();
            if (result.error_) std::rethrow_exception(result.error_);
            return std::move(*result.value_);
        }
    };
    Awaiter operator co_await() { return Awaiter{*this, {}}; }

  private:
    void settle() {
        done_ = true;
        waiters_.resumeAll();
    }

    bool done_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
    detail::WaitList waiters_;
};

// Copies may be dropped on any thread; resolve, fail and await on the one that owns the waiter.
template <typename T> class Promise {
  public:
    Promise() : result_(std::make_shared<Result<T>>()) {}

    bool done() const { return result_->done(); }
    // The waiter may drop every other copy: this one's Result stays alive until the call returns.
    void resolve(T value) const { std::shared_ptr<Result<T>>(result_)->resolve(std::move(value)); }
    void fail(std::exception_ptr error) const { std::shared_ptr<Result<T>>(result_)->fail(std::move(error)); }
    template <typename E> void fail(E error) const { fail(std::make_exception_ptr(std::move(error))); }

    typename Result<T>::Awaiter operator co_await() const { return result_->operator co_await(); }

  private:
    std::shared_ptr<Result<T>> result_;
};

} // namespace nuvrel::async
