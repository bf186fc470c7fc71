/*
 * Tracks every worker thread in one process-wide registry. start() creates an Entry shared by
 * entries_ and the thread's lambda; the thread sets the thread_local current_ so that postFromHere
 * can find its own entry, and it marks done under m_ when its body returns. shutdown() asks each
 * core to stop, waits once for all of them, and detaches the ones still running into cutOff_.
 * joinFinished() reaps finished entries whenever a worker starts and at shutdown.
 */
#include "platform/ssh/worker_registry.h"

#include "platform/ssh/session_core.h"

#include <algorithm>
#include <thread>

namespace sshcore {

struct WorkerRegistry::Entry {
    std::thread thread;
    std::weak_ptr<Core> core;
    bool done = false; // guarded by the registry's mutex
    std::mutex gate;   // held while the worker posts to the UI thread
    bool cutOff = false;
};

thread_local WorkerRegistry::Entry* WorkerRegistry::current_ = nullptr;

WorkerRegistry& WorkerRegistry::process() {
    // The lambda of a detached worker still locks m_ and notifies cv_ when it ends, so the
    // registry lives on the heap and is never deleted.
    static auto* registry = new WorkerRegistry;
    return *registry;
}

void WorkerRegistry::start(const std::shared_ptr<Core>& core, std::function<void()> body) {
    auto entry = std::make_shared<Entry>();
    entry->core = core;
    std::lock_guard lk(m_);
    // Finished workers are reaped on each start, so entries_ does not keep growing over many
    // connections.
    joinFinished();
    // The lambda holds its own shared_ptr to the Entry, which keeps it alive after it is erased
    // from entries_ or cutOff_.
    entry->thread = std::thread([this, entry, body = std::move(body)]() mutable {
        current_ = entry.get();
        body();
        // What the body held (the connection among it) goes while the worker still counts as live.
        body = nullptr;
        current_ = nullptr;
        {
            // done is set under m_ so that the wait predicate in shutdown() and live() read it
            // consistently.
            std::lock_guard done(m_);
            entry->done = true;
        }
        cv_.notify_all();
    });
    entries_.push_back(std::move(entry));
}

void WorkerRegistry::joinFinished() {
    // A finished worker has nothing left to run but its return: these joins do not wait.
    auto finished =
        std::stable_partition(entries_.begin(), entries_.end(), [](const auto& e) { return !e->done; });
    for (auto it = finished; it != entries_.end(); ++it)
        (*it)->thread.join();
    entries_.erase(finished, entries_.end());
    // Cut-off entries are already detached: once done they are dropped, never joined.
    std::erase_if(cutOff_, [](const auto& e) { return e->done; });
}

int WorkerRegistry::live() const {
    std::lock_guard lk(m_);
    auto running = [](const auto& list) {
        return int(std::count_if(list.begin(), list.end(), [](const auto& e) { return !e->done; }));
    };
    return running(entries_) + running(cutOff_);
}

int WorkerRegistry::shutdown(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::shared_ptr<Entry>> all;
    {
        std::lock_guard lk(m_);
        // The copy lets requestStop run without holding m_.
        all = entries_;
    }
    for (const auto& e : all)
        if (auto core = e->core.lock()) core->requestStop();
    std::unique_lock lk(m_);
    // There is one deadline for all workers, so limit bounds the whole wait, not each worker's.
    cv_.wait_until(lk, deadline, [&] {
        return std::all_of(all.begin(), all.end(), [](const auto& e) { return e->done; });
    });
    int cut = 0;
    for (const auto& e : all) {
        if (e->done) continue;
        {
            // Taking the gate waits for a post this worker has in progress; once cutOff is set,
            // postFromHere drops its posts.
            std::lock_guard gate(e->gate);
            e->cutOff = true;
        }
        // Joining would block on a thread that did not finish in time.
        e->thread.detach();
        std::erase(entries_, e);
        cutOff_.push_back(e);
        ++cut;
    }
    joinFinished();
    return cut;
}

void WorkerRegistry::postFromHere(const std::function<void()>& post) {
    Entry* self = current_;
    // Threads that are not workers post directly.
    if (!self) {
        post();
        return;
    }
    // The gate is held for the whole post, so a cut-off in shutdown() cannot land halfway through
    // it.
    std::lock_guard gate(self->gate);
    if (!self->cutOff) post();
}

} // namespace sshcore
