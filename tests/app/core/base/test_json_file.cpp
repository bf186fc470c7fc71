#include "app/core/base/json_file.h"
#include "app/core/base/store_write.h"

#include "platform/async/wait_list.h"
#include "tests/support/coro_wait.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name);
}
} // namespace

TEST(WriteJsonAtomic, BackToBackWritesLandInOrderAndCaptureTheValue) {
    QTemporaryDir dir;
    const QString path = dir.filePath("deep/er/a.json");
    nlohmann::ordered_json v = {{"n", 1}};
    auto first = writeJsonAtomic(path, v);
    v["n"] = 2;
    auto second = writeJsonAtomic(path, v);
    v["n"] = 3;
    nuvrel::test::wait(std::move(first));
    nuvrel::test::wait(std::move(second));
    EXPECT_EQ(readAll(path), QByteArray(R"({"n":2})"));
    EXPECT_EQ(entries(dir.filePath("deep/er")), QStringList{"a.json"});
}

TEST(WriteJsonAtomic, FailedWriteKeepsOldFileAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    nuvrel::test::wait(writeJsonAtomic(path, {{"old", true}}));
    // A directory where the temporary file would go makes the write fail.
    ASSERT_TRUE(QDir().mkpath(path + ".beef.tmp"));
    EXPECT_THROW(nuvrel::test::wait(writeJsonAtomic(path, {{"new", true}}, [] { return 0xbeefu; })),
                 std::exception);
    EXPECT_EQ(readAll(path), QByteArray(R"({"old":true})"));
    QDir().rmdir(path + ".beef.tmp");
    EXPECT_EQ(entries(dir.path()), QStringList{"a.json"});
    nuvrel::test::wait(writeJsonAtomic(path, {{"new", true}}));
    EXPECT_EQ(readAll(path), QByteArray(R"({"new":true})"));
}

TEST(WriteJsonAtomic, FailedRenameRemovesTemporaryAndNextWriteRuns) {
    QTemporaryDir dir;
    const QString path = dir.filePath("target");
    ASSERT_TRUE(QDir().mkpath(path + "/inside")); // a non-empty folder cannot be replaced by a file
    EXPECT_THROW(nuvrel::test::wait(writeJsonAtomic(path, {1})), std::exception);
    EXPECT_EQ(entries(dir.path()), QStringList{"target"});
    QDir(path).removeRecursively();
    nuvrel::test::wait(writeJsonAtomic(path, {2}));
    EXPECT_EQ(readAll(path), QByteArray("[2]"));
}

// Saves started back to back, the third of five made to fail by a folder where its temporary file goes:
// every file operation happens off the calling thread, in the order the saves were asked for; the failed
// one reports to its own caller and the next still lands.
TEST(WriteJsonAtomic, WritesRunOnAWorkerInCallOrderAndAFailureReportsToItsCaller) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    constexpr int count = 5;
    constexpr int failing = 2;
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".%1.tmp").arg(0xf00 + failing, 0, 16)));
    std::mutex mutex;
    std::vector<int> order;
    std::vector<QThread*> threads;
    std::vector<QCoro::Task<void>> saves;
    for (int i = 0; i < count; ++i)
        saves.push_back(writeJsonAtomic(path, {{"n", i}}, [&, i] {
            std::lock_guard hold(mutex);
            order.push_back(i);
            threads.push_back(QThread::currentThread());
            return uint32_t(0xf00 + i);
        }));
    for (int i = 0; i < count; ++i) {
        if (i == failing)
            EXPECT_THROW(nuvrel::test::wait(std::move(saves[size_t(i)])), std::exception);
        else
            EXPECT_NO_THROW(nuvrel::test::wait(std::move(saves[size_t(i)])));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (QThread* t : threads)
        EXPECT_NE(t, QThread::currentThread()) << "a file operation ran on the thread that asked for it";
    EXPECT_EQ(readAll(path), QByteArray(R"({"n":4})"));
}

// A store whose owner goes while the store's write waits for the disk: the file still gets the value, and
// the caller resumes with Cancelled instead of going on with the store; a failed write of an ended store
// reports the same, so no caller repairs what is gone. A store made later at the same address is not ended.
TEST(WriteJsonAtomicFor, AStoreEndedBeforeItsWriteLandsCancelsItsCaller) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    const QString broken = dir.filePath("broken.json");
    ASSERT_TRUE(QDir().mkpath(broken + "/inside")); // its rename fails
    struct Case {
        QString file;
        QByteArray landed;
    };
    int store = 0;
    for (const Case& c : {Case{path, R"({"n":1})"}, Case{broken, {}}}) {
        auto write = writeJsonAtomicFor(&store, c.file, {{"n", 1}});
        endSaveWaiters(&store);
        EXPECT_THROW(nuvrel::test::wait(std::move(write)), nuvrel::async::Cancelled) << c.file.toStdString();
        if (!c.landed.isEmpty()) {
            EXPECT_EQ(readAll(c.file), c.landed);
        }
    }
    EXPECT_THROW(nuvrel::test::wait(writeJsonAtomicFor(&store, broken, {1})), std::runtime_error);
    EXPECT_NO_THROW(nuvrel::test::wait(writeJsonAtomicFor(&store, path, {2})));
    EXPECT_EQ(readAll(path), QByteArray("[2]"));
}
