// The finished-long-command rule on a virtual clock, the short duration text, and the two idle platform
// services.
#include "app/core/desktop/appimage_integration.h"
#include "app/core/session/long_command.h"
#include "app/core/update/mobile_updater.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <vector>

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The command name and running time that update is expected to hand back for one report.
struct Expected {
    const char* command;
    milliseconds elapsed;
};

struct Report {
    milliseconds at;                 // virtual time of the report
    // The report is passed to update as an empty optional rather than as a name.
    std::optional<const char*> name; // none: the session reported no foreground name
    // Left empty, the report must make update return nothing.
    std::optional<Expected> returns = std::nullopt;
};

struct Case {
    const char* what;
    std::vector<Report> reports;
};

} // namespace

TEST(LongCommandWatch, RuleTable) {
    const Expected make120{"make", 120s};
    // Read each case as reports in time order. For example, in "a second command restarts the
    // timing", cc replaces make at 60s, so bash at 190s reports cc after 130s. At 179s only 119s
    // have passed, which is under the 120s threshold.
    const std::vector<Case> cases = {
        {"exactly the threshold is reported", {{0s, "make"}, {120s, "bash", make120}}},
        {"just under the threshold is not", {{0s, "make"}, {119999ms, "bash"}}},
        {"a login shell ends the command", {{0s, "make"}, {300s, "-zsh", Expected{"make", 300s}}}},
        {"Bash is not a shell name", {{0s, "make"}, {300s, "Bash"}}},
        {"zsh5 is a new command, not a shell",
         {{0s, "make"}, {300s, "zsh5"}, {600s, "zsh", Expected{"zsh5", 300s}}}},
        {"only one leading minus is taken off",
         {{0s, "make"}, {300s, "--bash"}, {900s, "bash", Expected{"--bash", 600s}}}},
        {"a shell with nothing timed", {{0s, "bash"}, {500s, "bash"}}},
        {"tmux clears the timed command", {{0s, "vim"}, {200s, "tmux: server"}, {400s, "bash"}}},
        {"a second command restarts the timing",
         {{0s, "make"}, {60s, "cc"}, {190s, "bash", Expected{"cc", 130s}}}},
        {"the second command alone is too short", {{0s, "make"}, {60s, "cc"}, {179s, "bash"}}},
        {"the same name again keeps its first time",
         {{0s, "make"}, {100s, "make"}, {121s, "bash", Expected{"make", 121s}}}},
        {"no name changes nothing",
         {{0s, "make"}, {50s, std::nullopt}, {130s, "fish", Expected{"make", 130s}}}},
        {"a report clears the command",
         {{0s, "make"}, {120s, "sh", make120}, {130s, "top"}, {200s, "sh"}, {400s, "sh"}}},
        {"a clock that went back reports nothing", {{500s, "make"}, {100s, "bash"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock lambda captures now by reference, so moving now moves the watch's clock
        // between reports.
        steady_clock::time_point now{};
        LongCommandWatch watch(120s, [&] { return now; });
        for (size_t i = 0; i < c.reports.size(); ++i) {
            const Report& r = c.reports[i];
            SCOPED_TRACE(i);
            // Report times are absolute offsets from the clock's zero and are not added up. This
            // lets a later report carry an earlier time, as in the backwards-clock case.
            now = steady_clock::time_point{} + r.at;
            const auto result =
                watch.update(r.name ? std::optional<QString>(QString::fromUtf8(*r.name)) : std::nullopt);
            // This is an assert, so a mismatch stops the case before r.returns is dereferenced
            // below.
            ASSERT_EQ(result.has_value(), r.returns.has_value());
            if (result) {
                EXPECT_EQ(result->first, QString::fromUtf8(r.returns->command));
                EXPECT_EQ(result->second, r.returns->elapsed);
            }
        }
    }
}

TEST(LongCommandWatch, ShellNames) {
    // The names are matched exactly and case-sensitively. A single leading minus, as in a login
    // shell's name, is accepted.
    for (const char* shell : {"bash", "zsh", "fish", "sh", "dash", "ksh", "mksh", "tcsh", "csh", "nu",
                              "xonsh", "elvish", "pwsh", "-bash", "-sh"})
        EXPECT_TRUE(isShell(QString::fromUtf8(shell))) << shell;
    for (const char* other : {"Bash", "zsh5", "--bash", "bash ", " sh", "", "-", "tmux", "python3", "ssh"})
        EXPECT_FALSE(isShell(QString::fromUtf8(other))) << other;
}

// tmux clears the held command without a report. A shell clears it too, even when the command ran
// for only 10s, under the threshold.
TEST(LongCommandWatch, KeepsTheCommandBetweenReportsAndClearsItAtTheShell) {
    steady_clock::time_point now{};
    LongCommandWatch watch(120s, [&] { return now; });
    EXPECT_FALSE(watch.command());
    watch.update(QStringLiteral("rsync"));
    EXPECT_EQ(watch.command(), QStringLiteral("rsync"));
    watch.update(QStringLiteral("tmux"));
    EXPECT_FALSE(watch.command());
    watch.update(QStringLiteral("rsync"));
    now += 10s;
    watch.update(QStringLiteral("bash"));
    EXPECT_FALSE(watch.command());
}

// Each part is floored. Seconds are shown only under a minute. From one hour up, minutes are
// always shown, so 3h 30s gives "3 h 0 min".
TEST(ShortDuration, RoundsDownEachPart) {
    const std::pair<milliseconds, const char*> cases[] = {
        {0ms, "0 s"},
        {45900ms, "45 s"},
        {59999ms, "59 s"},
        {60s, "1 min"},
        {120s, "2 min"},
        {59min + 59s, "59 min"},
        {60min, "1 h 0 min"},
        {1h + 5min, "1 h 5 min"},
        {3h + 30s, "3 h 0 min"},
        {25h + 59min + 59s, "25 h 59 min"},
    };
    for (const auto& [d, text] : cases)
        EXPECT_EQ(shortDuration(d), QString::fromUtf8(text)) << text;
}

TEST(PlatformServices, MobileUpdaterIsOneQuietInstanceAndAppImageRunFinishesAtOnce) {
    MobileUpdater& a = MobileUpdater::instance();
    // Both calls must give the same object.
    EXPECT_EQ(&a, &MobileUpdater::instance());
    QSignalSpy spy(&a, &MobileUpdater::changed);
    qputenv("APPIMAGE", "/tmp/does-not-exist.AppImage");
    // The task must be ready at once, both with APPIMAGE naming a missing file and with it unset.
    auto task = AppImageIntegration::run();
    EXPECT_TRUE(task.isReady());
    qunsetenv("APPIMAGE");
    EXPECT_TRUE(AppImageIntegration::run().isReady());
    // Queued signals are delivered here, so a count of zero shows that changed was never emitted.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
}
