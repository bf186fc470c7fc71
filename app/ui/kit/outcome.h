// The one-shot result between something the kit presents (a route, a dialog, a sheet) and the coroutines
// that await it. Settling wakes the waiters from the event loop, never from inside the call that settled
// it, so a pop or a widget's destruction never runs the awaiting code re-entrantly.
#pragma once

#include "platform/async/wake.h"

#include <QCoro/QCoroTask>
#include <any>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kit::detail {

class Outcome : public std::enable_shared_from_this<Outcome> {
  public:
    // Keeps the first value; later calls change nothing.
    void settle(std::any value);
    bool settled() const { return settled_; }

  private:
    friend QCoro::Task<std::any> outcomeTask(std::shared_ptr<Outcome> outcome);
    struct Delivery;

    std::any value_;
    bool settled_ = false;
    nuvrel::async::Wake delivered_; // fired from the event loop once settled
};

// The task that completes with the settled value (an empty std::any for "no result"). Any number of tasks
// may wait for one outcome; each gets the value.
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
