// What one terminal tab does besides drawing: makes its session and the connect step (missing passwords,
// one trust question per presented key, the refused password asked again for the hop that refused it,
// the address that answered moved first, the first key pinned), keeps the terminal model fed, explains
// an ended session in the terminal, starts the host's forwards on the first connection, counts itself for
// keeping the display awake and turns the agent's messages and finished long commands into notices. The
// screen shows its state and routes keys into its input.
#pragma once

#include "app/core/session/session_base.h"
#include "app/core/terminal/terminal_services.h"
#include "app/core/terminal/terminal_target.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class LongCommandWatch;
class SshClient;
class TerminalInput;
class TerminalLink;
class TmuxWheel;
struct Snippet;
class TunnelRunner;
namespace nuvrel {
class Utf8Stream;
}
namespace nuvrel::terminal {
class Terminal;
}

class TerminalController : public QObject {
    Q_OBJECT
  public:
    static constexpr size_t scrollbackLines = 50000;
    static constexpr std::chrono::milliseconds longCommandThreshold{120000};

    TerminalController(TerminalTarget target, std::shared_ptr<TerminalLink> link, TerminalServices services,
                       QObject* parent = nullptr);
    ~TerminalController() override;

    // The one-time start: counts for keep-awake when the setting is on, makes the session and starts it.
    void start();
    // Closes the session (not awaited), stops the forwards and gives the keep-awake count back. Nothing
    // calls out of the controller afterwards.
    void dispose();

    const HostPtr& host() const { return target_.host; }
    const TerminalTarget& target() const { return target_; }
    nuvrel::terminal::Terminal& terminal() { return *model_; }
    TerminalInput& input() { return *input_; }
    // None until start().
    SessionBase* session() const { return session_.get(); }
    LinkState linkState() const { return linkState_; }
    std::exception_ptr lastError() const { return lastError_; }
    // A password dialog of the connect step is open: the link waits for the user, not for the server.
    bool awaitingPassword() const { return awaitingPassword_; }
    // The session waits before its next attempt: the moment an attempt can be asked for at once.
    bool retryWaiting() const { return session_ && session_->retryWaiting(); }
    bool started() const { return started_; }
    bool disposed() const { return disposed_; }
    bool sharedEnded() const { return sharedEnded_; }
    bool counted() const { return counted_; }
    bool isActive() const { return active_; }
    // The agent session's name, when it has one.
    std::optional<QString> sessionName() const;
    // The session's name and the host's name, or the host's name.
    QString tabTitle() const;
    // No keyboard: the session ended, or it is only watched.
    bool readOnly() const;
    // The session ended with an exit code: the next step is a new session rather than connecting again.
    bool endedWithCode() const;
    // The session ended because a hop (this host or a jump host) showed another key than the trusted one.
    struct ChangedKey {
        HostPtr hop;
        QString trusted;
        QString presented;
    };
    std::optional<ChangedKey> changedKey() const;

    // Whether this tab is the one shown.
    void setActive(bool active);
    // The application's lifecycle state; a change is logged and a resume probes the link.
    void setApplicationState(Qt::ApplicationState state, bool announce = true);
    void nudge();

    // The onPassword callback of the connection options: notes the host whose stored password is offered.
    QCoro::Task<std::optional<QString>> password(HostPtr host, std::optional<QString> stored);
    // The onTrust callback: one question per hop and presented key for the whole tab.
    QCoro::Task<std::optional<bool>> trust(QString keyType, QString keyText, std::optional<QString> label,
                                           QString endpoint, std::optional<QString> hop = std::nullopt);
    // The tab's port forwards, made on first use.
    TunnelRunner& tunnels();
    // tmux's copy-mode for wheel steps on the alternate screen that nothing else took.
    TmuxWheel& wheel() { return *wheel_; }
    void wheelStep(bool up);
    // A snippet's command, run (followed by Return) or only typed.
    void sendSnippet(const Snippet& snippet, bool run);

  signals:
    // The link state, the last error or the session changed: the screen shows them again.
    void changed();
    // Output went into the terminal (the agent's session name may have come with it).
    void outputShown();
    // The session has ended (after changed()): the keyboard should leave the terminal.
    void ended();
    // A message of the agent to show in the tab.
    void notice(const QString& text);
    // Ctrl or Alt was latched or released.
    void latchesChanged();

  private:
    // One answer to a trust question, awaited by every attempt that meets the same key meanwhile.
    struct TrustAnswer;

    void makeSession();
    static QCoro::Task<std::unique_ptr<SshClient>>
    connectStep(QPointer<TerminalController> self, std::shared_ptr<TerminalLink> link, HostPtr host);
    static QCoro::Task<std::optional<bool>> trustFor(QPointer<TerminalController> self,
                                                     std::shared_ptr<TerminalLink> link, QString keyType,
                                                     QString keyText, std::optional<QString> label,
                                                     std::optional<QString> hop);
    void onOutput(const QByteArray& chunk, bool replay);
    void onLinkState(LinkState state);
    // The red line under an ended session's last line, for a final error.
    QString endReason() const;
    void onSessionId(const QString& id);
    static QCoro::Task<void> shareNewSession(QPointer<TerminalController> self,
                                             std::shared_ptr<TerminalLink> link, HostPtr host, QString id,
                                             QString user, bool viewOnly);
    void onNotice(const QString& text);
    void onForeground(const std::optional<QString>& name);
    void desktopNotice(const QString& text);
    void setLastError(std::exception_ptr error);
    void setAwaitingPassword(bool on);
    // Marks the wait for the user's password for as long as it lives.
    struct PasswordWait;

    TerminalTarget target_;
    std::shared_ptr<TerminalLink> link_;
    TerminalServices services_;
    std::unique_ptr<nuvrel::terminal::Terminal> model_;
    std::unique_ptr<nuvrel::Utf8Stream> decoder_;
    std::unique_ptr<TmuxWheel> wheel_;
    std::unique_ptr<TerminalInput> input_;
    std::unique_ptr<LongCommandWatch> longCommands_;
    std::shared_ptr<SessionBase> session_;
    std::unique_ptr<TunnelRunner> tunnels_;
    bool tunnelsStarted_ = false;

    LinkState linkState_ = LinkState::connecting;
    std::exception_ptr lastError_;
    bool awaitingPassword_ = false;
    bool started_ = false;
    bool disposed_ = false;
    std::optional<QString> agentSessionId_; // the agent session this tab shows, as far as it knows
    bool sharedEnded_ = false;
    bool shared_ = false; // the new session has been shared as asked
    bool active_ = true;
    bool counted_ = false;
    std::optional<Qt::ApplicationState> appState_;
    HostPtr passwordHost_;
    // By hop and key text: the addresses of one hop share a question, two hops never do.
    std::map<std::pair<QString, QString>, std::shared_ptr<TrustAnswer>> trustPrompts_;
};
