#include "app/core/base/json_file.h"

#include "app/core/base/json_text.h"
#include "app/core/base/store_write.h"
#include "platform/async/wait_list.h"

#include <QByteArray>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QThreadPool>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace {

[[noreturn]] void fail(const QString& what, const QString& path, int err) {
    throw std::runtime_error(QStringLiteral("%1 %2: %3")
                                 .arg(what, path, QString::fromLocal8Bit(std::strerror(err)))
                                 .toStdString());
}

// The writes of one file, run on a worker one after another in the order they were asked for. The queue
// lives on the worker's side, so writes already asked for still land when the UI thread stops waiting
// (the application's exit waits for the global pool).
class WriteQueue {
  public:
    void add(std::function<void()> job) {
        std::lock_guard hold(mutex_);
        jobs_.push_back(std::move(job));
        if (draining_) return;
        draining_ = true;
        QThreadPool::globalInstance()->start([this] { drain(); });
    }

  private:
    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard hold(mutex_);
                if (jobs_.empty()) {
                    draining_ = false;
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool draining_ = false;
};

// The stores whose saves may still resume their callers, each with the generation it was given: a store
// that ended and a later one at the same address never share one.
std::unordered_map<const void*, uint64_t>& liveStores() {
    static auto* stores = new std::unordered_map<const void*, uint64_t>;
    return *stores;
}

QCoro::Task<void> whileOwned(QCoro::Task<void> write, const void* store, uint64_t generation) {
    std::exception_ptr failure;
    try {
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto it = liveStores().find(store);
    if (it == liveStores().end() || it->second != generation) throw nuvrel::async::Cancelled();
    if (failure) std::rethrow_exception(failure);
}

// One queue per file ever written; called on the UI thread only, and never freed (the workers use them).
WriteQueue& queueFor(const QString& path) {
    static auto* queues = new QHash<QString, WriteQueue*>;
    WriteQueue*& q = (*queues)[path];
    if (!q) q = new WriteQueue;
    return *q;
}

} // namespace

void replaceFileAtomic(const QString& path, const QByteArray& bytes, const TempSuffixSource& suffix) {
    using Step = nuvrel::net::AtomicReplaceFailure::Step;
    // Every file of the app's folder is the user's alone, as ~/.ssh is.
    const auto failed = nuvrel::net::atomicReplace(path, bytes, {.ownerOnly = true, .suffix = suffix});
    if (!failed) return;
    switch (failed->step) {
    case Step::folder:
        fail(QStringLiteral("Cannot create folder for"), path, failed->code);
    case Step::create:
        fail(QStringLiteral("Cannot write"), failed->temporary, failed->code);
    case Step::write:
    case Step::size:
    case Step::overwrite:
        fail(QStringLiteral("Cannot write"), path, failed->code);
    case Step::replace:
        fail(QStringLiteral("Cannot replace"), path, failed->code);
    }
    fail(QStringLiteral("Cannot write"), path, failed->code);
}

QCoro::Task<void> writeJsonAtomic(QString path, const nlohmann::ordered_json& value,
                                  TempSuffixSource suffix) {
    // Encoded and queued at the call, before the first suspension: later changes of the caller's objects
    // do not reach this write, and the queue keeps the order of the calls.
    auto bytes = QByteArray::fromStdString(jsontext::dump(value));
    auto promise = std::make_shared<QPromise<void>>();
    // The worker's failure, handed over under a lock of its own: the future's wake-up alone is not one that
    // every checker sees.
    struct Outcome {
        std::mutex mutex;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    QFuture<void> done = promise->future();
    promise->start();
    queueFor(path).add(
        [promise, outcome, path, bytes = std::move(bytes), suffix = std::move(suffix)]() mutable {
            std::exception_ptr failed;
            try {
                replaceFileAtomic(path, bytes, suffix);
            } catch (...) {
                failed = std::current_exception();
            }
            {
                std::lock_guard hold(outcome->mutex);
                outcome->error = std::move(failed); // the worker keeps no hold of the error
            }
            outcome.reset();
            std::exchange(promise, nullptr)->finish();
        });
    co_await done;
    std::exception_ptr error;
    {
        std::lock_guard hold(outcome->mutex);
        error = std::move(outcome->error);
    }
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> writeJsonAtomicFor(const void* store, QString path, const nlohmann::ordered_json& value) {
    static uint64_t generations = 0;
    auto [it, added] = liveStores().try_emplace(store, 0);
    if (added) it->second = ++generations;
    return whileOwned(writeJsonAtomic(std::move(path), value), store, it->second);
}

void endSaveWaiters(const void* store) {
    liveStores().erase(store);
}

int removeSaveLeftovers(const QString& path) {
    return nuvrel::net::removeReplaceLeftovers(path);
}
