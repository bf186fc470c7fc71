#include "app/core/base/diag.h"

#include "app/core/base/diag_exec.h"
#include "app/core/session/agent_commands.h"

#include <algorithm>

Diag::Diag(Clock clock, DeadlineSource deadlines, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock([] { return QTime::currentTime(); })),
      deadlines_(deadlines ? std::move(deadlines) : DeadlineSource(timerDeadline)) {}

Diag& Diag::instance() {
    static Diag* diag = new Diag; // lives as long as the process
    return *diag;
}

void Diag::add(const QString& text) {
    lines_.push_back(clock_().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + text);
    const auto excess = static_cast<qsizetype>(lines_.size()) - maxLines;
    if (excess > 0) {
        lines_.erase(lines_.begin(), lines_.begin() + excess);
        shipped_ = static_cast<int>(std::clamp<qsizetype>(shipped_ - excess, 0, maxLines));
        dropped_ += excess;
    }
    emit changed();
}

QStringList Diag::lines() const {
    return QStringList(lines_.begin(), lines_.end());
}

QString Diag::dump() const {
    QString out = QStringLiteral("device: %1, dropped: %2\n").arg(device).arg(dropped_);
    out += lines().join(QLatin1Char('\n'));
    return out;
}

namespace {

QCoro::Task<std::optional<int>> sendAndWait(std::shared_ptr<RemoteCommand> cmd, QByteArray text) {
    co_await cmd->send(std::move(text));
    co_return co_await cmd->finished();
}

QCoro::Task<std::shared_ptr<RemoteCommand>> startShared(RemoteExec& exec) {
    co_return std::shared_ptr<RemoteCommand>(co_await exec.start(agentApplogCommand()));
}

} // namespace

QCoro::Task<void> Diag::ship(RemoteExec& exec) {
    if (!shipping_ || busy_ || shipped_ >= static_cast<int>(lines_.size())) co_return;
    busy_ = true;
    const int end = static_cast<int>(lines_.size());
    const qint64 droppedBefore = dropped_;
    QString text;
    for (int i = shipped_; i < end; ++i)
        text += QLatin1Char('[') + device + QStringLiteral("] ") + lines_[i] + QLatin1Char('\n');

    std::shared_ptr<RemoteCommand> cmd;
    try {
        cmd = co_await withDeadline(startShared(exec), deadlines_(shipStartLimit),
                                    QStringLiteral("applog did not start in time"));
        const auto status = co_await withDeadline(sendAndWait(cmd, text.toUtf8()), deadlines_(shipEndLimit),
                                                  QStringLiteral("applog did not end in time"));
        if (status && *status == 0) {
            // Lines dropped from the front meanwhile moved the shipped ones down.
            const qint64 next = end + droppedBefore - dropped_;
            shipped_ = static_cast<int>(std::clamp<qint64>(next, 0, static_cast<qint64>(lines_.size())));
        }
    } catch (...) {
        // Silent: the same lines go again at the next attempt.
        if (cmd) cmd->abort();
    }
    busy_ = false;
}
