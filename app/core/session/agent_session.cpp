/*
 * Runs one attach to the agent per runOnce call: it may wait briefly for a push token, opens the
 * agent's exec channel, sends HELLO, then feeds channel bytes through the frame parser into
 * handleFrame until the attempt is finished. Each attempt owns a Run holding the channel, parser,
 * queued outbound bytes and the counters that the ping, probe and drain coroutines read. agentRun_
 * points at the current Run so that write, resize and probe reach it. Every ending goes through
 * finishRun, which records a result or error once and wakes runOnce from the event loop. True
 * marks an ending the agent reported; false marks a lost link.
 */
#include "app/core/session/agent_session.h"

#include "app/core/async/task_deadline.h"
#include "app/core/base/device_label.h"
#include "app/core/base/errors.h"
#include "app/core/base/json_text.h"
#include "app/core/base/spawn.h"
#include "app/core/hosts/host.h"
#include "app/core/session/agent_bytes.h"
#include "app/core/session/agent_commands.h"
#include "app/core/session/agent_control.h"
#include "nuvrel_core/agent_frames.h"
#include "nuvrel_core/frame_parser.h"
#include "nuvrel_core/output_cursor.h"
#include "platform/async/wake.h"
#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_client.h"

#include <QTimer>
#include <climits>
#include <nlohmann/json.hpp>

using nuvrel::Frame;
using nuvrel::FrameType;
using json = nlohmann::ordered_json;
using nuvrel::async::Wake;

namespace {

// Returns a value only when the key exists and holds a JSON string; a missing key, or a number or
// null under it, gives nullopt instead of throwing.
std::optional<QString> stringField(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// QString::toStdString yields UTF-8, which is what the JSON fields carry.
std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

// Each holder (runOnce, the signal lambdas, the ping, probe and drain coroutines) keeps its own
// shared_ptr to this, so a late callback finds done set rather than a freed object.
struct AgentSession::Run {
    std::shared_ptr<SessionLink> link;
    std::shared_ptr<SshChannel> channel;
    nuvrel::FrameParser parser;
    std::unique_ptr<QObject> listening;
    // Tells a server that never ran the agent apart from a later drop; streamEnded reads it
    // together with exit status 127.
    bool frameSeen = false;
    quint64 frames = 0;    // frames received in this run
    int tick = 0;          // ping ticks so far
    int lastFrameTick = 0; // the tick count when the last frame arrived
    // Both eofReceived and closed can arrive; this flag keeps them from starting streamEnded
    // twice.
    bool streamEnding = false;
    // Set once by finishRun; every handler checks it first, so nothing acts on a finished run.
    bool done = false;
    // Stays nullopt when the run ends with an error; runOnce then returns false after rethrowing
    // is skipped.
    std::optional<bool> result;
    std::exception_ptr error;
    Wake finished;
    // Weak so that runOnce can fire a sleeping tick wait when the run ends without keeping the
    // wake alive.
    std::weak_ptr<Wake> tickWake;
    std::weak_ptr<Wake> probeWake; // the latest probe's wait for an answer
    QByteArray out;                // frames not yet handed to the channel
    // True while a drain coroutine is writing; send starts a new drain only when this is false, so
    // frames reach the channel in order.
    bool draining = false;
    qint64 inputBytes = 0; // typed input sent in this run
    qint64 inputWrites = 0;
};

// Shared by runOnce and askPushToken, whose answer may come before, during or after the wait;
// settled and timedOut decide which side delivers the token.
struct AgentSession::PushWait {
    bool settled = false;
    bool timedOut = false;
    std::optional<AgentPushToken> token;
    std::weak_ptr<Wake> answered; // the wait's own clock wake, fired early by the answer
    std::function<void()> late;   // runs when the answer comes after the time-out
};

// Clearing the session id makes the next HELLO ask for a new session; mkdir is requested only when
// the template gives a directory.
void AgentSessionConfig::startFrom(const SessionTemplate& tmpl) {
    sessionId.reset();
    requestedName = tmpl.name;
    cwd = tmpl.dir;
    mkdir = tmpl.dir.has_value();
    cmd = tmpl.cmd;
}

// name_ starts as the configured title and is replaced once a WELCOME names the session.
AgentSession::AgentSession(SshConnect connect, SessionNotices notices, AgentSessionConfig config,
                           Options options)
    : SessionBase(sshConnect(std::move(connect)), std::move(notices), std::move(options)),
      config_(std::move(config)), cursor_(std::make_unique<nuvrel::OutputCursor>()), name_(config_.title) {}

AgentSession::~AgentSession() = default;

// A null host makes the returned callback do nothing; persist, when set, is spawned after the id
// is stored on the host.
std::function<void(const QString&)> AgentSession::rememberIn(std::shared_ptr<Host> host,
                                                             std::function<QCoro::Task<void>()> persist) {
    return [host = std::move(host), persist = std::move(persist)](const QString& id) {
        if (!host) return;
        host->lastSessionId = id;
        if (persist) spawn(persist());
    };
}

std::uint64_t AgentSession::offset() const {
    return cursor_->offset();
}

void AgentSession::setOffset(std::uint64_t offset) {
    cursor_->setOffset(offset);
}

// Push fields appear only with a token, and push_owner only alongside one. The create fields are
// sent only when there is no session id, and an empty cmd is left out. Example: no id and
// requestedName "web" give session "new" plus name "web"; with sessionId "abc" only session "abc"
// and the offset already shown are sent, so the agent resends from there.
std::string AgentSession::helloText(const std::optional<AgentPushToken>& token) const {
    json hello;
    hello["v"] = 1;
    if (token) {
        hello["push_token"] = utf8(token->token);
        if (token->device) hello["push_device"] = utf8(*token->device);
        if (token->key) hello["push_key"] = utf8(*token->key);
        if (config_.pushOwner) hello["push_owner"] = utf8(*config_.pushOwner);
    }
    hello["lang"] = utf8(config_.lang);
    hello["device"] = utf8(config_.deviceLabel.isEmpty() ? sessionDeviceLabel() : config_.deviceLabel);
    hello["device_id"] = utf8(config_.deviceId);
    hello["session"] = config_.sessionId ? utf8(*config_.sessionId) : std::string("new");
    if (config_.take) hello["take"] = true;
    hello["offset"] = cursor_->offset();
    hello["cols"] = cols();
    hello["rows"] = rows();
    hello["term"] = terminalType;
    if (!config_.sessionId) {
        if (config_.requestedName) hello["name"] = utf8(*config_.requestedName);
        if (config_.cwd) hello["cwd"] = utf8(*config_.cwd);
        if (config_.mkdir) hello["mkdir"] = true;
        if (config_.cmd && !config_.cmd->isEmpty()) hello["cmd"] = utf8(*config_.cmd);
    }
    return jsontext::dump(hello);
}

// Throws before any network work when the link has no SSH client; a throw from openExec also ends
// the attempt before agentRun_ is set, so input typed meanwhile is dropped.
QCoro::Task<bool> AgentSession::runOnce(SessionLink& link) {
    std::shared_ptr<SshClient> client = link.ssh();
    if (!client)
        throw StateError(StateError::Code::connectFailed,
                         QStringLiteral("an agent session needs an SSH connection"));
    // Captured by the spawned coroutines and lambdas so that the session outlives them.
    std::shared_ptr<SessionBase> self = shared_from_this();
    auto run = std::make_shared<Run>();
    // Kept so that pingTicks and probeLink can drop this exact link.
    run->link = currentLink();

    // The push token is worth a short wait; a late one follows in a STATE frame.
    std::optional<AgentPushToken> token;
    std::shared_ptr<PushWait> pushWait;
    if (config_.pushToken) {
        pushWait = std::make_shared<PushWait>();
        // askPushToken may already have settled before spawn returns, in which case the clock wait
        // below is skipped.
        spawn(askPushToken(config_.pushToken, pushWait));
        if (!pushWait->settled) {
            // The clock wake fires after pushTokenWait; askPushToken fires it earlier through
            // answered when the token arrives first.
            std::shared_ptr<Wake> limit = clock()(pushTokenWait);
            pushWait->answered = limit;
            co_await *limit;
        }
        // If not settled, setting timedOut makes askPushToken hand its later answer to
        // pushWait->late instead of waking this wait.
        if (pushWait->settled)
            token = std::exchange(pushWait->token, std::nullopt);
        else
            pushWait->timedOut = true;
    }

    const QString command = agentAttachCommand();
    log(QStringLiteral("exec \"") + command + QStringLiteral("\""));
    std::shared_ptr<SshChannel> channel = co_await client->openExec(command);
    run->channel = channel;
    // Publishes the run only once the channel is open; resetting dropLogged_ lets the next stretch
    // without a session log its dropped input once again.
    agentRun_ = run;
    dropLogged_ = false;
    log(QStringLiteral("HELLO session=") + config_.sessionId.value_or(QStringLiteral("new")) +
        QStringLiteral(" offset=") + QString::number(cursor_->offset()) + QLatin1Char(' ') +
        QString::number(cols()) + QLatin1Char('x') + QString::number(rows()));

    // All connections below use this object as context, so resetting it after the run disconnects
    // them all at once.
    run->listening = std::make_unique<QObject>();
    QObject::connect(channel.get(), &SshChannel::received, run->listening.get(),
                     [this, run](const QByteArray& bytes) { onData(run, bytes); });
    // Both end signals share this lambda; it runs streamEnded at most once per run and never after
    // the run is done.
    auto ended = [this, self, run] {
        if (run->done || run->streamEnding) return;
        run->streamEnding = true;
        spawn(streamEnded(self, run));
    };
    QObject::connect(channel.get(), &SshChannel::eofReceived, run->listening.get(), ended);
    QObject::connect(channel.get(), &SshChannel::closed, run->listening.get(), ended);
    // A lost SSH client ends the run as a lost link at once, without waiting for the channel.
    QObject::connect(client.get(), &SshClient::disconnected, run->listening.get(),
                     [this, run] { finishRun(run, false); });

    // HELLO is queued first, before any ping or input, since send appends to run->out in order.
    send(run, toQBytes(nuvrel::encodeJson(FrameType::hello, jsontext::parse(helloText(token)))));
    if (pushWait && pushWait->timedOut) {
        std::weak_ptr<SessionBase> weak = self;
        // Holds only a weak pointer to the session; it bails out if the session is gone, the run
        // ended or was replaced, or the request failed and left no token.
        pushWait->late = [this, weak, run, pushWait] {
            std::shared_ptr<SessionBase> alive = weak.lock();
            if (!alive || run->done || agentRun_ != run || !pushWait->token) return;
            log(QStringLiteral("STATE push token"));
            nuvrel::StateFields fields;
            fields.pushToken = utf8(pushWait->token->token);
            if (pushWait->token->device) fields.pushDevice = utf8(*pushWait->token->device);
            if (pushWait->token->key) fields.pushKey = utf8(*pushWait->token->key);
            if (config_.pushOwner) fields.pushOwner = utf8(*config_.pushOwner);
            fields.lang = utf8(config_.lang);
            send(run, toQBytes(nuvrel::encodeState(fields)));
        };
        // The token may have arrived between the time-out and this point, when late was still
        // empty; then it is sent now, and exchange keeps it from running twice.
        if (pushWait->settled) std::exchange(pushWait->late, {})();
    }
    spawn(pingTicks(self, run));
    // Signals that fired before the connections existed are missed, so the current client and
    // channel state is checked by hand.
    if (!client->isConnected())
        finishRun(run, false);
    else if (channel->isClosed() || channel->isEof())
        ended();

    co_await run->finished;

    run->listening.reset();
    // The waits of this run end with it.
    for (const std::weak_ptr<Wake>& waiting : {run->tickWake, run->probeWake})
        if (std::shared_ptr<Wake> wake = waiting.lock()) wake->fire();
    // Cleared only if no newer run has taken its place.
    if (agentRun_ == run) agentRun_.reset();
    if (run->inputWrites > 0)
        log(QStringLiteral("tx input %1B in %2 writes").arg(run->inputBytes).arg(run->inputWrites));
    run->out.clear();
    channel->close();
    // Cleanup runs before the error is rethrown, so the channel is closed either way.
    if (run->error) std::rethrow_exception(run->error);
    co_return run->result.value_or(false);
}

// The first call wins; later calls are ignored. Example: an EXIT frame calls finishRun(true), then
// the disconnect calls finishRun(false); the result stays true.
void AgentSession::finishRun(const std::shared_ptr<Run>& run, std::optional<bool> result,
                             std::exception_ptr error) {
    if (run->done) return;
    run->done = true;
    run->result = result;
    run->error = error;
    // Resumed from the event loop, not from inside a channel's or the client's signal.
    QTimer::singleShot(0, [weak = std::weak_ptr<Run>(run)] {
        if (std::shared_ptr<Run> r = weak.lock()) r->finished.fire();
    });
}

// One chunk can hold several frames or only part of one; done is checked again per frame, since an
// EXIT or error frame can end the run mid-chunk. Any throw from parsing or handling, such as
// AgentRefused, ends the run with that error for runOnce to rethrow.
void AgentSession::onData(const std::shared_ptr<Run>& run, const QByteArray& bytes) {
    if (run->done) return;
    try {
        run->parser.add(viewOf(bytes), [&](Frame&& frame) {
            if (!run->done) handleFrame(run, std::move(frame));
        });
    } catch (...) {
        finishRun(run, std::nullopt, std::current_exception());
    }
}

// Every frame, ping answers included, counts as a sign of life for the silence check and the
// probe.
void AgentSession::handleFrame(const std::shared_ptr<Run>& run, Frame&& frame) {
    run->frameSeen = true;
    ++run->frames;
    run->lastFrameTick = run->tick;
    if (frame.type == FrameType::output) {
        ++outputCount_;
        // Logs output frames #1, #51, #101 and so on, to keep the log short during heavy output.
        if (outputCount_ % 50 == 1)
            log(QStringLiteral("rx output #%1 %2B").arg(outputCount_).arg(frame.payload.size()));
    } else {
        log(QStringLiteral("rx ") +
            QString::fromLatin1(nuvrel::frameTypeName(frame.type).data(),
                                qsizetype(nuvrel::frameTypeName(frame.type).size())) +
            QStringLiteral(" %1B").arg(frame.payload.size()));
    }
    switch (frame.type) {
    case FrameType::welcome: {
        const json object = frame.json();
        cursor_->welcome(object);
        const std::optional<QString> id = stringField(object, "session");
        if (!id) throw nuvrel::FrameTypeError("welcome without a session id");
        // Attaching to another user's shared session (an id with "/") without taking it over keeps
        // the asked id, so reconnects ask for the shared id again rather than the one the agent
        // answered.
        const bool keepShared =
            !config_.take && config_.sessionId && config_.sessionId->contains(QLatin1Char('/'));
        // take applies only to the first successful attach; later reconnects attach normally.
        config_.take = false;
        auto view = object.find("view");
        // Anything but a JSON boolean leaves the view flag unknown.
        view_ = view != object.end() && view->is_boolean() ? std::optional<bool>(view->get<bool>())
                                                           : std::nullopt;
        if (std::optional<QString> name = stringField(object, "name"))
            name_ = name;
        else if (config_.requestedName)
            name_ = config_.requestedName;
        // onSessionId fires only when the id actually changes.
        if (id != config_.sessionId && !keepShared) {
            config_.sessionId = id;
            if (config_.onSessionId) config_.onSessionId(*id);
        }
        setState(LinkState::connected);
        break;
    }
    case FrameType::output:
        // The cursor decides which part of the frame is still to be shown; nullopt shows nothing.
        if (std::optional<nuvrel::CursorOutput> shown = cursor_->output(frame)) {
            emitOutput(QByteArray(reinterpret_cast<const char*>(shown->bytes.data()),
                                  qsizetype(shown->bytes.size())),
                       shown->replay);
        }
        break;
    case FrameType::snapshot: {
        nuvrel::ByteView bytes = cursor_->snapshot(frame);
        // A snapshot is always emitted as replay.
        emitOutput(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), true);
        break;
    }
    case FrameType::exit: {
        const json object = frame.json();
        std::optional<std::int64_t> code = nuvrel::jsonInteger(object, "code");
        // A missing code, or one outside int range such as 2^40, is stored as no exit code.
        setExitCode(code && *code >= INT_MIN && *code <= INT_MAX ? std::optional<int>(int(*code))
                                                                 : std::nullopt);
        finishRun(run, true);
        break;
    }
    case FrameType::error:
        handleError(run, frame);
        break;
    case FrameType::fg: {
        const json object = frame.json();
        // Missing fields clear the stored foreground and tmux prefix rather than keeping the old
        // ones.
        foreground_ = stringField(object, "name");
        tmuxPrefix_ = stringField(object, "tmux_prefix");
        if (config_.onForeground) config_.onForeground(foreground_);
        break;
    }
    case FrameType::notice: {
        const json object = frame.json();
        if (std::optional<QString> text = stringField(object, "text"); text && config_.onNotice)
            config_.onNotice(*text);
        break;
    }
    default:
        break;
    }
}

// For the user's own session the error ends the run by throwing AgentRefused; "no such session"
// also clears the id and the offset so that the next attempt asks for a new session from 0. For a
// take-over or a shared session it shows a notice and ends the run as over.
void AgentSession::handleError(const std::shared_ptr<Run>& run, const Frame& frame) {
    const json object = frame.json();
    const QString message = stringField(object, "message").value_or(QStringLiteral("error"));
    const bool shared = config_.sessionId && config_.sessionId->contains(QLatin1Char('/'));
    if (!config_.take && !shared) {
        if (message == QLatin1String("no such session")) {
            emitOutput(noticeLine(NoticeColour::yellow,
                                  notices().goneFor(stringField(object, "reason").value_or(QString()))));
            config_.sessionId.reset();
            cursor_->setOffset(0);
        }
        // The loop logs it and tries again after its back-off (for a new session when the id was cleared).
        throw AgentRefused(message);
    }
    emitOutput(noticeLine(NoticeColour::yellow, config_.take ? message : notices().noLongerShared));
    finishRun(run, true);
}

// Waits up to exitStatusWait for the channel to close so that the exit status is known; a time-out
// is swallowed and the status may then be missing. Status 127, the shell's "command not found",
// before any frame means the agent is not installed, and the session ends; anything else counts as
// a lost link.
QCoro::Task<void> AgentSession::streamEnded(std::shared_ptr<SessionBase> /*keepAlive*/,
                                            std::shared_ptr<Run> run) {
    std::shared_ptr<SshChannel> channel = run->channel;
    if (!channel->isClosed()) {
        try {
            co_await withDeadline(channel->waitClosed(), nuvrel::async::deadlineOn(clock(), exitStatusWait),
                                  QStringLiteral("no exit status"));
        } catch (...) {
        }
    }
    // The run may have ended, for example by a disconnect, while this waited.
    if (run->done) co_return;
    const std::optional<int> status = channel->exitStatus();
    log(QStringLiteral("stdout done (exit ") + (status ? QString::number(*status) : QStringLiteral("none")) +
        QStringLiteral(")"));
    if (status == 127 && !run->frameSeen) {
        agentMissing_ = true;
        emitOutput(noticeLine(NoticeColour::red, notices().agentMissing));
        finishRun(run, true);
        co_return;
    }
    finishRun(run, false);
}

// Example with a 15 s interval and a 45 s limit: the last frame came at tick 2; at tick 5, 3 × 15
// = 45 is not over the limit; at tick 6, 60 is over and the link is dropped. The frame really came
// 45 to 60 s before that tick.
QCoro::Task<void> AgentSession::pingTicks(std::shared_ptr<SessionBase> /*keepAlive*/,
                                          std::shared_ptr<Run> run) {
    while (!run->done) {
        std::shared_ptr<Wake> wake = clock()(pingInterval);
        run->tickWake = wake;
        co_await *wake;
        if (run->done) break;
        ++run->tick;
        // Time counted in ticks: the last frame is dated to the tick before it, which gives the same
        // decision as a clock at every tick.
        if ((run->tick - run->lastFrameTick) * pingInterval > silenceLimit) {
            log(QStringLiteral("no frame for over %1 s, closing the link").arg(silenceLimit.count() / 1000));
            dropLink(run->link);
            finishRun(run, false);
            break;
        }
        // The agent's answer to this ping is a frame, which moves lastFrameTick forward.
        send(run, toQBytes(nuvrel::encodeFrame(FrameType::ping)));
    }
}

// Frames for a finished run, or for a run without a channel, are discarded.
void AgentSession::send(const std::shared_ptr<Run>& run, QByteArray frame) {
    if (run->done || !run->channel) return;
    run->out.append(frame);
    if (!run->draining) spawn(drain(shared_from_this(), run));
}

// Each write takes the whole buffer; frames appended during the write go out in the next round. A
// failed write is only logged and does not end the run itself.
QCoro::Task<void> AgentSession::drain(std::shared_ptr<SessionBase> /*keepAlive*/, std::shared_ptr<Run> run) {
    run->draining = true;
    try {
        while (!run->out.isEmpty() && !run->done)
            co_await run->channel->write(std::exchange(run->out, {}));
    } catch (const std::exception& e) {
        if (!run->done) log(QStringLiteral("write failed: ") + QString::fromUtf8(e.what()));
    }
    run->draining = false;
}

// Input is appended as INPUT frames to the current run, or dropped when no run is active.
void AgentSession::write(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    std::shared_ptr<Run> run = agentRun_;
    if (!run || run->done) {
        // One line per stretch without a session, not one per key press.
        if (!dropLogged_)
            log(QStringLiteral("input dropped: no session (state ") + linkStateName(state()) +
                QStringLiteral(")"));
        dropLogged_ = true;
        return;
    }
    // The limit is 8 << 20 = 8,388,608 bytes, counted against everything queued. Example: with 10
    // bytes of room left, a 20-byte paste is refused whole, not cut.
    if (run->out.size() + bytes.size() > inputLimit) {
        refuseInput(bytes.size(), run->out.size(), inputLimit);
        return;
    }
    send(run, toQBytes(nuvrel::encodeInput(viewOf(bytes))));
    // Counted, and logged when the run ends: a line per key press would time the typing.
    run->inputBytes += bytes.size();
    ++run->inputWrites;
}

// The stored size is sent rather than the arguments, so the agent sees what cols() and rows()
// report; a finished run ignores it in send.
void AgentSession::resize(int cols, int rows) {
    storeSize(cols, rows);
    if (std::shared_ptr<Run> run = agentRun_)
        send(run, toQBytes(nuvrel::encodeResize(this->cols(), this->rows())));
}

void AgentSession::probe() {
    std::shared_ptr<Run> run = agentRun_;
    if (run && !run->done) spawn(probeLink(shared_from_this(), run));
}

// Any frame that arrives within probeLimit counts as an answer, not only the ping reply. The link
// is dropped only while the state is connected.
QCoro::Task<void> AgentSession::probeLink(std::shared_ptr<SessionBase> /*keepAlive*/,
                                          std::shared_ptr<Run> run) {
    const quint64 before = run->frames;
    send(run, toQBytes(nuvrel::encodeFrame(FrameType::ping)));
    try {
        std::shared_ptr<Wake> limit = clock()(probeLimit);
        run->probeWake = limit;
        co_await *limit;
    } catch (...) {
    }
    if (run->done) co_return;
    if (run->frames == before && state() == LinkState::connected) {
        log(QStringLiteral("probe: no answer in 4s, reconnecting"));
        dropLink(run->link);
        finishRun(run, false);
    } else {
        log(QStringLiteral("probe: link alive"));
    }
}

// Exactly one side delivers the token: before the time-out it wakes runOnce's wait; after it, the
// late callback sends it, if runOnce has set one by then.
QCoro::Task<void> AgentSession::askPushToken(std::function<QCoro::Task<std::optional<AgentPushToken>>()> ask,
                                             std::shared_ptr<PushWait> wait) {
    try {
        wait->token = co_await ask();
    } catch (...) {
        wait->token.reset(); // a failed request counts as no token
    }
    wait->settled = true;
    if (!wait->timedOut) {
        if (std::shared_ptr<Wake> answered = wait->answered.lock()) answered->fire();
    } else if (auto late = std::exchange(wait->late, {}))
        late();
}
