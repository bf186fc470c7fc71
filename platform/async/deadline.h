// Time limits for tasks (Deadline: platform/async/clock.h). withDeadline() answers the work's result, or
// throws the given error when the deadline's wake fires first. The race alone holds that wake, so the
// deadline's timer goes as soon as the race is decided. The work runs on unobserved when it loses, so
// whatever it touches must be kept alive by the work itself.
#pragma once

#include "platform/async/clock.h"
#include "platform/async/result.h"
#include "platform/async/spawn.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <memory>
#include <type_traits>

namespace nuvrel::async {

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

// Holds no pointer to the alarm: the race dropping it ends this frame cancelled, with the race decided.
template <typename T>
QCoro::Task<void> expireWith(Wake& alarm, std::shared_ptr<Outcome<T>> out, std::exception_ptr timeout) {
    try {
        co_await alarm;
    } catch (const Cancelled&) {
        co_return;
    }
    out->fail(std::move(timeout));
}

} // namespace detail

template <typename T, typename E>
QCoro::Task<T> withDeadline(QCoro::Task<T> work, Deadline deadline, E timeoutError) {
    auto out = std::make_shared<detail::Outcome<T>>();
    // Both runners catch everything and hand it to the outcome.
    spawn(detail::settleWith<T>(std::move(work), out), {});
    std::shared_ptr<Wake> alarm;
    if (!out->done() && deadline) alarm = deadline();
    if (alarm)
        spawn(detail::expireWith<T>(*alarm, out, std::make_exception_ptr(std::move(timeoutError))), {});
    if constexpr (std::is_void_v<T>)
        co_await *out;
    else
        co_return co_await *out;
}

} // namespace nuvrel::async
