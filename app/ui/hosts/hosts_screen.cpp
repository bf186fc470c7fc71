/*
 * Implements the home screen: a title bar with device-key and settings buttons, a notice about
 * set-aside files, a search field, and a stack showing the empty state, the host list or a
 * no-match text, with a floating add button on top. AppState::changed and search edits both lead
 * to rebuild(), which picks the page and refreshes the notice. A tap opens a terminal. The add
 * button runs the add sheet and dispatches its action string in runAddAction, and the per-host
 * menu dispatches edit, sessions, new and delete in runHostAction. Each coroutine holds a Mounted
 * guard and checks it after awaiting before it touches the screen.
 */
#include "app/ui/hosts/hosts_screen.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/core/update/desktop_updater.h"
#include "app/core/update/mobile_updater.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_hosts.h"
#include "app/l10n/texts_link.h"
#include "app/l10n/texts_sessions.h"
#include "app/l10n/texts_settings.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"
#include "app/ui/hosts/host_form_screen.h"
#include "app/ui/hosts/host_list.h"
#include "app/ui/hosts/host_list_add_sheet.h"
#include "app/ui/hosts/host_list_device_key.h"
#include "app/ui/import/import_flow.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/icons.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/popup_menu.h"
#include "app/ui/kit/styles.h"
#include "app/ui/link/pair_flow.h"
#include "app/ui/link/scan_screen.h"
#include "app/ui/link/send_screen.h"
#include "app/ui/link/show_link_screen.h"
#include "app/ui/link/web_access_screen.h"
#include "app/ui/link/web_grants_screen.h"
#include "app/ui/settings/diag_screen.h"
#include "app/ui/settings/settings_screen.h"
#include "app/ui/settings/settings_widgets.h"
#include "app/ui/terminal/agent_help_screen.h"
#include "app/ui/terminal/new_session_dialog.h"
#include "app/ui/terminal/sessions_sheet.h"
#include "app/ui/terminal/terminal_tabs.h"
#include "app/ui/update/store_update_gate.h"
#include "app/ui/update/update_banner.h"
#include "platform/async/wait_list.h"

#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

constexpr int maxBodyWidth = 960;
constexpr int fabMargin = 16;
constexpr int emptyMargin = 32;
constexpr int emptyIconSize = 64;
constexpr int keyIconSize = 24;

// These are indexes into pages_. The constructor inserts each page at its value, so the order here
// and there must stay the same.
enum Page { emptyPage, listPage, noMatchPage };

// The large terminal sign of the empty state.
class TerminalIcon : public QWidget {
  public:
    explicit TerminalIcon(QWidget* parent) : QWidget(parent) { setFixedSize(emptyIconSize, emptyIconSize); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        kit::drawTerminalPicture(p, rect(), palette().color(QPalette::Highlight));
    }
};

// For the button that shows this device's public key.
QIcon keyIcon(const QWidget* on) {
    // Rebuilt in changeEvent on palette changes, because the glyph is drawn in the current icon
    // colour.
    return kit::glyphIcon(kit::Glyph::key, kit::iconColor(on), keyIconSize);
}

} // namespace

HostsScreen::HostsScreen(AppState& state, QWidget* parent)
    : kit::Screen(parent), state_(state), title_(kit::plainLabel(QStringLiteral("Nuvrel SSH"), this)),
      search_(new QLineEdit(this)), pages_(new QStackedWidget(this)), empty_(new QWidget(this)),
      emptyTitle_(new kit::BalancedLabel(empty_)), emptyText_(new kit::BalancedLabel(empty_)),
      noMatch_(kit::plainLabel({}, this)), model_(new HostListModel(state, this)),
      list_(new HostListView(this)), fab_(kit::makeButton({}, kit::ButtonStyle::filled, this)) {
    setObjectName(QStringLiteral("hostsScreen"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(this);
    // The body's width is capped at 960 px, so the list does not stretch across very wide windows.
    body->setMaximumWidth(maxBodyWidth);
    outer->addWidget(body);

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    title_->setObjectName(QStringLiteral("screenTitle"));
    title_->setContentsMargins(16, 12, 16, 0);
    kit::setTextRole(title_, kit::TextRole::title);
    search_->setObjectName(QStringLiteral("hostSearch"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumHeight(34);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search_);
    // The way to this device's public key, which the device-key login of the form points to.
    deviceKey_ = new QToolButton(body);
    deviceKey_->setObjectName(QStringLiteral("deviceKey"));
    deviceKey_->setAutoRaise(true);
    deviceKey_->setCursor(Qt::PointingHandCursor);
    deviceKey_->setIconSize(QSize(keyIconSize, keyIconSize));
    // Shown only when AppState has a device key. The visibility is set once here and not updated
    // on state changes.
    deviceKey_->setVisible(state_.deviceKey() != nullptr);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 12, 0);
    bar->addWidget(title_, 1);
    bar->addWidget(deviceKey_);
    settings_ = new QToolButton(body);
    settings_->setObjectName(QStringLiteral("settings"));
    settings_->setAutoRaise(true);
    settings_->setCursor(Qt::PointingHandCursor);
    settings_->setIconSize(QSize(keyIconSize, keyIconSize));
    bar->addWidget(settings_);
    layout->addLayout(bar);
    layout->addWidget(new UpdateBanner(DesktopUpdater::instance(), body));
    // Files that start-up could not read in full were kept aside: what and where, until the user has read it.
    auto* notice = new QFrame(body);
    setAsideNotice_ = notice;
    notice->setObjectName(QStringLiteral("setAsideNotice"));
    notice->setFrameShape(QFrame::StyledPanel);
    setAsideNotice_->setAutoFillBackground(true);
    setAsideNotice_->setBackgroundRole(QPalette::AlternateBase);
    auto* noticeRow = new QHBoxLayout(setAsideNotice_);
    noticeRow->setContentsMargins(16, 12, 16, 12);
    noticeRow->setSpacing(12);
    setAsideText_ = kit::plainLabel({}, setAsideNotice_);
    setAsideText_->setObjectName(QStringLiteral("setAsideText"));
    setAsideText_->setWordWrap(true);
    setAsideText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noticeRow->addWidget(setAsideText_, 1);
    setAsideDismiss_ = kit::makeButton({}, kit::ButtonStyle::text, setAsideNotice_);
    setAsideDismiss_->setObjectName(QStringLiteral("setAsideDismiss"));
    noticeRow->addWidget(setAsideDismiss_, 0, Qt::AlignTop);
    auto* noticeBox = new QHBoxLayout;
    noticeBox->setContentsMargins(16, 0, 16, 0);
    noticeBox->addWidget(setAsideNotice_);
    layout->addLayout(noticeBox);
    layout->addLayout(searchRow);
    // The layout holds the StoreUpdateGate that wraps pages_, with stretch 1, so it takes the
    // height left below the bar, the notice and the search field.
    layout->addWidget(new StoreUpdateGate(MobileUpdater::instance(), pages_, body), 1);

    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(emptyMargin, emptyMargin, emptyMargin, emptyMargin);
    emptyLayout->setSpacing(16);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(new TerminalIcon(empty_), 0, Qt::AlignHCenter);
    kit::setTextRole(emptyTitle_, kit::TextRole::title);
    // Full width: a wrapped label given an alignment in its layout gets too little height.
    emptyLayout->addWidget(emptyTitle_);
    emptyLayout->addWidget(emptyText_);
    emptyLink_ = kit::makeButton({}, kit::ButtonStyle::outlined, empty_);
    emptyLink_->setObjectName(QStringLiteral("connectWithPhone"));
    emptyLayout->addWidget(emptyLink_, 0, Qt::AlignHCenter);
    emptyHelp_ = kit::makeButton({}, kit::ButtonStyle::text, empty_);
    emptyHelp_->setObjectName(QStringLiteral("agentHelp"));
    emptyLayout->addWidget(emptyHelp_, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(2);

    noMatch_->setObjectName(QStringLiteral("noMatch"));
    noMatch_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    noMatch_->setWordWrap(true);
    noMatch_->setContentsMargins(16, 24, 16, 0);
    list_->setObjectName(QStringLiteral("hostList"));
    list_->setModel(model_);
    // Each page is inserted at its Page value, so setCurrentIndex(emptyPage) and the others select
    // the intended widget.
    pages_->insertWidget(emptyPage, empty_);
    pages_->insertWidget(listPage, list_);
    pages_->insertWidget(noMatchPage, noMatch_);

    fab_->setObjectName(QStringLiteral("addServer"));
    // fab_ sits outside any layout and is placed by hand. It is raised because body, a later child
    // of the screen, would otherwise paint over it.
    fab_->raise();

    // The filter is set before rebuild(), because rebuild() reads model_->rowCount() to choose
    // between the list and the no-match page.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->setFilter(text);
        rebuild();
    });
    connect(list_, &HostListView::tapped, this, [this](int row) { tap(model_->hostAt(row)); });
    connect(list_, &HostListView::menuRequested, this, &HostsScreen::showHostMenu);
    connect(fab_, &QPushButton::clicked, this, [this] { spawn(add()); });
    connect(deviceKey_, &QToolButton::clicked, this, [this] { showDeviceKey(this, state_); });
    connect(emptyHelp_, &QPushButton::clicked, this, [this] {
        if (kit::Navigator* nav = navigator()) nav->open(new AgentHelpScreen);
    });
    connect(settings_, &QToolButton::clicked, this, &HostsScreen::openSettings);
    connect(setAsideDismiss_, &QPushButton::clicked, this, [this] {
        state_.dismissSetAsideNotice();
        rebuild();
    });
    connect(emptyLink_, &QPushButton::clicked, this, [this] { spawn(showLink()); });
    // Any state change re-reads the hosts and reselects the page. For example, deleting the last
    // host switches to the empty page.
    connect(&state_, &AppState::changed, this, [this] {
        model_->reload();
        rebuild();
    });
    retranslate();
    rebuild();
}

HostsScreen::~HostsScreen() = default;

void HostsScreen::pairLink(AppState& state, kit::Navigator& navigator, const QString& link) {
    // Does nothing once the navigator is unmounted; otherwise pairing starts with confirm set to
    // true.
    if (!kit::isMounted(&navigator)) return;
    spawn(pair(&navigator, state, link, true));
}

QCoro::Task<void> HostsScreen::pair(QWidget* context, AppState& state, QString code, bool confirm) {
    return pairFromCode(context, state, std::move(code), confirm, &openDeviceLink);
}

void HostsScreen::showDeviceKey(QWidget* context, AppState& state) {
    auto dialog = std::make_unique<DeviceKeyDialog>(state);
    spawn(kit::showDialogAny(context, dialog.get()));
    // Released only after showDialogAny has started, so a throw before that point would still
    // delete the dialog.
    dialog.release(); // owned by its overlay now
}

void HostsScreen::openSettings() {
    // The settings page gets a callback that opens the device-key dialog over this screen.
    if (kit::Navigator* nav = navigator())
        nav->open(new SettingsScreen(state_, [this] { showDeviceKey(this, state_); }));
}

void HostsScreen::rebuild() {
    maybeAskDiagConsent(this, state_);
    const bool none = state_.hosts.empty();
    // With no hosts, the search field is hidden and the empty page is shown whatever the filter
    // holds. With hosts but no matching row, the no-match page is shown.
    search_->setVisible(!none);
    if (none)
        pages_->setCurrentIndex(emptyPage);
    else if (model_->rowCount() == 0)
        pages_->setCurrentIndex(noMatchPage);
    else
        pages_->setCurrentIndex(listPage);
    // Refreshed on every rebuild so that the text names the current filter.
    kit::setPlainText(noMatch_, HostsTexts().hostsNoMatch(model_->filter()));
    // A dismissed notice gives an empty list, which hides the frame. Otherwise each line becomes
    // its own paragraph.
    const QStringList setAside =
        state_.setAsideNoticeDismissed() ? QStringList() : setAsideNoticeLines(state_);
    setAsideText_->setText(setAside.join(QStringLiteral("\n\n")));
    setAsideNotice_->setVisible(!setAside.isEmpty());
}

void HostsScreen::retranslate() {
    const Texts<SessionsTexts, LinkTexts, SettingsTexts, HostsTexts> l;
    search_->setPlaceholderText(l.hostsSearch());
    deviceKey_->setToolTip(l.deviceKeyTitle());
    deviceKey_->setAccessibleName(l.deviceKeyTitle());
    deviceKey_->setIcon(keyIcon(this));
    settings_->setToolTip(l.settingsTitle());
    settings_->setAccessibleName(l.settingsTitle());
    settings_->setIcon(settingsIcon(kit::iconColor(this), keyIconSize));
    kit::setPlainText(emptyTitle_, l.hostsEmptyTitle());
    kit::setPlainText(emptyText_, l.hostsEmptyText());
    emptyHelp_->setText(QStringLiteral("?  ") + kit::escapeMnemonics(l.agentHelpLink()));
    emptyLink_->setText(QStringLiteral("▦  ") + kit::escapeMnemonics(l.linkTitle()));
    fab_->setText(QStringLiteral("+  ") + kit::escapeMnemonics(l.hostsAddServer()));
    setAsideDismiss_->setText(kit::escapeMnemonics(l.setAsideDismiss()));
    fab_->adjustSize();
    placeAddButton();
    rebuild();
    list_->viewport()->update(); // the second lines are catalogue texts
}

void HostsScreen::placeAddButton() {
    fab_->adjustSize();
    // The bottom-right corner, 16 px in from both edges. For example, a 400x800 screen and a
    // 150x40 button give the position (234, 744).
    fab_->move(width() - fab_->width() - fabMargin, height() - fab_->height() - fabMargin);
    fab_->raise();
}

void HostsScreen::resizeEvent(QResizeEvent* event) {
    kit::Screen::resizeEvent(event);
    // The floating button is not in a layout, so every resize has to move it.
    placeAddButton();
}

void HostsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    // Both icons are painted in a colour taken from the palette, so they are rebuilt when it
    // changes.
    if (event->type() == QEvent::PaletteChange) {
        deviceKey_->setIcon(keyIcon(this));
        settings_->setIcon(settingsIcon(kit::iconColor(this), keyIconSize));
    }
    kit::Screen::changeEvent(event);
}

void HostsScreen::tap(HostPtr host) {
    // A late tap may come with a null host or after the screen is unmounted; both are ignored.
    if (!host || !kit::isMounted(this)) return;
    emit openHost(host);
    openTerminal(this, state_, TerminalTarget{host, std::nullopt, std::nullopt, false, false});
}

QCoro::Task<void> HostsScreen::add() {
    kit::Mounted alive(this);
    // puttyImportAvailable decides whether the sheet offers the PuTTY entry.
    auto sheet = std::make_unique<AddServerSheet>(state_, puttyImportAvailable(this));
    auto shown = kit::showSheet<QString>(this, sheet.get());
    sheet.release(); // owned by its overlay now
    const std::optional<QString> action = co_await std::move(shown);
    // Nothing is run when the sheet was dismissed or the screen went away during the wait.
    if (!action || !alive) co_return;
    co_await runAddAction(*action);
}

QCoro::Task<void> HostsScreen::runAddAction(QString action) {
    kit::Navigator* nav = navigator();
    // Each action string is compared in turn. The literals are distinct, so at most one branch
    // runs.
    if (!nav || !kit::isMounted(this)) co_return;
    kit::Mounted alive(this);
    if (action == QLatin1String("paste")) {
        // The clipboard is read at the moment the entry is chosen, and its text goes to pairing as
        // it is.
        const QString text = QGuiApplication::clipboard()->text();
        co_await pair(this, state_, text);
    }
    if (action == QLatin1String("scan")) {
        // No camera scanner on this platform: the sheet offers no entry that returns "scan".
        const std::optional<QString> code = co_await nav->push<QString>(new ScanScreen(nullptr));
        // The scanned code is used only if the screen is still mounted when the pushed screen
        // returns.
        if (code && alive) co_await pair(this, state_, *code);
    }
    if (action == QLatin1String("browsers")) co_await nav->pushAny(new WebGrantsScreen(state_));
    if (action == QLatin1String("link")) co_await showLink();
    if (action == QLatin1String("send")) co_await enterLinkCode(this, state_);
    // A null host makes the form create a new server.
    if (action == QLatin1String("manual")) co_await nav->pushAny(new HostFormScreen(state_, nullptr));
    if (action == QLatin1String("help")) co_await nav->pushAny(new AgentHelpScreen);
    if (action == QLatin1String("import-ssh")) co_await importServers(this, state_, ImportSource::sshConfig);
    if (action == QLatin1String("import-putty")) co_await importServers(this, state_, ImportSource::putty);
}

QCoro::Task<void> HostsScreen::showLink() {
    kit::Navigator* nav = navigator();
    if (!nav || !kit::isMounted(this)) co_return;
    // The received host is not opened: what arrived from another device never connects by itself.
    // Made outside the co_await: GCC 12 mishandles temporaries (the default options) inside one.
    auto* screen = new ShowLinkScreen(state_);
    // The HostPtr result of the pushed screen is awaited and then dropped.
    co_await nav->push<HostPtr>(screen);
}

QStringList HostsScreen::hostActions(const Host& host) {
    QStringList actions;
    // Agent hosts get "sessions" and "new" first. Every host then gets "edit" and "delete", in
    // that order.
    if (host.mode == SessionMode::agent) actions << QStringLiteral("sessions") << QStringLiteral("new");
    return actions << QStringLiteral("edit") << QStringLiteral("delete");
}

QString HostsScreen::hostActionText(const QString& action) {
    const Texts<CommonTexts, TerminalTexts, SessionsTexts> l;
    if (action == QLatin1String("sessions")) return l.sessionsButton();
    if (action == QLatin1String("new")) return l.terminalNewSession();
    // Any action other than "edit" falls through to the delete text.
    return action == QLatin1String("edit") ? l.commonEdit() : l.commonDelete();
}

QMenu* HostsScreen::makeHostMenu(HostPtr host, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("hostMenu"));
    for (const QString& action : hostActions(*host)) {
        QAction* a = menu->addAction(kit::escapeMnemonics(hostActionText(action)));
        // The action string is kept as the QAction's data. The lambda holds the host by value, so
        // the action still refers to it after the list reloads.
        a->setData(action);
        connect(a, &QAction::triggered, this, [this, host, action] { spawn(runHostAction(host, action)); });
    }
    return menu;
}

void HostsScreen::showHostMenu(int row, QPoint globalPos) {
    HostPtr host = model_->hostAt(row);
    if (!host) return;
    QMenu* menu = makeHostMenu(host, this);
    // Deleted on close, since a new menu is made for every request.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opened towards the inside of the window: to the left of the ⋮ at the right edge, upwards at the bottom.
    kit::popupInWindow(menu, this, QRect(mapFromGlobal(globalPos), QSize(1, 1)));
}

QCoro::Task<void> HostsScreen::runHostAction(HostPtr host, QString action) {
    if (!host || !kit::isMounted(this)) co_return;
    kit::Mounted alive(this);
    if (action == QLatin1String("edit")) {
        if (kit::Navigator* nav = navigator()) co_await nav->pushAny(new HostFormScreen(state_, host));
        co_return;
    }
    if (action == QLatin1String("sessions")) {
        co_await showSessions(this, state_, host);
        co_return;
    }
    if (action == QLatin1String("new")) {
        const std::optional<NewSession> fresh = co_await askNewSession(this, host, state_);
        if (!fresh || !alive) co_return;
        // Opens the same terminal as a tap, but with the new session that was just chosen.
        TerminalTarget target{host};
        target.newSession = *fresh;
        openTerminal(this, state_, std::move(target));
        co_return;
    }
    if (action != QLatin1String("delete")) co_return;
    // For agent hosts, the confirmation carries an extra hint (see confirmDelete).
    const bool sure = co_await confirmDelete(host);
    if (!sure || !alive) co_return;
    std::exception_ptr failure;
    try {
        // On success the function ends after this await without touching the list.
        co_await state_.remove(host);
    } catch (const nuvrel::async::Cancelled&) {
        throw; // the state went meanwhile: no list to show
    } catch (...) {
        // The failure is stored, and it is reported after the handler once alive has been checked.
        failure = std::current_exception();
    }
    if (!failure || !alive) co_return;
    model_->reload(); // the list shows what the state holds now
    rebuild();
    kit::showMessage(this, describeError(AppLocalizations::current(), failure));
}

QCoro::Task<bool> HostsScreen::confirmDelete(HostPtr host) {
    const Texts<CommonTexts, HostsTexts> l;
    // Only agent hosts get a text under the title; others get an empty one.
    const QString text = host->mode == SessionMode::agent ? l.hostsRevokeHint() : QString();
    return kit::confirm(this, l.hostsDeleteTitle(host->name), text, l.commonCancel(), l.commonDelete());
}
