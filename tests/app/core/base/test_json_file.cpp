#include "app/core/base/json_file.h"

#include "tests/support/coro_wait.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
