/*
 * Exercises WindowTaskQueue, which any thread may post closures to and one thread drains, calling
 * its wake callback with the queue's message on each post. The stress test has eight workers
 * posting while the main thread drains, then checks that nothing is lost or run twice and that
 * each worker's order holds. The others check that a task posted during a drain waits for the next
 * drain, that drain ignores another queue's message, and that the two process queues are distinct
 * single instances.
 */
#include "runner/window_task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using nuvrel::runner::WindowTaskQueue;

// More tasks than any fixed capacity would take: none may be refused or lost.
TEST(WindowTaskQueue, PostsFromWorkersDuringDrainsRunExactlyOnceInOrder) {
    constexpr int workers = 8;
    constexpr int perWorker = 10000;
    WindowTaskQueue queue(WindowTaskQueue::hardwareKeyMessage);
    std::atomic<int> wakes{0};
    // The wake count must end equal to the number of posts, each call carrying this queue's
    // message.
    queue.setWake([&](unsigned message) {
        EXPECT_EQ(message, WindowTaskQueue::hardwareKeyMessage);
        ++wakes;
    });

    // Only the draining thread touches these, so no lock: a task that ran on a worker would race here.
    std::vector<std::vector<int>> seen(workers);
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < perWorker; ++i)
                queue.post([&seen, w, i] { seen[w].push_back(i); });
            ++finished;
        });
    // drainAll runs in a loop while workers still post; the last drainAll after join collects
    // whatever arrived after the loop's final pass.
    std::size_t ran = 0;
    while (finished < workers)
        ran += queue.drainAll();
    for (auto& t : threads)
        t.join();
    ran += queue.drainAll();

    EXPECT_EQ(ran, std::size_t(workers * perWorker));
    EXPECT_EQ(wakes, workers * perWorker);
    for (int w = 0; w < workers; ++w) {
        ASSERT_EQ(seen[w].size(), std::size_t(perWorker)) << "worker " << w;
        for (int i = 0; i < perWorker; ++i)
            ASSERT_EQ(seen[w][i], i) << "worker " << w;
    }
}

TEST(WindowTaskQueue, TasksPostedByATaskRunAtTheNextDrain) {
    WindowTaskQueue queue(WindowTaskQueue::pushMessage);
    std::vector<std::string> log;
    queue.post([&] {
        log.push_back("outer");
        queue.post([&] { log.push_back("inner"); });
    });
    // A foreign message makes drain return false and run nothing.
    EXPECT_FALSE(queue.drain(WindowTaskQueue::hardwareKeyMessage)) << "another queue's message";
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(queue.drain(WindowTaskQueue::pushMessage));
    EXPECT_EQ(log, std::vector<std::string>{"outer"});
    EXPECT_TRUE(queue.drain(WindowTaskQueue::pushMessage));
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner"}));
}

TEST(WindowTaskQueue, TheProcessQueuesAreDistinctAndAnswerTheirOwnMessages) {
    WindowTaskQueue& hw = WindowTaskQueue::hardwareKey();
    WindowTaskQueue& push = WindowTaskQueue::push();
    EXPECT_EQ(&hw, &WindowTaskQueue::hardwareKey());
    EXPECT_NE(&hw, &push);
    EXPECT_EQ(hw.message(), 0x8051u);
    EXPECT_EQ(push.message(), 0x8052u);
}
