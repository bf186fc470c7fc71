// Blocking work (a key derivation, a file to read and parse) on the thread pool, awaited from the UI
// thread: the job's value or its exception arrives on the caller's thread.
#pragma once

#include "app/core/base/worker_state.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <optional>

template <typename T, typename Job> QCoro::Task<T> onWorker(Job job) {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto run = [job = std::move(job)] {
        auto o = std::make_shared<Outcome>();
        try {
            o->value.emplace(job());
        } catch (...) {
            o->error = std::current_exception();
        }
        releaseWorkerThreadState();
        return o;
    };
    // GCC 12 destroys a capturing lambda twice when it is a temporary inside a co_await expression, so the
    // job and its future are named first.
    QFuture<std::shared_ptr<Outcome>> future = QtConcurrent::run(std::move(run));
    const std::shared_ptr<Outcome> out = co_await future;
    if (out->error) std::rethrow_exception(out->error);
    co_return std::move(*out->value);
}
