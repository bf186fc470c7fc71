#include "runner/window_task_queue.h"

namespace nuvrel::runner {

WindowTaskQueue::WindowTaskQueue(unsigned message, std::size_t capacity)
    : message_(message), capacity_(capacity) {}

void WindowTaskQueue::setWake(Wake wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

bool WindowTaskQueue::post(Task task) {
    Wake wake;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.size() >= capacity_) return false;
        tasks_.push_back(std::move(task));
        wake = wake_;
    }
    if (wake) wake(message_);
    return true;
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
    for (Task& task : taken)
        if (task) task();
    return taken.size();
}

} // namespace nuvrel::runner
