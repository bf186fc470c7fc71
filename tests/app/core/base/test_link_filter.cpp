/*
 * Exercises LinkFilter and whenReady with their time sources replaced, so no real time passes.
 * LinkFilter gets a lambda that returns a local microsecond counter, and a table of steps moves
 * that counter before each link is offered. whenReady gets a scheduler that only records the delay
 * and keeps the callback, and the test then runs those callbacks by hand.
 */
#include "app/core/base/link_filter.h"

#include <gtest/gtest.h>
#include <vector>

TEST(LinkFilter, RepeatsWithinThreeSecondsAreDropped) {
    // The filter reads time only through this lambda, so each step's advanceUs moves its clock in
    // microseconds.
    int64_t now = 1'000'000;
    LinkFilter f([&] { return now; });
    const QString pair = "nuvrel://pair?c=abc";
    struct Step {
        int64_t advanceUs;
        QString link;
        bool accepted;
    } steps[] = {
        {0, pair, true},
        {2'000'000, pair, false},               // same link 2 s later
        {500'000, "nuvrel://device?x=1", true}, // a different link is never dropped
        {0, pair, true},                        // and it became the last accepted one
        {2'999'999, pair, false},
        {1, pair, true},          // exactly 3 s after the last accepted one
        {0, "ssh://host", false}, // other schemes are ignored
        {0, "NUVREL2://pair", false},
        {0, "NUVREL://pair?c=up", false}, // only the scheme's own spelling
        {0, "Nuvrel://pair?c=up", false},
        {0, "nuvrel://pair?c=up", true},
    };
    // Each step's advance adds to the time before it, so a step's time is measured from the
    // previous step and not from the start.
    for (const auto& s : steps) {
        now += s.advanceUs;
        EXPECT_EQ(f.accept(s.link), s.accepted) << s.link.toStdString() << " at " << now;
    }
}

TEST(WhenReady, RetriesEvery250msTwentyTimesThenDrops) {
    // 21 readiness checks are the most allowed: one at once, then up to twenty retries; readyAfter
    // 21 needs a 22nd check, so nothing runs.
    for (int readyAfter : {0, 5, 20, 21}) {
        int checks = 0, runs = 0, totalDelay = 0;
        std::vector<std::function<void()>> pending;
        whenReady([&] { return ++checks > readyAfter; }, [&] { ++runs; },
                  [&](int ms, std::function<void()> fn) {
                      totalDelay += ms;
                      pending.push_back(std::move(fn));
                  });
        // Running a kept callback may schedule the next retry, and the loop stops once a check
        // runs without scheduling one.
        while (!pending.empty()) {
            auto fn = std::move(pending.back());
            pending.pop_back();
            fn();
        }
        EXPECT_EQ(runs, readyAfter <= 20 ? 1 : 0) << readyAfter;
        // For example, readyAfter 5 gives checks 1 to 6, where the sixth returns true after five
        // 250 ms delays, 1250 ms in total; readyAfter 21 stops at 21 checks with 5000 ms.
        EXPECT_EQ(checks, std::min(readyAfter + 1, 21)) << readyAfter;
        EXPECT_EQ(totalDelay, 250 * std::min(readyAfter, 20)) << readyAfter;
    }
}
