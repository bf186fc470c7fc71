// WindowTaskQueue: how work finished on worker or system threads comes back to the window thread.
// Any thread posts; the window thread drains, running the tasks in order outside the lock, so a task may
// post further tasks (they run at the next drain). One queue per native channel, each with its own
// window message. A posted task is never refused or lost: the producers are bounded (one per channel
// call, one per notification action), so the list grows only as far as they go.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace nuvrel::runner {

class WindowTaskQueue {
  public:
    using Task = std::function<void()>;
    // Asks the window thread to drain soon (on Windows: posts the queue's message). Called after each
    // post, outside the lock, from the posting thread.
    using Wake = std::function<void(unsigned message)>;

    static constexpr unsigned hardwareKeyMessage = 0x8000 + 0x51; // WM_APP + 0x51
    static constexpr unsigned pushMessage = 0x8000 + 0x52;        // WM_APP + 0x52

    // The two process-wide queues. Made on first use and never destroyed, so a worker that finishes
    // while the process exits still posts into a live queue.
    static WindowTaskQueue& hardwareKey();
    static WindowTaskQueue& push();

    explicit WindowTaskQueue(unsigned message);
    WindowTaskQueue(const WindowTaskQueue&) = delete;
    WindowTaskQueue& operator=(const WindowTaskQueue&) = delete;

    void setWake(Wake wake);
    unsigned message() const { return message_; }

    // Any thread.
    void post(Task task);
    // Window thread: false when message is not this queue's; otherwise runs every task queued so far.
    bool drain(unsigned message);
    // Window thread: runs every task queued so far; returns how many ran.
    std::size_t drainAll();

  private:
    const unsigned message_;
    std::mutex mutex_;
    std::deque<Task> tasks_;
    Wake wake_;
};

} // namespace nuvrel::runner
