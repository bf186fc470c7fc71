// A result that the worker thread delivers later, awaited by a coroutine on the UI thread. Resolved and
// awaited on the UI thread only (the worker posts the resolution there); one awaiter at a time.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

template <typename T> class Pending {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::coroutine_handle<> waiter;
    };

  public:
    Pending() : st_(std::make_shared<State>()) {}

    bool done() const { return st_->done; }
    void resolve(T value) {
        if (st_->done) return;
        st_->value.emplace(std::move(value));
        finish();
    }
    void fail(std::exception_ptr e) {
        if (st_->done) return;
        st_->error = std::move(e);
        finish();
    }
    template <typename E> void fail(E e) { fail(std::make_exception_ptr(std::move(e))); }

    bool await_ready() const noexcept { return st_->done; }
    void await_suspend(std::coroutine_handle<> h) { st_->waiter = h; }
    T await_resume() {
        if (st_->error) std::rethrow_exception(st_->error);
        return std::move(*st_->value);
    }

  private:
    void finish() {
        st_->done = true;
        // The state may be the last thing keeping itself alive through the awaiter's frame.
        auto keep = st_;
        if (auto h = std::exchange(keep->waiter, nullptr)) h.resume();
    }
    std::shared_ptr<State> st_;
};

struct Unit {};
