/*
 * Lets the user pick, add, edit and delete the command snippets held in AppState::snippets.
 * SnippetsSheet lists one SnippetRow per snippet and an add row. A tap closes the sheet with the
 * snippet and true; a hold (press and hold, context menu or Shift+Return) closes it with false.
 * Add, edit and delete are coroutines that change state_.snippets in memory, then call saved(),
 * which writes the list and rebuilds the rows. SnippetEditor is the dialog editSnippet shows for
 * one snippet, and showSnippets shows the sheet and returns what was chosen.
 */
#include "app/ui/terminal/snippets_sheet.h"

#include "app/core/base/spawn.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "platform/async/wait_list.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleHints>
#include <QToolButton>
#include <QVBoxLayout>

SnippetRow::SnippetRow(const Snippet& snippet, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("snippetRow"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 4, 6);
    auto* bolt = new QLabel(QStringLiteral("⚡"), this);
    row->addWidget(bolt);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    name_ = new QLabel(this);
    // Name and command are set as plain text, so a snippet is never read as rich text.
    name_->setTextFormat(Qt::PlainText);
    name_->setText(snippet.name);
    command_ = new QLabel(this);
    command_->setTextFormat(Qt::PlainText);
    command_->setText(snippet.command);
    command_->setFont(hostform::monospaced(command_));
    kit::setTextRole(command_, kit::TextRole::caption);
    texts->addWidget(name_);
    texts->addWidget(command_);
    row->addLayout(texts, 1);
    auto* change = new QToolButton(this);
    change->setObjectName(QStringLiteral("snippetEdit"));
    change->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
    change->setText(CommonTexts().commonEdit());
    change->setToolTip(CommonTexts().commonEdit());
    change->setAutoRaise(true);
    connect(change, &QToolButton::clicked, this, &SnippetRow::editClicked);
    row->addWidget(change);
    auto* del = new QToolButton(this);
    del->setObjectName(QStringLiteral("snippetDelete"));
    del->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    del->setText(CommonTexts().commonDelete());
    del->setToolTip(CommonTexts().commonDelete());
    del->setAutoRaise(true);
    connect(del, &QToolButton::clicked, this, &SnippetRow::deleteClicked);
    row->addWidget(del);

    hold_.setSingleShot(true);
    // The hold delay follows the platform's press-and-hold interval.
    hold_.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&hold_, &QTimer::timeout, this, [this] {
        // pressed_ is cleared so that the release after a hold does not also emit tapped.
        pressed_ = false;
        emit held();
    });
}

void SnippetRow::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to QFrame. A left press is taken here and starts the hold timer.
    if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
    pressed_ = true;
    hold_.start();
}

void SnippetRow::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only after a left press on this row that has not turned into a hold. tapped
    // is emitted only if the release is inside the row.
    if (event->button() != Qt::LeftButton || !pressed_) return QFrame::mouseReleaseEvent(event);
    pressed_ = false;
    hold_.stop();
    if (rect().contains(event->position().toPoint())) emit tapped();
}

void SnippetRow::contextMenuEvent(QContextMenuEvent*) {
    // The timer is stopped so that a press still running cannot emit held a second time.
    hold_.stop();
    pressed_ = false;
    emit held();
}

void SnippetRow::keyPressEvent(QKeyEvent* event) {
    // Return runs, Shift+Return types only: the keyboard's tap and hold.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier)
            emit held();
        else
            emit tapped();
        return;
    }
    QFrame::keyPressEvent(event);
}

SnippetsSheet::SnippetsSheet(AppState& state, QWidget* parent) : kit::Screen(parent), state_(state) {
    setObjectName(QStringLiteral("snippetsSheet"));
    list_ = new QVBoxLayout(this);
    list_->setContentsMargins(8, 16, 8, 16);
    list_->setSpacing(2);
    rebuild();
}

void SnippetsSheet::rebuild() {
    // Empties the layout from the front. Each item is deleted at once, but its widget is deleted
    // later.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater(); // the row whose button was clicked may be the caller
        }
        delete item;
    }
    const TerminalTexts l;
    auto* title = kit::plainLabel(l.menuSnippets(), this);
    title->setObjectName(QStringLiteral("snippetsTitle"));
    kit::setTextRole(title, kit::TextRole::title);
    title->setContentsMargins(8, 0, 8, 8);
    list_->addWidget(title);
    for (size_t i = 0; i < state_.snippets.size(); ++i) {
        // Each row's handlers hold a copy of the snippet for finishing and its index for edit and
        // remove. Both of these check the index again.
        const Snippet s = state_.snippets[i];
        auto* row = new SnippetRow(s, this);
        connect(row, &SnippetRow::tapped, this, [this, s] { finish(SnippetChoice{s, true}); });
        connect(row, &SnippetRow::held, this, [this, s] { finish(SnippetChoice{s, false}); });
        connect(row, &SnippetRow::editClicked, this, [this, i] { spawn(edit(i)); });
        connect(row, &SnippetRow::deleteClicked, this, [this, i] { spawn(remove(i)); });
        list_->addWidget(row);
    }
    auto* add = new hostform::Row(this);
    add->setObjectName(QStringLiteral("snippetAdd"));
    add->setTexts(QStringLiteral("+  ") + l.snippetAdd(), l.snippetAddHint());
    connect(add, &hostform::Row::clicked, this, [this] { spawn(this->add()); });
    list_->addWidget(add);
    // add_ keeps the newest add row; the old one is removed with the rest above.
    add_ = add;
}

std::vector<SnippetRow*> SnippetsSheet::rows() const {
    std::vector<SnippetRow*> out;
    for (int i = 0; i < list_->count(); ++i)
        if (auto* r = qobject_cast<SnippetRow*>(list_->itemAt(i)->widget())) out.push_back(r);
    return out;
}

QCoro::Task<void> SnippetsSheet::saved() {
    kit::Mounted alive(this);
    std::exception_ptr failure;
    try {
        co_await state_.saveSnippets();
    } catch (const nuvrel::async::Cancelled&) {
        throw; // the state went meanwhile: nothing to show
    } catch (...) {
        failure = std::current_exception(); // the change stays in memory
    }
    // Rows are rebuilt only if the sheet is still mounted. A failed save leaves the change in
    // memory and shows the error on the sheet.
    if (!alive) co_return;
    rebuild();
    if (failure) kit::showMessage(this, describeError(AppLocalizations::current(), failure));
}

QCoro::Task<void> SnippetsSheet::remove(size_t index) {
    if (index >= state_.snippets.size()) co_return;
    // The entry is removed from memory before saving, so a failed save still leaves it gone from
    // the list.
    state_.snippets.erase(state_.snippets.begin() + std::ptrdiff_t(index));
    co_await saved();
}

QCoro::Task<void> SnippetsSheet::add() {
    kit::Mounted alive(this);
    // With no existing snippet, the editor opens empty with the add title. Cancelling yields
    // nothing.
    std::optional<Snippet> made = co_await editSnippet(this);
    if (!alive || !made) co_return;
    state_.snippets.push_back(*made);
    co_await saved();
}

QCoro::Task<void> SnippetsSheet::edit(size_t index) {
    if (index >= state_.snippets.size()) co_return;
    kit::Mounted alive(this);
    // A copy from before the edit, used to find the entry again after the dialog.
    const Snippet before = state_.snippets[index];
    std::optional<Snippet> made = co_await editSnippet(this, before);
    if (!alive || !made) co_return;
    // The list may have changed meanwhile: the edited entry is found again by its contents.
    for (Snippet& s : state_.snippets) {
        // The first entry with the same name and command is replaced. If none matches any more,
        // the edit is dropped without saving.
        if (s.name == before.name && s.command == before.command) {
            s = *made;
            co_await saved();
            co_return;
        }
    }
}

SnippetEditor::SnippetEditor(const std::optional<Snippet>& existing, QWidget* parent)
    : kit::Dialog(QString(), parent) {
    setObjectName(QStringLiteral("snippetEditor"));
    const Texts<CommonTexts, TerminalTexts> l;
    setTitle(existing ? l.snippetEdit() : l.snippetAdd());
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("snippetName"));
    name_->setPlaceholderText(l.commonName());
    command_ = new QLineEdit(this);
    command_->setObjectName(QStringLiteral("snippetCommand"));
    command_->setPlaceholderText(l.snippetCommand());
    command_->setFont(hostform::monospaced(command_));
    auto* nameLabel = new QLabel(l.commonName(), this);
    auto* commandLabel = new QLabel(l.snippetCommand(), this);
    body()->addWidget(nameLabel);
    body()->addWidget(name_);
    body()->addWidget(commandLabel);
    body()->addWidget(command_);
    addButton(l.commonCancel(), kit::ButtonStyle::text, [this] { dismiss(); });
    addButton(l.commonSave(), kit::ButtonStyle::filled, [this] { save(); });
    // Return in the command field saves, just like the Save button.
    connect(command_, &QLineEdit::returnPressed, this, &SnippetEditor::save);
    if (existing) {
        name_->setText(existing->name);
        command_->setText(existing->command);
    }
    name_->setFocus();
}

void SnippetEditor::save() {
    const QString command = command_->text().trimmed();
    // A command that is empty after trimming keeps the dialog open with nothing saved.
    if (command.isEmpty()) return;
    const QString name = name_->text().trimmed();
    // An empty name takes the command. A name of spaces with command "ls -la" gives name "ls -la"
    // and command "ls -la".
    finish(Snippet{name.isEmpty() ? command : name, command});
}

QCoro::Task<std::optional<Snippet>> editSnippet(QWidget* context, std::optional<Snippet> existing) {
    auto editor = std::make_unique<SnippetEditor>(existing);
    auto shown = kit::showDialog<Snippet>(context, editor.get());
    // The overlay owns the editor once it is shown.
    editor.release(); // owned by its overlay now
    co_return co_await std::move(shown);
}

QCoro::Task<std::optional<SnippetChoice>> showSnippets(QWidget* context, AppState& state) {
    auto sheet = std::make_unique<SnippetsSheet>(state);
    auto shown = kit::showSheet<SnippetChoice>(context, sheet.get());
    // The overlay owns the sheet once it is shown. The result is empty when the sheet is
    // dismissed.
    sheet.release(); // owned by its overlay now
    co_return co_await std::move(shown);
}
