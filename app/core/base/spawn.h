// Starts a task that nobody awaits; an exception that escapes it is logged as "uncaught: ...".
#pragma once

#include "app/core/base/diag.h"
#include "platform/async/spawn.h"

#include <exception>
#include <utility>

inline void logUncaught(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Diag::log(QStringLiteral("uncaught: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        Diag::log(QStringLiteral("uncaught: unknown error"));
    }
}

template <typename T> void spawn(QCoro::Task<T> task) {
    nuvrel::async::spawn(std::move(task), &logUncaught);
}
