/*
 * Runs one short request against the server agent and turns its answer into session records.
 * exchange opens a fresh connection and hands it to converse, which opens the attach command,
 * sends one HELLO frame and parses incoming chunks into frames until decide accepts a SESSIONS
 * list or throws; exchange then closes the channel and the connection before passing on the answer
 * or the error. A shared Reader links the channel's signals to the waiting coroutine: the signals
 * only queue chunks and schedule a wake through the event loop, while limitWait bounds each wait
 * and capExchange bounds the whole exchange. listAgentSessions and controlAgentSession build the
 * HELLO, run the exchange and map the JSON with agentSessionFrom.
 */
#include "app/core/session/agent_control.h"

#include "app/core/async/task_deadline.h"
#include "app/core/base/json_text.h"
#include "app/core/base/spawn.h"
#include "app/core/session/agent_bytes.h"
#include "app/core/session/agent_commands.h"
#include "nuvrel_core/agent_frames.h"
#include "nuvrel_core/frame_parser.h"
#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_client.h"

#include <QTimer>
#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;
using nuvrel::Frame;
using nuvrel::FrameType;
using nuvrel::async::Clock;
using nuvrel::async::Wake;

AgentRefused::AgentRefused(QString message) : AppError(message), message_(std::move(message)) {}

OldAgent::OldAgent()
    : AppError(AppErrorCode::oldAgent,
               QStringLiteral("This needs agent 0.1.25 or newer on the server (nuvrel-ssh update).")) {}

AgentMissing::AgentMissing()
    : AppError(AppErrorCode::agentMissing, QStringLiteral("nuvrel-ssh is not installed on the server")) {}

AgentAnswerError::AgentAnswerError(const std::string& detail)
    : AppError(AppErrorCode::agentAnswer,
               QStringLiteral("Bad agent answer: ") + QString::fromStdString(detail)),
      detail_(QString::fromStdString(detail)) {}

namespace {

// Largest "last_active" taken: the end of the year 9999.
constexpr std::int64_t latestSeconds = 253402300799;

[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw AgentAnswerError(std::string("\"") + key + "\" is not " + expected);
}

// A missing key and a key whose value is JSON null are treated alike, both giving nullptr, so the
// fallbacks of the helpers below apply to either.
const json* field(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Missing or null gives the fallback; a value of another type throws AgentAnswerError instead of
// being converted.
QString stringOr(const json& object, const char* key, const QString& fallback) {
    const json* v = field(object, key);
    if (!v) return fallback;
    if (!v->is_string()) wrongType(key, "a string");
    return QString::fromStdString(v->get<std::string>());
}

bool boolOr(const json& object, const char* key) {
    const json* v = field(object, key);
    if (!v) return false;
    if (!v->is_boolean()) wrongType(key, "a boolean");
    return v->get<bool>();
}

// Gives nullptr for a missing or null key and throws for anything present that is not an array.
const json* listOrNone(const json& object, const char* key) {
    const json* v = field(object, key);
    if (v && !v->is_array()) wrongType(key, "a list");
    return v;
}

// When jsonInteger gives no value the time is 0, the epoch; a negative value or one past
// latestSeconds throws, so fromSecsSinceEpoch only ever sees the years 1970 to 9999.
QDateTime lastActiveOf(const json& object) {
    std::optional<std::int64_t> seconds;
    try {
        seconds = nuvrel::jsonInteger(object, "last_active");
    } catch (const nuvrel::FrameTypeError& e) {
        throw AgentAnswerError(e.what());
    }
    const std::int64_t s = seconds.value_or(0);
    if (s < 0 || s > latestSeconds) throw AgentAnswerError("\"last_active\" is out of range");
    return QDateTime::fromSecsSinceEpoch(s, Qt::UTC).toLocalTime();
}

// The channel's output as chunks in arrival order, and the wake of the wait in progress, which a chunk, the
// end of the output or a time limit fires. Wakes are queued, never run inside the channel's own signal. The
// waiting frame alone holds its wake, so a wake that comes when nobody waits any more finds nothing.
struct Reader {
    std::deque<QByteArray> chunks;
    bool ended = false;
    bool timedOut = false;
    bool capped = false; // the whole exchange took too long
    // Raised before every wait, so a limitWait started for an earlier wait sees a different number
    // and leaves the current wait alone.
    quint64 generation = 0;
    std::weak_ptr<Wake> waiting;

    // Any of these means the loop has something to act on without waiting.
    bool ready() const { return !chunks.empty() || ended || timedOut || capped; }
    bool waits() const { return !waiting.expired(); }
    void wake() {
        if (auto w = waiting.lock()) w->fire();
    }
};

void wakeLater(const std::shared_ptr<Reader>& reader) {
    // The lambda holds the Reader by shared_ptr, and ready() is checked again when the queued call
    // runs.
    QTimer::singleShot(0, [reader] {
        if (reader->ready()) reader->wake();
    });
}

// Times out the wait of one generation; a later wait (after a chunk) has a generation of its own. The
// waiting frame holds the limit and drops it once its wait is over, which ends this one cancelled.
QCoro::Task<void> limitWait(Wake& limit, std::shared_ptr<Reader> reader, quint64 generation) {
    try {
        co_await limit;
    } catch (const nuvrel::async::Cancelled&) {
        co_return;
    }
    // Does nothing when a newer wait has begun, nobody waits any more, or output arrived in the
    // meantime; otherwise it marks the timeout and wakes the loop, which then throws TimeoutError.
    if (reader->generation != generation || !reader->waits() || reader->ready()) co_return;
    reader->timedOut = true;
    reader->wake();
}

// Ends the exchange once its overall time is up, however busy the agent keeps the output. The exchange
// holds the wake and drops it when it ends, which ends this one cancelled.
QCoro::Task<void> capExchange(Wake& cap, std::shared_ptr<Reader> reader) {
    try {
        co_await cap;
    } catch (const nuvrel::async::Cancelled&) {
        co_return;
    }
    // The loop checks capped at the top of every pass, before any queued chunk, so a steady stream
    // of chunks cannot keep the exchange going past the cap.
    reader->capped = true;
    reader->wake();
}

struct Request {
    std::string hello;
    bool control = false;
    std::chrono::milliseconds limit;
    Clock clock;
};

QString timeoutText(const Request& request) {
    return request.control ? QStringLiteral("the agent did not answer the control request in time")
                           : QStringLiteral("the agent did not send the session list in time");
}

// Decides on one frame: the SESSIONS list ends the exchange, ERROR and (for a control request) WELCOME
// fail it, everything else is read past.
std::optional<json> decide(const Request& request, const Frame& frame) {
    try {
        switch (frame.type) {
        case FrameType::sessions:
            return frame.jsonList();
        case FrameType::error: {
            const json payload = frame.json();
            throw AgentRefused(stringOr(payload, "message", QStringLiteral("error")));
        }
        case FrameType::welcome:
            if (request.control) throw OldAgent();
            return std::nullopt;
        default:
            return std::nullopt;
        }
    } catch (const json::exception& e) {
        throw AgentAnswerError(e.what());
    } catch (const nuvrel::FrameTypeError& e) {
        throw AgentAnswerError(e.what());
    }
}

// Whether the command ended with the shell's "not found" status; the status comes with the channel's close.
QCoro::Task<bool> exitedNotFound(std::shared_ptr<SshChannel> channel, const Request& request) {
    // The exit status only arrives with the close, so this waits for it within the request's
    // limit; a timeout or any other failure of that wait is swallowed, and the status is read as
    // it stands.
    if (!channel->isClosed()) {
        try {
            co_await withDeadline(channel->waitClosed(),
                                  nuvrel::async::deadlineOn(request.clock, request.limit),
                                  timeoutText(request));
        } catch (...) {
        }
    }
    co_return channel->exitStatus() == 127;
}

// HELLO out, frames in until one decides. The channel is handed out at once so that the caller closes it
// whatever happens here.
QCoro::Task<json> converse(SshClient& client, const Request& request,
                           std::shared_ptr<SshChannel>& channelOut) {
    auto reader = std::make_shared<Reader>();
    // The cap starts before the command is opened, so opening and the agent's start count towards
    // agentRequestCap; this frame holds the Wake, and dropping it when converse ends cancels
    // capExchange.
    std::shared_ptr<Wake> cap = request.clock(agentRequestCap);
    spawn(capExchange(*cap, reader));
    auto opening = client.openExec(agentAttachCommand());
    std::unique_ptr<SshChannel> opened = co_await withDeadline(
        std::move(opening), nuvrel::async::deadlineOn(request.clock, request.limit), timeoutText(request));
    // Destroyed by the caller outside of any of its signals: every wake below comes through the event loop.
    std::shared_ptr<SshChannel> channel = std::move(opened);
    channelOut = channel;
    // The channel is the context of each connection, so they go with it; they only queue and
    // schedule a wake, never resume the loop directly.
    QObject::connect(channel.get(), &SshChannel::received, channel.get(), [reader](const QByteArray& bytes) {
        reader->chunks.push_back(bytes);
        wakeLater(reader);
    });
    auto ended = [reader] {
        reader->ended = true;
        wakeLater(reader);
    };
    // End of file and close both only mark the end; chunks already queued are still handled first,
    // because the loop looks at chunks before it looks at ended.
    QObject::connect(channel.get(), &SshChannel::eofReceived, channel.get(), ended);
    QObject::connect(channel.get(), &SshChannel::closed, channel.get(), ended);

    auto writing =
        channel->write(toQBytes(nuvrel::encodeFrame(FrameType::hello, nuvrel::asBytes(request.hello))));
    co_await withDeadline(std::move(writing), nuvrel::async::deadlineOn(request.clock, request.limit),
                          timeoutText(request));

    // One parser serves every chunk of the exchange, so its state carries over from one add to the
    // next.
    nuvrel::FrameParser parser;
    std::size_t framesSeen = 0;
    for (;;) {
        if (reader->capped) throw TimeoutError(timeoutText(request));
        if (!reader->ready()) {
            // Every wait gets a new generation and a fresh limit, so the limit starts again with
            // each chunk; the limit and the Wake are held only by this frame, and dropping them
            // after the wait cancels limitWait and lets reader->waiting expire.
            const quint64 generation = ++reader->generation;
            std::shared_ptr<Wake> limit = request.clock(request.limit);
            spawn(limitWait(*limit, reader, generation));
            auto waiting = std::make_shared<Wake>();
            reader->waiting = waiting;
            co_await *waiting;
        }
        if (!reader->chunks.empty()) {
            const QByteArray chunk = std::move(reader->chunks.front());
            reader->chunks.pop_front();
            std::vector<Frame> frames;
            std::exception_ptr broken;
            // Frames parsed before a parse error are still decided first, so an answer that comes
            // ahead of broken bytes is returned; only after that is the error reported as
            // AgentAnswerError.
            try {
                parser.add(viewOf(chunk), [&frames](Frame&& f) { frames.push_back(std::move(f)); });
            } catch (...) {
                broken = std::current_exception();
            }
            // Counts frames across all chunks, which is what tells a command that never ran apart
            // from an agent that answered nothing useful.
            framesSeen += frames.size();
            for (const Frame& f : frames)
                if (auto answer = decide(request, f)) co_return std::move(*answer);
            if (broken) {
                try {
                    std::rethrow_exception(broken);
                } catch (const std::exception& e) {
                    throw AgentAnswerError(e.what());
                }
            }
            continue;
        }
        // Reached only when no chunk is queued: a time limit is reported ahead of the end of
        // output.
        if (reader->timedOut || reader->capped) throw TimeoutError(timeoutText(request));
        // Exit status 127 counts as a missing agent only when no frame came at all; otherwise an
        // output that ended without an answer is noAgentAnswer.
        if (framesSeen == 0) {
            const bool notFound = co_await exitedNotFound(channel, request);
            if (notFound) throw AgentMissing();
        }
        throw StateError(StateError::Code::noAgentAnswer,
                         request.control ? QStringLiteral("no answer") : QStringLiteral("no session list"));
    }
}

// One request on a connection of its own; the channel and the connection are closed before this completes,
// whatever the outcome.
QCoro::Task<json> exchange(AgentOpenClient open, Request request) {
    // An empty clock falls back to the system's timers.
    if (!request.clock) request.clock = &nuvrel::async::timerWake;
    auto opening = open();
    // Opening the connection has no time limit here; only the steps inside converse are bounded.
    std::unique_ptr<SshClient> client = co_await std::move(opening);
    std::shared_ptr<SshChannel> channel;
    std::optional<json> answer;
    std::exception_ptr error;
    // The error is held rather than thrown so that the channel and client are always closed first;
    // a failing client close is ignored so that it cannot hide the request's own outcome.
    try {
        auto talking = converse(*client, request, channel);
        answer = co_await std::move(talking);
    } catch (...) {
        error = std::current_exception();
    }
    if (channel) channel->close();
    channel.reset();
    try {
        co_await client->close();
    } catch (...) {
    }
    client.reset();
    if (error) std::rethrow_exception(error);
    // answer is set whenever no error was caught.
    co_return std::move(*answer);
}

} // namespace

std::string agentListHello(const std::optional<QString>& kill) {
    // ordered_json keeps insertion order, so a kill of "abc" puts the keys v, session ("kill") and
    // kill ("abc") in that order, and a plain list puts v and session ("list").
    json hello{{"v", 1}};
    if (kill) {
        hello["session"] = "kill";
        hello["kill"] = kill->toStdString();
    } else {
        hello["session"] = "list";
    }
    return jsontext::dump(hello);
}

std::string agentControlHello(const QString& id, const QString& ctl, const std::optional<QString>& user,
                              bool view) {
    // user and view are sent only when given; a false view is left out rather than sent.
    json hello{{"v", 1}, {"session", id.toStdString()}, {"ctl", ctl.toStdString()}};
    if (user) hello["user"] = user->toStdString();
    if (view) hello["view"] = true;
    return jsontext::dump(hello);
}

AgentSessionInfo agentSessionFrom(const json& entry) {
    if (!entry.is_object()) throw AgentAnswerError("a session is not a JSON object");
    AgentSessionInfo info;
    const json* id = field(entry, "id");
    // id is the only required field; the other strings default to empty and the missing booleans
    // read false.
    if (!id || !id->is_string()) wrongType("id", "a string");
    info.id = QString::fromStdString(id->get<std::string>());
    info.name = stringOr(entry, "name", QString());
    info.fg = stringOr(entry, "fg", QString());
    stringOr(entry, "title", QString()); // read for its type only
    info.lastActive = lastActiveOf(entry);
    info.alive = boolOr(entry, "alive");
    info.interrupted = boolOr(entry, "interrupted");
    if (const json* owner = field(entry, "owner")) {
        if (!owner->is_string()) wrongType("owner", "a string");
        info.owner = QString::fromStdString(owner->get<std::string>());
    }
    // Unlike the other fields, mode is not type-checked: only the exact string "view" sets
    // viewMode, and any other value reads as not view.
    auto mode = entry.find("mode");
    info.viewMode = mode != entry.end() && mode->is_string() && mode->get<std::string>() == "view";
    info.handover = boolOr(entry, "handover");
    if (const json* devices = listOrNone(entry, "devices")) {
        for (const json& d : *devices)
            info.devices << QString::fromStdString(d.is_string() ? d.get<std::string>() : jsontext::dump(d));
    }
    if (const json* shares = listOrNone(entry, "shares")) {
        for (const json& s : *shares) {
            if (!s.is_object()) wrongType("shares", "a list of objects");
            const json* user = field(s, "user");
            if (!user || !user->is_string()) wrongType("user", "a string");
            QString text = QString::fromStdString(user->get<std::string>());
            auto view = s.find("view");
            // The view mark is added only for a true boolean; a missing or non-boolean view means
            // full access.
            if (view != s.end() && view->is_boolean() && view->get<bool>()) text += QStringLiteral(" (👁)");
            info.shares << text;
        }
    }
    return info;
}

std::vector<AgentSessionInfo> agentSessionList(const json& list, const std::optional<QString>& kill) {
    if (!list.is_array()) throw AgentAnswerError("the session list is not a JSON list");
    std::vector<AgentSessionInfo> out;
    for (const json& entry : list) {
        AgentSessionInfo info = agentSessionFrom(entry);
        // Drops sessions that are neither alive, interrupted nor offered for handover, and the one
        // being killed even if the agent still lists it.
        if (!(info.alive || info.interrupted || info.handover)) continue;
        if (kill && info.id == *kill) continue;
        out.push_back(std::move(info));
    }
    // A stable sort keeps the agent's order among equal times: A at 10:00, B at 11:00 and C at
    // 10:00 come out as B, A, C.
    std::stable_sort(out.begin(), out.end(), [](const AgentSessionInfo& a, const AgentSessionInfo& b) {
        return a.lastActive > b.lastActive;
    });
    return out;
}

QCoro::Task<std::vector<AgentSessionInfo>>
listAgentSessions(AgentOpenClient open, std::optional<QString> kill, AgentControlOptions options) {
    // A list request waits up to agentListWait for each chunk; a control request uses
    // agentControlWait.
    Request request{agentListHello(kill), false, agentListWait, std::move(options.clock)};
    auto asking = exchange(std::move(open), std::move(request));
    const json list = co_await std::move(asking);
    co_return agentSessionList(list, kill);
}

QCoro::Task<std::optional<AgentSessionInfo>> controlAgentSession(AgentOpenClient open, QString id,
                                                                 QString ctl, std::optional<QString> user,
                                                                 bool view, AgentControlOptions options) {
    // The control is checked before open is called, so an unknown one never makes a connection.
    if (ctl != QLatin1String("share") && ctl != QLatin1String("unshare") && ctl != QLatin1String("handover"))
        throw StateError(QStringLiteral("unknown session control \"") + ctl + QLatin1Char('"'));
    Request request{agentControlHello(id, ctl, user, view), true, agentControlWait, std::move(options.clock)};
    auto asking = exchange(std::move(open), std::move(request));
    const json list = co_await std::move(asking);
    // Only the first entry of the answer's list is taken as the changed session; any further
    // entries are ignored.
    if (!list.is_array()) throw AgentAnswerError("the session list is not a JSON list");
    if (list.empty()) co_return std::nullopt;
    co_return agentSessionFrom(list.front());
}
