/*
 * Keeps the log lines in a deque bounded to maxLines and, on request, ships one host's lines over
 * a remote command. add() stamps each line and trims the front, counting trimmed lines in
 * dropped_. ship() remembers what it sent by position since the first line ever logged, so
 * trimming during its awaits cannot mark the wrong line. busy_ allows one shipment at a time.
 */
#include "app/core/base/diag.h"

#include "app/core/base/diag_exec.h"
#include "app/core/base/errors.h"

#include <algorithm>
#include <vector>

// An empty clock or deadline source falls back to the wall clock and timer deadlines.
Diag::Diag(Clock clock, DeadlineSource deadlines, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock([] { return QTime::currentTime(); })),
      deadlines_(deadlines ? std::move(deadlines) : DeadlineSource(nuvrel::async::timerDeadline)) {}

Diag& Diag::instance() {
    static Diag* diag = new Diag; // lives as long as the process
    return *diag;
}

void Diag::add(const QString& text, const QString& scope) {
    // Lines carry servers' texts (a reason for a disconnect, a refusal): one line each, nothing to act on.
    lines_.push_back(
        {clock_().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + printableText(text), scope});
    // With 3001 lines the excess is 1: the oldest line goes and dropped_ grows by one.
    const auto excess = static_cast<qsizetype>(lines_.size()) - maxLines;
    if (excess > 0) {
        lines_.erase(lines_.begin(), lines_.begin() + excess);
        dropped_ += excess;
    }
    emit changed();
}

QStringList Diag::lines() const {
    QStringList out;
    out.reserve(static_cast<qsizetype>(lines_.size()));
    for (const Line& l : lines_)
        out << l.text;
    return out;
}

int Diag::shipped() const {
    // Counts only the run of shipped lines at the front. An unshipped line of another scope stops
    // the count even when later lines were shipped.
    const auto first = std::find_if(lines_.begin(), lines_.end(), [](const Line& l) { return !l.shipped; });
    return static_cast<int>(first - lines_.begin());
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

QCoro::Task<std::shared_ptr<RemoteCommand>> startShared(RemoteExec& exec, QString command) {
    co_return std::shared_ptr<RemoteCommand>(co_await exec.start(std::move(command)));
}

} // namespace

QCoro::Task<Diag::ShipResult> Diag::ship(RemoteExec& exec, QString command, QString scope) {
    if (!shipping_ || busy_) co_return ShipResult::nothing;
    // Positions counted from the first line ever logged, so that lines dropped meanwhile do not matter.
    std::vector<qint64> sending;
    QString text;
    for (qsizetype i = 0; i < static_cast<qsizetype>(lines_.size()); ++i) {
        const Line& l = lines_[i];
        // The application's own lines, and every other server's, never leave this device through it.
        if (l.shipped || l.scope.isEmpty() || l.scope != scope) continue;
        // Only lines whose scope equals the given, non-empty scope reach here, so the default
        // empty scope ships nothing. With dropped_ at 10, index 2 is recorded as 12. If five more
        // lines are dropped before the answer, 12 is below 15 and that line is not marked.
        sending.push_back(dropped_ + i);
        text += QLatin1Char('[') + device + QStringLiteral("] ") + l.text + QLatin1Char('\n');
    }
    if (sending.empty()) co_return ShipResult::nothing;
    // Set only once there is something to send, and cleared after both awaits, failure included. A
    // second call meanwhile returns nothing.
    busy_ = true;
    ShipResult result = ShipResult::failed;

    std::shared_ptr<RemoteCommand> cmd;
    try {
        cmd = co_await nuvrel::async::withDeadline(
            startShared(exec, std::move(command)), deadlines_(shipStartLimit),
            TimeoutError(QStringLiteral("applog did not start in time")));
        const auto status =
            co_await nuvrel::async::withDeadline(sendAndWait(cmd, text.toUtf8()), deadlines_(shipEndLimit),
                                                 TimeoutError(QStringLiteral("applog did not end in time")));
        // Only exit status 0 marks the sent lines shipped. Any other status, or none, leaves them
        // for the next call, and 127 is reported as agentMissing.
        if (status && *status == 0) {
            result = ShipResult::shipped;
            for (qint64 at : sending)
                if (at >= dropped_) lines_[static_cast<size_t>(at - dropped_)].shipped = true;
        } else if (status && *status == 127) {
            result = ShipResult::agentMissing;
        }
    } catch (...) {
        // Silent: the same lines go again at the next attempt.
        if (cmd) cmd->abort();
    }
    busy_ = false;
    co_return result;
}
