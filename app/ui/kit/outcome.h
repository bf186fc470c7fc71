// The one-shot result channel between something the kit presents (a route, a dialog, a sheet) and the
// coroutine that awaits it. Settling resumes the waiter from the event loop, never from inside the call
// that settled it, so a pop or a widget's destruction never runs the awaiting code re-entrantly.
#pragma once

#include <QCoro/QCoroTask>
#include <any>
#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kit::detail {

class Outcome {
  public:
    // Keeps the first value; later calls change nothing.
    void settle(std::any value);
    bool settled() const { return settled_; }

    struct Awaiter {
        std::shared_ptr<Outcome> outcome;
        bool await_ready() const noexcept { return outcome->settled_; }
        void await_suspend(std::coroutine_handle<> handle) noexcept;
        std::any await_resume() { return std::move(outcome->value_); }
    };

  private:
    std::any value_;
    bool settled_ = false;
    std::coroutine_handle<> waiter_;
};

inline Outcome::Awaiter awaitOutcome(std::shared_ptr<Outcome> outcome) {
    return {std::move(outcome)};
}

// The task that completes with the settled value (an empty std::any for "no result").
QCoro::Task<std::any> outcomeTask(std::shared_ptr<Outcome> outcome);

// A result of the wrong type is a programming error, not "no result".
template <class T> std::optional<T> resultAs(std::any value) {
    if (!value.has_value()) return std::nullopt;
    if (auto* typed = std::any_cast<T>(&value)) return std::move(*typed);
    throw std::logic_error("screen result of unexpected type");
}

template <class T> QCoro::Task<std::optional<T>> typedResult(QCoro::Task<std::any> task) {
    co_return resultAs<T>(co_await std::move(task));
}

} // namespace kit::detail
