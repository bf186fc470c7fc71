// Recognises a foreground command that ran for a long time and has just ended (the foreground went back
// to a shell), from the foreground names an agent session reports.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class LongCommandWatch {
  public:
    // A monotonic clock: a change of the time of day must neither fake nor hide a finished command.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Finished = std::pair<QString, std::chrono::milliseconds>;

    LongCommandWatch(std::chrono::milliseconds threshold, Clock clock);

    // Called with every reported foreground name, in order; the finished command and its run time, if any.
    std::optional<Finished> update(const std::optional<QString>& name);

    const std::optional<QString>& command() const { return command_; }

  private:
    std::chrono::milliseconds threshold_;
    Clock clock_;
    std::optional<QString> command_;
    std::optional<std::chrono::steady_clock::time_point> startedAt_;
};

bool isShell(const QString& name);
// "45 s", "2 min", "1 h 5 min": rounded down, the same in every language.
QString shortDuration(std::chrono::milliseconds duration);
