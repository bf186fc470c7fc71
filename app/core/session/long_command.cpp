/*
 * Times foreground commands from the sequence of names an agent session reports: a non-shell name
 * starts timing, a shell name ends it, and a command that ran at least the threshold is returned
 * with its run time. tmux names reset the timing, and shortDuration formats a run time for
 * display.
 */
#include "app/core/session/long_command.h"

#include <array>

LongCommandWatch::LongCommandWatch(std::chrono::milliseconds threshold, Clock clock)
    : threshold_(threshold), clock_(std::move(clock)) {}

// The clock is read first; a nullopt name changes nothing. Example with a 10 s threshold: "make"
// at 0 s, "make" again at 5 s (start kept), then "bash" at 12 s returns {"make", 12000 ms}. A
// switch from "make" to "cc" restarts the timing for "cc".
std::optional<LongCommandWatch::Finished> LongCommandWatch::update(const std::optional<QString>& name) {
    const auto now = clock_();
    if (!name) return std::nullopt;
    if (isShell(*name)) {
        // The foreground is back at the shell: whatever was timed has ended.
        auto command = std::exchange(command_, std::nullopt);
        auto startedAt = std::exchange(startedAt_, std::nullopt);
        if (!command || !startedAt) return std::nullopt;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *startedAt);
        if (elapsed < threshold_) return std::nullopt;
        return Finished{*command, elapsed};
    }
    // A prefix match, so any name starting with "tmux" resets the timing.
    if (name->startsWith(QLatin1String("tmux"))) {
        // tmux itself runs as long as the session does; it is never timed.
        command_.reset();
        startedAt_.reset();
        return std::nullopt;
    }
    if (name != command_) {
        command_ = *name;
        startedAt_ = now;
    }
    return std::nullopt;
}

// Matches exactly after dropping one leading "-", so "bash5" and "/bin/bash" are not shells.
bool isShell(const QString& name) {
    static const std::array<QLatin1String, 13> shells = {
        QLatin1String("bash"), QLatin1String("zsh"), QLatin1String("fish"),  QLatin1String("sh"),
        QLatin1String("dash"), QLatin1String("ksh"), QLatin1String("mksh"),  QLatin1String("tcsh"),
        QLatin1String("csh"),  QLatin1String("nu"),  QLatin1String("xonsh"), QLatin1String("elvish"),
        QLatin1String("pwsh")};
    // A login shell shows as "-bash".
    const QStringView bare = name.startsWith(QLatin1Char('-')) ? QStringView(name).mid(1) : QStringView(name);
    for (const auto& shell : shells)
        if (bare == shell) return true;
    return false;
}

// Whole seconds, rounded down: 59,999 ms gives "59 s", 3,725 s gives "1 h 2 min".
QString shortDuration(std::chrono::milliseconds duration) {
    using namespace std::chrono;
    const auto seconds = duration_cast<std::chrono::seconds>(duration).count();
    if (seconds < 60) return QString::number(seconds) + QStringLiteral(" s");
    if (seconds < 3600) return QString::number(seconds / 60) + QStringLiteral(" min");
    return QString::number(seconds / 3600) + QStringLiteral(" h ") + QString::number(seconds % 3600 / 60) +
           QStringLiteral(" min");
}
