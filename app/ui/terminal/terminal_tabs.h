// Every terminal of the application lives in one tabs screen: a strip of tabs over a stack of terminal
// pages, of which only the active one is shown (the others keep running). openTerminal adds a tab to the
// open tabs screen or opens one; the screen owns the tab shortcuts and asks before closing several tabs.
#pragma once

#include "app/core/terminal/terminal_target.h"
#include "app/ui/kit/screen.h"
#include "app/ui/terminal/app_services.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class AppState;
class QKeyEvent;

// One open tab. Its identity is the object itself: hold it by shared pointer, never by position.
class TerminalTab : public QObject {
    Q_OBJECT
  public:
    explicit TerminalTab(TerminalTarget target);
    ~TerminalTab() override;

    const TerminalTarget& target() const { return target_; }
    quint64 key() const { return key_; } // unique for the process
    // Names this tab in a notice's data: unique across runs too, so that a notice left over from an
    // earlier run never finds a tab of this one.
    QString tag() const;
    QString title() const { return title_; }
    void setTitle(const QString& title); // emits titleChanged when it differs
    bool isActive() const { return active_; }
    QWidget* page() const { return page_; } // the terminal page shown for this tab

  signals:
    void titleChanged(const QString& title);
    void activeChanged(bool active);

  private:
    friend class TerminalTabsScreen;
    TerminalTarget target_;
    quint64 key_;
    QString title_;
    bool active_ = false;
    bool gaveUpFocus_ = false; // the page let the keyboard go (an ended session): it is not handed back
    QPointer<QWidget> page_;
};
using TerminalTabPtr = std::shared_ptr<TerminalTab>;

class TerminalTabsScreen : public kit::Screen {
    Q_OBJECT
  public:
    // Each tab's page comes from the services' page factory; the screen owns the page and
    // TerminalTabs::tabOf(page) answers once the factory has returned (not inside it).
    TerminalTabsScreen(AppState& state, AppServicesPtr services, TerminalTarget first,
                       QWidget* parent = nullptr);
    ~TerminalTabsScreen() override;

    // The tabs screen that exists now, or nullptr.
    static TerminalTabsScreen* current();

    const std::vector<TerminalTabPtr>& tabs() const { return tabs_; }
    int index() const { return index_; }
    TerminalTabPtr activeTab() const;

    void addTab(TerminalTarget target);
    void replaceTab(const TerminalTabPtr& tab, TerminalTarget target);
    void closeTab(const TerminalTabPtr& tab);
    QCoro::Task<void> newTab();
    void select(int i);
    void cycle(int delta);
    // `to` counts positions after the moved tab has been taken out.
    void reorder(int from, int to);
    void bringToFront();
    void ensureKeyFocus();
    // Asked over `where` when given (above the lock), else over this screen.
    QCoro::Task<bool> confirmLeave(QWidget* where = nullptr);
    // The window is asked to close: true = exit, false = stay open.
    QCoro::Task<bool> onExitRequested();
    // The tab shortcuts; true = handled.
    bool handleKey(QKeyEvent* event);

    // A request to leave the screen (back button, a back request through the navigator, closing the
    // only tab): leaves at once with one tab or after a confirmed leave, otherwise asks first.
    void requestPop();
    bool allowPop() override;
    bool leaveConfirmed() const { return leaveConfirmed_; }

  signals:
    void tabsChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    void attachPage(const TerminalTabPtr& tab);
    void detachPage(const TerminalTabPtr& tab);
    void sync();
    void afterSwitch();
    void focusActivePage();
    void releaseLater(TerminalTabPtr tab);

    struct Private;
    std::unique_ptr<Private> d_;
    AppState& state_;
    AppServicesPtr services_;
    std::vector<TerminalTabPtr> tabs_;
    int index_ = 0;
    bool leaveConfirmed_ = false;
};

namespace TerminalTabs {
// The tabs screen above `context`, or nullptr. Registers nothing.
TerminalTabsScreen* maybeOf(const QWidget* context);
// The tab whose page holds `context`, or nullptr.
TerminalTabPtr tabOf(const QWidget* context);
// Whether the tab that holds `context` is the active one; true outside any tab.
bool isActive(const QWidget* context);
} // namespace TerminalTabs

// Opens a terminal for `target`: a tab of the tabs screen above `context` (else of the current one), or a
// new tabs screen pushed on the navigator of `context`, with the services provided above `context`. With
// `replace`, the tab holding `context` is replaced in place.
void openTerminal(QWidget* context, AppState& state, TerminalTarget target, bool replace = false);
// Closes the tab holding `context`; elsewhere pops the current route.
void closeTerminal(QWidget* context);

// For the window's close request: true (close) without a tabs screen, else the screen's onExitRequested.
QCoro::Task<bool> terminalTabsCloseRequested();
