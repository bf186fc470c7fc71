// Short questions to the server agent about a host's agent sessions: the list (optionally ending one
// first) and changes to one session (share, stop sharing, hand over). Each question is one HELLO and one
// answer on the agent's attach command, over a connection of its own that is closed right after the answer
// whatever the outcome.
#pragma once

#include "app/core/base/errors.h"
#include "platform/async/clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

class Host;
class SshClient;

// One agent session as the agent reports it.
struct AgentSessionInfo {
    QString id;
    QString name;
    QString fg;
    QDateTime lastActive; // local time
    bool alive = false;
    bool interrupted = false;
    // None for the user's own session; otherwise the server user who owns it.
    std::optional<QString> owner;
    bool viewMode = false;
    bool handover = false;
    // User names, each followed by " (👁)" when that user may only watch.
    QStringList shares;
    // As the agent names them ("?" is another device).
    QStringList devices;

    bool operator==(const AgentSessionInfo&) const = default;
};

// The agent refused the request; the text is the agent's reason ("error" when it gave none).
class AgentRefused : public AppError {
  public:
    explicit AgentRefused(QString message);
    const QString& message() const { return message_; }

  private:
    QString message_;
};

// The agent answered a control request as if it were an attach: it is older than 0.1.25.
class OldAgent : public AppError {
  public:
    OldAgent();
};

// The agent's command is not on the server: it exited with status 127 before sending a single frame.
class AgentMissing : public AppError {
  public:
    AgentMissing();
};

// The agent's answer could not be read: a broken frame, a payload that is not JSON, a value of the wrong
// type. Reads "Bad agent answer: " followed by what was wrong.
class AgentAnswerError : public AppError {
  public:
    explicit AgentAnswerError(const std::string& detail);
    const QString& detail() const { return detail_; }

  private:
    QString detail_;
};

// Each wait for the agent's output; the limit starts again with every chunk that arrives.
inline constexpr std::chrono::milliseconds agentListWait{10000};
inline constexpr std::chrono::milliseconds agentControlWait{15000};
// The whole exchange, from the command's start to the answer: an agent that keeps sending frames without
// ever answering is given up on too.
inline constexpr std::chrono::milliseconds agentRequestCap{60000};

using AgentOpenClient = std::function<QCoro::Task<std::unique_ptr<SshClient>>()>;
// The same type as AppState::TrustPrompt.
using AgentTrustPrompt = std::function<QCoro::Task<std::optional<bool>>(
    QString keyType, QString keyText, std::optional<QString> label, QString endpoint,
    std::optional<QString> hop)>;

struct AgentControlOptions {
    // How the time limits wait; the system's timers when empty.
    nuvrel::async::Clock clock;
};

// The sessions worth showing (running, interrupted or offered), newest activity first, without `kill`,
// which is ended first when given.
QCoro::Task<std::vector<AgentSessionInfo>> listAgentSessions(AgentOpenClient open,
                                                             std::optional<QString> kill = std::nullopt,
                                                             AgentControlOptions options = {});

// `ctl` is "share", "unshare" or "handover" (anything else is refused before connecting). Gives the changed
// session, or none when the agent's answer lists no session.
QCoro::Task<std::optional<AgentSessionInfo>> controlAgentSession(AgentOpenClient open, QString id,
                                                                 QString ctl, std::optional<QString> user,
                                                                 bool view, AgentControlOptions options = {});

// The JSON text of the HELLO of each request.
std::string agentListHello(const std::optional<QString>& kill);
std::string agentControlHello(const QString& id, const QString& ctl, const std::optional<QString>& user,
                              bool view);

// One session object of a SESSIONS answer; AgentAnswerError for a value of the wrong type.
AgentSessionInfo agentSessionFrom(const nlohmann::ordered_json& entry);
// A SESSIONS list as listAgentSessions gives it.
std::vector<AgentSessionInfo> agentSessionList(const nlohmann::ordered_json& list,
                                               const std::optional<QString>& kill);
