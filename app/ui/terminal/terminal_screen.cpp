#include "app/ui/terminal/terminal_screen.h"

#include "app/core/base/diag.h"
#include "app/core/base/session_language.h"
#include "app/core/base/spawn.h"
#include "app/core/connect/connect_ssh.h"
#include "app/core/desktop/desktop_notifier.h"
#include "app/core/desktop/keep_awake.h"
#include "app/core/device/device_key.h"
#include "app/core/session/agent_session.h"
#include "app/core/session/long_command.h"
#include "app/core/session/plain_session.h"
#include "app/core/session/terminal_input.h"
#include "app/core/tunnel/tunnel_runner.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/state/app_state.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/styles.h"
#include "app/ui/shell/window_notifier.h"
#include "app/ui/terminal/key_bar.h"
#include "app/ui/terminal/selection_bar.h"
#include "app/ui/terminal/terminal_screen_bars.h"
#include "app/ui/terminal/terminal_shortcuts.h"
#include "app/ui/terminal/terminal_tabs.h"
#include "nuvrel_core/utf8_stream.h"
#include "platform/terminal/model/terminal.h"
#include "platform/terminal/view/terminal_view.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace term = nuvrel::terminal;

namespace {

constexpr std::chrono::milliseconds longCommandThreshold{120000};

std::function<std::chrono::steady_clock::time_point()>& commandClock() {
    static std::function<std::chrono::steady_clock::time_point()> clock;
    return clock;
}

std::chrono::steady_clock::time_point commandNow() {
    return commandClock() ? commandClock()() : std::chrono::steady_clock::now();
}

QString lifecycleName(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return QStringLiteral("resumed");
    case Qt::ApplicationInactive:
        return QStringLiteral("inactive");
    case Qt::ApplicationHidden:
        return QStringLiteral("hidden");
    case Qt::ApplicationSuspended:
        return QStringLiteral("paused");
    }
    return QStringLiteral("unknown");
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
    return term::CursorShape::Block;
}

SessionNotices localNotices(const AppLocalizations& l10n) {
    SessionNotices n;
    n.gone = l10n.sessionGoneNotice();
    n.reconnected = l10n.sessionReconnectedNotice();
    n.reconnectedNewShell = l10n.sessionReconnectedNewShellNotice();
    n.noLongerShared = l10n.sessionNoLongerSharedNotice();
    n.historyOff = l10n.sessionHistoryOffNotice();
    n.agentMissing = l10n.sessionAgentMissingNotice();
    n.tmuxMissing = l10n.sessionTmuxMissingNotice();
    n.inputTooLarge = l10n.sessionInputTooLargeNotice();
    return n;
}

bool isTerminalKey(const QString& id) {
    static const QStringList keys = {"left", "up", "down", "right", "home", "end", "pgup", "pgdn"};
    if (keys.contains(id)) return true;
    if (!id.startsWith(QLatin1Char('f')) || id.size() < 2 || id.size() > 3) return false;
    bool ok = false;
    const int n = id.mid(1).toInt(&ok);
    return ok && n >= 1 && n <= 12 && !id.mid(1).startsWith(QLatin1Char('0'));
}

QByteArray endedLine(std::optional<int> code) {
    const QByteArray text =
        code && *code >= 0 ? "session ended, code " + QByteArray::number(*code) : QByteArray("session ended");
    return "\r\n\x1b[2m[" + text + "]\x1b[0m\r\n";
}

} // namespace

TerminalScreen::TerminalScreen(AppState& state, TerminalTarget target, QWidget* parent)
    : QWidget(parent), state_(state), target_(std::move(target)) {
    setObjectName(QStringLiteral("terminalScreen"));
    if (!DesktopNotifier::installed()) DesktopNotifier::install(std::make_shared<WindowNotifier>());
    const AppLocalizations& l10n = AppLocalizations::current();

    term::TerminalOptions options;
    options.scrollbackLimit = scrollbackLines;
    model_ = std::make_unique<term::Terminal>(options);
    decoder_ = std::make_unique<nuvrel::Utf8Stream>(
        nuvrel::utf8Stream([this](std::string_view text) { model_->feed(text); }));
    longCommands_ = std::make_unique<LongCommandWatch>(longCommandThreshold, commandNow);

    TerminalInput::Sinks sinks;
    QPointer<TerminalScreen> self(this);
    sinks.write = [self](const QByteArray& bytes) {
        if (self && !self->disposed_ && self->session_) self->session_->write(bytes);
    };
    sinks.latchesChanged = [self] {
        if (self && !self->disposed_ && self->keyBar_)
            self->keyBar_->setLatches(self->input_->ctrlLatch(), self->input_->altLatch());
    };
    input_ = std::make_unique<TerminalInput>(std::move(sinks));
    model_->callbacks.output = [this](std::string_view bytes) {
        if (disposed_) return;
        input_->keyboard(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())), model_->altScreenShown());
    };
    model_->callbacks.resized = [this](int cols, int rows) {
        if (!disposed_ && session_) session_->resize(cols, rows);
    };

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
    title_ = new QLabel(appBar_);
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("terminalTitle"));
    kit::setTextRole(title_, kit::TextRole::title);
    subtitle_ = new QLabel(appBar_);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setObjectName(QStringLiteral("terminalSubtitle"));
    kit::setTextRole(subtitle_, kit::TextRole::caption);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    bar->addLayout(titles, 1);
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

    banner_ = new ConnectBanner(this);
    connect(banner_, &ConnectBanner::nowClicked, this, [this] {
        if (session_) session_->nudge();
    });
    column->addWidget(banner_);

    view_ = new term::TerminalView(*model_, this);
    view_->setObjectName(QStringLiteral("terminalView"));
    view_->setAttribute(Qt::WA_InputMethodEnabled, false); // hardware keyboard only
    view_->setKeyHandler([this](QKeyEvent* event) {
        TerminalTabsScreen* tabs = TerminalTabs::maybeOf(this);
        return tabs && tabs->handleKey(event);
    });
    view_->setWheelFallback([](bool) {}); // the tmux fallback is not part of this screen yet
    view_->setShortcuts(desktopTerminalShortcuts(*view_, [this] { paste(); }));
    selectionBar_ = new SelectionBar(*view_);
    column->addWidget(view_, 1);

    keyBar_ = new KeyBar(this);
    keyBar_->setObjectName(QStringLiteral("terminalKeyBar"));
    connect(keyBar_, &KeyBar::keyPressed, this, &TerminalScreen::onBarKey);
    column->addWidget(keyBar_);

    endedBar_ = new EndedBar(this);
    connect(endedBar_, &EndedBar::closeClicked, this, [this] { closeTerminal(this); });
    connect(endedBar_, &EndedBar::mainClicked, this, [this] {
        TerminalTarget next;
        next.host = target_.host;
        openTerminal(this, state_, std::move(next), true);
    });
    column->addWidget(endedBar_);

    appState_ = QGuiApplication::applicationState();
    subscriptions_.push_back(
        connect(qApp, &QGuiApplication::applicationStateChanged, this, &TerminalScreen::onApplicationState));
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

void TerminalScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    initialize();
}

void TerminalScreen::initialize() {
    if (disposed_) return;
    const bool nowActive = TerminalTabs::isActive(this);
    if (!initialized_ || nowActive != active_) setActive(nowActive);
    if (initialized_) return;
    initialized_ = true;

    tab_ = TerminalTabs::tabOf(this).get();
    if (tab_)
        subscriptions_.push_back(
            connect(tab_, &TerminalTab::activeChanged, this, &TerminalScreen::setActive));

    if (state_.settings().keepAwake) {
        counted_ = true;
        KeepAwake::acquire();
    }
    makeSession();
    rebuild();
}

void TerminalScreen::makeSession() {
    const HostPtr& host = target_.host;
    QPointer<TerminalScreen> self(this);
    SessionBase::SshConnect connect = [self, state = &state_, host]() {
        return connectStep(self, state, host);
    };
    SessionNotices notices = localNotices(AppLocalizations::current());
    SessionOptions options;
    options.diagScope = host->id;
    if (host->mode == SessionMode::agent) {
        AgentSessionConfig c;
        c.deviceId = state_.deviceId();
        c.lang = sessionLanguage(state_.settings().locale(), QLocale::system().name());
        c.title = target_.title.value_or(QString());
        if (target_.newSession) {
            c.requestedName = target_.newSession->name;
            c.cwd = target_.newSession->cwd;
            c.mkdir = target_.newSession->mkdir;
            c.cmd = target_.newSession->cmd;
        } else {
            c.sessionId = host->lastSessionId;
        }
        if (host->auth == AuthMethod::deviceKey) {
            const QStringList fields = state_.devicePublicKey().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.size() >= 2) c.pushOwner = fields[0] + QLatin1Char(' ') + fields[1];
        }
        c.take = target_.take;
        // Each callback checks that the screen is still there and not being taken down.
        c.onSessionId = [self](const QString& id) {
            if (self && !self->disposed_) self->onSessionId(id);
        };
        c.onNotice = [self](const QString& text) {
            if (self && !self->disposed_) self->onNotice(text);
        };
        c.onForeground = [self](const std::optional<QString>& name) {
            if (self && !self->disposed_) self->onForeground(name);
        };
        session_ = std::make_shared<AgentSession>(std::move(connect), std::move(notices), std::move(c),
                                                  std::move(options));
    } else {
        session_ = std::make_shared<PlainSession>(std::move(connect), std::move(notices), host->tmux,
                                                  std::move(options));
    }
    session_->resize(model_->cols(), model_->rows());
    subscriptions_.push_back(
        QObject::connect(session_.get(), &SessionBase::output, this, &TerminalScreen::onOutput));
    subscriptions_.push_back(
        QObject::connect(session_.get(), &SessionBase::stateChanged, this, &TerminalScreen::onLinkState));
    session_->start();
}

void TerminalScreen::onOutput(const QByteArray& chunk, bool replay) {
    if (disposed_) return;
    input_->replaying = replay;
    decoder_->add(
        nuvrel::ByteView(reinterpret_cast<const std::uint8_t*>(chunk.constData()), size_t(chunk.size())));
    input_->replaying = false;
    updateTitle();
}

void TerminalScreen::onLinkState(LinkState state) {
    if (disposed_ || !kit::isMounted(this)) return;
    linkState_ = state;
    rebuild();
    if (state == LinkState::connected && !tunnelsStarted_) {
        tunnelsStarted_ = true;
        if (target_.host && !target_.host->forwards.empty())
            spawn(tunnels().startAll(target_.host->forwards));
    }
    if (state != LinkState::ended) return;

    if (QWidget* focused = QApplication::focusWidget(); focused && (focused == this || isAncestorOf(focused)))
        focused->clearFocus();
    QTimer::singleShot(0, this, [this] {
        if (TerminalTabsScreen* tabs = TerminalTabs::maybeOf(this)) tabs->ensureKeyFocus();
    });

    model_->feed(endedLine(session_->exitCode()).toStdString());
    const bool final = isFinalConnectError(lastError_);
    if (final) {
        const AppLocalizations& l10n = AppLocalizations::current();
        QString reason;
        if (isAuthRejected(lastError_) && host()->auth == AuthMethod::password)
            reason = l10n.terminalPasswordRejected();
        else if (isAuthRejected(lastError_) && host()->auth == AuthMethod::deviceKey)
            reason = l10n.terminalDeviceRejected();
        else
            reason = describeError(l10n, lastError_);
        model_->feed(("\x1b[31m" + reason.toUtf8() + "\x1b[0m\r\n").toStdString());
    }
    auto* agent = qobject_cast<AgentSession*>(session_.get());
    sharedEnded_ = agent && agent->sessionId() && agent->sessionId()->contains(QLatin1Char('/'));
    // Another tab on the same host may have stored an id of its own: only this session's id is cleared.
    if (agent && !final && host()->lastSessionId && host()->lastSessionId == agent->sessionId()) {
        host()->lastSessionId.reset();
        spawn(state_.persist());
    }
    rebuild();
}

QString TerminalScreen::bannerText() const {
    if (linkState_ != LinkState::connecting && linkState_ != LinkState::reconnecting) return {};
    const AppLocalizations& l10n = AppLocalizations::current();
    const bool first = linkState_ == LinkState::connecting;
    if (!lastError_) return first ? l10n.terminalConnecting() : l10n.terminalReconnecting();
    const QString error = describeError(l10n, lastError_);
    return first ? l10n.terminalConnectingWith(error) : l10n.terminalReconnectingWith(error);
}

QString TerminalScreen::tabTitle() const {
    std::optional<QString> name;
    if (auto* agent = qobject_cast<AgentSession*>(session_.get())) name = agent->name();
    if (!name && host()->mode == SessionMode::agent) name = target_.title;
    if (name && !name->isEmpty()) return *name + QStringLiteral(" · ") + host()->name;
    return host()->name;
}

void TerminalScreen::updateTitle() {
    std::optional<QString> name;
    if (auto* agent = qobject_cast<AgentSession*>(session_.get())) name = agent->name();
    title_->setText(host()->name);
    subtitle_->setText(name.value_or(QString()));
    subtitle_->setVisible(name && !name->isEmpty());
    if (!tab_) return;
    const QString wanted = tabTitle();
    if (wanted == tab_->title()) return;
    QTimer::singleShot(0, this, [this] {
        if (!disposed_ && kit::isMounted(this) && tab_) tab_->setTitle(tabTitle());
    });
}

void TerminalScreen::rebuild() {
    if (disposed_) return;
    const AppSettings& settings = state_.settings();
    const bool ended = linkState_ == LinkState::ended;

    back_->setVisible(TerminalTabs::maybeOf(this) == nullptr);
    banner_->setText(bannerText());
    banner_->setVisible(linkState_ == LinkState::connecting || linkState_ == LinkState::reconnecting);

    bool viewOnly = target_.view;
    if (auto* agent = qobject_cast<AgentSession*>(session_.get()))
        viewOnly = agent->view().value_or(target_.view);
    view_->setReadOnly(ended || viewOnly);

    keyBar_->setLatches(input_->ctrlLatch(), input_->altLatch());
    keyBar_->setVisible(!ended && settings.keyBar);

    const AppLocalizations& l10n = AppLocalizations::current();
    // Without the sessions sheet a withdrawn shared session is opened afresh like any other.
    endedBar_->setMainText(session_ && session_->exitCode() ? l10n.terminalNewSession()
                                                            : l10n.terminalConnectAgain());
    endedBar_->setVisible(ended);
    updateTitle();
}

void TerminalScreen::applySettings() {
    if (disposed_) return;
    const AppSettings& settings = state_.settings();
    view_->setTheme(viewTheme(settings.terminalFor(host()->terminalTheme)));
    view_->setFontSize(settings.fontSize);
    view_->setCursorShape(viewCursor(settings.cursor));
    view_->setAltWheel(settings.altScroll == QLatin1String("arrows") ? term::AltWheel::Arrows
                                                                     : term::AltWheel::Callback);
    keyBar_->setKeys(settings.barKeys, int(settings.barRows));
    rebuild();
}

void TerminalScreen::setActive(bool active) {
    const bool was = active_;
    active_ = active;
    if (active && (!was || !initialized_)) {
        QTimer::singleShot(0, this, [this] {
            if (!disposed_ && kit::isMounted(this) && view_ && !view_->isReadOnly()) view_->setFocus();
        });
    }
}

void TerminalScreen::onBarKey(const QString& id) {
    if (id == QLatin1String("ctrl")) {
        input_->toggleCtrl();
    } else if (id == QLatin1String("alt")) {
        input_->toggleAlt();
    } else if (isTerminalKey(id)) {
        model_->sendKeyByName(id.toStdString());
    } else {
        input_->fixedKey(id);
    }
    keyBar_->setLatches(input_->ctrlLatch(), input_->altLatch());
}

void TerminalScreen::setCommandClock(std::function<std::chrono::steady_clock::time_point()> clock) {
    commandClock() = std::move(clock);
}

void TerminalScreen::paste() {
    if (view_) pasteClipboardInto(*view_);
}

void TerminalScreen::onSessionId(const QString& id) {
    host()->lastSessionId = id;
    spawn(state_.persist());
}

void TerminalScreen::onNotice(const QString& text) {
    if (!kit::isMounted(this)) return;
    kit::showMessage(this, text);
    desktopNotice(text);
}

void TerminalScreen::onForeground(const std::optional<QString>& name) {
    const auto finished = longCommands_->update(name);
    if (finished)
        desktopNotice(
            AppLocalizations::current().terminalFinished(finished->first, shortDuration(finished->second)));
}

void TerminalScreen::desktopNotice(const QString& text) {
    if (!kit::isMounted(this) || !state_.settings().push) return;
    DesktopNotifier& notifier = DesktopNotifier::current();
    std::optional<bool> inFront;
    if (active_) inFront = notifier.windowInFront();
    const bool notify =
        !active_ || (inFront && !*inFront) || (!inFront && appState_ && *appState_ != Qt::ApplicationActive);
    if (!notify) return;
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    if (host()->fingerprint) data["fp"] = host()->fingerprint->toStdString();
    if (host()->lastSessionId) data["session"] = host()->lastSessionId->toStdString();
    notifier.showLocal(host()->name, text, data);
}

void TerminalScreen::onApplicationState(Qt::ApplicationState state) {
    if (disposed_) return;
    appState_ = state;
    Diag::log(QStringLiteral("lifecycle ") + lifecycleName(state));
    if (state == Qt::ApplicationActive && session_) session_->nudge();
}

void TerminalScreen::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Nothing may call into the screen once the session is told to close.
    for (const auto& c : subscriptions_)
        QObject::disconnect(c);
    subscriptions_.clear();
    model_->callbacks.output = nullptr;
    model_->callbacks.resized = nullptr;
    if (session_) {
        session_->disconnect(this);
        spawn([](std::shared_ptr<SessionBase> s) -> QCoro::Task<void> { co_await s->close(); }(session_));
    }
    if (counted_) {
        counted_ = false;
        KeepAwake::release();
    }
    if (tunnels_) tunnels_->dispose();
}

TunnelRunner& TerminalScreen::tunnels() {
    if (!tunnels_) {
        // No trust prompt from here: the tab's own connection stores the host key first.
        tunnels_ = std::make_unique<TunnelRunner>(
            [state = &state_, host = target_.host] { return state->openClient(host); });
    }
    return *tunnels_;
}

void useTerminalScreenPages() {
    setTerminalPageFactory([](AppState& state, const TerminalTarget& target) -> QWidget* {
        return new TerminalScreen(state, target);
    });
}
