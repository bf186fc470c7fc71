/*
 * Provides two in-window dialogs for terminal sessions. NewSessionDialog collects an optional
 * session name, a create-directory switch, a command, an optional user to share with and
 * view-only. update() re-checks the fields on every edit, setting field errors, showing the name-
 * and share-dependent options and enabling Start. start() builds a NewSession, can first add a
 * session template to the host and persist the state, then finishes. ShareDialog asks for one
 * server user, plus view-only unless it is a hand-over. askNewSession and askShareUser show each
 * dialog and hand it to its overlay.
 */
#include "app/ui/terminal/new_session_dialog.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_sessions.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/overlay.h"
#include "platform/async/wait_list.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

void plainField(hostform::TextField* field, const QString& label, const QString& hint) {
    field->setLabel(label);
    field->edit()->setPlaceholderText(hint);
    field->edit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
}

// An empty share field means no sharing, which is allowed.
bool emptyOrValidUser(const QString& user) {
    return user.isEmpty() || isValidServerUser(user);
}

} // namespace

NewSessionDialog::NewSessionDialog(AppState& state, HostPtr host, QWidget* parent)
    : kit::Dialog({}, parent), state_(state), host_(std::move(host)), name_(new hostform::TextField(this)),
      create_(new QCheckBox(this)), command_(new hostform::TextField(this)), template_(new QCheckBox(this)),
      share_(new hostform::TextField(this)), viewOnly_(new QCheckBox(this)) {
    setObjectName(QStringLiteral("newSessionDialog"));
    const Texts<CommonTexts, TerminalTexts, SessionsTexts> l;
    setTitle(l.terminalNewSession());
    plainField(name_, l.newSessionName(), QStringLiteral("web"));
    plainField(command_, l.newSessionRun(), QStringLiteral("htop"));
    plainField(share_, l.newSessionShareWith(), QStringLiteral("bob"));
    create_->setObjectName(QStringLiteral("createDir"));
    create_->setChecked(true);
    template_->setObjectName(QStringLiteral("saveTemplate"));
    template_->setText(l.newSessionSaveTemplate());
    viewOnly_->setObjectName(QStringLiteral("viewOnly"));
    viewOnly_->setText(l.sessionsViewOnlySwitch());
    for (QWidget* w : std::initializer_list<QWidget*>{name_, create_, command_, template_, share_, viewOnly_})
        body()->addWidget(w);
    for (auto* f : {name_, command_, share_}) {
        connect(f->edit(), &QLineEdit::textChanged, this, &NewSessionDialog::update);
        // Return starts only when the fields pass, just like the enabled Start button.
        connect(f->edit(), &QLineEdit::returnPressed, this, [this] {
            if (canStart()) spawn(start());
        });
    }
    addButton(l.commonCancel(), kit::ButtonStyle::text, [this] { dismiss(); });
    start_ = addButton(l.newSessionStart(), kit::ButtonStyle::filled, [this] { spawn(start()); });
    start_->setObjectName(QStringLiteral("start"));
    setMinimumWidth(440);
    setFocusProxy(name_->edit());
    update();
}

// An empty name is allowed; only a non-empty name must be valid.
bool NewSessionDialog::canStart() const {
    const QString name = name_->edit()->text().trimmed();
    return (name.isEmpty() || isValidSessionName(name)) && emptyOrValidUser(share_->edit()->text().trimmed());
}

void NewSessionDialog::update() {
    const Texts<TerminalTexts, SessionsTexts> l;
    const QString name = name_->edit()->text().trimmed();
    const bool named = !name.isEmpty() && isValidSessionName(name);
    // The name error shows only for non-empty text that fails the rule.
    name_->setError(name.isEmpty() || named ? std::nullopt : std::optional<QString>(l.templateNameRule()));
    create_->setText(l.newSessionCreateDir(name));
    // The directory and template options need a valid name and hide otherwise; view-only shows as
    // soon as any user is typed.
    create_->setVisible(named);
    template_->setVisible(named);
    const QString user = share_->edit()->text().trimmed();
    share_->setError(emptyOrValidUser(user) ? std::nullopt : std::optional<QString>(l.newSessionBadUser()));
    viewOnly_->setVisible(!user.isEmpty());
    start_->setEnabled(canStart());
}

// Example: name "web" with the box checked gives name "web", cwd "~/web" and mkdir true. An empty
// name gives no name, no cwd and mkdir false, whatever the hidden box says. cmd is always set,
// even when empty.
NewSession NewSessionDialog::result() const {
    NewSession s;
    const QString name = name_->edit()->text().trimmed();
    if (!name.isEmpty()) s.name = name;
    if (!name.isEmpty() && create_->isChecked()) s.cwd = QStringLiteral("~/") + name;
    s.mkdir = !name.isEmpty() && create_->isChecked();
    s.cmd = command_->edit()->text().trimmed();
    if (const QString user = share_->edit()->text().trimmed(); !user.isEmpty()) s.shareWith = user;
    s.viewOnly = viewOnly_->isChecked();
    return s;
}

QCoro::Task<void> NewSessionDialog::start() {
    // starting_ blocks a second start while persist() is awaited; it is never cleared, because the
    // dialog finishes afterwards.
    if (!canStart() || starting_) co_return;
    starting_ = true;
    const NewSession s = result();
    // A template is saved only for a named session with the box checked. Its directory is the cwd,
    // absent without a directory, and its command is set only when non-empty.
    if (s.name && template_->isChecked()) {
        SessionTemplate t;
        t.name = *s.name;
        t.dir = s.cwd;
        if (s.cmd && !s.cmd->isEmpty()) t.cmd = s.cmd;
        // The template is added to the host in memory first, and persist() then writes the state.
        host_->templates.push_back(t);
        kit::Mounted alive(this);
        try {
            co_await state_.persist();
        } catch (const nuvrel::async::Cancelled&) {
            throw; // the state went meanwhile: no session to start with it
        } catch (...) {
            // The session still starts; the template stays in memory and is saved with the next change.
            Diag::log(QStringLiteral("sessions: template not saved"));
            if (alive)
                kit::showMessage(this, describeError(AppLocalizations::current(), std::current_exception()));
        }
        // If the dialog is gone after persist(), finish is not called.
        if (!alive) co_return;
    }
    finish(s);
}

QCoro::Task<std::optional<NewSession>> askNewSession(QWidget* context, HostPtr host, AppState& state) {
    auto dialog = std::make_unique<NewSessionDialog>(state, std::move(host));
    auto shown = kit::showDialog<NewSession>(context, dialog.get());
    // Released only after showDialog has taken the dialog, so a throw before this point still
    // deletes it.
    dialog.release(); // owned by its overlay now
    co_return co_await std::move(shown);
}

ShareDialog::ShareDialog(bool handover, QWidget* parent)
    : kit::Dialog({}, parent), user_(new hostform::TextField(this)) {
    setObjectName(QStringLiteral("shareDialog"));
    const Texts<CommonTexts, SessionsTexts> l;
    setTitle(handover ? l.sessionsHandOverTitle() : l.sessionsShareTitle());
    setText(handover ? l.sessionsHandOverText() : l.sessionsShareText());
    plainField(user_, l.sessionsUserField(), QStringLiteral("bob"));
    body()->addWidget(user_);
    // viewOnly_ exists only for sharing; answer() treats its absence as false.
    if (!handover) {
        viewOnly_ = new QCheckBox(l.sessionsViewOnlySwitch(), this);
        viewOnly_->setObjectName(QStringLiteral("viewOnly"));
        body()->addWidget(viewOnly_);
    }
    addButton(l.commonCancel(), kit::ButtonStyle::text, [this] { dismiss(); });
    confirm_ = addButton(handover ? l.sessionsHandOverButton() : l.sessionsShareButton(),
                         kit::ButtonStyle::filled, [this] { answer(); });
    confirm_->setObjectName(QStringLiteral("confirm"));
    // Confirm stays disabled until the trimmed text is a valid server user.
    confirm_->setEnabled(false);
    connect(user_->edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { confirm_->setEnabled(isValidServerUser(text.trimmed())); });
    connect(user_->edit(), &QLineEdit::returnPressed, this, &ShareDialog::answer);
    setMinimumWidth(440);
    setFocusProxy(user_->edit());
}

void ShareDialog::answer() {
    const QString user = user_->edit()->text().trimmed();
    // Return bypasses the disabled button, so the user is checked again here.
    if (!isValidServerUser(user)) return;
    finish(ShareAnswer{user, viewOnly_ && viewOnly_->isChecked()});
}

QCoro::Task<std::optional<ShareAnswer>> askShareUser(QWidget* context, bool handover) {
    auto dialog = std::make_unique<ShareDialog>(handover);
    auto shown = kit::showDialog<ShareAnswer>(context, dialog.get());
    dialog.release(); // owned by its overlay now
    co_return co_await std::move(shown);
}
