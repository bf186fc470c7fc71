// The session kind of agent hosts: the shell lives in a persistent session kept by the server agent
// `nuvrel-ssh`. Each run opens the agent's "attach" on an exec channel, says HELLO (a new session, or the
// session id and the output position already shown) and then exchanges frames; after a lost link the agent
// resends only what was not shown yet. The loop, back-off and closing are SessionBase's.
#pragma once

#include "app/core/session/session_base.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Host;
class SshChannel;
struct SessionTemplate;

namespace nuvrel {
class OutputCursor;
struct Frame;
} // namespace nuvrel

// This device's push registration, handed to the agent with HELLO (or a later STATE).
struct AgentPushToken {
    QString token;
    std::optional<QString> device;
    std::optional<QString> key;
};

// Everything the terminal screen decides about one agent tab.
struct AgentSessionConfig {
    QString deviceId;
    QString lang;
    QString title;
    // Only for a new session (no sessionId).
    std::optional<QString> requestedName;
    std::optional<QString> cwd;
    bool mkdir = false;
    std::optional<QString> cmd;
    // Key type and base64 key of the device key, for hosts that log in with it.
    std::optional<QString> pushOwner;
    // The session to attach to; none asks for a new one. An id with "/" is another user's shared session.
    std::optional<QString> sessionId;
    // Take over a session handed to this user.
    bool take = false;
    // How the device is named toward the server; sessionDeviceLabel() when empty.
    QString deviceLabel;

    std::function<void(const QString&)> onNotice;
    std::function<void(const std::optional<QString>&)> onForeground;
    // The agent assigned a session id other than the one asked for.
    std::function<void(const QString&)> onSessionId;
    // This device's push token; none when absent.
    std::function<QCoro::Task<std::optional<AgentPushToken>>()> pushToken;

    // A new session named and started as the template says.
    void startFrom(const SessionTemplate& tmpl);
};

class AgentSession : public SessionBase {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds pingInterval{15000};
    // Silence after which the link counts as dead, checked at each ping tick.
    static constexpr std::chrono::milliseconds silenceLimit{45000};
    static constexpr std::chrono::milliseconds pushTokenWait{3000};
    static constexpr std::chrono::milliseconds exitStatusWait{2000};
    // Typed input waiting to be written to the channel; more is dropped (and logged).
    static constexpr qsizetype inputLimit = 8 << 20;
    static constexpr const char* terminalType = "xterm-256color";

    AgentSession(SshConnect connect, SessionNotices notices, AgentSessionConfig config, Options options = {});
    ~AgentSession() override;

    // An onSessionId that stores the id as the host's last session and saves the hosts (not awaited).
    static std::function<void(const QString&)> rememberIn(std::shared_ptr<Host> host,
                                                          std::function<QCoro::Task<void>()> persist);

    void write(const QByteArray& bytes) override;
    void resize(int cols, int rows) override;
    std::optional<QString> foreground() const override { return foreground_; }
    std::optional<QString> tmuxPrefix() const override { return tmuxPrefix_; }

    std::optional<QString> sessionId() const { return config_.sessionId; }
    std::optional<QString> name() const { return name_; }
    std::optional<bool> view() const { return view_; }
    bool take() const { return config_.take; }
    // The server answered that it has no agent (exit status 127 before any frame): the session ended there.
    bool agentMissing() const { return agentMissing_; }
    std::uint64_t offset() const;
    // The JSON text of the HELLO that the next run sends.
    std::string helloText(const std::optional<AgentPushToken>& token = std::nullopt) const;
    // Only ever used to start again from 0.
    void setOffset(std::uint64_t offset);

  protected:
    QCoro::Task<bool> runOnce(SessionLink& link) override;
    void probe() override;

  private:
    struct Run;
    struct PushWait;
    void onData(const std::shared_ptr<Run>& run, const QByteArray& bytes);
    void handleFrame(const std::shared_ptr<Run>& run, nuvrel::Frame&& frame);
    void handleError(const std::shared_ptr<Run>& run, const nuvrel::Frame& frame);
    void finishRun(const std::shared_ptr<Run>& run, std::optional<bool> result,
                   std::exception_ptr error = {});
    void send(const std::shared_ptr<Run>& run, QByteArray frame);
    QCoro::Task<void> drain(std::shared_ptr<SessionBase> self, std::shared_ptr<Run> run);
    QCoro::Task<void> pingTicks(std::shared_ptr<SessionBase> self, std::shared_ptr<Run> run);
    QCoro::Task<void> streamEnded(std::shared_ptr<SessionBase> self, std::shared_ptr<Run> run);
    static QCoro::Task<void> askPushToken(std::function<QCoro::Task<std::optional<AgentPushToken>>()> ask,
                                          std::shared_ptr<PushWait> wait);
    QCoro::Task<void> probeLink(std::shared_ptr<SessionBase> self, std::shared_ptr<Run> run);

    AgentSessionConfig config_;
    std::unique_ptr<nuvrel::OutputCursor> cursor_;
    std::optional<bool> view_;
    std::optional<QString> name_;
    std::optional<QString> foreground_;
    std::optional<QString> tmuxPrefix_;
    quint64 outputCount_ = 0;
    std::shared_ptr<Run> agentRun_;
    bool agentMissing_ = false;
    bool dropLogged_ = false; // input dropped since the last run began has been logged
};
