// Starts a task that nobody awaits; an exception that escapes it is logged as "uncaught: ...".
#pragma once

#include "app/core/base/diag.h"
#include "platform/async/spawn.h"

#include <exception>
#include <utility>

// "uncaught: ", the error's text, a blank and the top four frames of the stack that caught it.
void logUncaught(std::exception_ptr error);

template <typename T> void spawn(QCoro::Task<T> task) {
    nuvrel::async::spawn(std::move(task), &logUncaught);
}
