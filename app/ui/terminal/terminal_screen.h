// The page of one terminal tab: the terminal view over the tab's controller, the app bar with the host's
// and the session's names, the connecting banner, the key bar and the ended bar. It routes keys into the
// controller's input, shows the controller's state and hands it the screen's dialogs (through its link).
#pragma once

#include "app/core/session/session_base.h"
#include "app/core/terminal/terminal_controller.h"
#include "app/core/terminal/terminal_services.h"
#include "app/core/terminal/terminal_target.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <memory>
#include <vector>

class AppState;
class KeyBar;
class QLabel;
class QToolButton;
class TerminalInput;
class TerminalMenu;
class TerminalTab;
class TunnelRunner;
class ConnectBanner;
class EndedBar;
struct AppServices;
namespace kit {
class ElidedLabel;
}
namespace nuvrel::terminal {
class Terminal;
class TerminalView;
} // namespace nuvrel::terminal

class TerminalScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr size_t scrollbackLines = TerminalController::scrollbackLines;

    TerminalScreen(AppState& state, TerminalTarget target, TerminalServices services,
                   QWidget* parent = nullptr);
    ~TerminalScreen() override;

    TerminalController& controller() { return *controller_; }
    const HostPtr& host() const { return controller_->host(); }
    nuvrel::terminal::Terminal& terminal() { return controller_->terminal(); }
    nuvrel::terminal::TerminalView* view() const { return view_; }
    TerminalInput& input() { return controller_->input(); }
    // None until the one-time set-up has run (just after the screen is placed).
    SessionBase* session() const { return controller_->session(); }
    LinkState linkState() const { return controller_->linkState(); }
    std::exception_ptr lastError() const { return controller_->lastError(); }
    bool sharedEnded() const { return controller_->sharedEnded(); }
    bool counted() const { return controller_->counted(); }
    bool isActiveTab() const { return controller_->isActive(); }
    // The banner's full text ("" while not connecting), before it is cut to three lines.
    QString bannerText() const;
    QString tabTitle() const { return controller_->tabTitle(); }
    // The host's name in the app bar, cut to the room beside the buttons.
    QLabel* titleLabel() const;
    // The app bar's paste button and the paste shortcut.
    void paste();
    // "Files (SFTP)" of the menu: the file manager for this tab's host, over the tabs.
    void openFiles();
    TunnelRunner& tunnels() { return controller_->tunnels(); }
    // The app bar's Snippets button and menu; the menu as it is built when opened.
    QToolButton* snippetsButton() const { return snippetsButton_; }
    QToolButton* menuButton() const { return menuButton_; }
    TerminalMenu* makeMenu();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void initialize();
    void applySettings();
    void onBarKey(const QString& id);
    void onEnded();
    void showNotice(const QString& text);
    void setActive(bool active);
    void rebuild();
    void updateTitle();
    void placeBanner();
    void dispose();
    void openMenu();
    void menuChosen(const QString& value);
    QCoro::Task<void> runSnippets();
    QCoro::Task<void> reviewChangedKey();

    AppState& state_;
    std::unique_ptr<TerminalController> controller_;
    std::vector<QMetaObject::Connection> subscriptions_;

    QWidget* appBar_ = nullptr;
    QToolButton* back_ = nullptr;
    kit::ElidedLabel* title_ = nullptr;
    kit::ElidedLabel* subtitle_ = nullptr;
    QToolButton* snippetsButton_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QToolButton* pasteButton_ = nullptr;
    ConnectBanner* banner_ = nullptr;
    nuvrel::terminal::TerminalView* view_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    KeyBar* keyBar_ = nullptr;
    EndedBar* endedBar_ = nullptr;
    QPointer<TerminalTab> tab_;

    bool initialized_ = false;
    bool disposed_ = false;
    QStringList lockedNotices_; // arrived behind the lock, shown once it opens
};

// The page factory of the application's tabs: a TerminalScreen for every tab.
QWidget* makeTerminalScreen(AppState& state, const TerminalTarget& target, const AppServices& services);
