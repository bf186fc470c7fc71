// The page of one terminal tab: one host, one session. It owns the terminal model and view, makes the
// session (plain shell or agent session) and its connect step, shows the link state (banner while
// connecting, ended line, reason and ended bar), names its tab, counts itself for keeping the display
// awake and turns the agent's messages and finished long commands into desktop notices.
#pragma once

#include "app/core/session/session_base.h"
#include "app/ui/terminal/terminal_target.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class KeyBar;
class LongCommandWatch;
class QLabel;
class QToolButton;
class SshClient;
class TerminalInput;
class TerminalTab;
class TunnelRunner;
class ConnectBanner;
class EndedBar;
namespace nuvrel {
class Utf8Stream;
}
namespace nuvrel::terminal {
class Terminal;
class TerminalView;
} // namespace nuvrel::terminal

class TerminalScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr size_t scrollbackLines = 50000;

    TerminalScreen(AppState& state, TerminalTarget target, QWidget* parent = nullptr);
    ~TerminalScreen() override;

    const HostPtr& host() const { return target_.host; }
    nuvrel::terminal::Terminal& terminal() { return *model_; }
    nuvrel::terminal::TerminalView* view() const { return view_; }
    TerminalInput& input() { return *input_; }
    // None until the one-time set-up has run (just after the screen is placed).
    SessionBase* session() const { return session_.get(); }
    LinkState linkState() const { return linkState_; }
    std::exception_ptr lastError() const { return lastError_; }
    bool sharedEnded() const { return sharedEnded_; }
    bool counted() const { return counted_; }
    bool isActiveTab() const { return active_; }
    // The banner's full text ("" while not connecting), before it is cut to three lines.
    QString bannerText() const;
    // The tab title this screen works out: the session's name and the host's name, or the host's name.
    QString tabTitle() const;
    // The onPassword callback of the connection options: notes the host whose stored password is offered.
    QCoro::Task<std::optional<QString>> password(HostPtr host, std::optional<QString> stored);
    // The onTrust callback: one question per presented key for the whole screen.
    QCoro::Task<std::optional<bool>> trust(QString keyType, QString keyText, std::optional<QString> label,
                                           QString endpoint);
    // The app bar's paste button and the paste shortcut.
    void paste();
    // The tab's port forwards, made on first use.
    TunnelRunner& tunnels();

    // The monotonic clock of the finished-command rule of every screen; empty restores the system one.
    static void setCommandClock(std::function<std::chrono::steady_clock::time_point()> clock);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct TrustAnswer;

    void initialize();
    void makeSession();
    // The session's connect step; runs without the screen once it is gone (and then fails).
    static QCoro::Task<std::unique_ptr<SshClient>> connectStep(QPointer<TerminalScreen> self, AppState* state,
                                                               HostPtr host);
    static QCoro::Task<std::optional<bool>> trustFor(QPointer<TerminalScreen> self, QString keyType,
                                                     QString keyText, std::optional<QString> label);
    void applySettings();
    void onOutput(const QByteArray& chunk, bool replay);
    void onLinkState(LinkState state);
    void onBarKey(const QString& id);
    void onSessionId(const QString& id);
    void onNotice(const QString& text);
    void onForeground(const std::optional<QString>& name);
    void desktopNotice(const QString& text);
    void onApplicationState(Qt::ApplicationState state);
    void setActive(bool active);
    void rebuild();
    void updateTitle();
    void dispose();

    AppState& state_;
    TerminalTarget target_;
    std::unique_ptr<nuvrel::terminal::Terminal> model_;
    std::unique_ptr<nuvrel::Utf8Stream> decoder_;
    std::unique_ptr<TerminalInput> input_;
    std::unique_ptr<LongCommandWatch> longCommands_;
    std::shared_ptr<SessionBase> session_;
    std::unique_ptr<TunnelRunner> tunnels_;
    bool tunnelsStarted_ = false;
    std::vector<QMetaObject::Connection> subscriptions_;

    QWidget* appBar_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QToolButton* pasteButton_ = nullptr;
    ConnectBanner* banner_ = nullptr;
    nuvrel::terminal::TerminalView* view_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    KeyBar* keyBar_ = nullptr;
    EndedBar* endedBar_ = nullptr;
    QPointer<TerminalTab> tab_;

    LinkState linkState_ = LinkState::connecting;
    std::exception_ptr lastError_;
    bool initialized_ = false;
    bool disposed_ = false;
    bool sharedEnded_ = false;
    bool active_ = true;
    bool counted_ = false;
    std::optional<Qt::ApplicationState> appState_;
    HostPtr passwordHost_;
    std::map<QString, std::shared_ptr<TrustAnswer>> trustPrompts_;
};

// Makes the tabs screen show a TerminalScreen for every tab (called once at start-up).
void useTerminalScreenPages();
