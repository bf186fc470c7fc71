// A clock whose waits fire only when the test says (virtual time).
#pragma once

#include "platform/async/clock.h"

#include <QCoreApplication>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace nuvrel::test {

// Waits that fire only when the test says; it keeps weak pointers, so a wait given up is gone. The clock
// it hands out may outlive it (a request still running after its test): it then arms waits nobody fires.
class ManualClock {
  public:
    nuvrel::async::Clock clock() {
        return [state = state_](std::chrono::milliseconds d) {
            state->requested.push_back(d);
            auto wake = std::make_shared<nuvrel::async::Wake>();
            state->waits.emplace(state->now + d, wake);
            return wake;
        };
    }
    // Fires every held wait due by now + d in time order, letting the event loop run after each.
    void advance(std::chrono::milliseconds d) {
        State& s = *state_;
        const auto target = s.now + d;
        while (!s.waits.empty() && s.waits.begin()->first <= target) {
            s.now = s.waits.begin()->first;
            auto wake = s.waits.begin()->second.lock();
            s.waits.erase(s.waits.begin());
            if (wake) wake->fire();
            QCoreApplication::processEvents();
        }
        s.now = target;
        QCoreApplication::processEvents();
    }
    std::chrono::milliseconds now() const { return state_->now; }
    std::vector<std::chrono::milliseconds>& requested() { return state_->requested; }

  private:
    struct State {
        std::chrono::milliseconds now{0};
        std::multimap<std::chrono::milliseconds, std::weak_ptr<nuvrel::async::Wake>> waits;
        std::vector<std::chrono::milliseconds> requested;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace nuvrel::test
