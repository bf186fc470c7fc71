/*
 * Two process-wide queues, each tied to one window message. post appends under the mutex and calls
 * the wake outside it; drain acts only on its own message. drainAll swaps the whole list out
 * before running it, so tasks posted meanwhile wait for the next drain.
 */
#include "runner/window_task_queue.h"

namespace nuvrel::runner {

WindowTaskQueue& WindowTaskQueue::hardwareKey() {
    static auto* queue = new WindowTaskQueue(hardwareKeyMessage);
    return *queue;
}

WindowTaskQueue& WindowTaskQueue::push() {
    static auto* queue = new WindowTaskQueue(pushMessage);
    return *queue;
}

WindowTaskQueue::WindowTaskQueue(unsigned message) : message_(message) {}

void WindowTaskQueue::setWake(Wake wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void WindowTaskQueue::post(Task task) {
    Wake wake;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        wake = wake_;
    }
    if (wake) wake(message_);
}

bool WindowTaskQueue::drain(unsigned message) {
    if (message != message_) return false;
    drainAll();
    return true;
}

std::size_t WindowTaskQueue::drainAll() {
    std::deque<Task> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(tasks_);
    }
    // Empty tasks are skipped, yet they are counted in the returned size.
    for (Task& task : taken)
        if (task) task();
    return taken.size();
}

} // namespace nuvrel::runner
