// Time limits for tasks. A Deadline is a task that completes when the time is up; production code uses
// timerDeadline(), tests hand in one they complete themselves (virtual time). withDeadline() answers the
// work's result, or throws TimeoutError when the deadline comes first; the work then runs on unobserved, so
// whatever it touches must be kept alive by the work itself (shared ownership).
#pragma once

#include "app/core/base/errors.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

using Deadline = std::function<QCoro::Task<void>()>;

inline Deadline timerDeadline(std::chrono::milliseconds after) {
    return [after]() -> QCoro::Task<void> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(after);
        co_await timer;
    };
}

namespace detail {

// The meeting point of the work and the deadline: the first to arrive settles it and wakes the waiter.
template <typename T> struct DeadlineRace {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    bool settled = false;
    bool timedOut = false;
    std::optional<Value> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void wake() {
        settled = true;
        if (auto h = std::exchange(waiter, {})) h.resume();
    }

    struct Awaiter {
        DeadlineRace* race;
        bool await_ready() const noexcept { return race->settled; }
        void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
};

template <typename T> QCoro::Task<void> runWork(QCoro::Task<T> work, std::shared_ptr<DeadlineRace<T>> race) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            if (race->settled) co_return;
            race->value = true;
        } else {
            auto v = co_await std::move(work);
            if (race->settled) co_return;
            race->value.emplace(std::move(v));
        }
    } catch (...) {
        if (race->settled) co_return;
        race->error = std::current_exception();
    }
    race->wake();
}

template <typename T>
QCoro::Task<void> runDeadline(Deadline deadline, std::shared_ptr<DeadlineRace<T>> race) {
    try {
        co_await deadline();
    } catch (...) {
    }
    if (race->settled) co_return;
    race->timedOut = true;
    race->wake();
}

} // namespace detail

template <typename T>
QCoro::Task<T> withDeadline(QCoro::Task<T> work, Deadline deadline, QString timeoutText) {
    auto race = std::make_shared<detail::DeadlineRace<T>>();
    detail::runWork<T>(std::move(work), race);
    if (!race->settled && deadline) detail::runDeadline<T>(std::move(deadline), race);
    co_await race->wait();
    if (race->timedOut) throw TimeoutError(timeoutText);
    if (race->error) std::rethrow_exception(race->error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*race->value);
}
