#include "platform/async/deadline.h"
#include "platform/async/lock.h"
#include "platform/async/owner.h"
#include "platform/async/result.h"
#include "platform/async/wake.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace nuvrel::async;

namespace {

enum class End { parked, returned, cancelled, failed };

// One coroutine waiting on something; it counts itself among the live frames until it ends.
QCoro::Task<void> park(std::function<QCoro::Task<void>()> wait, End& end, int& live) {
    ++live;
    try {
        co_await wait();
        end = End::returned;
    } catch (const Cancelled&) {
        end = End::cancelled;
    } catch (...) {
        end = End::failed;
    }
    --live;
}

QCoro::Task<void> waitOn(Wake& wake) {
    co_await wake;
}

struct HeldLock {
    Lock::Hold hold; // declared first, so it outlives the lock it came from
    Lock lock;
    HeldLock() {
        auto take = [](HeldLock& h) -> QCoro::Task<void> { h.hold = co_await h.lock.acquire(); };
        take(*this);
    }
};

// Work that ends when `work` fires, raced against a deadline on a virtual clock which, as a clock does, keeps
// only a weak pointer to the wake it armed.
struct Race {
    Wake work;
    std::weak_ptr<Wake> alarm;
    QCoro::Task<void> run() {
        return withDeadline(
            waitOn(work),
            [this] {
                auto armed = std::make_shared<Wake>();
                alarm = armed;
                return armed;
            },
            std::runtime_error("late"));
    }
    void expire() {
        if (std::shared_ptr<Wake> armed = alarm.lock()) armed->fire();
    }
};

// Runs of an owner whose work waits on `work`; the owner goes first.
struct OwnedRuns {
    Wake work;
    WorkOwner owner;
};

// Parks `waiters` coroutines on a fresh awaitable; destroying the returned owner destroys the awaitable.
struct Case {
    const char* name;
    int waiters;
    std::function<std::shared_ptr<void>(std::vector<End>& ends, int& live)> parkAll;
};

template <typename A> Case caseOf(const char* name, int waiters, std::function<QCoro::Task<void>(A&)> wait) {
    return {name, waiters, [waiters, wait](std::vector<End>& ends, int& live) {
                auto owner = std::make_shared<A>();
                ends.assign(size_t(waiters), End::parked);
                for (End& end : ends)
                    park([owner = owner.get(), wait] { return wait(*owner); }, end, live);
                return std::shared_ptr<void>(owner);
            }};
}

const std::vector<Case> cases = {
    caseOf<Wake>("wake", 3, [](Wake& w) { return waitOn(w); }),
    caseOf<Result<int>>("result", 1, [](Result<int>& r) -> QCoro::Task<void> { EXPECT_EQ(co_await r, 0); }),
    caseOf<HeldLock>("lock queue", 3,
                     [](HeldLock& h) -> QCoro::Task<void> { auto hold = co_await h.lock.acquire(); }),
    caseOf<Race>("deadline race whose work goes", 2, [](Race& r) { return r.run(); }),
    caseOf<OwnedRuns>("owner of running work", 2, [](OwnedRuns& o) { return o.owner.run(waitOn(o.work)); }),
};

TEST(AsyncToolkit, DestroyingAnAwaitableResumesEveryParkedWaiterCancelled) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<End> ends;
        int live = 0;
        std::shared_ptr<void> owner = c.parkAll(ends, live);
        EXPECT_EQ(live, c.waiters);
        EXPECT_EQ(ends, std::vector<End>(size_t(c.waiters), End::parked));
        owner.reset();
        EXPECT_EQ(ends, std::vector<End>(size_t(c.waiters), End::cancelled));
        EXPECT_EQ(live, 0); // every frame is gone; LeakSanitizer checks the same at exit
    }
}

// A waiter that, once cancelled, waits on the same awaitable again while it is being destroyed.
template <typename A> Case retryOf(const char* name, int waiters, std::function<QCoro::Task<void>(A&)> wait) {
    return caseOf<A>(name, waiters, [wait](A& a) -> QCoro::Task<void> {
        try {
            co_await wait(a);
        } catch (const Cancelled&) {
        }
        co_await wait(a);
    });
}

TEST(AsyncToolkit, WaitingAgainOnAnAwaitableBeingDestroyedIsCancelledAtOnce) {
    const std::vector<Case> retries = {
        retryOf<Wake>("wake", 3, [](Wake& w) { return waitOn(w); }),
        retryOf<Result<int>>("result", 1,
                             [](Result<int>& r) -> QCoro::Task<void> { EXPECT_EQ(co_await r, 0); }),
        retryOf<HeldLock>("lock queue", 3,
                          [](HeldLock& h) -> QCoro::Task<void> { auto hold = co_await h.lock.acquire(); }),
    };
    for (const Case& c : retries) {
        SCOPED_TRACE(c.name);
        std::vector<End> ends;
        int live = 0;
        std::shared_ptr<void> owner = c.parkAll(ends, live);
        EXPECT_EQ(live, c.waiters);
        owner.reset();
        EXPECT_EQ(ends, std::vector<End>(size_t(c.waiters), End::cancelled));
        EXPECT_EQ(live, 0) << "a waiter is stranded on the destroyed awaitable";
    }
}

TEST(AsyncToolkit, AWakeWhoseWaiterDestroysItStillResumesTheOthers) {
    auto wake = std::make_unique<Wake>();
    std::vector<End> ends(3, End::parked);
    int live = 0;
    park(
        [&]() -> QCoro::Task<void> {
            co_await *wake;
            wake.reset();
        },
        ends[0], live);
    for (size_t i = 1; i < ends.size(); ++i)
        park([w = wake.get()] { return waitOn(*w); }, ends[i], live);
    wake->fire();
    EXPECT_EQ(ends, std::vector<End>(3, End::returned));
    EXPECT_EQ(live, 0);
    EXPECT_EQ(wake, nullptr);
}

TEST(AsyncToolkit, ALockPassesInTheOrderAskedAndNoNewcomerOvertakes) {
    Lock lock;
    std::vector<int> order;
    std::function<QCoro::Task<void>(int)> holder = [&](int n) -> QCoro::Task<void> {
        Lock::Hold hold = co_await lock.acquire();
        order.push_back(n);
        if (n == 1) holder(3); // asks while 2 is queued: it goes after 2
    };
    Lock::Hold first;
    [](Lock& l, Lock::Hold& h) -> QCoro::Task<void> { h = co_await l.acquire(); }(lock, first);
    EXPECT_TRUE(lock.held());
    holder(1);
    holder(2);
    first.release();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(lock.held());
}

TEST(AsyncToolkit, APromiseIsAnsweredThroughAnyCopyOnce) {
    Promise<int> promise;
    int got = 0;
    [](Promise<int> p, int& got) -> QCoro::Task<void> { got = co_await p; }(promise, got);
    std::function<void()> answer = [copy = promise] { copy.resolve(7); };
    promise = Promise<int>(); // the waiter's copy and the callback's copy are what is left
    answer();
    answer = [] {};
    EXPECT_EQ(got, 7);
}

TEST(AsyncToolkit, ADeadlineAnswersWhicheverComesFirstAndItsClockLetsGoOfItThen) {
    struct Row {
        const char* name;
        bool workFirst;
        End expected;
    };
    for (const Row& row :
         {Row{"work first", true, End::returned}, Row{"deadline first", false, End::failed}}) {
        SCOPED_TRACE(row.name);
        Race race;
        End end = End::parked;
        int live = 0;
        park([&] { return race.run(); }, end, live);
        EXPECT_FALSE(race.alarm.expired());
        if (row.workFirst)
            race.work.fire();
        else
            race.expire();
        EXPECT_EQ(end, row.expected);
        // Decided: the deadline's wake is gone (a timer behind it would be stopped), and so is every frame.
        EXPECT_TRUE(race.alarm.expired());
        EXPECT_EQ(live, 0);
        race.work.fire(); // the losing work finds the race decided
        EXPECT_EQ(end, row.expected);
    }
}

} // namespace

// Work that ends while its owner is there answers through the owner; once the owner has gone its Stop is
// requested and its late answer reaches nobody.
TEST(AsyncToolkit, AnOwnersRunAnswersWhileItLivesAndItsWorkIsToldToStopWhenItGoes) {
    Wake first;
    Wake second;
    auto owner = std::make_unique<WorkOwner>();
    const Stop stop = owner->stop();
    std::vector<int> got;
    std::vector<End> ends(2, End::parked);
    auto answer = [](Wake& w, int n) -> QCoro::Task<int> {
        co_await w;
        co_return n;
    };
    auto runner = [&](Wake& w, int n, End& end) -> QCoro::Task<void> {
        try {
            got.push_back(co_await owner->run(answer(w, n)));
            end = End::returned;
        } catch (const Cancelled&) {
            end = End::cancelled;
        }
    };
    runner(first, 1, ends[0]);
    runner(second, 2, ends[1]);
    EXPECT_EQ(owner->running(), 2);
    first.fire();
    EXPECT_EQ(got, std::vector<int>{1});
    EXPECT_EQ(owner->running(), 1);
    EXPECT_FALSE(stop.requested());
    owner.reset();
    EXPECT_EQ(ends, (std::vector<End>{End::returned, End::cancelled}));
    EXPECT_TRUE(stop.requested());
    second.fire(); // the work ends on its own; its answer goes nowhere
    EXPECT_EQ(got, std::vector<int>{1});
    EXPECT_FALSE(Stop().requested());
}
