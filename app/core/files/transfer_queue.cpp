#include "app/core/files/transfer_queue.h"

#include "app/core/base/spawn.h"
#include "app/core/files/fs_error.h"

#include "platform/async/lock.h"

#include <QCoro/QCoroSignal>
#include <deque>

// What outlives the queue: the running job's coroutine checks `queue` after every wait and touches nothing
// once it is null.
struct TransferQueue::Life {
    TransferQueue* queue = nullptr;
};

struct TransferQueue::Item {
    QString from, to;
    bool isDir = false;
    int64_t size = 0;
    std::optional<uint32_t> mode;
    bool approved = false; // an existing file was found ahead and the answer was to overwrite it
};

namespace {

bool finished(TransferStatus s) {
    return s != TransferStatus::queued && s != TransferStatus::running;
}

void checkCancel(const TransferJob& job) {
    if (job.cancelRequested) throw TransferCancelled{};
}

// Files go several at a time so that a tree of small files is not one round trip after another; a big file
// takes half of the window, which keeps the memory of the pipelines bounded.
constexpr int laneUnits = 16;
constexpr int64_t bigFile = 1 << 20;
constexpr size_t statsAhead = 32;

int unitsOf(int64_t size) {
    return size >= bigFile ? laneUnits / 2 : 1;
}

} // namespace

// What the files of one job being copied side by side share. Set when one file of a job fails: the files
// beside it stop, and the first failure is the job's. Questions about existing files are asked one at a time.
struct TransferQueue::Halt {
    bool halted = false;
    std::exception_ptr cause;
    int copied = 0;
    nuvrel::async::Lock asking;
};

TransferQueue::TransferQueue(AskConflict askConflict, JobFinished jobFinished, QObject* parent)
    : QObject(parent), askConflict_(std::move(askConflict)), jobFinished_(std::move(jobFinished)),
      life_(std::make_shared<Life>(Life{this})) {}

TransferQueue::~TransferQueue() {
    life_->queue = nullptr;
    for (const auto& job : jobs_)
        if (job->status == TransferStatus::queued) job->status = TransferStatus::cancelled;
    for (const auto& job : std::vector(jobs_))
        if (job->status == TransferStatus::running) cancel(job);
}

std::vector<std::shared_ptr<TransferJob>> TransferQueue::add(std::shared_ptr<Fs> from, std::shared_ptr<Fs> to,
                                                             const QStringList& paths,
                                                             const QString& intoDir) {
    auto batch = std::make_shared<TransferBatch>();
    std::vector<std::shared_ptr<TransferJob>> made;
    for (const QString& path : paths) {
        auto job = std::make_shared<TransferJob>();
        job->from = from;
        job->to = to;
        job->source = path;
        job->intoDir = intoDir;
        job->batch = batch;
        // Joining a name to nothing would write at the root of the other side.
        if (intoDir.isEmpty()) {
            job->status = TransferStatus::failed;
            job->error = std::make_exception_ptr(FsError(FsError::Code::emptyTarget, path));
        }
        jobs_.push_back(job);
        made.push_back(job);
    }
    emit changed();
    start();
    return made;
}

void TransferQueue::cancel(const std::shared_ptr<TransferJob>& job) {
    if (job->status == TransferStatus::queued) {
        job->status = TransferStatus::cancelled;
        if (life_->queue) emit changed();
    } else if (job->status == TransferStatus::running) {
        job->cancelRequested = true;
        abortStreams(*job);
    }
}

void TransferQueue::abortStreams(TransferJob& job) {
    // An abort may resume a copy at once and end its file, which takes it off the list.
    for (const std::shared_ptr<TransferJob::Stream>& s : std::vector(job.streams)) {
        if (FsReader* r = s->reader)
            r->abort();
        else if (FsWriter* w = s->writer)
            w->abort();
    }
}

void TransferQueue::cancelAll() {
    for (const auto& job : std::vector(jobs_))
        cancel(job);
}

void TransferQueue::retry(const std::shared_ptr<TransferJob>& job) {
    if (!finished(job->status) || job->status == TransferStatus::done) return;
    job->status = TransferStatus::queued;
    job->error = nullptr;
    job->doneBytes = 0;
    job->doneFiles = 0;
    job->skippedLinks.clear();
    job->linksOut.clear();
    job->inPlace.clear();
    job->cancelRequested = false;
    job->batch = std::make_shared<TransferBatch>();
    emit changed();
    start();
}

void TransferQueue::remove(const std::shared_ptr<TransferJob>& job) {
    if (!finished(job->status)) return;
    auto it = std::find(jobs_.begin(), jobs_.end(), job);
    if (it == jobs_.end()) return;
    jobs_.erase(it);
    emit changed();
}

void TransferQueue::clearFinished() {
    std::erase_if(jobs_, [](const auto& j) { return finished(j->status); });
    emit changed();
}

QCoro::Task<bool> TransferQueue::waitIdle(std::chrono::milliseconds limit) {
    if (!running_) co_return true;
    co_await qCoro(this, &TransferQueue::idle, limit);
    co_return !running_;
}

void TransferQueue::start() {
    if (!running_) spawn(pump());
}

void TransferQueue::notify(const std::shared_ptr<Life>& life) {
    if (TransferQueue* q = life->queue) {
        q->lastNotify_.start();
        emit q->changed();
    }
}

void TransferQueue::progress(const std::shared_ptr<Life>& life) {
    TransferQueue* q = life->queue;
    if (q && (!q->lastNotify_.isValid() || q->lastNotify_.elapsed() >= progressInterval.count()))
        notify(life);
}

QCoro::Task<void> TransferQueue::pump() {
    if (running_) co_return;
    running_ = true;
    std::shared_ptr<Life> life = life_;
    for (;;) {
        TransferQueue* q = life->queue;
        if (!q) co_return;
        auto it = std::find_if(q->jobs_.begin(), q->jobs_.end(),
                               [](const auto& j) { return j->status == TransferStatus::queued; });
        if (it == q->jobs_.end()) break;
        std::shared_ptr<TransferJob> job = *it;
        co_await run(life, job);
        if (!life->queue) co_return;
        // One failing listener never stops the queue.
        try {
            if (life->queue->jobFinished_) life->queue->jobFinished_(*job);
        } catch (const std::exception& e) {
            Diag::log(QStringLiteral("transfer: job listener failed: ") + QString::fromUtf8(e.what()));
        }
    }
    TransferQueue* q = life->queue;
    q->running_ = false;
    emit q->changed();
    emit q->idle();
}

QCoro::Task<void> TransferQueue::run(std::shared_ptr<Life> life, std::shared_ptr<TransferJob> job) {
    job->status = TransferStatus::running;
    job->doneBytes = 0;
    job->doneFiles = 0;
    job->skippedLinks.clear();
    job->linksOut.clear();
    job->inPlace.clear();
    notify(life);
    try {
        // Joining a name to nothing would write at the root of the other side.
        if (job->intoDir.isEmpty()) throw FsError(FsError::Code::emptyTarget, job->source);
        std::optional<FsEntry> source = co_await job->from->stat(job->source);
        if (!source) throw FsError(FsError::Code::notFound, job->source);
        if (!job->to->isSafeName(job->name())) throw FsError(FsError::Code::unsafeName, job->name());
        // Where the folder really is, to tell the links below it that lead out of it; when that cannot be
        // told, every link followed counts as leading out.
        QString root;
        if (source->isDir) {
            try {
                root = co_await job->from->resolve(job->source);
            } catch (const FsError&) {
            }
        }
        std::vector<Item> items;
        co_await plan(life, job, *source, job->target(), root, items);
        job->totalBytes = 0;
        job->totalFiles = 0;
        for (const Item& i : items) {
            job->totalBytes += i.size;
            job->totalFiles += i.isDir ? 0 : 1;
        }
        notify(life);
        bool nothingDone = true;
        co_await copyItems(life, job, items, nothingDone);
        job->status = nothingDone && job->totalFiles > 0 ? TransferStatus::skipped : TransferStatus::done;
    } catch (const TransferCancelled&) {
        job->status = TransferStatus::cancelled;
    } catch (...) {
        if (job->cancelRequested) {
            job->status = TransferStatus::cancelled;
        } else {
            job->status = TransferStatus::failed;
            job->error = std::current_exception();
        }
    }
    job->cancelRequested = false;
    notify(life);
}

QCoro::Task<void> TransferQueue::plan(std::shared_ptr<Life> life, std::shared_ptr<TransferJob> job,
                                      FsEntry entry, QString target, QString root, std::vector<Item>& items) {
    checkCancel(*job);
    if (!entry.isDir) {
        items.push_back({entry.path, target, false, entry.size, entry.mode});
        co_return;
    }
    items.push_back({entry.path, target, true, 0, entry.mode});
    Fs& from = *job->from;
    Fs& to = *job->to;
    std::vector<FsEntry> children = co_await from.list(entry.path);
    std::vector<FsEntry> kept;
    QStringList names;
    for (FsEntry& child : children) {
        if (child.link) {
            // Linked folders are never entered; a linked file is copied as a file with its target's content,
            // wherever it leads. What cannot be followed is told on the job.
            std::optional<SkippedLink::Why> why;
            std::optional<FsEntry> followed;
            if (child.isDir) {
                why = SkippedLink::Why::folder;
            } else {
                try {
                    followed = co_await from.stat(child.path);
                    if (!followed)
                        why = SkippedLink::Why::dangling;
                    else if (followed->isDir)
                        why = SkippedLink::Why::folder;
                } catch (const FsError&) {
                    why = SkippedLink::Why::unreadable;
                }
            }
            // One that leads out of the copied folder brings what is there (a key, say): the job names it.
            QString leadsTo;
            if (!why) {
                try {
                    leadsTo = co_await from.resolve(child.path);
                } catch (const FsError&) {
                }
            }
            checkCancel(*job);
            if (why) {
                job->skippedLinks.push_back({child.path, *why});
                continue;
            }
            if (root.isEmpty() || leadsTo.isEmpty() || !leadsTo.startsWith(from.join(root, QString())))
                job->linksOut.push_back({child.path, leadsTo});
            followed->name = child.name;
            child = *followed;
        }
        if (!to.isSafeName(child.name)) throw FsError(FsError::Code::unsafeName, child.name);
        names << child.name;
        kept.push_back(std::move(child));
    }
    auto twins = fspath::caseTwins(to.kind(), names);
    if (!twins.empty())
        throw FsError(FsError::Code::caseTwins, to.join(target, twins.front().first), twins.front().second);
    for (const FsEntry& child : kept)
        co_await plan(life, job, child, to.join(target, child.name), root, items);
}

QCoro::Task<bool> TransferQueue::mayOverwrite(std::shared_ptr<Life> life, std::shared_ptr<TransferJob> job,
                                              FsEntry existing, std::shared_ptr<Halt> halt) {
    nuvrel::async::Lock::Hold hold = co_await halt->asking.acquire();
    checkCancel(*job);
    if (job->batch->choice == ConflictChoice::overwriteAll) co_return true;
    if (job->batch->choice == ConflictChoice::skipAll) co_return false;
    if (!life->queue || !life->queue->askConflict_) throw TransferCancelled{};
    // A copy: the queue may go while the question is open.
    AskConflict ask = life->queue->askConflict_;
    ConflictChoice choice = co_await ask(*job, existing);
    checkCancel(*job);
    switch (choice) {
    case ConflictChoice::overwriteAll:
    case ConflictChoice::skipAll:
        job->batch->choice = choice;
        co_return choice == ConflictChoice::overwriteAll;
    case ConflictChoice::overwrite:
        co_return true;
    case ConflictChoice::skip:
        co_return false;
    case ConflictChoice::cancel:
        break;
    }
    throw TransferCancelled{};
}

QCoro::Task<void> TransferQueue::copyItems(std::shared_ptr<Life> life, std::shared_ptr<TransferJob> job,
                                           const std::vector<Item>& items, bool& nothingDone) {
    Fs& to = *job->to;
    // What the destination holds is asked ahead, in plan order, so that those answers overlap too.
    std::deque<QCoro::Task<std::optional<FsEntry>>> looks;
    size_t asked = 0;
    struct Lane {
        QCoro::Task<void> task;
        int units;
    };
    std::deque<Lane> lanes;
    int busy = 0;
    auto halt = std::make_shared<Halt>();
    std::exception_ptr failure;
    try {
        for (size_t k = 0; k < items.size(); ++k) {
            const Item& item = items[k];
            checkCancel(*job);
            for (; asked < items.size() && asked < k + statsAhead; ++asked)
                looks.push_back(to.stat(items[asked].to));
            QCoro::Task<std::optional<FsEntry>> look = std::move(looks.front());
            looks.pop_front();
            std::optional<FsEntry> there = co_await std::move(look);
            if (item.isDir) {
                if (!there)
                    co_await to.mkdir(item.to, to.keepsModes() ? item.mode : std::nullopt);
                else if (!there->isDir)
                    throw FsError(FsError::Code::notAFolder, item.to);
                nothingDone = false;
                continue;
            }
            if (there && there->isDir) throw FsError(FsError::Code::isAFolder, item.to);
            if (there && !co_await mayOverwrite(life, job, *there, halt)) {
                job->doneFiles += 1;
                job->doneBytes += item.size;
                progress(life);
                continue;
            }
            Item launched = item;
            launched.approved = there.has_value();
            const int units = unitsOf(item.size);
            while (!lanes.empty() && busy + units > laneUnits) {
                Lane oldest = std::move(lanes.front());
                lanes.pop_front();
                busy -= oldest.units;
                co_await std::move(oldest.task);
            }
            checkCancel(*job);
            if (halt->halted) break;
            lanes.push_back({copy(life, job, std::move(launched), halt), units});
            busy += units;
        }
        while (!lanes.empty()) {
            Lane oldest = std::move(lanes.front());
            lanes.pop_front();
            co_await std::move(oldest.task);
        }
        if (halt->copied > 0) nothingDone = false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && !halt->cause) co_return;
    // The other files of the job stop where they are; those already complete stay.
    if (!std::exchange(halt->halted, true)) abortStreams(*job);
    for (Lane& lane : lanes) {
        try {
            co_await std::move(lane.task);
        } catch (...) {
        }
    }
    for (QCoro::Task<std::optional<FsEntry>>& look : looks) {
        try {
            co_await std::move(look);
        } catch (...) {
        }
    }
    // The file that failed first tells why, not the ones it stopped.
    std::rethrow_exception(halt->cause ? halt->cause : failure);
}

QCoro::Task<void> TransferQueue::copy(std::shared_ptr<Life> life, std::shared_ptr<TransferJob> job, Item item,
                                      std::shared_ptr<Halt> halt) {
    auto stream = std::make_shared<TransferJob::Stream>();
    job->streams.push_back(stream);
    int64_t counted = 0;
    std::unique_ptr<FsReader> reader;
    std::unique_ptr<FsWriter> writer;
    std::exception_ptr failure;
    bool skipped = false;
    try {
        // The source is opened first: a source that cannot be read leaves the target untouched.
        reader = co_await job->from->openRead(item.from);
        // What the source allows a new file: its bits as the reader found them, else as listed.
        const std::optional<uint32_t> sourceMode = reader->mode() ? reader->mode() : item.mode;
        writer = co_await job->to->openReplace(item.to, sourceMode);
        writer->expect(uint64_t(std::max<int64_t>(item.size, 0)));
        // A file that came after the look ahead is asked about now, before anything of it is touched.
        if (std::optional<FsEntry> there = writer->existing(); there && !item.approved) {
            there->path = item.to;
            there->name = job->to->basename(item.to);
            skipped = !co_await mayOverwrite(life, job, *there, halt);
        }
        if (!skipped && writer->inPlace() != InPlaceReason::none) {
            job->inPlace.push_back({writer->targetPath(), writer->inPlace()});
            notify(life);
        }
        // Only the side being waited for is abandoned by a cancel; once the end of the source is known, a
        // cancel lets the file complete.
        while (!skipped) {
            checkCancel(*job);
            if (halt->halted) throw TransferCancelled{};
            stream->reader = reader.get();
            std::optional<QByteArray> chunk = co_await reader->next();
            stream->reader = nullptr;
            if (!chunk) break;
            counted += chunk->size();
            job->doneBytes += chunk->size();
            progress(life);
            stream->writer = writer.get();
            co_await writer->write(std::move(*chunk));
            stream->writer = nullptr;
        }
        if (skipped) {
            reader->abort();
            co_await writer->discard();
        } else {
            co_await reader->close();
            co_await writer->commit(job->to->keepsModes() ? item.mode : std::nullopt);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    stream->reader = nullptr;
    stream->writer = nullptr;
    std::erase(job->streams, stream);
    if (failure) {
        // The job ends with this file: the files beside it stop at once instead of running to their end.
        if (!std::exchange(halt->halted, true)) {
            halt->cause = failure;
            abortStreams(*job);
        }
        if (reader) reader->abort();
        // A cancel waits for nothing: the link may be stalled, and the temporary file's removal is on its way
        // either way.
        if (writer && job->cancelRequested)
            writer->abort();
        else if (writer)
            co_await writer->discard();
        std::rethrow_exception(failure);
    }
    // The count agrees with the plan even when the file changed size meanwhile.
    job->doneBytes += item.size - counted;
    job->doneFiles += 1;
    if (!skipped) halt->copied += 1;
    progress(life);
}
