// A point in (virtual) time that the test reaches by hand: coroutines that co_await wait() stay suspended
// until fire(), then resume in the order they came.
#pragma once

#include <coroutine>
#include <utility>
#include <vector>

namespace nuvrel::test {

struct Gate {
    bool open = false;
    std::vector<std::coroutine_handle<>> waiters;
    void fire() {
        open = true;
        auto w = std::move(waiters);
        for (auto h : w)
            h.resume();
    }
    struct Awaiter {
        Gate* gate;
        bool await_ready() const { return gate->open; }
        void await_suspend(std::coroutine_handle<> h) { gate->waiters.push_back(h); }
        void await_resume() const {}
    };
    Awaiter wait() { return Awaiter{this}; }
};

} // namespace nuvrel::test
