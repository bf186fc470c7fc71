/*
 * Shows an agent host's sessions as a scrollable list of rows and turns the chosen row into a
 * terminal tab. SessionsSheet owns a SessionsModel. Each changed signal and each language change
 * calls rebuild, which replaces the whole page of rows: the model's spinner, error, empty text or
 * sessions, then the host's templates and a new-session row. A click closes the sheet through
 * finish with a SessionChoice. The buttons start coroutines through spawn; these check a
 * kit::Mounted guard after each await, because the sheet may be gone by then. showSessions awaits
 * the sheet's choice and opens the tab.
 */
#include "app/ui/terminal/sessions_sheet.h"

#include "app/core/base/errors.h"
#include "app/core/base/spawn.h"
#include "app/core/terminal/terminal_target.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_sessions.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/popup_menu.h"
#include "app/ui/kit/styles.h"
#include "app/ui/terminal/new_session_dialog.h"
#include "app/ui/terminal/prompts.h"
#include "app/ui/terminal/session_texts.h"
#include "app/ui/terminal/terminal_screen_bars.h"
#include "app/ui/terminal/terminal_tabs.h"
#include "platform/async/wait_list.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <functional>

namespace {

// Fixed width of the sign column, so that titles line up across rows whatever the sign is.
constexpr int iconWidth = 28;
// How long the left button must stay down before a row's second action fires instead of its click.
constexpr std::chrono::milliseconds longPress{500};

// Rethrows the stored exception only to look at its type. It is true only for an AppError with
// code agentMissing, and false for no failure or any other exception.
bool agentMissing(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        return e.code() == AppErrorCode::agentMissing;
    } catch (...) {
        return false;
    }
}

// One row of the sheet: a sign, a title over a subtitle, trailing buttons; a click chooses it, a long
// press or the context menu asks for its second action.
class ChoiceRow : public QFrame {
  public:
    // Either handler may stay empty. Without onLongPress, no timer starts and the context menu
    // does nothing. Without onClick, release and keys choose nothing.
    std::function<void()> onClick;
    std::function<void()> onLongPress;

    ChoiceRow(const QString& sign, const QString& title, const QString& subtitle, QWidget* parent)
        : QFrame(parent), layout_(new QHBoxLayout(this)), hold_(new QTimer(this)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        layout_->setContentsMargins(16, 8, 8, 8);
        layout_->setSpacing(12);
        auto* icon = kit::plainLabel(sign, this);
        icon->setObjectName(QStringLiteral("sign"));
        icon->setFixedWidth(iconWidth);
        icon->setAlignment(Qt::AlignCenter);
        QFont big = icon->font();
        big.setPointSizeF(big.pointSizeF() * 1.3);
        icon->setFont(big);
        layout_->addWidget(icon);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        title_ = kit::plainLabel(title, this);
        title_->setObjectName(QStringLiteral("title"));
        QFont bold = title_->font();
        bold.setWeight(QFont::DemiBold);
        title_->setFont(bold);
        column->addWidget(title_);
        subtitle_ = kit::plainLabel(subtitle, this);
        subtitle_->setObjectName(QStringLiteral("subtitle"));
        subtitle_->setWordWrap(true);
        kit::setTextRole(subtitle_, kit::TextRole::caption);
        subtitle_->setVisible(!subtitle.isEmpty());
        column->addWidget(subtitle_);
        layout_->addLayout(column, 1);
        setAccessibleName(title);
        // The timer fires once per press. Setting held_ makes the release that follows a long
        // press not count as a click as well.
        hold_->setSingleShot(true);
        hold_->setInterval(longPress);
        connect(hold_, &QTimer::timeout, this, [this] {
            held_ = true;
            if (onLongPress) onLongPress();
        });
    }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    void addTrailing(QWidget* w) { layout_->addWidget(w, 0, Qt::AlignVCenter); }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        // held_ is cleared on every press. The timer runs only for the left button and only when a
        // second action exists.
        held_ = false;
        if (event->button() == Qt::LeftButton && onLongPress) hold_->start();
        QFrame::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        hold_->stop();
        // A click needs the left button, no long press fired, and a release inside the row.
        // Dragging out before letting go cancels the choice.
        const bool chosen = event->button() == Qt::LeftButton && !held_ && rect().contains(event->pos());
        held_ = false;
        if (chosen && onClick) onClick();
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The context menu (right button or menu key) goes straight to the second action, without
        // waiting for the timer.
        if (onLongPress) onLongPress();
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Return, Enter and Space choose the focused row. Other keys, such as Tab, go on to
        // QFrame.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
             event->key() == Qt::Key_Space) &&
            onClick) {
            onClick();
            return;
        }
        QFrame::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        if (underMouse() || hasFocus()) {
            QPainter p(this);
            QColor hover = palette().color(QPalette::Highlight);
            // Focus draws a stronger tint (alpha 34) than hover alone (alpha 20). Both are drawn
            // under the frame's own painting.
            hover.setAlpha(hasFocus() ? 34 : 20);
            p.fillRect(rect(), hover);
        }
        QFrame::paintEvent(event);
    }

  private:
    QHBoxLayout* layout_;
    QLabel* title_;
    QLabel* subtitle_;
    QTimer* hold_;
    bool held_ = false;
};

// The tip doubles as the accessible name. An empty tip leaves both empty; the refresh button gets
// its tip in rebuild.
QToolButton* toolButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QString sessionSign(const AgentSessionInfo& s) {
    // Handovers are checked first. Then come the user's own sessions (no owner), marked by whether
    // they were interrupted. Then come others' sessions, marked by view mode.
    if (s.handover) return QStringLiteral("⇩");
    if (!s.owner) return s.interrupted ? QStringLiteral("↻") : QStringLiteral(">_");
    return s.viewMode ? QStringLiteral("◎") : QStringLiteral("⚇");
}

// A new host key met by the sheet's requests: asked while the sheet is open, refused once it is gone.
QCoro::Task<std::optional<bool>> askSheetTrust(QPointer<SessionsSheet> sheet, QString keyType,
                                               QString keyText, std::optional<QString> label) {
    // A closed or unmounted sheet answers false, so the request is refused rather than shown with
    // no sheet behind it.
    if (!sheet || !sheet->isMounted()) co_return false;
    co_return co_await sheet->trust(std::move(keyType), std::move(keyText), std::move(label));
}

} // namespace

SessionsSheet::SessionsSheet(AppState& state, HostPtr host, std::optional<SessionsModel::Api> api,
                             QWidget* parent)
    : kit::Screen(parent), state_(state), host_(std::move(host)), title_(kit::plainLabel({}, this)),
      refresh_(toolButton(QStringLiteral("↻"), {}, this)), scroll_(new QScrollArea(this)) {
    setObjectName(QStringLiteral("sessionsSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 12, 0, 12);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 8, 0);
    title_->setObjectName(QStringLiteral("sessionsTitle"));
    title_->setWordWrap(true);
    kit::setTextRole(title_, kit::TextRole::title);
    refresh_->setObjectName(QStringLiteral("refresh"));
    header->addWidget(title_, 1);
    header->addWidget(refresh_);
    outer->addLayout(header);

    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_, 1);
    setMinimumHeight(360);

    // The default requests reach the sheet only through a QPointer, so a host-key question that
    // comes after the sheet is destroyed gets askSheetTrust's refusal. The last two arguments the
    // requests pass are ignored here.
    if (!api) {
        QPointer<SessionsSheet> self(this);
        api = SessionsModel::requestsFor(state_, host_,
                                         [self](QString type, QString text, std::optional<QString> label,
                                                QString, std::optional<QString>) {
                                             return askSheetTrust(self, std::move(type), std::move(text),
                                                                  std::move(label));
                                         });
    }
    model_ = std::make_unique<SessionsModel>(state_, host_, std::move(*api));
    // Connected before the first rebuild, so every later change of the model redraws the page; the
    // call at the end shows the model's state at construction.
    connect(model_.get(), &SessionsModel::changed, this, &SessionsSheet::rebuild);
    connect(refresh_, &QToolButton::clicked, this, [this] { model_->refresh(); });
    rebuild();
}

SessionsSheet::~SessionsSheet() = default;

QCoro::Task<std::optional<bool>> SessionsSheet::trust(QString keyType, QString keyText,
                                                      std::optional<QString> label) {
    // Without a label from the request, the prompt names the host.
    co_return co_await askTrust(this, std::move(keyType), std::move(keyText), label.value_or(host_->name));
}

void SessionsSheet::changeEvent(QEvent* event) {
    // All texts are set in rebuild, so a language change rebuilds the whole page.
    if (event->type() == QEvent::LanguageChange) rebuild();
    kit::Screen::changeEvent(event);
}

void SessionsSheet::rebuild() {
    const Texts<TerminalTexts, SessionsTexts> l;
    kit::setPlainText(title_, l.sessionsTitle(host_->name));
    refresh_->setToolTip(l.sessionsRefresh());
    refresh_->setAccessibleName(l.sessionsRefresh());
    // A new page of rows each time; the old one goes once the event that led here is over.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sessionsContent"));
    // rows_ now points into the new page. addSessionRow and addTemplateRows add to it and parent
    // their rows to its widget, so they must run only after this.
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // Only one of these is shown, in this order: spinner, error, "none" text, rows. If sessions()
    // is unset and there is neither loading nor failure, nothing shows above the divider.
    if (model_->loading()) {
        auto* spinner = new Spinner(content);
        spinner->setObjectName(QStringLiteral("sessionsLoading"));
        rows_->addWidget(spinner, 0, Qt::AlignHCenter);
        rows_->addSpacing(12);
    } else if (model_->failure()) {
        auto* row =
            new ChoiceRow(QStringLiteral("⚠"), describeError(l.catalogue(), model_->failure()), {}, content);
        row->setObjectName(QStringLiteral("sessionsError"));
        row->titleLabel()->setWordWrap(true);
        kit::setTextRole(row->titleLabel(), kit::TextRole::error);
        // The error row has no onClick, so it drops the pointing-hand cursor.
        row->setCursor(Qt::ArrowCursor);
        rows_->addWidget(row);
    } else if (model_->sessions() && model_->sessions()->empty()) {
        auto* none = kit::plainLabel(l.sessionsNone(), content);
        none->setObjectName(QStringLiteral("sessionsNone"));
        none->setContentsMargins(16, 12, 16, 12);
        rows_->addWidget(none);
    } else if (model_->sessions()) {
        for (const AgentSessionInfo& s : *model_->sessions())
            addSessionRow(s);
    }
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setEnabled(false);
    rows_->addWidget(divider);
    addTemplateRows();
    // Without the agent on the server a new session cannot start: the error row says what to do instead.
    if (!agentMissing(model_->failure())) {
        auto* fresh = new ChoiceRow(QStringLiteral("+"), l.terminalNewSession(), {}, content);
        fresh->setObjectName(QStringLiteral("newSession"));
        // A NewSession without a name: showSessions then asks for one with askNewSession.
        fresh->onClick = [this] { finish(SessionChoice{NewSession{}}); };
        rows_->addWidget(fresh);
    }
    rows_->addStretch(1);
    // The scroll area takes ownership of the new page; the old one was taken out above.
    scroll_->setWidget(content);
    content->setAutoFillBackground(false);
}

void SessionsSheet::addSessionRow(const AgentSessionInfo& s) {
    const SessionsTexts l;
    auto* row =
        new ChoiceRow(sessionSign(s), sessionTitle(l, s), sessionSubtitle(l, s), rows_->parentWidget());
    row->setObjectName(QStringLiteral("session"));
    // The session id is kept on the row so it can be found by id.
    row->setProperty("sessionId", s.id);
    // The row keeps its own copy of the session, so a click still carries it after the model's
    // list has changed.
    row->onClick = [this, s] { finish(SessionChoice{s}); };
    // The check mark is the session last opened on this host, as stored in lastSessionId.
    if (host_->lastSessionId == s.id) {
        auto* check = kit::plainLabel(QStringLiteral("✓"), row);
        check->setObjectName(QStringLiteral("current"));
        row->addTrailing(check);
    }
    // The menu is offered only for the user's own sessions that are alive. The End button below is
    // offered for every own session, alive or not.
    if (!s.owner && s.alive) {
        auto* more = toolButton(QStringLiteral("⋮"), {}, row);
        more->setObjectName(QStringLiteral("sessionMenu"));
        auto* menu = new QMenu(more);
        menu->setObjectName(QStringLiteral("sessionMenu"));
        QAction* shareIt = menu->addAction(kit::escapeMnemonics(l.sessionsShare()));
        shareIt->setData(QStringLiteral("share"));
        // Share and Hand over run the same step and differ only in the handover flag.
        connect(shareIt, &QAction::triggered, this, [this, s] { spawn(share(s, false)); });
        QAction* handIt = menu->addAction(kit::escapeMnemonics(l.sessionsHandOver()));
        handIt->setData(QStringLiteral("handover"));
        connect(handIt, &QAction::triggered, this, [this, s] { spawn(share(s, true)); });
        // Stop sharing appears only while the session is shared with someone.
        if (!s.shares.isEmpty()) {
            QAction* stop = menu->addAction(kit::escapeMnemonics(l.sessionsStopSharing()));
            stop->setData(QStringLiteral("unshare"));
            connect(stop, &QAction::triggered, this, [this, s] { spawn(stopSharing(s)); });
        }
        // The menu is a child of its button, so it goes with the row when the page is rebuilt.
        connect(more, &QToolButton::clicked, menu,
                [menu, more] { kit::popupInWindow(menu, more, more->rect()); });
        row->addTrailing(more);
    }
    if (!s.owner) {
        auto* end = toolButton(QStringLiteral("✕"), l.sessionsEnd(), row);
        end->setObjectName(QStringLiteral("endSession"));
        connect(end, &QToolButton::clicked, this, [this, s] { spawn(endSession(s)); });
        row->addTrailing(end);
    }
    rows_->addWidget(row);
}

void SessionsSheet::addTemplateRows() {
    // An int index is captured for the long press. deleteTemplate checks it again, because the
    // list may change before it runs.
    for (int i = 0; i < int(host_->templates.size()); ++i) {
        const SessionTemplate& t = host_->templates[size_t(i)];
        QStringList detail;
        if (t.dir) detail << *t.dir;
        // The command is shown after "$ " only when it is non-empty. A directory is shown whenever
        // it is set. The parts are joined by two spaces.
        if (t.cmd && !t.cmd->isEmpty()) detail << QStringLiteral("$ ") + *t.cmd;
        auto* row = new ChoiceRow(QStringLiteral("⚑"), t.name, detail.join(QStringLiteral("  ")),
                                  rows_->parentWidget());
        row->setObjectName(QStringLiteral("template"));
        // The template is copied into the handler and turned into a NewSession with the model's
        // current session names.
        row->onClick = [this, t] { finish(SessionChoice{NewSession::fromTemplate(t, model_->names())}); };
        // A long press or the context menu on a template asks whether to delete it.
        row->onLongPress = [this, i] { spawn(deleteTemplate(i)); };
        rows_->addWidget(row);
    }
}

QCoro::Task<void> SessionsSheet::endSession(AgentSessionInfo session) {
    const Texts<CommonTexts, SessionsTexts> l;
    kit::Mounted alive(this);
    const bool sure = co_await kit::confirm(this, l.sessionsEndTitle(sessionShownName(l, session)),
                                            l.sessionsEndText(), l.commonCancel(), l.sessionsEnd());
    // The sheet may have closed while the question was open. The session is ended only if the user
    // agreed and the sheet is still mounted.
    if (!sure || !alive) co_return;
    model_->end(session.id);
}

QCoro::Task<void> SessionsSheet::share(AgentSessionInfo session, bool handover) {
    kit::Mounted alive(this);
    // No answer means the user cancelled the question about whom to share with.
    const std::optional<ShareAnswer> answer = co_await askShareUser(this, handover);
    if (!answer || !alive) co_return;
    co_await control(std::move(session), handover ? QStringLiteral("handover") : QStringLiteral("share"),
                     answer->user, answer->viewOnly);
}

QCoro::Task<void> SessionsSheet::stopSharing(AgentSessionInfo session) {
    // Unsharing names no user and does not ask for view-only.
    co_await control(std::move(session), QStringLiteral("unshare"), std::nullopt, false);
}

QCoro::Task<void> SessionsSheet::control(AgentSessionInfo session, QString ctl, std::optional<QString> user,
                                         bool view) {
    kit::Mounted alive(this);
    // Only a failure is acted on here. On success the coroutine ends with nothing more to do.
    const std::exception_ptr failure =
        (co_await model_->control(session.id, ctl, std::move(user), view)).failure;
    if (!failure || !alive) co_return;
    auto dialog = std::make_unique<kit::Dialog>();
    dialog->setObjectName(QStringLiteral("controlFailed"));
    dialog->setText(describeError(AppLocalizations::current(), failure));
    dialog->addAnswer(CommonTexts().commonOk(), kit::ButtonStyle::filled, true);
    // The overlay takes over the dialog once shown, so the unique_ptr gives it up right after.
    auto shown = kit::showDialogAny(this, dialog.get());
    dialog.release(); // owned by its overlay now
    co_await std::move(shown);
    // After the error is dismissed, the list is loaded again so it shows what the agent now
    // reports.
    if (alive) model_->refresh();
}

QCoro::Task<void> SessionsSheet::deleteTemplate(int index) {
    // The index came from the row at build time and may no longer be in range.
    if (index < 0 || index >= int(host_->templates.size())) co_return;
    const Texts<CommonTexts, SessionsTexts> l;
    // The name is copied before the await. It is how the template is found again afterwards.
    const QString name = host_->templates[size_t(index)].name;
    kit::Mounted alive(this);
    const bool sure =
        co_await kit::confirm(this, l.sessionsDeleteTemplate(name), {}, l.commonCancel(), l.commonDelete());
    if (!sure || !alive) co_return;
    // Found again by name: the list may have changed while the question was open.
    auto& list = host_->templates;
    auto it =
        std::find_if(list.begin(), list.end(), [&](const SessionTemplate& t) { return t.name == name; });
    if (it == list.end()) co_return;
    list.erase(it);
    // The rows are rebuilt before saving, so the deleted template vanishes at once, even while
    // persisting is still under way.
    rebuild();
    co_await state_.persist();
}

QCoro::Task<void> showSessions(QWidget* context, AppState& state, HostPtr host, bool replace) {
    // Without a page to show on, or without a host, nothing is shown.
    if (!context || !host) co_return;
    kit::Mounted page(context);
    // Missing passwords are asked first, before the sheet's requests need them. The page may close
    // during the asking.
    co_await askMissingPasswords(context, state, host);
    if (!page) co_return;
    auto sheet = std::make_unique<SessionsSheet>(state, host);
    auto shown = kit::showSheet<SessionChoice>(context, sheet.get());
    sheet.release(); // owned by its overlay now
    const std::optional<SessionChoice> choice = co_await std::move(shown);
    // An empty choice means the sheet was dismissed without a choice.
    if (!page || !choice) co_return;
    TerminalTarget target;
    target.host = host;
    std::exception_ptr notSaved;
    if (const auto* session = std::get_if<AgentSessionInfo>(&*choice)) {
        // Set before persisting, so the check mark follows this session next time even if saving
        // fails.
        host->lastSessionId = session->id;
        // The tab opens all the same (the id is kept in memory); the user is told that it was not saved.
        try {
            co_await state.persist();
        } catch (const nuvrel::async::Cancelled&) {
            throw; // the state went meanwhile
        } catch (...) {
            notSaved = std::current_exception();
        }
        if (!session->name.isEmpty()) target.title = session->name;
        // A handover is taken over. View mode applies only when the session is not a handover, the
        // same rule the subtitle uses.
        target.take = session->handover;
        target.view = session->viewMode && !session->handover;
    } else {
        const NewSession& fresh = std::get<NewSession>(*choice);
        // A named NewSession (from a template) opens as is. The unnamed one from the "+" row asks
        // for its details first, and cancelling that opens nothing.
        if (fresh.name) {
            target.newSession = fresh;
        } else {
            const std::optional<NewSession> asked = co_await askNewSession(context, host, state);
            if (!asked) co_return;
            target.newSession = *asked;
        }
    }
    // The awaits above may have outlived the page.
    if (!page) co_return;
    // Where messages of this window show; still there when the tab replaces the calling page.
    QPointer<QWidget> messages = kit::overlayHostFor(context);
    openTerminal(context, state, std::move(target), replace);
    // The message is shown after the tab opens, on the overlay host found before, so it appears
    // even when the tab replaced the calling page.
    if (notSaved && messages) {
        const SessionsTexts l10n;
        kit::showMessage(messages, l10n.sessionsNotSaved(describeError(l10n.catalogue(), notSaved)));
    }
}
