/*
 * Exercises three pieces of host tooling. SnippetStore serves built-in defaults until a file
 * exists, saves a snippet list as JSON and sets an unreadable file aside. parseServerInfo reads
 * probe output that marker lines such as "@H" and "@M" split into sections. serverInfoView turns a
 * parsed ServerInfo into uptime parts and three bars, each with a text and a fill. The store's
 * load and save return tasks, and the tests drive them to completion with wait before checking.
 */
#include "app/core/hosts/server_info.h"
#include "app/core/hosts/snippet.h"
#include "tests/support/coro_wait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using nuvrel::test::wait;

// A load before any save yields the four defaults and writes nothing; once saved, the file is the
// source, so the fifth entry comes back on the next load.
TEST(Snippets, DefaultsUntilTheFirstSaveThenTheFile) {
    QTemporaryDir dir;
    SnippetStore store(dir.filePath("snippets.json"));
    auto list = wait(store.load());
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].command, "htop || top");
    EXPECT_FALSE(QFile::exists(store.file()));
    list.push_back({"x", "echo \"hi\""});
    wait(store.save(list));
    QFile f(store.file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file ends with the appended entry, written as compact JSON with its inner quotes
    // escaped, so save keeps list order.
    EXPECT_TRUE(f.readAll().endsWith(R"({"name":"x","command":"echo \"hi\""}])"));
    EXPECT_EQ(wait(store.load()).size(), 5u);
}

// The array cases drop entries with no command, a non-string name or a non-object item. An object
// instead of an array, or a cut-off "[", falls back to the defaults with skipped 0.
TEST(Snippets, UnreadableEntriesAreLeftOutAndTheFileKeptAside) {
    struct Case {
        const char* text;
        std::vector<QString> names; // empty: the defaults
        int skipped;                // 0: the file as a whole was unreadable
    } cases[] = {
        {R"([{"name":"a"},{"name":"b","command":"c"}])", {"b"}, 1},
        {R"([{"name":1,"command":"b"},{"name":"d","command":"e"},7])", {"d"}, 2},
        {R"({"name":"a","command":"b"})", {}, 0},
        {"[", {}, 0},
    };
    for (const auto& c : cases) {
        // A fresh folder per case keeps one case's file and its set-aside copy out of the next.
        QTemporaryDir dir;
        QFile f(dir.filePath("snippets.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        SnippetStore store(f.fileName());
        std::vector<QString> names;
        for (const Snippet& s : wait(store.load()))
            names.push_back(s.name);
        if (c.names.empty())
            EXPECT_EQ(names.size(), SnippetStore::defaults().size()) << c.text;
        else
            EXPECT_EQ(names, c.names) << c.text;
        ASSERT_TRUE(store.setAside()) << c.text;
        EXPECT_EQ(store.setAside()->skipped, c.skipped) << c.text;
        QFile aside(store.setAside()->aside);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << c.text;
        EXPECT_EQ(aside.readAll(), QByteArray(c.text));
    }
}

TEST(ServerInfoParse, SectionsAndBadNumbers) {
    const ServerInfo i =
        parseServerInfo("junk before\n@H\nweb1\n@O\nDebian GNU/Linux 12 (bookworm)\r\n@U\n12345.67 40000.00\n"
                        "@L\n0.52 0.58 0.59 1/123 4567\n@C\nnot-a-number\n@M\nMemTotal:        2 kB\n"
                        "MemAvailable:    1 kB\n@D\n/dev/sda1 4 2 2 50% /\n");
    EXPECT_EQ(i.host, "web1");
    // Text before the first marker is ignored, and the trailing carriage return is stripped from
    // the OS line.
    EXPECT_EQ(i.os, "Debian GNU/Linux 12 (bookworm)");
    // The first uptime field, 12345.67, rounds to 12346; the second field is not used.
    EXPECT_EQ(i.uptime, 12346);
    // Only the three averages are kept; the "1/123 4567" tail is dropped.
    EXPECT_EQ(i.load, (std::vector<double>{0.52, 0.58, 0.59}));
    EXPECT_EQ(i.cpus, 1);
    // Memory figures are in kB: 2 kB becomes 2048 bytes.
    EXPECT_EQ(i.memTotal, 2048);
    EXPECT_EQ(i.memAvailable, 1024);
    // Disk figures are scaled by 1024 too: 4 becomes 4096 and 2 becomes 2048.
    EXPECT_EQ(i.diskTotal, 4096);
    EXPECT_EQ(i.diskUsed, 2048);

    // Empty input keeps cpus at 1 and a one-entry load list. Zero or negative CPU counts, an
    // uptime of 1e300 and a negative uptime are rejected. 9007199254740993 kB is rejected because
    // times 1024 it passes the int64 maximum of 9223372036854775807. A repeated @C takes the later
    // value.
    struct Case {
        const char* text;
        int64_t cpus, memTotal, memAvailable, uptime;
        size_t loads;
    } cases[] = {
        {"", 1, 0, 0, 0, 1},
        {"@C\n0\n@M\nMemTotal: 99999999999999999999 kB\n", 1, 0, 0, 0, 1},
        {"@C\n-4\n@U\n1e300\n@M\nMemTotal: 9007199254740993 kB\n", 1, 0, 0, 0, 1},
        {"@C\n8\n@C\n16\n@M\nMemTotal: 4 kB\n@U\n-5 1\n", 16, 4096, 0, 0, 1},
    };
    for (const auto& c : cases) {
        const ServerInfo s = parseServerInfo(c.text);
        EXPECT_EQ(s.cpus, c.cpus) << c.text;
        EXPECT_EQ(s.memTotal, c.memTotal) << c.text;
        EXPECT_EQ(s.memAvailable, c.memAvailable) << c.text;
        EXPECT_EQ(s.uptime, c.uptime) << c.text;
        EXPECT_EQ(s.load.size(), c.loads) << c.text;
    }
}

// Runs serverInfoCommand through sh on the test machine with a 15-second limit, then checks that
// its real output parses into plausible values.
TEST(ServerInfoParse, OutputOfTheRealProbeOnThisMachine) {
    QProcess sh;
    sh.start("sh", {"-c", serverInfoCommand});
    ASSERT_TRUE(sh.waitForFinished(15000));
    const ServerInfo i = parseServerInfo(QString::fromUtf8(sh.readAllStandardOutput()));
    EXPECT_FALSE(i.host.isEmpty());
    EXPECT_FALSE(i.os.isEmpty());
    EXPECT_GE(i.cpus, 1);
    EXPECT_GT(i.memTotal, 0);
    EXPECT_GT(i.diskTotal, 0);
    EXPECT_EQ(i.load.size(), 3u);
}

// In the first case, 90061 s is 86400 + 3600 + 60 + 1, so 1 day, 1 hour and 1 minute. Load fill is
// 0.52 / 4 CPUs = 0.13, and memory shows used (16 − 4 = 12 GiB) over the total, with a fill of
// 0.75. In the last case, fills are clamped to 1.
TEST(ServerInfoView, UptimeAndTheThreeBars) {
    constexpr int64_t gib = int64_t(1) << 30;
    struct Case {
        const char* name;
        ServerInfo info;
        int64_t days, hours, minutes;
        const char *load, *memory, *disk;
        double loadFill, memoryFill, diskFill;
    } cases[] = {
        {"a day and an hour, a quarter of memory free",
         {"h", "os", 90061, 4, 16 * gib, 4 * gib, 100 * gib, 25 * gib, {0.52, 0.58, 0.59}},
         1,
         1,
         1,
         "0.52 0.58 0.59 · 4 CPU",
         "12.0 GiB / 16.0 GiB",
         "25.0 GiB / 100.0 GiB",
         0.13,
         0.75,
         0.25},
        {"no loadavg, no memory or disk figures, under an hour",
         {"h", "os", 3599, 1, 0, 0, 0, 0, {0}},
         0,
         0,
         59,
         "0.00 · 1 CPU",
         "0.0 GiB / 0.0 GiB",
         "0.0 GiB / 0.0 GiB",
         0,
         0,
         0},
        {"overloaded and overfull are clamped",
         {"h", "os", 86400 * 3 + 7200, 2, gib, -gib, gib, 2 * gib, {9.5, 1, 1}},
         3,
         2,
         0,
         "9.50 1.00 1.00 · 2 CPU",
         "2.0 GiB / 1.0 GiB",
         "2.0 GiB / 1.0 GiB",
         1,
         1,
         1},
    };
    for (const Case& c : cases) {
        const ServerInfoView v = serverInfoView(c.info);
        EXPECT_EQ(v.days, c.days) << c.name;
        EXPECT_EQ(v.hours, c.hours) << c.name;
        EXPECT_EQ(v.minutes, c.minutes) << c.name;
        EXPECT_EQ(v.load.detail, QString::fromUtf8(c.load)) << c.name;
        EXPECT_EQ(v.memory.detail, QString::fromUtf8(c.memory)) << c.name;
        EXPECT_EQ(v.disk.detail, QString::fromUtf8(c.disk)) << c.name;
        EXPECT_DOUBLE_EQ(v.load.fill, c.loadFill) << c.name;
        EXPECT_DOUBLE_EQ(v.memory.fill, c.memoryFill) << c.name;
        EXPECT_DOUBLE_EQ(v.disk.fill, c.diskFill) << c.name;
    }
}
