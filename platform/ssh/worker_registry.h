// Internal to platform/ssh: every connection's worker thread, so that the application can stop and join
// them all before it goes away. A worker that does not finish in time is cut off from the UI thread: it
// posts nothing more, whatever it still does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sshcore {

class Core;

class WorkerRegistry {
  public:
    // The process's registry, made on first use and never destroyed (a cut-off worker may outlive main).
    static WorkerRegistry& process();

    // Runs body on a new registered thread; core is the connection asked to stop at shutdown.
    void start(const std::shared_ptr<Core>& core, std::function<void()> body);
    // Workers whose body has not returned yet, cut-off ones included.
    int live() const;
    // Asks every worker to stop and joins those that finish within limit (in all); the rest are cut off.
    // Returns how many were cut off.
    int shutdown(std::chrono::milliseconds limit);

    // Runs post unless the calling thread is a worker that has been cut off; the cut-off waits until
    // post has returned, so nothing reaches the UI thread once shutdown() is over.
    static void postFromHere(const std::function<void()>& post);

  private:
    struct Entry;
    void joinFinished();
    static thread_local Entry* current_; // the calling worker's own entry

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<Entry>> entries_; // started and not joined
    std::vector<std::shared_ptr<Entry>> cutOff_;  // detached at shutdown, still counted while they run
};

} // namespace sshcore
