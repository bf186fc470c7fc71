// Runs a task to completion on a nested event loop and hands back its result or rethrows its error
// (QCoro::waitFor alone would wait forever when the task throws).
#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

template <typename T> T await(QCoro::Task<T> task) {
    auto wrap = [](QCoro::Task<T> t) -> QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> {
        try {
            co_return std::pair<std::optional<T>, std::exception_ptr>{co_await std::move(t), nullptr};
        } catch (...) {
            co_return std::pair<std::optional<T>, std::exception_ptr>{std::nullopt, std::current_exception()};
        }
    };
    auto r = QCoro::waitFor(wrap(std::move(task)));
    if (r.second) std::rethrow_exception(r.second);
    return std::move(*r.first);
}

struct AwaitOutcome {
    std::exception_ptr error;
};

inline void await(QCoro::Task<void> task) {
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<AwaitOutcome> {
        try {
            co_await std::move(t);
        } catch (...) {
            co_return AwaitOutcome{std::current_exception()};
        }
        co_return AwaitOutcome{};
    };
    if (std::exception_ptr e = QCoro::waitFor(wrap(std::move(task))).error) std::rethrow_exception(e);
}

// Spins the event loop until pred holds or limitMs passes; returns pred().
bool spinUntil(const std::function<bool()>& pred, int limitMs = 20000);
