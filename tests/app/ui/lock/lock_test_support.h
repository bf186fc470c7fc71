// Pieces of the lock tests: a lifecycle source, a wall clock and timers the test moves by hand, a scripted
// system verification, and a PIN lock of low cost over the in-memory secrets.
#pragma once

#include "app/core/lock/pin_lock.h"
#include "app/ui/lock/app_lifecycle.h"
#include "app/ui/lock/lock_gate.h"
#include "platform/plugins/user_verification.h"

#include "platform/async/wake.h"

#include <QObject>
#include <deque>
#include <memory>
#include <vector>

namespace locktest {

using Outcome = nuvrel::plugins::UserVerification::Outcome;

struct FakeLifecycle : AppLifecycle {
    void go(LifecycleState s) { emit changed(s); }
};

// Timers that fire only when the test says so.
struct ManualTimers {
    struct Timer {
        std::chrono::milliseconds after;
        std::function<void()> fire;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Timer>> started;

    LockGate::TimerStart starter() {
        return [this](std::chrono::milliseconds after, std::function<void()> fire) {
            auto t = std::make_shared<Timer>(Timer{after, std::move(fire)});
            started.push_back(t);
            struct Handle : QObject {
                std::shared_ptr<Timer> t;
                ~Handle() override { t->cancelled = true; }
            };
            auto h = std::make_unique<Handle>();
            h->t = t;
            return std::unique_ptr<QObject>(std::move(h));
        };
    }
    // Fires the latest timer unless it was cancelled; false when there is none to fire.
    bool fireLast() {
        if (started.empty() || started.back()->cancelled) return false;
        started.back()->fire();
        return true;
    }
};

// A system verification that answers from a script; with `hold` set each prompt stays open until answered.
class ScriptedVerification : public nuvrel::plugins::UserVerification {
  public:
    std::deque<Outcome> outcomes; // one per prompt; Refused once empty
    bool supported = true;
    bool hold = false;
    int prompts = 0;
    QStringList reasons;
    std::vector<bool> keptAcrossBackground;

    QCoro::Task<bool> available() override { co_return supported; }
    QCoro::Task<Outcome> verify(QString reason, bool keep) override {
        ++prompts;
        reasons << reason;
        keptAcrossBackground.push_back(keep);
        if (hold) {
            wake_ = std::make_unique<nuvrel::async::Wake>();
            co_await *wake_;
        }
        Outcome o = outcomes.empty() ? Outcome::Refused : outcomes.front();
        if (!outcomes.empty()) outcomes.pop_front();
        co_return o;
    }
    // Answers the open prompt (with the next outcome of the script).
    void release() {
        if (wake_) wake_->fire();
    }

  private:
    std::unique_ptr<nuvrel::async::Wake> wake_;
};

inline constexpr PinParams cheap{8, 1};

} // namespace locktest
