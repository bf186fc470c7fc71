#include "app/ui/kit/outcome.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace kit::detail {

void Outcome::settle(std::any value) {
    if (settled_) return;
    value_ = std::move(value);
    settled_ = true;
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [self = shared_from_this()] { self->delivered_.fire(); }, Qt::QueuedConnection);
    else
        delivered_.fire();
}

QCoro::Task<std::any> outcomeTask(std::shared_ptr<Outcome> outcome) {
    // Settled already: the value is there, and nothing re-entrant can happen any more.
    if (!outcome->settled_) co_await outcome->delivered_;
    // A copy for each waiter: QCoro moves from an lvalue handed to co_return.
    std::any value = outcome->value_;
    co_return value;
}

} // namespace kit::detail
