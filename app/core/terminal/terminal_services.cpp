/*
 * Completing works on a copy: each empty service gets its default (a logging notifier, a
 * keep-awake count of its own, the steady clock, the system timers, Diag's log), while the ones
 * already set are kept.
 */
#include "app/core/terminal/terminal_services.h"

#include "app/core/base/diag.h"

TerminalServices TerminalServices::completed() const {
    TerminalServices s = *this;
    if (!s.notifier) s.notifier = std::make_shared<LoggingNotifier>();
    if (!s.keepAwake) s.keepAwake = std::make_shared<KeepAwake>();
    if (!s.clock) s.clock = [] { return std::chrono::steady_clock::now(); };
    if (!s.timers) s.timers = &nuvrel::async::timerWake;
    if (!s.log) s.log = [](const QString& scope, const QString& text) { Diag::instance().add(text, scope); };
    return s;
}
