/*
 * Scrolls tmux by typing into the session. A wheel step enters copy-mode through tmux's command
 * prompt, then becomes paced Ctrl+Up/Down writes, with depth_ counting the lines scrolled back.
 * Three coroutines do the timed parts: runCommand types a command and waits, runSteps writes the
 * queued steps, and runLeave cancels copy-mode once the steps are out. While any of these is in
 * flight busy() holds, and sends wait in waiting_ until drain releases them in order.
 */
#include "app/core/terminal/tmux_wheel.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"

TmuxWheel::TmuxWheel(Sinks sinks, QObject* parent) : QObject(parent), sinks_(std::move(sinks)) {}

// An explicit "tmux" mode always wins, and any mode other than "auto" refuses. In auto a reported
// foreground decides, and only without one do the alternate screen and a tmux hint count.
bool TmuxWheel::useTmux(const Facts& f) {
    if (f.altScroll == QLatin1String("tmux")) return true;
    if (f.altScroll != QLatin1String("auto")) return false;
    if (f.foreground) return f.foreground->startsWith(QLatin1String("tmux"));
    return f.altScreen && (f.typedTmux || f.plainTmuxHost);
}

// Control letters map to their code by subtracting 96: "C-a" is 97 - 96 = 1 and "C-b" is 2.
// "C-Space" and "C-@" give NUL, one plain character goes as its UTF-8 bytes, and anything else
// falls back to Ctrl+B.
QByteArray TmuxWheel::prefixKey(const QString& setting) {
    const QString t = setting.trimmed().toLower();
    if (t == QLatin1String("c-space") || t == QLatin1String("c-@")) return QByteArray(1, '\0');
    if (t.size() == 3 && t.startsWith(QLatin1String("c-")) && t[2] >= QLatin1Char('a') &&
        t[2] <= QLatin1Char('z'))
        return QByteArray(1, char(t[2].unicode() - 96));
    const QString trimmed = setting.trimmed();
    if (trimmed.size() == 1) return trimmed.toUtf8();
    return QByteArray(1, '\x02');
}

void TmuxWheel::log(const QString& text) const {
    if (sinks_.log)
        sinks_.log(text);
    else
        Diag::log(text);
}

void TmuxWheel::write(const QByteArray& bytes) {
    if (sinks_.write) sinks_.write(bytes);
}

QCoro::Task<void> TmuxWheel::sleep(std::chrono::milliseconds d) {
    // The wake is armed now and held by the waiting frame alone.
    return [](std::shared_ptr<nuvrel::async::Wake> wake) -> QCoro::Task<void> {
        co_await *wake;
    }(sinks_.clock ? sinks_.clock(d) : nuvrel::async::timerWake(d));
}

bool TmuxWheel::tmuxGone() const {
    const std::optional<QString> fg = sinks_.foreground ? sinks_.foreground() : std::nullopt;
    return fg && !fg->startsWith(QLatin1String("tmux"));
}

void TmuxWheel::scrollFallback(bool up, const Facts& facts) {
    const bool tmux = useTmux(facts);
    const QString yes = QStringLiteral("true"), no = QStringLiteral("false");
    log(QStringLiteral("scroll fallback up=%1 mode=%2 fg=%3 tmux=%4 depth=%5")
            .arg(up ? yes : no, facts.altScroll, facts.foreground.value_or(QStringLiteral("null")),
                 tmux ? yes : no)
            .arg(depth_));
    if (tmux) tmuxScroll(up);
}

// Steps that arrive while copy-mode is being entered are summed. The first up sets 1, then up, up,
// down during the wait make 1 + 1 + 1 - 1 = 2 up steps once the command ends.
void TmuxWheel::tmuxScroll(bool up) {
    if (entering_) {
        pendingSteps_ += up ? 1 : -1;
        return;
    }
    // While copy-mode is being left, a step would type into the same prompt: it is dropped.
    if (leaving_ || commands_ > 0) return;
    if (depth_ != 0) {
        step(up);
        return;
    }
    if (!up) return;
    entering_ = true;
    pendingSteps_ = 1;
    command(QStringLiteral("copy-mode"), [this] {
        int n = pendingSteps_;
        entering_ = false;
        pendingSteps_ = 0;
        // Not in copy-mode after all: the steps would go to whatever program is in front.
        if (tmuxGone()) n = 0;
        for (int i = 0; i < (n < 0 ? -n : n); ++i)
            step(n > 0);
        drain();
    });
}

// A down step at depth zero is dropped. The step that brings depth back to zero is still queued
// before the leave, which waits for it.
void TmuxWheel::step(bool up) {
    if (!up && depth_ == 0) return;
    depth_ += up ? 1 : -1;
    queueStep(up);
    if (depth_ == 0) tmuxLeave();
}

void TmuxWheel::queueStep(bool up) {
    steps_.push_back(up);
    if (stepTimer_) return;
    stepTimer_ = true;
    spawn(runSteps(QPointer<TmuxWheel>(this)));
}

// Each step waits one stepInterval first, so consecutive steps go out 40 ms apart. The runner ends
// when a wait finds the queue empty, and later steps then start a new one.
QCoro::Task<void> TmuxWheel::runSteps(QPointer<TmuxWheel> self) {
    for (;;) {
        co_await self->sleep(stepInterval);
        if (!self) co_return;
        if (self->steps_.empty()) break;
        const bool up = self->steps_.front();
        self->steps_.pop_front();
        const QByteArray seq = up ? QByteArray("\x1b[1;5A") : QByteArray("\x1b[1;5B");
        self->log(QStringLiteral("keybar %1 chars").arg(seq.size()));
        self->write(seq);
    }
    self->stepTimer_ = false;
}

void TmuxWheel::tmuxLeave(std::function<void()> then) {
    depth_ = 0;
    leaving_ = true;
    spawn(runLeave(QPointer<TmuxWheel>(this), std::move(then)));
}

QCoro::Task<void> TmuxWheel::runLeave(QPointer<TmuxWheel> self, std::function<void()> then) {
    // The cancel must not overtake a queued Ctrl+Up/Down, so this waits until the step runner has
    // finished.
    while (self && (!self->steps_.empty() || self->stepTimer_))
        co_await self->sleep(stepInterval);
    if (!self) co_return;
    self->command(QStringLiteral("send-keys -X cancel"), [self, then = std::move(then)] {
        if (!self) return;
        self->leaving_ = false;
        if (then) then();
        if (self) self->drain();
    });
}

// When tmux is known to be gone nothing is typed: the state is reset and the follow-up runs at
// once. Otherwise the session's reported prefix beats the setting, and "C-b" is the last default.
void TmuxWheel::command(const QString& text, std::function<void()> followUp) {
    if (tmuxGone()) {
        log(QStringLiteral("tmux command skipped, foreground ") + sinks_.foreground().value_or(QString()));
        depth_ = 0;
        entering_ = false;
        followUp();
        return;
    }
    std::optional<QString> prefix = sinks_.sessionPrefix ? sinks_.sessionPrefix() : std::nullopt;
    if (!prefix) prefix = sinks_.prefixSetting ? sinks_.prefixSetting() : QStringLiteral("C-b");
    ++commands_;
    spawn(runCommand(QPointer<TmuxWheel>(this), prefixKey(*prefix), text, std::move(followUp)));
}

// The prefix and ":" open the prompt, and promptDelay lets it appear. The command and Enter
// follow, and commandDelay lets tmux act, about 400 ms in all before commands_ drops and the
// follow-up runs. A destroyed wheel ends this without the follow-up.
QCoro::Task<void> TmuxWheel::runCommand(QPointer<TmuxWheel> self, QByteArray prefix, QString text,
                                        std::function<void()> followUp) {
    const QByteArray prompt = prefix + ':';
    self->log(QStringLiteral("keybar %1 chars").arg(prompt.size()));
    self->write(prompt);
    co_await self->sleep(promptDelay);
    if (!self) co_return;
    const QByteArray line = text.toUtf8() + '\r';
    self->log(QStringLiteral("keybar %1 chars").arg(line.size()));
    self->write(line);
    co_await self->sleep(commandDelay);
    if (!self) co_return;
    --self->commands_;
    followUp();
}

// A send queues behind anything already waiting, so order holds. Typed input also queues while
// copy-mode is open, so that it leaves copy-mode first.
void TmuxWheel::send(const QByteArray& bytes, bool leave) {
    if (bytes.isEmpty()) return;
    // A foreground other than tmux: its copy-mode is gone with it.
    if (depth_ > 0 && tmuxGone()) depth_ = 0;
    if (busy() || !waiting_.empty() || (leave && depth_ > 0)) {
        waiting_.push_back({bytes, leave});
        drain();
        return;
    }
    write(bytes);
}

// A waiting typed send while copy-mode is open starts a leave and stops here. The leave's
// follow-up calls drain again, and with depth_ now zero that send is written.
void TmuxWheel::drain() {
    while (!busy() && !waiting_.empty()) {
        if (waiting_.front().leave && depth_ > 0 && !tmuxGone()) {
            tmuxLeave(); // its end drains the rest
            return;
        }
        write(waiting_.front().bytes);
        waiting_.pop_front();
    }
}
