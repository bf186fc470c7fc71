// What a terminal tab holds instead of a connection: a session that keeps itself connected. SessionBase runs
// the connect-run-reconnect loop with its back-off and a log line for every attempt, announces the link
// state, carries the output bytes to the screen, probes a link that may be dead and closes in order. The
// concrete kinds (plain shell or tmux, agent session) fill in runOnce, write and resize. The connect step
// comes from the terminal screen; the clock comes from the caller (virtual time in tests).
#pragma once

#include "platform/async/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class SshClient;

enum class LinkState { connecting, connected, reconnecting, ended };
QString linkStateName(LinkState state);

// The short texts that sessions write into the terminal, in the user's language.
struct SessionNotices {
    QString gone;
    QString reconnected;
    QString reconnectedNewShell;
    QString noLongerShared;
    QString historyOff;
    QString agentMissing;
    QString tmuxMissing;
    // %1: the paste's size in MiB, %2: the most that can wait to be sent, in MiB.
    QString inputTooLarge;

    static SessionNotices english();
    // historyOff when the agent's reason is exactly "history_off", else gone.
    const QString& goneFor(const QString& reason) const;
};

// Colours of notice lines.
enum class NoticeColour { green = 32, yellow = 33, red = 31 };
// "\r\n" ESC "[<colour>m[" text "]" ESC "[0m\r\n", UTF-8.
QByteArray noticeLine(NoticeColour colour, const QString& text);

// One connection as the loop holds it. close() must be safe to call at any time; the loop calls it once.
class SessionLink {
  public:
    virtual ~SessionLink() = default;
    virtual QCoro::Task<void> close() = 0;
    // The SSH connection behind the link (none for stand-ins).
    virtual std::shared_ptr<SshClient> ssh() const { return nullptr; }
};

// The link over a real SSH connection.
class SshSessionLink : public SessionLink {
  public:
    explicit SshSessionLink(std::unique_ptr<SshClient> client);
    ~SshSessionLink() override;
    QCoro::Task<void> close() override;
    std::shared_ptr<SshClient> ssh() const override { return client_; }

  private:
    std::shared_ptr<SshClient> client_;
};

class SessionLink;

// How a session keeps time, logs and ships the diagnostics log; the defaults are the system's.
struct SessionOptions {
    nuvrel::async::Clock clock;              // the system's timers when empty
    std::function<void(const QString&)> log; // Diag::log when empty
    // Handed the run's link every shipInterval while connected; the diagnostics shipment when empty.
    // Answers false when shipping over this link is pointless (no agent there to take the lines): the
    // ticks then stop until the next link. Borrowed only: it never closes the link.
    std::function<QCoro::Task<bool>(SessionLink&)> ship;
    bool shipping = true; // false: no shipment ticks at all
    std::chrono::milliseconds shipInterval{3000};
    // The host this session connects to. Its log lines carry it, and only they (and the application's
    // own lines) are shipped to it: other servers' addresses and events stay home.
    QString diagScope;
};

class SessionBase : public QObject, public std::enable_shared_from_this<SessionBase> {
    Q_OBJECT
  public:
    using Connect = std::function<QCoro::Task<std::shared_ptr<SessionLink>>()>;
    using SshConnect = std::function<QCoro::Task<std::unique_ptr<SshClient>>()>;
    using Clock = nuvrel::async::Clock;

    using Options = SessionOptions;

    static constexpr std::chrono::milliseconds firstBackOff{500};
    static constexpr std::chrono::milliseconds maxBackOff{10000};
    // A run earns a fresh back-off only once it has been connected this long: a session that dies at once
    // must not log in again twice a second.
    static constexpr std::chrono::milliseconds steadyRun{10000};
    static constexpr std::chrono::milliseconds probeLimit{4000};
    // min(500 ms x 2^min(n, 5), 10 s)
    static std::chrono::milliseconds backOff(int attempt);

    // Wraps a connect step that hands back an open SSH client.
    static Connect sshConnect(SshConnect connect);

    SessionBase(Connect connect, SessionNotices notices, Options options = {});
    ~SessionBase() override;

    // Starts the loop and returns at once. The session must be owned by a std::shared_ptr; the loop keeps
    // it alive until it has ended.
    void start();
    // Stops for good: closes the current link, ends a back-off wait, completes once the loop has ended.
    QCoro::Task<void> close();
    // Probes a connected link (a dead one is closed, so the loop reconnects) and ends a back-off wait.
    void nudge();

    LinkState state() const { return state_; }
    // The loop waits out a back-off before its next attempt (what nudge() cuts short).
    bool retryWaiting() const { return !wake_.expired(); }
    bool isClosed() const { return closed_; }
    bool hasEnded() const { return done_; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    std::optional<int> exitCode() const { return exitCode_; }
    const SessionNotices& notices() const { return notices_; }

    // Input from the user; dropped while nothing runs.
    virtual void write(const QByteArray& bytes) = 0;
    // Records the terminal size and passes it on while running.
    virtual void resize(int cols, int rows) = 0;
    // What the server reports as the foreground program and the tmux prefix (agent sessions only).
    virtual std::optional<QString> foreground() const { return std::nullopt; }
    virtual std::optional<QString> tmuxPrefix() const { return std::nullopt; }

  signals:
    // Every chunk of output in order; replay marks history sent again after a resume.
    void output(const QByteArray& chunk, bool replay);
    void stateChanged(LinkState state);
    // A back-off wait began (true) or ended (false).
    void retryWaitingChanged(bool waiting);
    // The loop has stopped; no output or state follows.
    void finished();

  protected:
    // Runs the session over one link until the link is lost (false) or the session is over for good
    // (true); calls setState(connected) once the session really runs.
    virtual QCoro::Task<bool> runOnce(SessionLink& link) = 0;
    // Checks a connected link for nudge(); the kind decides how, and calls dropLink when it is dead.
    virtual void probe() {}

    void emitOutput(const QByteArray& bytes, bool replay = false);
    void setState(LinkState state);
    void setExitCode(std::optional<int> code) { exitCode_ = code; }
    void storeSize(int cols, int rows);
    // Closes link if it is still the current one: the run then ends as a lost link.
    void dropLink(const std::shared_ptr<SessionLink>& link);
    std::shared_ptr<SessionLink> currentLink() const;
    void log(const QString& text) const;
    // The session's clock. Its waits are owned by whoever holds the wake, so a wait given up stops its timer.
    const Clock& clock() const { return clock_; }
    // Input of `bytes` that cannot wait beside `waiting` within `limit`: logged and told to the user.
    void refuseInput(qsizetype bytes, qsizetype waiting, qsizetype limit);

  private:
    struct Run;
    QCoro::Task<void> loop(std::shared_ptr<SessionBase> self);
    QCoro::Task<void> shipTicks(std::shared_ptr<SessionBase> self, std::shared_ptr<Run> run);
    QCoro::Task<void> markSteady(std::shared_ptr<Run> run);
    void closeRun(std::shared_ptr<Run> run);
    void finish();
    // Logs the error; true when it ends the loop for good.
    bool isFinal(std::exception_ptr error) const;

    Connect connect_;
    SessionNotices notices_;
    Clock clock_;
    std::function<void(const QString&)> log_;
    std::function<QCoro::Task<bool>(SessionLink&)> ship_;
    bool shipping_;
    std::chrono::milliseconds shipInterval_;

    LinkState state_ = LinkState::connecting;
    bool started_ = false;
    bool closed_ = false;
    bool done_ = false;
    bool outputClosed_ = false;
    int cols_ = 80;
    int rows_ = 24;
    std::optional<int> exitCode_;
    std::weak_ptr<nuvrel::async::Wake> wake_; // the back-off the loop sleeps in; nudge() cuts it short
    std::shared_ptr<Run> run_;
};
