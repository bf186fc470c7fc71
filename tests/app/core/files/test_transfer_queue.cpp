// The transfer queue's rules as one table over the in-memory file system with faults: conflict answers and
// batches, skips, cancels (queued, mid-file, stalled, after the last chunk), faults at chunk k, a source
// that vanished after it was queued, names the destination cannot hold, links below the source. Every case
// also checks that the old targets are intact and no temporary file is left behind.
#include "fake_fs.h"
#include "fs_test_support.h"

#include "app/core/files/transfer_queue.h"
#include "tests/support/coro_wait.h"

#include <QCoreApplication>
#include <deque>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using S = TransferStatus;
using C = ConflictChoice;
using Code = FsError::Code;

// Gives each test two fake file systems, a queue wired to them, and the jobs it returned. The
// queue is declared after the state its two callbacks touch, so it is destroyed first and a
// callback never reaches freed members.
struct Harness {
    std::shared_ptr<FakeFs> src = std::make_shared<FakeFs>(PathKind::posix);
    std::shared_ptr<FakeFs> dst = std::make_shared<FakeFs>(PathKind::posix);
    // Scripted conflict answers, used front first. One answer is used per question, unless it is
    // an "all" answer that covers the later conflicts without a new question.
    std::deque<C> answers;
    // Counts every call of the conflict callback; each case compares it with its own expected
    // count.
    int asked = 0;
    int finishedCalls = 0;
    // Optional hook run after finishedCalls is counted, so a throwing hook still leaves the count
    // right.
    std::function<void(TransferJob&)> onFinished;
    std::unique_ptr<TransferQueue> queue;
    std::vector<std::shared_ptr<TransferJob>> jobs;

    Harness() {
        queue = std::make_unique<TransferQueue>(
            [this](TransferJob&, const FsEntry&) -> QCoro::Task<ConflictChoice> {
                ++asked;
                // With no answer left the callback answers cancel, so a case that scripts too few
                // answers ends with a cancelled job instead of waiting forever.
                C c = answers.empty() ? C::cancel : answers.front();
                if (!answers.empty()) answers.pop_front();
                co_return c;
            },
            [this](TransferJob& j) {
                ++finishedCalls;
                if (onFinished) onFinished(j);
            });
    }
    // Converts each source-relative name with p(). An empty into passes a null destination, which
    // is how the refused-destination cases are built. Jobs are kept in the order add() returns
    // them, so index i matches statuses[i].
    void add(const QStringList& rels, const QString& into = QStringLiteral("d")) {
        QStringList paths;
        for (const QString& r : rels)
            paths << src->p(r);
        for (auto& j : queue->add(src, dst, paths, into.isEmpty() ? QString() : dst->p(into)))
            jobs.push_back(j);
    }
    // True only if the queue went idle within ten seconds; a hang shows up as a failed assertion,
    // not a stuck test.
    bool settle() { return nuvrel::test::wait(queue->waitIdle(10s)); }
};

// One row of the table, filled by aggregate initialisation in field order. The fields after asked
// default to empty, so a row names only what it needs.
struct Case {
    const char* name;
    // Runs on a fresh Harness before add(); it may also replace h.dst with a Windows-style side.
    std::function<void(Harness&)> setup; // fills the two sides, answers and faults
    QStringList paths;                   // relative to the source root
    std::vector<S> statuses;
    int asked = 0;
    std::map<QString, QByteArray> expect; // destination files afterwards (relative)
    std::vector<QString> absent{};        // destination paths that must not exist
    // Compared with the error code of the first job only.
    std::optional<Code> firstError{};
    // Runs right after add() and before settle(), while the jobs have not finished.
    std::function<void(Harness&)> after{}; // runs right after add()
    std::function<void(Harness&)> check{}; // extra checks at the end
};

TEST(TransferQueueTable, Cases) {
    // Cc avoids clashing with the alias C for ConflictChoice.
    const QByteArray A("source A bytes"), B("source B"), Cc("c"), OLD("old target");
    // Source folder s with three files and an empty destination folder d; names like s|a are
    // relative paths handed to p().
    auto threeFiles = [=](Harness& h) {
        h.src->dir("s");
        h.src->file("s|a", A);
        h.src->file("s|b", B);
        h.src->file("s|c", Cc);
        h.dst->dir("d");
    };
    // Same as threeFiles, but every target already holds OLD, so each of the three files meets a
    // conflict.
    auto allThere = [=](Harness& h) {
        threeFiles(h);
        for (const char* n : {"d|a", "d|b", "d|c"})
            h.dst->file(QString::fromLatin1(n), OLD);
    };
    std::vector<Case> cases{
        {"three paths run in turn; overwrite-all answers the later conflicts",
         [=](Harness& h) {
             allThere(h);
             // One overwriteAll answers the first question and covers the two later conflicts, so
             // asked is 1.
             h.answers = {C::overwriteAll};
         },
         {"s|a", "s|b", "s|c"},
         {S::done, S::done, S::done},
         1,
         {{"d|a", A}, {"d|b", B}, {"d|c", Cc}}},
        {"skip-all skips every later conflict of the batch",
         [=](Harness& h) {
             allThere(h);
             // One skipAll answer covers all three jobs, so asked is 1 and every target keeps OLD.
             h.answers = {C::skipAll};
         },
         {"s|a", "s|b", "s|c"},
         {S::skipped, S::skipped, S::skipped},
         1,
         {{"d|a", OLD}, {"d|b", OLD}, {"d|c", OLD}},
         {},
         {},
         {},
         [=](Harness& h) {
             // A skipped file still counts as handled. Job 0 reports one file and the 14 bytes of
             // "source A bytes".
             EXPECT_EQ(h.jobs[0]->doneFiles, 1);
             EXPECT_EQ(h.jobs[0]->doneBytes, A.size());
         }},
        {"a folder whose files are all skipped is done",
         [=](Harness& h) {
             h.src->dir("f");
             h.src->file("f|x", A);
             h.src->file("f|y", B);
             h.dst->dir("d");
             h.dst->dir("d|f");
             h.dst->file("d|f|x", OLD);
             h.dst->file("d|f|y", OLD);
             // One skip per file gives asked 2. The folder job still ends done, not skipped.
             h.answers = {C::skip, C::skip};
         },
         {"f"},
         {S::done},
         2,
         {{"d|f|x", OLD}, {"d|f|y", OLD}}},
        {"an empty folder is done with no files",
         [=](Harness& h) {
             h.src->dir("e");
             h.dst->dir("d");
         },
         {"e"},
         {S::done},
         0,
         {},
         {},
         {},
         {},
         [=](Harness& h) {
             EXPECT_EQ(h.jobs[0]->totalFiles, 0);
             // The empty folder itself is still made at the destination.
             EXPECT_EQ(h.dst->nodes.at(h.dst->p("d|e")).type, FakeFs::Node::dir);
         }},
        {"the cancel answer stops only its own job",
         [=](Harness& h) {
             threeFiles(h);
             h.dst->file("d|a", OLD);
             // The first job's conflict is answered cancel. The second job has no conflict, so it
             // asks nothing and is done.
             h.answers = {C::cancel};
         },
         {"s|a", "s|b"},
         {S::cancelled, S::done},
         1,
         {{"d|a", OLD}, {"d|b", B}}},
        {"a read failing at chunk 2 fails the job and keeps the old target",
         [=](Harness& h) {
             threeFiles(h);
             h.dst->file("d|a", OLD);
             h.answers = {C::overwrite};
             // The read of s|a fails at chunk index 2 after overwrite was chosen, yet d|a must
             // still hold OLD.
             h.src->faults.failReadAt[h.src->p("s|a")] = 2;
         },
         {"s|a", "s|b"},
         {S::failed, S::done},
         1,
         {{"d|a", OLD}, {"d|b", B}},
         {},
         Code::io},
        {"a write failing at chunk 1 fails the job and keeps the old target",
         [=](Harness& h) {
             threeFiles(h);
             h.dst->file("d|a", OLD);
             h.answers = {C::overwrite};
             // This time the fault is on the destination write of d|a at chunk 1.
             h.dst->faults.failWriteAt[h.dst->p("d|a")] = 1;
         },
         {"s|a"},
         {S::failed},
         1,
         {{"d|a", OLD}},
         {},
         Code::io},
        {"a cancel while the read stalls ends the job at once",
         [=](Harness& h) {
             threeFiles(h);
             h.dst->file("d|a", OLD);
             h.answers = {C::overwrite};
             // The read of s|a stalls at chunk 1 and never returns by itself.
             h.src->faults.stallReadAt[h.src->p("s|a")] = 1;
             h.src->faults.onRead = [&h](const QString&, int chunk) {
                 // The cancel is posted to the event loop rather than issued inside the read hook,
                 // so it arrives while the read is stalled.
                 if (chunk == 1) QTimer::singleShot(0, [&h] { h.queue->cancel(h.jobs[0]); });
             };
         },
         {"s|a", "s|b"},
         {S::cancelled, S::done},
         1,
         {{"d|a", OLD}, {"d|b", B}}},
        {"a cancel after the last chunk completes the file",
         [=](Harness& h) {
             threeFiles(h);
             // The cancel comes when the source read has ended; the file is kept and the job still
             // counts as done.
             h.src->faults.onEnd = [&h](const QString&) { h.queue->cancel(h.jobs[0]); };
         },
         {"s|a"},
         {S::done},
         0,
         {{"d|a", A}}},
        {"a cancel in the middle of a folder keeps the finished files and no partial one",
         [=](Harness& h) {
             h.src->dir("f");
             h.src->file("f|1", A);
             h.src->file("f|2", QByteArray(40, 'b'));
             h.dst->dir("d");
             // Cancels once f|1 has been read through. f|1 must remain whole and f|2 must not
             // exist at all.
             h.src->faults.onEnd = [&h](const QString& path) {
                 if (path.endsWith(QLatin1String("1"))) h.queue->cancel(h.jobs[0]);
             };
         },
         {"f"},
         {S::cancelled},
         0,
         {{"d|f|1", A}},
         {"d|f|2"}},
        {"a file failing in a folder stops the files copied beside it",
         [=](Harness& h) {
             h.src->dir("f");
             h.src->file("f|1", QByteArray(40, 'a'));
             h.src->file("f|2", B);
             h.src->file("f|3", QByteArray(40, 'c'));
             h.dst->dir("d");
             h.dst->file("d|f|1", OLD);
             // This overwrite answer is for d|f|1. Even so, d|f|1 keeps OLD once f|2 fails at
             // chunk 1, and f|2 and f|3 never appear.
             h.answers = {C::overwrite};
             h.src->faults.failReadAt[h.src->p("f|2")] = 1;
         },
         {"f"},
         {S::failed},
         1,
         {{"d|f|1", OLD}},
         {"d|f|2", "d|f|3"},
         Code::io},
        {"a queued job cancelled before it runs never runs",
         threeFiles,
         {"s|a", "s|b"},
         {S::done, S::cancelled},
         0,
         {{"d|a", A}},
         {"d|b"},
         {},
         [](Harness& h) { h.queue->cancel(h.jobs[1]); }},
        {"a source removed after it was queued fails as not found",
         threeFiles,
         {"s|a", "s|b"},
         {S::failed, S::done},
         0,
         {{"d|b", B}},
         {"d|a"},
         Code::notFound,
         [](Harness& h) { h.src->nodes.erase(h.src->p("s|a")); }},
        {"no destination folder refuses the job instead of writing at the root",
         threeFiles,
         {"s|a"},
         {S::failed},
         0,
         {},
         {"a"},
         Code::emptyTarget,
         {},
         [](Harness& h) { EXPECT_EQ(h.dst->nodes.size(), 2u); }},
        {"a name Windows cannot hold fails the folder before anything is written",
         [=](Harness& h) {
             // Swaps in a Windows-style destination before anything is put on it. The colon in a:b
             // makes the whole folder fail, so not even d|f or d|f|ok is made.
             h.dst = std::make_shared<FakeFs>(PathKind::windows);
             h.src->dir("f");
             h.src->file("f|ok", A);
             h.src->file("f|a:b", B);
             h.dst->dir("d");
         },
         {"f"},
         {S::failed},
         0,
         {},
         {"d|f", "d|f|ok"},
         Code::unsafeName},
        {"a reserved device name as the source itself",
         [=](Harness& h) {
             h.dst = std::make_shared<FakeFs>(PathKind::windows);
             // The rejected name is the top-level source file itself, not an entry inside a
             // folder.
             h.src->file("Nul.txt", A);
             h.dst->dir("d");
         },
         {"Nul.txt"},
         {S::failed},
         0,
         {},
         {"d|Nul.txt"},
         Code::unsafeName},
        {"names that differ only in case cannot go to Windows together",
         [=](Harness& h) {
             h.dst = std::make_shared<FakeFs>(PathKind::windows);
             h.src->dir("f");
             h.src->file("f|Read.me", A);
             // Read.me and READ.ME can live side by side on the posix source. On the Windows side
             // they would collide, so the folder fails with caseTwins.
             h.src->file("f|READ.ME", B);
             h.dst->dir("d");
         },
         {"f"},
         {S::failed},
         0,
         {},
         {"d|f"},
         Code::caseTwins},
        {"links: folders never entered, files copied wherever they lead, dangling ones told",
         [=](Harness& h) {
             h.src->dir("o");
             h.src->file("o|secret", "outside");
             h.src->dir("f");
             h.src->dir("f|sub");
             h.src->file("f|sub|x", A);
             // lf links to a file inside the folder and ld to a folder. lo leads outside to
             // o|secret, and dangling leads nowhere.
             h.src->link("f|lf", "f|sub|x");
             h.src->link("f|ld", "f|sub");
             h.src->link("f|lo", "o|secret");
             h.src->link("f|dangling", "nowhere");
             h.dst->dir("d");
         },
         {"f"},
         {S::done},
         0,
         {{"d|f|sub|x", A}, {"d|f|lf", A}, {"d|f|lo", "outside"}},
         {"d|f|ld", "d|f|dangling"},
         {},
         {},
         [](Harness& h) {
             const TransferJob& j = *h.jobs[0];
             // Three files count: sub|x and the two file links lf and lo.
             EXPECT_EQ(j.totalFiles, 3);
             ASSERT_EQ(j.skippedLinks.size(), 2u);
             // Skipped links are reported in this order: the folder link first, then the dangling
             // one.
             EXPECT_EQ(j.skippedLinks[0].path, h.src->p("f|ld"));
             EXPECT_EQ(int(j.skippedLinks[0].why), int(SkippedLink::Why::folder));
             EXPECT_EQ(j.skippedLinks[1].path, h.src->p("f|dangling"));
             EXPECT_EQ(int(j.skippedLinks[1].why), int(SkippedLink::Why::dangling));
         }},
        {"a file that turns up after the look ahead is asked about before it is replaced",
         [=](Harness& h) {
             h.src->dir("f");
             // Forty files, n00 to n39, each holding the 8 bytes of "source B".
             for (int i = 0; i < 40; ++i)
                 h.src->file(QStringLiteral("f|n%1").arg(i, 2, 10, QLatin1Char('0')), B);
             h.dst->dir("d");
             h.answers = {C::skip};
             // While the first file is read, the last one appears at the destination.
             h.src->faults.onRead = [&h, OLD](const QString& path, int) {
                 // d|f|n39 appears only while n00 is being read. The single skip answer is
                 // therefore used for n39, asked is 1, and n39 keeps OLD.
                 if (path.endsWith(QLatin1String("n00"))) h.dst->file("d|f|n39", OLD);
             };
         },
         {"f"},
         {S::done},
         1,
         {{"d|f|n00", B}, {"d|f|n38", B}, {"d|f|n39", OLD}},
         {},
         {},
         {},
         [&](Harness& h) {
             // All forty count as done, skipped n39 included: 40 × 8 = 320 bytes.
             EXPECT_EQ(h.jobs[0]->doneFiles, 40);
             EXPECT_EQ(h.jobs[0]->doneBytes, 40 * B.size());
         }},
        {"a file where a folder has to be made",
         [=](Harness& h) {
             h.src->dir("f");
             h.src->file("f|x", A);
             h.dst->dir("d");
             // A file sits where the folder d|f must be made, so the job fails with notAFolder and
             // the file keeps OLD.
             h.dst->file("d|f", OLD);
         },
         {"f"},
         {S::failed},
         0,
         {{"d|f", OLD}},
         {},
         Code::notAFolder},
        {"a folder where a file has to be written",
         [=](Harness& h) {
             threeFiles(h);
             // A folder sits where the file d|a must be written, so the job fails with isAFolder.
             h.dst->dir("d|a");
         },
         {"s|a"},
         {S::failed},
         0,
         {},
         {},
         Code::isAFolder},
        {"a failing listener never stops the queue",
         [=](Harness& h) {
             threeFiles(h);
             // Every finished call throws, yet both jobs still finish and the hook is called
             // twice.
             h.onFinished = [](TransferJob&) { throw std::runtime_error("listener"); };
         },
         {"s|a", "s|b"},
         {S::done, S::done},
         0,
         {{"d|a", A}, {"d|b", B}},
         {},
         {},
         {},
         [](Harness& h) { EXPECT_EQ(h.finishedCalls, 2); }},
        {"folder and file modes go along to a side that keeps them",
         [=](Harness& h) {
             h.src->dir("f");
             // The mode bits, special bits included, must arrive unchanged on the posix
             // destination.
             h.src->nodes.at(h.src->p("f")).mode = 02750;
             h.src->file("f|x", A, 04755);
             h.dst->dir("d");
         },
         {"f"},
         {S::done},
         0,
         {{"d|f|x", A}},
         {},
         {},
         {},
         [](Harness& h) {
             EXPECT_EQ(h.dst->nodes.at(h.dst->p("d|f")).mode, 02750u);
             EXPECT_EQ(h.dst->nodes.at(h.dst->p("d|f|x")).mode, 04755u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.setup(h);
        // Every row copies into d except the one whose name contains "no destination", which gets
        // a null destination.
        h.add(c.paths, std::string_view(c.name).find("no destination") != std::string_view::npos
                           ? QString()
                           : QStringLiteral("d"));
        if (c.after) c.after(h);
        ASSERT_TRUE(h.settle());
        ASSERT_EQ(h.jobs.size(), c.statuses.size());
        for (size_t i = 0; i < h.jobs.size(); ++i) {
            EXPECT_EQ(int(h.jobs[i]->status), int(c.statuses[i])) << "job " << i;
            // No job may keep a cancel flag once it has ended, whatever its status.
            EXPECT_FALSE(h.jobs[i]->cancelRequested);
        }
        EXPECT_EQ(h.asked, c.asked);
        if (c.firstError) {
            EXPECT_EQ(errorCode(*h.jobs[0]), c.firstError);
        }
        for (const auto& [rel, content] : c.expect)
            EXPECT_EQ(h.dst->content(rel), std::optional<QByteArray>(content)) << rel.toStdString();
        for (const QString& rel : c.absent)
            EXPECT_FALSE(h.dst->nodes.count(h.dst->p(rel))) << rel.toStdString();
        // Each row ends with no temporary file left on the destination.
        EXPECT_EQ(h.dst->temporaries(), QStringList());
        if (c.check) c.check(h);
    }
}

// First part: with no destination the job fails with emptyTarget, and a retry keeps that empty
// destination and fails the same way. Second part: a job that had a destination goes back to it.
TEST(TransferQueue, ARetryKeepsTheDestinationAndWithoutOneIsRefusedAgain) {
    Harness h;
    h.src->file("a", "new");
    h.dst->dir("d");
    h.add({"a"}, QString());
    ASSERT_TRUE(h.settle());
    ASSERT_EQ(h.jobs[0]->status, S::failed);
    h.queue->retry(h.jobs[0]);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.jobs[0]->status, S::failed);
    EXPECT_EQ(errorCode(*h.jobs[0]), Code::emptyTarget);
    // Nothing was written anywhere, least of all at the root.
    EXPECT_FALSE(h.dst->nodes.count(h.dst->p("a")));
    EXPECT_EQ(h.dst->nodes.size(), 2u);

    // A job with a destination goes back to it.
    h.src->faults.failReadAt[h.src->p("a")] = 0;
    h.add({"a"});
    ASSERT_TRUE(h.settle());
    ASSERT_EQ(h.jobs[1]->status, S::failed);
    h.src->faults.failReadAt.clear();
    // The fault is cleared before the retry, so this run succeeds and writes d|a.
    h.queue->retry(h.jobs[1]);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.jobs[1]->status, S::done);
    EXPECT_EQ(h.dst->content("d|a"), std::optional<QByteArray>("new"));
}

// A retry starts a fresh batch: the earlier skipAll does not carry over, so the new overwrite
// answer is asked for and used.
TEST(TransferQueue, RetryAsksAgainWithAFreshBatch) {
    Harness h;
    h.src->file("a", "new");
    h.dst->dir("d");
    h.dst->file("d|a", "old");
    h.answers = {C::skipAll};
    h.add({"a"});
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.jobs[0]->status, S::skipped);
    h.answers = {C::overwrite};
    h.queue->retry(h.jobs[0]);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.jobs[0]->status, S::done);
    EXPECT_EQ(h.asked, 2);
    EXPECT_EQ(h.dst->content("d|a"), std::optional<QByteArray>("new"));
    // Finished jobs go from the list; a queued or running one would stay.
    h.queue->clearFinished();
    EXPECT_TRUE(h.queue->jobs().empty());
}

// A job stalls mid-file and the queue is destroyed under it; both jobs must end cancelled and the
// queue must never be touched afterwards.
TEST(TransferQueue, ADisposedQueueIsNeverTouchedByItsLastJob) {
    Harness h;
    h.src->file("a", QByteArray(64, 'x'));
    h.src->file("b", "b");
    h.dst->dir("d");
    h.dst->file("d|a", "old");
    h.answers = {C::overwrite};
    h.src->faults.stallReadAt[h.src->p("a")] = 3;
    bool stalled = false;
    // Sets the flag once the read of a reaches the stalled chunk 3.
    h.src->faults.onRead = [&](const QString&, int chunk) { stalled = stalled || chunk == 3; };
    h.add({"a", "b"});
    // Polls in one-millisecond timer steps until the stall is reached.
    EXPECT_TRUE(nuvrel::test::wait([&]() -> QCoro::Task<bool> {
        while (!stalled) {
            QTimer t;
            t.setSingleShot(true);
            t.start(1);
            co_await t;
        }
        co_return true;
    }()));
    // The bounded wait of a closing screen: the stalled job does not end by itself.
    EXPECT_FALSE(nuvrel::test::wait(h.queue->waitIdle(50ms)));
    // Destroys the queue while job a is stalled and job b is still queued.
    h.queue.reset();
    // Runs the events posted by the destruction; the statuses read after it must be cancelled for
    // both jobs.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.jobs[0]->status, S::cancelled);
    EXPECT_EQ(h.jobs[1]->status, S::cancelled);
    // The old target survives and no temporary file is left behind.
    EXPECT_EQ(h.dst->content("d|a"), std::optional<QByteArray>("old"));
    EXPECT_EQ(h.dst->temporaries(), QStringList());
}

} // namespace
