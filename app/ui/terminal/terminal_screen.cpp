/*
 * One terminal session's screen: an app bar, a connection banner floating over the terminal view,
 * the key bar and the bar shown once the session ends. A TerminalController runs the session. Its
 * signals drive rebuild, updateTitle, onEnded and showNotice, and settings changes run
 * applySettings, which ends in rebuild. First-time set-up waits until the screen is placed, then
 * starts the controller once. dispose cuts every connection before the controller is disposed, and
 * the destructor deletes the view before the controller it shows.
 */
#include "app/ui/terminal/terminal_screen.h"

#include "app/core/base/spawn.h"
#include "app/core/session/agent_session.h"
#include "app/core/session/terminal_input.h"
#include "app/core/tunnel/tunnel_runner.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_sessions.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"
#include "app/ui/files/sftp_desktop_screen.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/popup_menu.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/theme.h"
#include "app/ui/lock/lock_gate.h"
#include "app/ui/terminal/agent_help_screen.h"
#include "app/ui/terminal/app_services.h"
#include "app/ui/terminal/key_bar.h"
#include "app/ui/terminal/selection_bar.h"
#include "app/ui/terminal/server_info_dialog.h"
#include "app/ui/terminal/sessions_sheet.h"
#include "app/ui/terminal/snippets_sheet.h"
#include "app/ui/terminal/terminal_menu.h"
#include "app/ui/terminal/terminal_screen_bars.h"
#include "app/ui/terminal/terminal_screen_link.h"
#include "app/ui/terminal/terminal_shortcuts.h"
#include "app/ui/terminal/terminal_tabs.h"
#include "app/ui/terminal/tunnels_sheet.h"
#include "platform/terminal/model/terminal.h"
#include "platform/terminal/view/terminal_view.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace term = nuvrel::terminal;

namespace {

// What text needs against its background to be read with ease.
constexpr double readableContrast = 4.5;

// `c` mixed towards white on a dark ground or black on a light one, as little as gives it the contrast
// text needs there.
QColor lifted(const QColor& c, const QColor& ground) {
    // The far end is white on a ground with lightness below 0.5, black otherwise.
    const QColor far = ground.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
    const auto mix = [&](double a) { // in whole 8-bit steps, as it is drawn
        const auto m = [a](int from, int to) {
            // Channels are rounded to whole 8-bit values, so the contrast measured is that of the
            // colour actually drawn.
            return static_cast<int>(std::lround(from + (to - from) * a));
        };
        return QColor(m(c.red(), far.red()), m(c.green(), far.green()), m(c.blue(), far.blue()));
    };
    double low = 0, high = 1;
    // Sixteen halvings of [0, 1] search for the smallest mixing fraction whose colour reaches the
    // readable contrast.
    for (int step = 0; step < 16; ++step) {
        const double mid = (low + high) / 2;
        (kit::contrastRatio(mix(mid), ground) >= readableContrast ? high : low) = mid;
    }
    // Returns `high`, which only moves to fractions that passed, so the result meets the contrast
    // unless even the pure far colour does not.
    return mix(high);
}

term::TerminalTheme viewTheme(const TerminalTheme& t) {
    term::TerminalTheme out;
    auto argb = [](uint32_t c) { return QColor::fromRgba(c); };
    out.cursor = argb(t.cursor);
    out.selection = argb(t.selection);
    out.foreground = argb(t.foreground);
    out.background = argb(t.background);
    for (size_t i = 0; i < t.palette.size(); ++i)
        if (t.palette[i]) out.palette[i] = argb(*t.palette[i]); // a missing entry keeps the xterm colour
    // Bright black, and black on a dark theme, would hardly show on the theme's own background.
    for (int i = 0; i < 16; ++i)
        if (const QColor c = term::paletteColor(out, i);
            kit::contrastRatio(c, out.background) < readableContrast)
            out.readable[size_t(i)] = lifted(c, out.background);
    return out;
}

term::CursorShape viewCursor(CursorShape c) {
    switch (c) {
    case CursorShape::underline:
        return term::CursorShape::Underline;
    case CursorShape::verticalBar:
        return term::CursorShape::Bar;
    case CursorShape::block:
        break;
    }
    // Block and any unlisted value both give a block cursor.
    return term::CursorShape::Block;
}

bool isTerminalKey(const QString& id) {
    static const QStringList keys = {"left", "up", "down", "right", "home", "end", "pgup", "pgdn"};
    if (keys.contains(id)) return true;
    // Accepts "f1" to "f12": two or three characters and a number from 1 to 12 without a leading
    // zero. So "f01", "f13" and "f" alone are refused.
    if (!id.startsWith(QLatin1Char('f')) || id.size() < 2 || id.size() > 3) return false;
    bool ok = false;
    const int n = id.mid(1).toInt(&ok);
    return ok && n >= 1 && n <= 12 && !id.mid(1).startsWith(QLatin1Char('0'));
}

} // namespace

TerminalScreen::TerminalScreen(AppState& state, TerminalTarget target, TerminalServices services,
                               QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("terminalScreen"));
    const Texts<CommonTexts, TerminalTexts> l10n;
    controller_ = std::make_unique<TerminalController>(
        std::move(target), std::make_shared<ScreenLink>(state, this), std::move(services));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    appBar_ = new QWidget(this);
    appBar_->setObjectName(QStringLiteral("terminalAppBar"));
    auto* bar = new QHBoxLayout(appBar_);
    bar->setContentsMargins(4, 2, 4, 2);
    back_ = new QToolButton(appBar_);
    back_->setObjectName(QStringLiteral("terminalBack"));
    back_->setArrowType(Qt::LeftArrow);
    back_->setToolTip(l10n.commonBack());
    back_->setAutoRaise(true);
    connect(back_, &QToolButton::clicked, this, [this] { closeTerminal(this); });
    bar->addWidget(back_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    title_ = new kit::ElidedLabel(appBar_);
    title_->setObjectName(QStringLiteral("terminalTitle"));
    kit::setTextRole(title_, kit::TextRole::title);
    subtitle_ = new kit::ElidedLabel(appBar_);
    subtitle_->setObjectName(QStringLiteral("terminalSubtitle"));
    kit::setTextRole(subtitle_, kit::TextRole::caption);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    bar->addLayout(titles, 1);
    snippetsButton_ = new QToolButton(appBar_);
    snippetsButton_->setObjectName(QStringLiteral("terminalSnippets"));
    snippetsButton_->setText(QStringLiteral("⚡"));
    snippetsButton_->setToolTip(l10n.menuSnippets());
    snippetsButton_->setAutoRaise(true);
    snippetsButton_->setFocusPolicy(Qt::NoFocus);
    connect(snippetsButton_, &QToolButton::clicked, this, [this] { spawn(runSnippets()); });
    bar->addWidget(snippetsButton_);
    menuButton_ = new QToolButton(appBar_);
    menuButton_->setObjectName(QStringLiteral("terminalMenuButton"));
    menuButton_->setText(QStringLiteral("⋮"));
    menuButton_->setToolTip(l10n.menuMore());
    menuButton_->setAutoRaise(true);
    menuButton_->setFocusPolicy(Qt::NoFocus);
    connect(menuButton_, &QToolButton::clicked, this, &TerminalScreen::openMenu);
    bar->addWidget(menuButton_);
    pasteButton_ = new QToolButton(appBar_);
    pasteButton_->setObjectName(QStringLiteral("terminalPaste"));
    pasteButton_->setText(l10n.terminalPaste());
    pasteButton_->setToolTip(l10n.terminalPaste());
    pasteButton_->setIcon(QIcon::fromTheme(QStringLiteral("edit-paste")));
    pasteButton_->setAutoRaise(true);
    pasteButton_->setFocusPolicy(Qt::NoFocus);
    connect(pasteButton_, &QToolButton::clicked, this, &TerminalScreen::paste);
    bar->addWidget(pasteButton_);
    column->addWidget(appBar_);

    // The banner floats over the top of the terminal: the terminal keeps its place when it comes and goes.
    banner_ = new ConnectBanner(this);
    banner_->setAutoFillBackground(true);
    connect(banner_, &ConnectBanner::nowClicked, this, [this] { controller_->nudge(); });
    // Watching the banner's LayoutRequest re-places it when its text changes its height.
    banner_->installEventFilter(this);

    view_ = new term::TerminalView(controller_->terminal(), this);
    view_->setObjectName(QStringLiteral("terminalView"));
    view_->setAttribute(Qt::WA_InputMethodEnabled, false); // hardware keyboard only
    // The tabs screen gets first go at each key; outside a tabs screen nothing is intercepted.
    view_->setKeyHandler([this](QKeyEvent* event) {
        TerminalTabsScreen* tabs = TerminalTabs::maybeOf(this);
        return tabs && tabs->handleKey(event);
    });
    view_->setWheelFallback([this](bool up) { controller_->wheelStep(up); });
    view_->setShortcuts(desktopTerminalShortcuts(*view_, [this] { paste(); }));
    selectionBar_ = new SelectionBar(*view_);
    column->addWidget(view_, 1);
    // Watching the view keeps the banner matched to it on resize and move.
    view_->installEventFilter(this);

    keyBar_ = new KeyBar(this);
    keyBar_->setObjectName(QStringLiteral("terminalKeyBar"));
    connect(keyBar_, &KeyBar::keyPressed, this, &TerminalScreen::onBarKey);
    column->addWidget(keyBar_);

    endedBar_ = new EndedBar(this);
    connect(endedBar_, &EndedBar::closeClicked, this, [this] { closeTerminal(this); });
    connect(endedBar_, &EndedBar::mainClicked, this, [this] {
        // A withdrawn shared session: the user picks what this tab shows next.
        if (sharedEnded()) {
            spawn(showSessions(this, state_, host(), true));
            return;
        }
        TerminalTarget next;
        next.host = host();
        openTerminal(this, state_, std::move(next), true);
    });
    connect(endedBar_, &EndedBar::keyClicked, this, [this] { spawn(reviewChangedKey()); });
    connect(endedBar_, &EndedBar::helpClicked, this, [this] {
        if (kit::Navigator* nav = kit::Navigator::of(this)) nav->open(new AgentHelpScreen);
    });
    column->addWidget(endedBar_);

    TerminalController* c = controller_.get();
    connect(c, &TerminalController::changed, this, &TerminalScreen::rebuild);
    connect(c, &TerminalController::outputShown, this, &TerminalScreen::updateTitle);
    connect(c, &TerminalController::ended, this, &TerminalScreen::onEnded);
    connect(c, &TerminalController::notice, this, &TerminalScreen::showNotice);
    connect(c, &TerminalController::latchesChanged, this,
            [this] { keyBar_->setLatches(input().ctrlLatch(), input().altLatch()); });
    c->setApplicationState(QGuiApplication::applicationState(), false);
    // Its context is the controller, so leaving the screen alone would not end it; subscriptions_
    // lets dispose cut it.
    subscriptions_.push_back(connect(qApp, &QGuiApplication::applicationStateChanged, c,
                                     [c](Qt::ApplicationState s) { c->setApplicationState(s); }));
    subscriptions_.push_back(
        connect(&state_.settings(), &AppSettings::changed, this, &TerminalScreen::applySettings));

    view_->setFontFamilies({QStringLiteral("monospace")});
    applySettings();
    // The one-time set-up runs once the screen has been placed (the tab or route is known by then).
    QTimer::singleShot(0, this, [this] { initialize(); });
}

TerminalScreen::~TerminalScreen() {
    dispose();
    // The view refers to the model: it goes first.
    delete view_;
    view_ = nullptr;
}

bool TerminalScreen::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == view_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) ||
        (watched == banner_ && event->type() == QEvent::LayoutRequest))
        placeBanner();
    return QWidget::eventFilter(watched, event);
}

void TerminalScreen::placeBanner() {
    // A hidden banner is not placed; rebuild calls this after showing it.
    if (!banner_ || !view_ || banner_->isHidden()) return;
    const QRect area = view_->geometry();
    // heightForWidth lets wrapped text fit the view's width; the result is capped at the view's
    // height.
    const int height =
        banner_->hasHeightForWidth() ? banner_->heightForWidth(area.width()) : banner_->sizeHint().height();
    banner_->setGeometry(area.x(), area.y(), area.width(), std::min(height, area.height()));
    banner_->raise();
}

void TerminalScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on every show as well as from the constructor's zero-delay timer; after the first time
    // it only syncs the active state.
    initialize();
}

void TerminalScreen::initialize() {
    if (disposed_) return;
    const bool nowActive = TerminalTabs::isActive(this);
    // The first call always sets the active state; later calls only when it changed.
    if (!initialized_ || nowActive != isActiveTab()) setActive(nowActive);
    if (initialized_) return;
    initialized_ = true;

    // Null when the screen is not inside a tabs screen; then no tab title is kept in step.
    tab_ = TerminalTabs::tabOf(this).get();
    if (tab_)
        subscriptions_.push_back(
            connect(tab_, &TerminalTab::activeChanged, this, &TerminalScreen::setActive));
    controller_->start();
}

void TerminalScreen::showNotice(const QString& notice) {
    // The bar shows over whatever is in front: there it says which server it is about.
    kit::Navigator* nav = kit::Navigator::of(this);
    // In front means the tab is active and the navigator's top screen is this one or contains it.
    const bool inFront = TerminalTabs::isActive(this) && nav && nav->top() &&
                         (static_cast<QWidget*>(nav->top()) == this || nav->top()->isAncestorOf(this));
    const QString text = inFront ? notice : TerminalTexts().terminalNoticeFrom(host()->name, notice);
    LockGate* gate = LockGate::lockedOver(this);
    if (!gate) {
        kit::showMessage(this, text);
        return;
    }
    // Behind the lock a message would run out unseen: what arrives waits for the unlock, then stays until
    // the user clicks it.
    lockedNotices_ << text;
    // Only the first queued notice registers the unlock callback. Later ones join its list; the
    // QPointer covers the screen going away meanwhile.
    if (lockedNotices_.size() > 1) return; // already waiting
    gate->whenUnlocked([self = QPointer<TerminalScreen>(this)] {
        if (!self || self->lockedNotices_.isEmpty()) return;
        // std::exchange empties the list, so the next locked notice registers a new callback.
        kit::showMessage(self, std::exchange(self->lockedNotices_, {}).join(QLatin1Char('\n')),
                         kit::untilClicked);
    });
}

void TerminalScreen::onEnded() {
    // Focus is dropped if it was inside this screen; after the current event the tabs screen
    // restores key focus where it chooses.
    if (QWidget* focused = QApplication::focusWidget(); focused && (focused == this || isAncestorOf(focused)))
        focused->clearFocus();
    QTimer::singleShot(0, this, [this] {
        if (TerminalTabsScreen* tabs = TerminalTabs::maybeOf(this)) tabs->ensureKeyFocus();
    });
}

QLabel* TerminalScreen::titleLabel() const {
    return title_;
}

QString TerminalScreen::bannerText() const {
    const LinkState link = linkState();
    // Only connecting and reconnecting show banner text; every other state returns an empty
    // string.
    if (link != LinkState::connecting && link != LinkState::reconnecting) return {};
    const TerminalTexts l10n;
    const bool first = link == LinkState::connecting;
    const bool password = controller_->awaitingPassword();
    // Four cases: waiting for a password or not, each with or without the last error's
    // description; without a password, connecting and reconnecting read differently.
    if (!lastError()) {
        if (password) return l10n.terminalAwaitingPassword();
        return first ? l10n.terminalConnecting() : l10n.terminalReconnecting();
    }
    const QString error = describeError(l10n.catalogue(), lastError());
    if (password) return l10n.terminalAwaitingPasswordWith(error);
    return first ? l10n.terminalConnectingWith(error) : l10n.terminalReconnectingWith(error);
}

void TerminalScreen::updateTitle() {
    if (disposed_) return;
    const std::optional<QString> name = controller_->sessionName();
    title_->setFullText(host()->name);
    subtitle_->setFullText(name.value_or(QString()));
    subtitle_->setVisible(name && !name->isEmpty());
    if (!tab_) return;
    const QString wanted = tabTitle();
    // The tab title is set only on a change, after a zero delay, and only if the screen is still
    // mounted and not disposed by then.
    if (wanted == tab_->title()) return;
    QTimer::singleShot(0, this, [this] {
        if (!disposed_ && kit::isMounted(this) && tab_) tab_->setTitle(tabTitle());
    });
}

void TerminalScreen::rebuild() {
    if (disposed_) return;
    const AppSettings& settings = state_.settings();
    const LinkState link = linkState();
    const bool ended = link == LinkState::ended;

    // The back button shows only outside a tabs screen.
    back_->setVisible(TerminalTabs::maybeOf(this) == nullptr);
    banner_->setText(bannerText());
    banner_->setVisible(link == LinkState::connecting || link == LinkState::reconnecting);
    // "Now" starts the next attempt: there is none to bring forward while one is under way.
    banner_->nowButton()->setVisible(controller_->retryWaiting());
    placeBanner();
    view_->setReadOnly(controller_->readOnly());

    keyBar_->setLatches(input().ctrlLatch(), input().altLatch());
    keyBar_->setVisible(!ended && settings.keyBar);

    const Texts<TerminalTexts, SessionsTexts> l10n;
    // Priority: a withdrawn shared session offers sessions, an exit with a code offers a new
    // session, anything else offers to connect again.
    endedBar_->setMainText(sharedEnded()                  ? l10n.sessionsButton()
                           : controller_->endedWithCode() ? l10n.terminalNewSession()
                                                          : l10n.terminalConnectAgain());
    const auto* agent = qobject_cast<const AgentSession*>(controller_->session());
    // The help link shows only when an ended agent session found no agent.
    endedBar_->setHelpShown(ended && agent && agent->agentMissing());
    endedBar_->setKeyShown(ended && controller_->changedKey());
    endedBar_->setVisible(ended);
    updateTitle();
}

void TerminalScreen::applySettings() {
    if (disposed_) return;
    const AppSettings& settings = state_.settings();
    // The colour theme is chosen per host, then lifted for contrast by viewTheme.
    view_->setTheme(viewTheme(settings.terminalFor(host()->terminalTheme)));
    kit::setMessageGround(this, view_->theme().background); // its notices lie over the terminal
    view_->setFontSize(settings.fontSizeInUse());
    view_->setCursorShape(viewCursor(settings.cursor));
    view_->setAltWheel(settings.altScroll == QLatin1String("arrows") ? term::AltWheel::Arrows
                                                                     : term::AltWheel::Callback);
    keyBar_->setKeys(settings.barKeys, int(settings.barRows));
    // rebuild follows because key bar visibility also depends on the settings.
    rebuild();
}

void TerminalScreen::setActive(bool active) {
    const bool was = isActiveTab();
    controller_->setActive(active);
    // Focus goes to the view when the tab becomes active or on first set-up, after a zero delay,
    // and never to a read-only view.
    if (active && (!was || !initialized_)) {
        QTimer::singleShot(0, this, [this] {
            if (!disposed_ && kit::isMounted(this) && view_ && !view_->isReadOnly()) view_->setFocus();
        });
    }
}

void TerminalScreen::onBarKey(const QString& id) {
    if (id == QLatin1String("ctrl")) {
        input().toggleCtrl();
    } else if (id == QLatin1String("alt")) {
        input().toggleAlt();
    } else if (isTerminalKey(id)) {
        // Arrows, paging keys and F1–F12 go to the terminal by name; any other id goes to the
        // input handler as a fixed key.
        terminal().sendKeyByName(id.toStdString());
    } else {
        input().fixedKey(id);
    }
    // The latches are read back after every key, so the bar shows the state input() now holds.
    keyBar_->setLatches(input().ctrlLatch(), input().altLatch());
}

TerminalMenu* TerminalScreen::makeMenu() {
    TerminalMenu::Entries entries;
    entries.sessions = true; // the menu shows it for agent hosts
    entries.files = true;
    // A new menu is built on each opening, so the forward count is current.
    entries.activeForwards = tunnels().active();
    auto* menu = new TerminalMenu(*host(), entries, this);
    connect(menu, &TerminalMenu::chosen, this, &TerminalScreen::menuChosen);
    return menu;
}

void TerminalScreen::openMenu() {
    TerminalMenu* menu = makeMenu();
    // Deleted when closed, since a new one is made every time.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    kit::popupInWindow(menu, menuButton_, menuButton_->rect());
}

void TerminalScreen::menuChosen(const QString& value) {
    // The menu can still report a choice after the screen was disposed or unmounted.
    if (disposed_ || !kit::isMounted(this)) return;
    if (value == QLatin1String("sessions")) spawn(showSessions(this, state_, host(), true));
    if (value == QLatin1String("files")) openFiles();
    if (value == QLatin1String("info")) spawn(showServerInfo(this, state_, host()));
    if (value == QLatin1String("tunnels")) spawn(showTunnels(this, state_, host(), tunnels()));
}

// The new key is shown again and the trusted one is forgotten only when the user asks for it; the next
// connection then puts the new key to the usual trust question.
QCoro::Task<void> TerminalScreen::reviewChangedKey() {
    const std::optional<TerminalController::ChangedKey> changed = controller_->changedKey();
    if (!changed) co_return;
    kit::Mounted alive(this);
    const TerminalTexts l10n;
    const bool forget = co_await kit::confirm(
        this, l10n.terminalKeyChangedTitle(),
        l10n.terminalKeyChangedText(changed->hop->name, changed->presented, changed->trusted),
        CommonTexts().commonCancel(), l10n.terminalForgetKey());
    // Cancelling does nothing, and the screen may have gone while the dialog was open.
    if (!forget || !alive || disposed_) co_return;
    // Only the key that was refused: another tab may have trusted a new one meanwhile.
    if (changed->hop->fingerprint == changed->trusted) {
        // The stored fingerprint is cleared and saved; if saving fails the error is shown and no
        // new connection is opened.
        changed->hop->fingerprint.reset();
        try {
            co_await state_.persist();
        } catch (...) {
            if (alive)
                kit::showMessage(this, describeError(AppLocalizations::current(), std::current_exception()));
            co_return;
        }
    }
    // The save can outlast the screen, so liveness is checked again before reconnecting.
    if (!alive || disposed_) co_return;
    TerminalTarget next;
    next.host = host();
    openTerminal(this, state_, std::move(next), true);
}

QCoro::Task<void> TerminalScreen::runSnippets() {
    kit::Mounted alive(this);
    std::optional<SnippetChoice> choice = co_await showSnippets(this, state_);
    // No choice when the sheet was closed without one.
    if (!alive || disposed_ || !choice) co_return;
    controller_->sendSnippet(choice->snippet, choice->run);
}

void TerminalScreen::openFiles() {
    // Over the tabs, with a connection of its own.
    if (kit::Navigator* nav = kit::Navigator::of(this); nav && isVisible())
        nav->open(new SftpDesktopScreen(state_, host()));
}

void TerminalScreen::paste() {
    if (view_) pasteClipboardInto(*view_);
}

void TerminalScreen::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Nothing may call into the screen once the session is told to close.
    for (const auto& c : subscriptions_)
        QObject::disconnect(c);
    subscriptions_.clear();
    // Removes every connection from the controller to this screen's slots, before the controller
    // is disposed.
    controller_->disconnect(this);
    controller_->dispose();
}

QWidget* makeTerminalScreen(AppState& state, const TerminalTarget& target, const AppServices& services) {
    return new TerminalScreen(state, target, services.terminal);
}
