// Starts a task that nobody awaits. An exception that escapes it is handed to `failed` instead of vanishing
// with the task; app/core's spawn() logs it. Tasks that catch everything themselves pass no handler.
#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <utility>

namespace nuvrel::async {

using Failed = std::function<void(std::exception_ptr)>;

template <typename T> void spawn(QCoro::Task<T> task, Failed failed) {
    [](QCoro::Task<T> t, Failed f) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            if (f) f(std::current_exception());
        }
    }(std::move(task), std::move(failed));
}

} // namespace nuvrel::async
