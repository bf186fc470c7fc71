// Time limits for tasks. A Deadline is a task that completes when the time is up; production code uses
// timerDeadline(), tests hand in one they complete themselves (virtual time). withDeadline() answers the
// work's result, or throws the given error when the deadline comes first (a deadline that fails counts as
// come, one cancelled cancels the race); the work then runs on unobserved, so whatever it touches must be
// kept alive by the work itself.
#pragma once

#include "platform/async/result.h"
#include "platform/async/spawn.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

namespace nuvrel::async {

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

template <typename T> using Outcome = Result<std::conditional_t<std::is_void_v<T>, Unit, T>>;

// Whichever of the two runners settles the outcome first wins; the other finds it done.
template <typename T> QCoro::Task<void> settleWith(QCoro::Task<T> work, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            out->resolve(Unit{});
        } else {
            out->resolve(co_await std::move(work));
        }
    } catch (...) {
        out->fail(std::current_exception());
    }
}

template <typename T>
QCoro::Task<void> expireWith(Deadline deadline, std::shared_ptr<Outcome<T>> out, std::exception_ptr timeout) {
    try {
        co_await deadline();
    } catch (const Cancelled&) {
        out->fail(std::current_exception());
    } catch (...) {
    }
    out->fail(std::move(timeout));
}

} // namespace detail

template <typename T, typename E>
QCoro::Task<T> withDeadline(QCoro::Task<T> work, Deadline deadline, E timeoutError) {
    auto out = std::make_shared<detail::Outcome<T>>();
    // Both runners catch everything and hand it to the outcome.
    spawn(detail::settleWith<T>(std::move(work), out), {});
    if (!out->done() && deadline)
        spawn(
            detail::expireWith<T>(std::move(deadline), out, std::make_exception_ptr(std::move(timeoutError))),
            {});
    if constexpr (std::is_void_v<T>)
        co_await *out;
    else
        co_return co_await *out;
}

} // namespace nuvrel::async
