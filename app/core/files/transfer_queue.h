// Copies files and whole folders between two Fs, one job at a time in the order they were added. The file
// manager screen owns one queue, answers its conflict question and shows its jobs; the queue knows nothing of
// panels or dialogs. A file is written beside its target and put in place only when complete, or, where it
// is written over in place, staged whole before it goes over the old content, so a failed or cancelled copy
// never leaves a partial file under the target's name nor loses the old one.
#pragma once

#include "app/core/files/fs.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

enum class TransferStatus { queued, running, done, failed, cancelled, skipped };
enum class ConflictChoice { overwrite, overwriteAll, skip, skipAll, cancel };

// The conflict answer shared by the jobs of one add(); only the "all" answers are kept.
struct TransferBatch {
    std::optional<ConflictChoice> choice;
};

// A link below a copied folder that was left out, and why.
struct SkippedLink {
    enum class Why {
        folder,     // it leads to a folder, and linked folders are never entered
        dangling,   // it leads nowhere
        unreadable, // it cannot be followed: a loop of links, or no access
    };
    QString path; // on the source
    Why why;
};

// A link below a copied folder that was followed to a file outside that folder (or to one that cannot be
// told to lie inside it).
struct LinkOut {
    QString path;   // on the source
    QString target; // where it leads, every link resolved; empty when that cannot be told
};

// A file that was written over in place (see FsWriter), and why.
struct InPlaceFile {
    QString path; // on the destination
    InPlaceReason why;
};

struct TransferJob {
    std::shared_ptr<Fs> from, to;
    QString source;  // on `from`
    QString intoDir; // on `to`
    std::shared_ptr<TransferBatch> batch;
    TransferStatus status = TransferStatus::queued;
    int64_t doneBytes = 0, totalBytes = 0;
    int doneFiles = 0, totalFiles = 0;
    // What the job's row and its details tell beside the counts; each starts empty at each run.
    std::vector<SkippedLink> skippedLinks;
    std::vector<LinkOut> linksOut;
    std::vector<InPlaceFile> inPlace;
    std::exception_ptr error; // why the job failed
    bool cancelRequested = false;

    QString name() const { return from->basename(source); }
    QString target() const { return to->join(intoDir, name()); }

    // The files being streamed (several at once for small files) and, for each, the side it waits for, so
    // that a cancel can abandon it.
    struct Stream {
        FsReader* reader = nullptr;
        FsWriter* writer = nullptr;
    };
    std::vector<std::shared_ptr<Stream>> streams;
};

class TransferQueue : public QObject {
    Q_OBJECT
  public:
    using AskConflict = std::function<QCoro::Task<ConflictChoice>(TransferJob&, const FsEntry& existing)>;
    using JobFinished = std::function<void(TransferJob&)>;

    TransferQueue(AskConflict askConflict, JobFinished jobFinished, QObject* parent = nullptr);
    // Cancels every job; a running one notices at once and ends without touching the queue again.
    ~TransferQueue() override;

    // One queued job per path, sharing one batch. An empty intoDir makes failed jobs (FsError::emptyTarget),
    // also when they are retried.
    std::vector<std::shared_ptr<TransferJob>> add(std::shared_ptr<Fs> from, std::shared_ptr<Fs> to,
                                                  const QStringList& paths, const QString& intoDir);
    // A queued job ends cancelled at once; a running one stops at its next step, abandoning a stalled
    // request. A file whose last bytes have arrived is still completed.
    void cancel(const std::shared_ptr<TransferJob>& job);
    void cancelAll();
    void retry(const std::shared_ptr<TransferJob>& job);
    void remove(const std::shared_ptr<TransferJob>& job);
    void clearFinished();

    const std::vector<std::shared_ptr<TransferJob>>& jobs() const { return jobs_; }
    bool isRunning() const { return running_; }
    // Waits until no job runs, at most `limit`; true when the queue is idle (the screen waits on close).
    QCoro::Task<bool> waitIdle(std::chrono::milliseconds limit);

    // Progress notifications come at most this often; status changes come at once.
    static constexpr std::chrono::milliseconds progressInterval{100};

  signals:
    void changed();
    void idle();

  private:
    struct Life;
    struct Item;
    struct Halt;
    QCoro::Task<void> pump();
    static QCoro::Task<void> run(std::shared_ptr<Life> life, std::shared_ptr<TransferJob> job);
    // `root`: the copied folder with every link resolved, to tell the links that lead out of it.
    static QCoro::Task<void> plan(std::shared_ptr<Life> life, std::shared_ptr<TransferJob> job, FsEntry entry,
                                  QString target, QString root, std::vector<Item>& items);
    static QCoro::Task<bool> mayOverwrite(std::shared_ptr<Life> life, std::shared_ptr<TransferJob> job,
                                          FsEntry existing, std::shared_ptr<Halt> halt);
    static QCoro::Task<void> copyItems(std::shared_ptr<Life> life, std::shared_ptr<TransferJob> job,
                                       const std::vector<Item>& items, bool& nothingDone);
    static QCoro::Task<void> copy(std::shared_ptr<Life> life, std::shared_ptr<TransferJob> job, Item item,
                                  std::shared_ptr<Halt> halt);
    static void abortStreams(TransferJob& job);
    static void notify(const std::shared_ptr<Life>& life);
    static void progress(const std::shared_ptr<Life>& life);
    void start();

    AskConflict askConflict_;
    JobFinished jobFinished_;
    std::vector<std::shared_ptr<TransferJob>> jobs_;
    bool running_ = false;
    QElapsedTimer lastNotify_;
    std::shared_ptr<Life> life_;
};
