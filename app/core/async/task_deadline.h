// Time limits for the application's tasks: the toolkit's race, failing with TimeoutError(timeoutText) when
// the deadline comes first.
#pragma once

#include "app/core/base/errors.h"
#include "platform/async/deadline.h"

using nuvrel::async::Deadline;
using nuvrel::async::timerDeadline;

template <typename T>
QCoro::Task<T> withDeadline(QCoro::Task<T> work, Deadline deadline, QString timeoutText) {
    return nuvrel::async::withDeadline(std::move(work), std::move(deadline),
                                       TimeoutError(std::move(timeoutText)));
}
