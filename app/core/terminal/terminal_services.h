// The services a terminal tab uses beside its link, made once by the application and shared by all tabs.
#pragma once

#include "app/core/desktop/desktop_notifier.h"
#include "app/core/desktop/keep_awake.h"
#include "platform/async/clock.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

struct TerminalServices {
    // Desktop notices; one that only logs when empty.
    std::shared_ptr<DesktopNotifier> notifier;
    // The one keep-awake count of the application; a count of this tab alone when empty.
    std::shared_ptr<KeepAwake> keepAwake;
    // The monotonic clock of the finished-command rule; the system's when empty.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // The timers of the tab's session (its back-off waits) and of the tmux wheel's steps; the system's when
    // empty.
    nuvrel::async::Clock timers;
    // A line of the diagnostics log, scoped to a host's id or not; Diag's when empty.
    std::function<void(const QString& scope, const QString& text)> log;

    // Every empty one filled with the default.
    TerminalServices completed() const;
};
