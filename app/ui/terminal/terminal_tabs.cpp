#include "app/ui/terminal/terminal_tabs.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/lock/lock_gate.h"
#include "app/ui/terminal/new_tab_dialog.h"
#include "app/ui/terminal/sessions_sheet.h"
#include "app/ui/terminal/tab_strip.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

quint64 nextTabKey = 1;
QPointer<TerminalTabsScreen> currentScreen;

} // namespace

// ---- TerminalTab ----

TerminalTab::TerminalTab(TerminalTarget target)
    : target_(std::move(target)), key_(nextTabKey++), title_(target_.title  ? *target_.title
                                                             : target_.host ? target_.host->name
                                                                            : QString()) {}

TerminalTab::~TerminalTab() = default;

QString TerminalTab::tag() const {
    static const QString run = QString::number(QRandomGenerator::global()->generate64(), 16);
    return run + QLatin1Char('-') + QString::number(key_);
}

void TerminalTab::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    emit titleChanged(title_);
}

// ---- TerminalTabsScreen ----

struct TerminalTabsScreen::Private {
    terminal_ui::TabStrip* strip = nullptr;
    QStackedWidget* pages = nullptr;
    bool asking = false;       // a leave question is open
    bool choosingHost = false; // the "New tab" dialog is open
    bool switching = false;    // the stack is changing pages: focus moves are not the pages' own
    QMetaObject::Connection focusWatch;
};

TerminalTabsScreen::TerminalTabsScreen(AppState& state, AppServicesPtr services, TerminalTarget first,
                                       QWidget* parent)
    : kit::Screen(parent), d_(std::make_unique<Private>()), state_(state), services_(std::move(services)) {
    setObjectName(QStringLiteral("terminalTabs"));
    // The screen takes the keyboard only when asked to (ensureKeyFocus); a click on the strip must not
    // take it away from the terminal.
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    d_->strip = new terminal_ui::TabStrip(this);
    layout->addWidget(d_->strip);

    d_->pages = new QStackedWidget(this);
    d_->pages->setObjectName(QStringLiteral("tabPages"));
    layout->addWidget(d_->pages, 1);

    d_->strip->onBack = [this] { requestPop(); };
    d_->strip->onNewTab = [this] { spawn(newTab()); };
    d_->strip->onSelect = [this](const TerminalTabPtr& tab) {
        auto it = std::find(tabs_.begin(), tabs_.end(), tab);
        if (it != tabs_.end()) select(static_cast<int>(it - tabs_.begin()));
    };
    d_->strip->onClose = [this](const TerminalTabPtr& tab) { closeTab(tab); };
    d_->strip->onMove = [this](int from, int to) { reorder(from, to); };
    // A page that drops the keyboard while it is shown gave it up; one that takes it again wants it back.
    d_->focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inside = [](const QWidget* page, const QWidget* w) {
            return w && (w == page || page->isAncestorOf(w));
        };
        if (d_->switching) return;
        for (auto& tab : tabs_) {
            if (!tab->page_) continue;
            if (inside(tab->page_, now))
                tab->gaveUpFocus_ = false;
            else if (inside(tab->page_, old) && tab->active_ && (!now || now == this))
                tab->gaveUpFocus_ = true;
        }
    });
    qApp->installEventFilter(this);

    auto tab = std::make_shared<TerminalTab>(std::move(first));
    tabs_.push_back(tab);
    attachPage(tab);
    sync();
    currentScreen = this;
}

TerminalTabsScreen::~TerminalTabsScreen() {
    qApp->removeEventFilter(this);
    disconnect(d_->focusWatch);
    if (currentScreen == this) currentScreen.clear();
    // The pages (and their sessions) go first, while their tabs and this screen are still whole.
    delete std::exchange(d_->pages, nullptr);
}

TerminalTabsScreen* TerminalTabsScreen::current() {
    // A screen that has been popped is on its way out: new terminals go to a new one.
    TerminalTabsScreen* s = currentScreen.data();
    return s && s->isMounted() ? s : nullptr;
}

TerminalTabPtr TerminalTabsScreen::activeTab() const {
    if (index_ < 0 || index_ >= static_cast<int>(tabs_.size())) return nullptr;
    return tabs_[static_cast<size_t>(index_)];
}

void TerminalTabsScreen::attachPage(const TerminalTabPtr& tab) {
    QWidget* page = nullptr;
    if (services_ && services_->pages) page = services_->pages(state_, tab->target(), *services_);
    if (!page) page = new QWidget;
    tab->page_ = page;
    const QScopedValueRollback<bool> switching(d_->switching, true);
    d_->pages->addWidget(page);
}

void TerminalTabsScreen::detachPage(const TerminalTabPtr& tab) {
    QWidget* page = tab->page_;
    if (!page) return;
    // The page may be the sender of the call that closes it ("Close" in its own bar): delete it later.
    const QScopedValueRollback<bool> switching(d_->switching, true);
    d_->pages->removeWidget(page);
    page->hide();
    page->deleteLater();
}

void TerminalTabsScreen::sync() {
    const auto active = activeTab();
    const QScopedValueRollback<bool> switching(d_->switching, true);
    // Switch the stack first: focus inside the outgoing page moves to the incoming one.
    if (active && active->page_) {
        d_->pages->setCurrentWidget(active->page_);
        // The stack hands the keyboard to the incoming page; one that gave it up does not take it.
        QWidget* focus = window()->focusWidget();
        if (active->gaveUpFocus_ && focus && (focus == active->page_ || active->page_->isAncestorOf(focus)))
            setFocus(Qt::OtherFocusReason);
    }
    for (auto& tab : tabs_) {
        const bool on = tab == active;
        if (tab->active_ == on) continue;
        tab->active_ = on;
        emit tab->activeChanged(on);
    }
    d_->strip->sync(tabs_, index_);
    emit tabsChanged();
}

void TerminalTabsScreen::afterSwitch() {
    QTimer::singleShot(0, this, [this] { ensureKeyFocus(); });
}

void TerminalTabsScreen::releaseLater(TerminalTabPtr tab) {
    // Whatever still reads the tab during this turn of the event loop finds it alive.
    QTimer::singleShot(0, this, [tab = std::move(tab)] {});
}

void TerminalTabsScreen::addTab(TerminalTarget target) {
    if (!d_->pages) return; // being destroyed
    auto tab = std::make_shared<TerminalTab>(std::move(target));
    tabs_.push_back(tab);
    attachPage(tab);
    index_ = static_cast<int>(tabs_.size()) - 1;
    sync();
    afterSwitch();
}

void TerminalTabsScreen::replaceTab(const TerminalTabPtr& tab, TerminalTarget target) {
    if (!d_->pages) return; // being destroyed
    auto it = std::find(tabs_.begin(), tabs_.end(), tab);
    if (it == tabs_.end()) {
        addTab(std::move(target));
        return;
    }
    TerminalTabPtr old = *it;
    auto fresh = std::make_shared<TerminalTab>(std::move(target));
    *it = fresh;
    attachPage(fresh);
    index_ = static_cast<int>(it - tabs_.begin());
    sync();
    detachPage(old);
    afterSwitch();
    releaseLater(std::move(old));
}

void TerminalTabsScreen::closeTab(const TerminalTabPtr& tab) {
    if (!d_->pages) return; // being destroyed
    auto it = std::find(tabs_.begin(), tabs_.end(), tab);
    if (it == tabs_.end()) return;
    if (tabs_.size() == 1) {
        requestPop();
        return;
    }
    TerminalTabPtr closed = *it;
    const int at = static_cast<int>(it - tabs_.begin());
    tabs_.erase(it);
    const int count = static_cast<int>(tabs_.size());
    if (at < index_ || index_ >= count) index_ = std::clamp(index_ - 1, 0, count - 1);
    sync();
    detachPage(closed);
    afterSwitch();
    releaseLater(std::move(closed));
}

QCoro::Task<void> TerminalTabsScreen::newTab() {
    if (!isMounted() || d_->choosingHost) co_return;
    d_->choosingHost = true;
    kit::Mounted alive(this);
    auto chosen = kit::showDialog<HostPtr>(this, terminal_ui::newTabDialog(state_.hosts));
    const std::optional<HostPtr> host = co_await std::move(chosen);
    if (!alive) co_return;
    d_->choosingHost = false;
    if (!host || !*host) co_return;
    // An agent host's sessions sheet: what is chosen there opens as a new tab of this screen.
    if ((*host)->mode == SessionMode::agent) {
        co_await showSessions(this, state_, *host);
        co_return;
    }
    addTab(TerminalTarget{*host});
}

void TerminalTabsScreen::select(int i) {
    if (!d_->pages) return; // being destroyed
    if (i == index_ || i < 0 || i >= static_cast<int>(tabs_.size())) return;
    index_ = i;
    sync();
    afterSwitch();
}

void TerminalTabsScreen::cycle(int delta) {
    const int count = static_cast<int>(tabs_.size());
    if (count == 0) return;
    select(((index_ + delta) % count + count) % count);
}

void TerminalTabsScreen::reorder(int from, int to) {
    if (!d_->pages) return; // being destroyed
    const int count = static_cast<int>(tabs_.size());
    if (from == to || from < 0 || from >= count || to < 0 || to >= count) return;
    const auto active = activeTab();
    auto moved = tabs_[static_cast<size_t>(from)];
    tabs_.erase(tabs_.begin() + from);
    tabs_.insert(tabs_.begin() + to, std::move(moved));
    index_ = static_cast<int>(std::find(tabs_.begin(), tabs_.end(), active) - tabs_.begin());
    sync();
}

void TerminalTabsScreen::bringToFront() {
    kit::Navigator* nav = navigator();
    if (!nav || !isMounted()) return;
    // A busy page above stays on top, and the tabs wait under it.
    nav->popAbove(this);
}

void TerminalTabsScreen::ensureKeyFocus() {
    kit::Navigator* nav = navigator();
    if (!isMounted() || !nav || nav->top() != this || kit::openOverlayCount(nav) > 0) return;
    QWidget* focus = window()->focusWidget();
    if (focus && focus != this && isAncestorOf(focus) && focus->isVisible()) return;
    if (focus == this)
        focusActivePage();
    else
        setFocus(Qt::OtherFocusReason); // focusInEvent hands it on to the active page
}

void TerminalTabsScreen::focusInEvent(QFocusEvent* event) {
    kit::Screen::focusInEvent(event);
    focusActivePage();
}

void TerminalTabsScreen::focusActivePage() {
    const auto tab = activeTab();
    if (!tab || !tab->page_ || tab->gaveUpFocus_) return; // it stays here, where the shortcuts still work
    QWidget* page = tab->page_;
    // The page's last focused widget, else its first focusable one.
    QWidget* target = page->focusWidget();
    if (!target) {
        for (QWidget* w = page; w; w = w->nextInFocusChain()) {
            if ((w == page || page->isAncestorOf(w)) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                w->isVisibleTo(page)) {
                target = w;
                break;
            }
            if (w->nextInFocusChain() == page) break;
        }
    }
    if (target && target != this) target->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<bool> TerminalTabsScreen::confirmLeave(QWidget* where) {
    const int count = static_cast<int>(tabs_.size());
    if (count < 2) co_return true;
    // What ends with the tabs: an agent's session and a tmux session stay on the server, a shell does not.
    bool agent = false, tmux = false, plain = false;
    for (const auto& tab : tabs_) {
        const HostPtr& host = tab->target().host;
        if (!host) continue;
        (host->mode == SessionMode::agent ? agent : host->tmux ? tmux : plain) = true;
    }
    const Texts<CommonTexts, TerminalTexts> l;
    auto question =
        kit::confirm(where ? where : this, l.tabsCloseAllTitle(),
                     l.tabsCloseAllText(count, agent, tmux, plain), l.commonCancel(), l.tabsClose());
    const bool yes = co_await std::move(question);
    co_return yes;
}

QCoro::Task<bool> TerminalTabsScreen::onExitRequested() {
    if (!isMounted() || tabs_.size() < 2 || leaveConfirmed_) co_return true;
    bringToFront();
    kit::Mounted alive(this);
    // Behind the lock the question goes above it, where it can be seen and answered; it names nothing but
    // the number of tabs.
    auto question = confirmLeave(LockGate::lockedOver(this));
    const bool yes = co_await std::move(question);
    // The window closes again after a yes: that second request must not ask once more.
    if (yes && alive) leaveConfirmed_ = true;
    co_return yes;
}

void TerminalTabsScreen::requestPop() {
    if (!isMounted()) return;
    if (tabs_.size() < 2 || leaveConfirmed_) {
        dismiss();
        return;
    }
    if (d_->asking) return;
    d_->asking = true;
    spawn([](TerminalTabsScreen* self) -> QCoro::Task<void> {
        kit::Mounted alive(self);
        auto question = self->confirmLeave();
        const bool yes = co_await std::move(question);
        if (!alive) co_return;
        self->d_->asking = false;
        if (!yes) co_return;
        self->leaveConfirmed_ = true;
        QTimer::singleShot(0, self, [self] { self->dismiss(); });
    }(this));
}

bool TerminalTabsScreen::allowPop() {
    if (tabs_.size() < 2 || leaveConfirmed_) return true;
    requestPop();
    return false;
}

bool TerminalTabsScreen::handleKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool other = mods & (Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    // Qt reports Ctrl+Shift+Tab as Backtab. Cycling goes on while the keys are held.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && ctrl && !other) {
        cycle(shift || key == Qt::Key_Backtab ? -1 : 1);
        return true;
    }
    if (event->isAutoRepeat()) return false;
    if (ctrl && shift && !other) {
        if (key == Qt::Key_T) {
            spawn(newTab());
            return true;
        }
        if (key == Qt::Key_W) {
            if (auto tab = activeTab()) closeTab(tab);
            return true;
        }
    }
    return false;
}

bool TerminalTabsScreen::eventFilter(QObject* watched, QEvent* event) {
    // Keys are seen before the focused widget inside this screen (the terminal) translates them.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if ((w == this || isAncestorOf(w)) && isMounted() && handleKey(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    }
    return kit::Screen::eventFilter(watched, event);
}

// ---- Finding the tabs from below ----

namespace TerminalTabs {

TerminalTabsScreen* maybeOf(const QWidget* context) {
    for (auto* w = context; w; w = w->parentWidget())
        if (auto* s = qobject_cast<const TerminalTabsScreen*>(w)) return const_cast<TerminalTabsScreen*>(s);
    return nullptr;
}

TerminalTabPtr tabOf(const QWidget* context) {
    TerminalTabsScreen* screen = maybeOf(context);
    if (!screen) return nullptr;
    for (const auto& tab : screen->tabs()) {
        QWidget* page = tab->page();
        if (page && (page == context || page->isAncestorOf(context))) return tab;
    }
    return nullptr;
}

bool isActive(const QWidget* context) {
    const auto tab = tabOf(context);
    return !tab || tab->isActive();
}

} // namespace TerminalTabs

void openTerminal(QWidget* context, AppState& state, TerminalTarget target, bool replace) {
    TerminalTabsScreen* tabs = TerminalTabs::maybeOf(context);
    if (!tabs) tabs = TerminalTabsScreen::current();
    if (!tabs) {
        kit::Navigator* nav = kit::Navigator::of(context);
        if (!nav) {
            Diag::log(QStringLiteral("terminal: no navigator to open a tab on"));
            return;
        }
        kit::Screen* below = nav->top();
        nav->open(new TerminalTabsScreen(state, servicesOf(context), std::move(target)));
        // Takes the place of the route it was opened from; the home route always stays.
        if (replace && below && below != nav->routeAt(0)) below->dismiss();
        return;
    }
    const auto tab = replace ? TerminalTabs::tabOf(context) : nullptr;
    if (tab && TerminalTabs::maybeOf(context) == tabs)
        tabs->replaceTab(tab, std::move(target));
    else
        tabs->addTab(std::move(target));
    tabs->bringToFront();
}

void closeTerminal(QWidget* context) {
    if (auto tab = TerminalTabs::tabOf(context)) {
        TerminalTabs::maybeOf(context)->closeTab(tab);
        return;
    }
    if (kit::Navigator* nav = kit::Navigator::of(context)) nav->pop();
}

QCoro::Task<bool> terminalTabsCloseRequested() {
    TerminalTabsScreen* tabs = TerminalTabsScreen::current();
    if (!tabs) co_return true;
    auto answer = tabs->onExitRequested();
    const bool close = co_await std::move(answer);
    co_return close;
}
