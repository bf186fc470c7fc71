#include "app/ui/kit/outcome.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace kit::detail {

void Outcome::settle(std::any value) {
    if (settled_) return;
    value_ = std::move(value);
    settled_ = true;
    const auto waiter = std::exchange(waiter_, {});
    if (!waiter) return;
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    else
        waiter.resume();
}

void Outcome::Awaiter::await_suspend(std::coroutine_handle<> handle) noexcept {
    outcome->waiter_ = handle;
}

QCoro::Task<std::any> outcomeTask(std::shared_ptr<Outcome> outcome) {
    co_return co_await awaitOutcome(std::move(outcome));
}

} // namespace kit::detail
