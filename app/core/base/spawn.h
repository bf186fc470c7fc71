// Starts a task that nobody awaits; an exception that escapes it is logged as "uncaught: ...".
#pragma once

#include "app/core/base/diag.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <utility>

template <typename T> void spawn(QCoro::Task<T> task) {
    [](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            Diag::log(QStringLiteral("uncaught: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            Diag::log(QStringLiteral("uncaught: unknown error"));
        }
    }(std::move(task));
}
