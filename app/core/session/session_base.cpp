/*
 * Runs the keep-connected loop behind every session kind. start() spawns loop(), which connects,
 * records the attempt in a Run shared with shipTicks() and markSteady(), awaits the kind's
 * runOnce(), closes the link and then sleeps out a back-off before trying again. run_, wake_,
 * closed_ and done_ are the state that close(), nudge() and dropLink() use to reach into the
 * running loop. finish() ends everything exactly once and is the last thing loop() does.
 */
#include "app/core/session/session_base.h"

#include "app/core/base/diag.h"
#include "app/core/base/diag_ship.h"
#include "app/core/base/errors.h"
#include "app/core/base/spawn.h"
#include "app/core/session/agent_commands.h"
#include "app/core/session/session_base_errors.h"
#include "platform/async/wake.h"
#include "platform/ssh/ssh_client.h"
#include "platform/ssh/ssh_errors.h"

#include <QCoro/QCoroSignal>
#include <algorithm>
#include <cxxabi.h>
#include <typeinfo>

// A value outside the four enumerators falls through the switch to "unknown".
QString linkStateName(LinkState state) {
    switch (state) {
    case LinkState::connecting:
        return QStringLiteral("connecting");
    case LinkState::connected:
        return QStringLiteral("connected");
    case LinkState::reconnecting:
        return QStringLiteral("reconnecting");
    case LinkState::ended:
        return QStringLiteral("ended");
    }
    return QStringLiteral("unknown");
}

SessionNotices SessionNotices::english() {
    SessionNotices n;
    n.gone = QStringLiteral("session no longer exists — starting a new one");
    n.reconnected = QStringLiteral("reconnected");
    n.reconnectedNewShell =
        QStringLiteral("reconnected — new shell; enable tmux or the agent to keep sessions");
    n.noLongerShared = QStringLiteral("this session is no longer shared with you");
    n.historyOff = QStringLiteral(
        "the session ended (e.g. the server restarted) and this server does not keep interrupted sessions "
        "(history = off in ~/.config/nuvrel-ssh/config) — starting a new one");
    n.agentMissing = QStringLiteral(
        "nuvrel-ssh is not installed on this server (or not on its PATH) — see “How to install the agent”");
    n.tmuxMissing = QStringLiteral("tmux is not installed on this server (or not on its PATH) — install it, "
                                   "or turn tmux off for this host");
    n.inputTooLarge =
        QStringLiteral("paste not sent: %1 MiB is more than the %2 MiB that can wait to be sent at once");
    return n;
}

const QString& SessionNotices::goneFor(const QString& reason) const {
    return reason == QLatin1String("history_off") ? historyOff : gone;
}

// The enum's value is the SGR colour number itself, so red gives "\r\n\x1b[31m[text]\x1b[0m\r\n".
QByteArray noticeLine(NoticeColour colour, const QString& text) {
    return QByteArray("\r\n\x1b[") + QByteArray::number(int(colour)) + "m[" + text.toUtf8() + "]\x1b[0m\r\n";
}

SshSessionLink::SshSessionLink(std::unique_ptr<SshClient> client) : client_(std::move(client)) {}

SshSessionLink::~SshSessionLink() = default;

// The local copy holds the client alive across the co_await even if the link itself is destroyed
// before close() completes.
QCoro::Task<void> SshSessionLink::close() {
    std::shared_ptr<SshClient> client = client_;
    if (client) co_await client->close();
}

using nuvrel::async::Wake;

namespace {

// Takes the link by value so it outlives the close, and swallows every exception so a failing
// close never ends the loop or a spawned task.
QCoro::Task<void> closeQuietly(std::shared_ptr<SessionLink> link) {
    try {
        co_await link->close();
    } catch (...) {
    }
}

// A connect step that yields no client becomes a StateError, which isFinal() does not list by
// name.
QCoro::Task<std::shared_ptr<SessionLink>> openSshLink(SessionBase::SshConnect connect) {
    std::unique_ptr<SshClient> client = co_await connect();
    if (!client)
        throw StateError(StateError::Code::connectFailed,
                         QStringLiteral("the connect step gave no connection"));
    co_return std::make_shared<SshSessionLink>(std::move(client));
}

// Without an SSH client there is nowhere to ship, so false stops the ticks. Any ship result other
// than agentMissing keeps them going.
QCoro::Task<bool> shipOverLink(QString scope, SessionLink& link) {
    std::shared_ptr<SshClient> client = link.ssh();
    if (!client) co_return false;
    co_return co_await shipDiagnostics(std::move(client), agentApplogCommand(), std::move(scope)) !=
        Diag::ShipResult::agentMissing;
}

// The scope is captured by value, so the returned logger stays valid after the options are gone.
std::function<void(const QString&)> scopedLog(QString scope) {
    if (scope.isEmpty()) return &Diag::log;
    return [scope](const QString& text) { Diag::logFor(scope, text); };
}

// __cxa_demangle allocates with malloc, hence std::free as the deleter. When demangling fails, the
// raw typeid name is shown instead.
QString typeName(const std::exception& e) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
}

} // namespace

// Shared between loop(), shipTicks() and markSteady(). The waits are held weakly, so the loop can
// fire whichever is still pending without keeping it alive.
struct SessionBase::Run {
    std::shared_ptr<SessionLink> link;
    bool closing = false;          // close() has been sent to the link
    bool over = false;             // runOnce has finished
    bool reachedConnected = false; // the session reported running during this run
    bool steady = false;           // and went on running for steadyRun
    std::weak_ptr<Wake> tick;
    std::weak_ptr<Wake> steadyWait;
};

// Attempt 0 gives 500 ms and attempt 3 gives 4000 ms. Attempt 5 would give 16000 ms, capped to
// 10000. Negative attempts clamp to 0, and anything above 5 stays at 5.
std::chrono::milliseconds SessionBase::backOff(int attempt) {
    const int exponent = std::clamp(attempt, 0, 5);
    return std::min(firstBackOff * (1 << exponent), maxBackOff);
}

SessionBase::Connect SessionBase::sshConnect(SshConnect connect) {
    return [connect = std::move(connect)] { return openSshLink(connect); };
}

// Every option left empty falls back to the system timer, the scope-aware log and shipping over
// the link's SSH client.
SessionBase::SessionBase(Connect connect, SessionNotices notices, Options options)
    : connect_(std::move(connect)), notices_(std::move(notices)),
      clock_(options.clock ? std::move(options.clock) : Clock(&nuvrel::async::timerWake)),
      log_(options.log ? std::move(options.log) : scopedLog(options.diagScope)),
      ship_(options.ship
                ? std::move(options.ship)
                : [scope = options.diagScope](SessionLink& link) { return shipOverLink(scope, link); }),
      shipping_(options.shipping), shipInterval_(options.shipInterval) {}

SessionBase::~SessionBase() = default;

// A second call does nothing. A session closed before it started finishes at once without ever
// connecting.
void SessionBase::start() {
    if (started_) return;
    started_ = true;
    if (closed_) {
        finish();
        return;
    }
    // shared_from_this() throws std::bad_weak_ptr when the session is not owned by a shared_ptr.
    // The copy keeps the session alive for as long as the loop runs.
    spawn(loop(shared_from_this()));
}

QCoro::Task<void> SessionBase::loop(std::shared_ptr<SessionBase> self) {
    int attempt = 0;
    bool hadLink = false;
    while (!closed_) {
        setState(hadLink ? LinkState::reconnecting : LinkState::connecting);
        log(QStringLiteral("connect attempt=%1").arg(attempt));
        std::shared_ptr<Run> run;
        std::exception_ptr error;
        bool over = false;
        try {
            std::shared_ptr<SessionLink> link = co_await connect_();
            if (!link)
                throw StateError(StateError::Code::connectFailed,
                                 QStringLiteral("the connect step gave no connection"));
            // close() may have come in while the connect was pending. The new link is closed here
            // and no Run is made, so nothing is announced over it.
            if (closed_) {
                co_await closeQuietly(std::move(link));
                break;
            }
            run = std::make_shared<Run>();
            run->link = link;
            // Published so close(), dropLink() and currentLink() can find this run while runOnce
            // is awaited.
            run_ = run;
            log(QStringLiteral("connected"));
            if (shipping_) spawn(shipTicks(self, run));
            try {
                over = co_await runOnce(*link);
            } catch (...) {
                error = std::current_exception();
            }
            // over is set before the waits are fired, so shipTicks() and markSteady() wake, see
            // the run has ended and exit instead of acting on it.
            run->over = true;
            if (std::shared_ptr<Wake> tick = run->tick.lock()) tick->fire();
            if (std::shared_ptr<Wake> steady = run->steadyWait.lock()) steady->fire();
            if (!error) log(QStringLiteral("link closed, ended=") + QLatin1String(over ? "true" : "false"));
        } catch (...) {
            error = std::current_exception();
        }
        if (run) {
            // The link is closed on every path past the connect, whatever runOnce did.
            if (run_ == run) run_.reset();
            hadLink = true;
            // Only a run that really ran for a while earns a fresh back-off; one that failed before that
            // (a refused shell, a channel closed at once, a shell that exits at once) keeps growing it.
            if (run->steady) attempt = 0;
            // closeRun() may already have closed this link (from close() or dropLink()); the
            // closing flag keeps it from being closed twice.
            if (!run->closing) {
                run->closing = true;
                co_await closeQuietly(run->link);
            }
        }
        // A clean end for good, a final error or close() stops the loop; everything else,
        // including non-final errors, retries.
        if (!error && over) break;
        if (error && isFinal(error)) break;
        if (closed_) break;
        setState(hadLink ? LinkState::reconnecting : LinkState::connecting);
        std::shared_ptr<Wake> wake = clock_(backOff(attempt));
        // Kept weakly so nudge() and close() can fire it early; retryWaiting() reads its expiry.
        wake_ = wake;
        emit retryWaitingChanged(true);
        co_await *wake;
        wake_.reset();
        emit retryWaitingChanged(false);
        // Grows after every wait; only a steady run resets it, at the top of the next pass.
        ++attempt;
    }
    finish();
}

// Spawned by setState() the first time a run reports connected. The run counts as steady only if
// it is still running when the wait ends. A wait cut short by the loop at run end finds over
// already set.
QCoro::Task<void> SessionBase::markSteady(std::shared_ptr<Run> run) {
    std::shared_ptr<Wake> wait = clock_(steadyRun);
    run->steadyWait = wait;
    co_await *wait;
    if (!run->over) run->steady = true;
}

// Ticks while the link is not connected are skipped, not counted. An exception from ship_ leaves
// again true, so only an explicit false stops shipping, and only for this run.
QCoro::Task<void> SessionBase::shipTicks(std::shared_ptr<SessionBase> self, std::shared_ptr<Run> run) {
    while (!run->over) {
        std::shared_ptr<Wake> tick = clock_(shipInterval_);
        run->tick = tick;
        co_await *tick;
        if (run->over || self->done_) break;
        if (state_ != LinkState::connected) continue;
        bool again = true;
        try {
            again = co_await ship_(*run->link);
        } catch (...) {
        }
        if (!again) break;
    }
}

// Rethrowing is how the stored error is classified. The specific handlers must stay above
// std::exception, or the final refusals would be retried.
bool SessionBase::isFinal(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const HostKeyMismatch& e) {
        log(QStringLiteral("host key mismatch: ") + e.text());
        return true;
    } catch (const TrustDeclined&) {
        log(QStringLiteral("trust declined"));
        return true;
    } catch (const AuthRejected& e) {
        log(QStringLiteral("auth rejected: ") + QString::fromUtf8(e.what()));
        return true;
    } catch (const HostKeyRefused& e) {
        // The connect step's own host-key check said no; asking again in a loop would not change that.
        log(QStringLiteral("host key refused: ") + QString::fromUtf8(e.what()));
        return true;
    } catch (const std::exception& e) {
        log(QStringLiteral("connect/run error ") + typeName(e) + QStringLiteral(": ") +
            QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        log(QStringLiteral("connect/run error unknown"));
        return false;
    }
}

// The strong reference keeps the session alive until this coroutine completes, even if the caller
// drops its last shared_ptr meanwhile.
QCoro::Task<void> SessionBase::close() {
    std::shared_ptr<SessionBase> keep = weak_from_this().lock();
    closed_ = true;
    if (!started_) {
        finish();
        co_return;
    }
    if (std::shared_ptr<Run> run = run_) closeRun(run);
    nudge();
    // If the loop is mid-connect or mid-run, this waits for it to notice closed_ and call
    // finish().
    if (!done_) co_await qCoro(this, &SessionBase::finished);
}

void SessionBase::nudge() {
    log(QStringLiteral("nudge in state ") + linkStateName(state_));
    // Probing is for a link that claims to be connected; during a back-off, only the wake is
    // fired.
    if (state_ == LinkState::connected && !closed_) probe();
    if (std::shared_ptr<Wake> wake = wake_.lock()) wake->fire();
}

// Spawned rather than awaited, so callers such as close() and dropLink() return at once; the
// loop's own close later skips because closing is set.
void SessionBase::closeRun(std::shared_ptr<Run> run) {
    if (run->closing) return;
    run->closing = true;
    spawn(closeQuietly(run->link));
}

void SessionBase::dropLink(const std::shared_ptr<SessionLink>& link) {
    std::shared_ptr<Run> run = run_;
    // Pointer identity makes a late call about an older run's link do nothing to the current one.
    if (run && link && run->link == link) closeRun(run);
}

std::shared_ptr<SessionLink> SessionBase::currentLink() const {
    return run_ ? run_->link : nullptr;
}

// The state is set to ended before done_, because setState() ignores every call once done_ is
// true.
void SessionBase::finish() {
    if (done_) return;
    setState(LinkState::ended);
    outputClosed_ = true;
    done_ = true;
    wake_.reset();
    run_.reset();
    emit finished();
}

void SessionBase::emitOutput(const QByteArray& bytes, bool replay) {
    // Empty chunks and anything after finish() are dropped, so nothing is emitted after
    // finished().
    if (bytes.isEmpty() || outputClosed_) return;
    emit output(bytes, replay);
}

void SessionBase::setState(LinkState state) {
    // Repeating the current state emits nothing, and a finished session keeps ended.
    if (state == state_ || done_) return;
    log(QStringLiteral("state ") + linkStateName(state_) + QStringLiteral(" -> ") + linkStateName(state));
    state_ = state;
    if (state == LinkState::connected && run_ && !run_->reachedConnected) {
        run_->reachedConnected = true;
        spawn(markSteady(run_));
    }
    emit stateChanged(state);
}

void SessionBase::storeSize(int cols, int rows) {
    // A size under 1 in either direction is ignored and the previous size is kept.
    if (cols < 1 || rows < 1) return;
    cols_ = cols;
    rows_ = rows;
}

void SessionBase::log(const QString& text) const {
    log_(text);
}

void SessionBase::refuseInput(qsizetype bytes, qsizetype waiting, qsizetype limit) {
    log(QStringLiteral("input refused: %1 bytes, %2 waiting").arg(bytes).arg(waiting));
    // For example, a 20 MiB paste against the 16 MiB limit shows "20.0" and "16.0".
    const auto mebibytes = [](qsizetype n) { return QString::number(double(n) / double(1 << 20), 'f', 1); };
    emitOutput(noticeLine(NoticeColour::red, notices_.inputTooLarge.arg(mebibytes(bytes), mebibytes(limit))));
}
