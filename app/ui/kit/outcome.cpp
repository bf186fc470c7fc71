#include "app/ui/kit/outcome.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace kit::detail {

// Wakes the waiters when the event loop runs it, and also when the loop drops it unrun (the application
// ending): a waiter's frame keeps its outcome alive, so a delivery that never comes would strand both.
struct Outcome::Delivery {
    std::shared_ptr<Outcome> outcome;
    explicit Delivery(std::shared_ptr<Outcome> o) : outcome(std::move(o)) {}
    Delivery(Delivery&&) = default;
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    Delivery& operator=(Delivery&&) = delete;
    ~Delivery() {
        if (outcome) outcome->delivered_.fire();
    }
    void operator()() const { outcome->delivered_.fire(); }
};

void Outcome::settle(std::any value) {
    if (settled_) return;
    value_ = std::move(value);
    settled_ = true;
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, Delivery(shared_from_this()), Qt::QueuedConnection);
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
