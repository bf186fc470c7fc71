// Work that belongs to an owner, such as a screen: `co_await owner.run(task)` answers the task's result, or
// throws Cancelled once the owner is destroyed, so the owner's coroutine ends without touching what is gone.
// The task itself holds what it uses by value and asks its Stop, which outlives the owner, whether to end
// at its next step. One thread, like the other awaitables.
#pragma once

#include "platform/async/result.h"
#include "platform/async/spawn.h"

#include <QCoro/QCoroTask>
#include <list>
#include <memory>
#include <type_traits>

namespace nuvrel::async {

// Asked by work between its steps: true once its owner has gone.
class Stop {
  public:
    Stop() = default; // of no owner: never requested
    explicit Stop(std::weak_ptr<void> owner) : owner_(std::move(owner)), owned_(true) {}
    bool requested() const { return owned_ && owner_.expired(); }

  private:
    std::weak_ptr<void> owner_;
    bool owned_ = false;
};

class WorkOwner {
  public:
    WorkOwner() = default;
    WorkOwner(const WorkOwner&) = delete;
    WorkOwner& operator=(const WorkOwner&) = delete;
    // Drops the results the runs wait for: each waiter resumes with Cancelled, and every Stop is requested.
    ~WorkOwner() {
        alive_.reset();
        auto gone = std::move(running_); // the cancelled runs resume from here and find the list empty
        gone.clear();
    }

    Stop stop() const { return Stop(alive_); }

    template <typename T> QCoro::Task<T> run(QCoro::Task<T> work) {
        using Value = std::conditional_t<std::is_void_v<T>, Unit, T>;
        auto out = std::make_shared<Result<Value>>();
        running_.push_front(out);
        const auto entry = running_.begin();
        // The work settles the result only while the owner still holds it.
        spawn(settle<T, Value>(std::move(work), out), {});
        Result<Value>& result = *out;
        out.reset();
        if constexpr (std::is_void_v<T>) {
            co_await result; // throws Cancelled when the owner went first
            running_.erase(entry);
        } else {
            Value value = co_await result;
            running_.erase(entry);
            co_return value;
        }
    }

    // Runs not yet settled or cancelled.
    int running() const { return static_cast<int>(running_.size()); }

  private:
    template <typename T, typename Value>
    static QCoro::Task<void> settle(QCoro::Task<T> work, std::weak_ptr<Result<Value>> out) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(work);
                if (auto o = out.lock()) o->resolve(Unit{});
            } else {
                auto value = co_await std::move(work);
                if (auto o = out.lock()) o->resolve(std::move(value));
            }
        } catch (...) {
            if (auto o = out.lock()) o->fail(std::current_exception());
        }
    }

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::list<std::shared_ptr<void>> running_;
};

} // namespace nuvrel::async
