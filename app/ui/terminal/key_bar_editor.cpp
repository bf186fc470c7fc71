/*
 * Builds the key-bar settings page. It shows one draggable, removable row per key in the bar, a
 * two-rows switch, a defaults button and an add button for each catalogue key not yet in the bar.
 * The controls never edit widgets directly. Each builds a change to the settings and passes it to
 * save(), which runs an asynchronous settings update. rebuild() redraws the whole page whenever
 * the settings report a change. Reordering runs in eventFilter on each row: a press records the
 * row's index, moving past the drag distance shows the drop line, and release calls moveKey with
 * dropIndex.
 */
#include "app/ui/terminal/key_bar_editor.h"

#include "app/core/base/spawn.h"
#include "app/core/hosts/bar_keys.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"
#include "app/ui/kit/flow_layout.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/title_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Dynamic property on each row frame holding its index in barKeys; eventFilter reads it at the
// press.
constexpr const char* indexProperty = "keyIndex";

QFont monospaced(const QWidget* like) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(like->font().pointSizeF());
    return f;
}

// The editor may be destroyed while the update runs, which is why it is held by QPointer and
// checked through Mounted. A failure is caught whatever its type and shown as a message only if
// the page still exists.
QCoro::Task<void> applyChange(QPointer<KeyBarEditor> editor, AppSettings* settings,
                              std::function<void(AppSettings&)> change) {
    kit::Mounted alive(editor.data());
    std::exception_ptr failure;
    try {
        co_await settings->update(std::move(change));
    } catch (...) {
        failure = std::current_exception();
    }
    // The new keys are in force already; only saving them failed.
    if (failure && alive)
        kit::showMessage(editor.data(), describeError(AppLocalizations::current(), failure));
}

} // namespace

KeyBarEditor::KeyBarEditor(AppState& state, QWidget* parent) : kit::Screen(parent), state_(state) {
    setObjectName(QStringLiteral("keyBarEditor"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    bar_ = new kit::TitleBar(this);
    back_ = bar_->back();
    back_->setObjectName(QStringLiteral("keyBarBack"));
    connect(back_, &QToolButton::clicked, this, [this] {
        if (auto* nav = navigator()) nav->pop();
    });
    title_ = bar_->title();
    title_->setObjectName(QStringLiteral("keyBarTitle"));
    defaults_ = kit::makeButton(QString(), kit::ButtonStyle::text, this);
    defaults_->setObjectName(QStringLiteral("keyBarDefaults"));
    connect(defaults_, &QPushButton::clicked, this, &KeyBarEditor::restoreDefaults);
    bar_->addTrailing(defaults_);
    page->addWidget(bar_);
    auto* root = new QVBoxLayout;
    root->setContentsMargins(16, 0, 16, 16);
    page->addLayout(root, 1);

    // Toggling calls setTwoRows, which saves; rebuild blocks this signal while it sets the box
    // from the settings.
    twoRows_ = new QCheckBox(this);
    twoRows_->setObjectName(QStringLiteral("keyBarTwoRows"));
    connect(twoRows_, &QCheckBox::toggled, this, &KeyBarEditor::setTwoRows);
    root->addWidget(twoRows_);
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("keyBarHint"));
    hint_->setWordWrap(true);
    kit::setTextRole(hint_, kit::TextRole::caption);
    root->addWidget(hint_);

    scroll_ = new QScrollArea(this);
    auto* scroll = scroll_;
    scroll->setObjectName(QStringLiteral("keyBarScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);

    list_ = new QWidget(body);
    list_->setObjectName(QStringLiteral("keyBarList"));
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    dropMark_ = new QWidget(list_); // the line where a dragged row would land; outside the layout
    dropMark_->setObjectName(QStringLiteral("keyBarDropMark"));
    dropMark_->setAutoFillBackground(true);
    dropMark_->setBackgroundRole(QPalette::Highlight);
    dropMark_->hide();
    bodyLayout->addWidget(list_);

    addHeading_ = new QLabel(body);
    addHeading_->setObjectName(QStringLiteral("keyBarAddHeading"));
    addHeading_->setForegroundRole(QPalette::Highlight);
    QFont headingFont = addHeading_->font();
    headingFont.setBold(true);
    addHeading_->setFont(headingFont);
    bodyLayout->addSpacing(12);
    bodyLayout->addWidget(addHeading_);
    addPanel_ = new QWidget(body);
    addPanel_->setObjectName(QStringLiteral("keyBarAddPanel"));
    // Small buttons: this sheet wins over the application's for these buttons.
    addPanel_->setStyleSheet(QStringLiteral(
        "QPushButton { padding: 3px 10px; min-height: 18px; min-width: 28px; border-radius: 8px; }"));
    addFlow_ = new FlowLayout(addPanel_, 6);
    bodyLayout->addWidget(addPanel_);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    // rebuild runs before retranslate, so the rows exist when retranslate sets their remove texts.
    connect(&state_.settings(), &AppSettings::changed, this, &KeyBarEditor::rebuild);
    rebuild();
    retranslate();
}

KeyBarEditor::~KeyBarEditor() = default;

// ---- The steps ----

void KeyBarEditor::save(std::function<void(AppSettings&)> change) {
    spawn(applyChange(QPointer<KeyBarEditor>(this), &state_.settings(), std::move(change)));
}

void KeyBarEditor::restoreDefaults() {
    save([](AppSettings& s) {
        s.barKeys = AppSettings::defaultBarKeys();
        s.barRows = 1;
    });
}

void KeyBarEditor::setTwoRows(bool on) {
    // Nothing is saved when the switch already matches, e.g. on is true and barRows is already 2.
    if (on == (state_.settings().barRows == 2)) return;
    save([on](AppSettings& s) { s.barRows = on ? 2 : 1; });
}

void KeyBarEditor::removeKey(const QString& id) {
    const QStringList& keys = state_.settings().barKeys;
    // The bar always keeps at least one key. The count is checked again inside the change, against
    // the settings as they are when it is applied. removeOne drops only the first occurrence.
    if (keys.size() < 2 || !keys.contains(id)) return;
    save([id](AppSettings& s) {
        if (s.barKeys.size() >= 2) s.barKeys.removeOne(id);
    });
}

void KeyBarEditor::addKey(const QString& id) {
    // No duplicate check is made here; rebuild only offers add buttons for ids not already in the
    // bar.
    save([id](AppSettings& s) { s.barKeys.append(id); });
}

void KeyBarEditor::moveKey(int from, int to) {
    // The move is done on a copy, and the whole list then replaces the stored one; nothing is
    // saved when moveBarKey returns false.
    QStringList keys = state_.settings().barKeys;
    if (!moveBarKey(keys, from, to)) return;
    save([keys](AppSettings& s) { s.barKeys = keys; });
}

// Example with four rows and a drag from index 1: a pointer below the centres of rows 0, 1 and 2
// gives gap 3, which is greater than 1, so the result is 2. A pointer between the centres of rows
// 0 and 1 gives 1, the row's own place. A pointer above row 0's centre gives 0.
int KeyBarEditor::dropIndex(int from, int y) const {
    // The gap the pointer is in, counted among all rows, then counted without the dragged one.
    int gap = 0;
    for (const QFrame* row : keyRows())
        if (row->geometry().center().y() < y) ++gap;
    return gap > from ? gap - 1 : gap;
}

// ---- Drawing ----

QList<QFrame*> KeyBarEditor::keyRows() const {
    // Only QFrame widgets are counted, so the drop mark, which lives outside the layout, is never
    // listed.
    QList<QFrame*> out;
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* row = qobject_cast<QFrame*>(rows_->itemAt(i)->widget())) out << row;
    return out;
}

// Found by the object names rebuild gives each row's children.
QLabel* KeyBarEditor::rowLabel(QFrame* row) {
    return row->findChild<QLabel*>(QStringLiteral("keyLabel"));
}

QToolButton* KeyBarEditor::rowRemove(QFrame* row) {
    return row->findChild<QToolButton*>(QStringLiteral("keyRemove"));
}

QList<QPushButton*> KeyBarEditor::addButtons() const {
    QList<QPushButton*> out;
    for (int i = 0; i < addFlow_->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(addFlow_->itemAt(i)->widget())) out << b;
    return out;
}

void KeyBarEditor::rebuild() {
    // A drag in progress is dropped, because the rows and their indices are about to be replaced.
    endDrag();
    const AppSettings& settings = state_.settings();
    // Keeps the programmatic setChecked from reaching setTwoRows and saving again.
    const QSignalBlocker block(twoRows_);
    twoRows_->setChecked(settings.barRows == 2);

    // Old widgets go later: the button whose click led here may still be running its handler.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    while (QLayoutItem* item = addFlow_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    const TerminalTexts l;
    const QStringList& keys = settings.barKeys;
    const QFont mono = monospaced(this);
    for (int i = 0; i < keys.size(); ++i) {
        const QString& id = keys[i];
        auto* row = new QFrame(list_);
        row->setObjectName(QStringLiteral("keyRow"));
        row->setProperty(indexProperty, i);
        row->setFrameShape(QFrame::StyledPanel);
        row->setCursor(Qt::OpenHandCursor);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 4, 4, 4);
        const QString label = barKeyLabel(id);
        auto* name = kit::plainLabel(label.isEmpty() ? id : label, row);
        name->setObjectName(QStringLiteral("keyLabel"));
        name->setFont(mono);
        // Presses on the label fall through to the row, whose event filter handles dragging.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("keyRemove"));
        remove->setText(QStringLiteral("✕"));
        remove->setAutoRaise(true);
        remove->setToolTip(l.keyBarRemove());
        remove->setAccessibleName(l.keyBarRemove());
        // With a single key, its remove button is disabled.
        remove->setEnabled(keys.size() >= 2);
        // Overrides the row's open-hand cursor, since the button is not a drag handle.
        remove->setCursor(Qt::ArrowCursor);
        connect(remove, &QToolButton::clicked, this, [this, id] { removeKey(id); });
        h->addWidget(name, 1);
        h->addWidget(remove);
        row->installEventFilter(this);
        rows_->addWidget(row);
        // Shown now, not later by the layout: a list that shrank for a moment would lose its scroll place.
        row->show();
    }

    for (const auto& [id, label] : barKeyLabels()) {
        if (keys.contains(id)) continue;
        auto* add = kit::makeButton(label, kit::ButtonStyle::outlined, addPanel_);
        add->setObjectName(QStringLiteral("add_") + id);
        add->setFont(mono);
        add->setAccessibleName(label);
        connect(add, &QPushButton::clicked, this, [this, id = id] { addKey(id); });
        addFlow_->addWidget(add);
        add->show();
    }
    // The heading and panel hide when every catalogue key is already in the bar.
    const bool missing = addFlow_->count() > 0;
    addHeading_->setVisible(missing);
    addPanel_->setVisible(missing);
}

void KeyBarEditor::retranslate() {
    const Texts<CommonTexts, TerminalTexts> l;
    bar_->setBackText(l.commonBack());
    title_->setText(l.keyBarTitle());
    defaults_->setText(kit::escapeMnemonics(l.keyBarDefaults()));
    twoRows_->setText(kit::escapeMnemonics(l.keyBarTwoRows()));
    hint_->setText(l.keyBarHint());
    addHeading_->setText(l.keyBarAddKey());
    // Existing rows get their remove texts in place; new ones get them from rebuild.
    for (QFrame* row : keyRows()) {
        rowRemove(row)->setToolTip(l.keyBarRemove());
        rowRemove(row)->setAccessibleName(l.keyBarRemove());
    }
}

void KeyBarEditor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    kit::Screen::changeEvent(event);
}

// ---- Dragging rows ----

void KeyBarEditor::endDrag() {
    // The cursors are reset only when a press was recorded. The call is harmless when repeated.
    if (dragFrom_ >= 0) {
        for (QFrame* row : keyRows())
            row->setCursor(Qt::OpenHandCursor);
    }
    dragFrom_ = -1;
    dragging_ = false;
    dropMark_->hide();
}

void KeyBarEditor::showDropMark(int y) {
    const QList<QFrame*> rows = keyRows();
    if (rows.isEmpty()) return;
    int gap = 0;
    // Gaps are counted among all rows here, unlike dropIndex, because the line is drawn between
    // the rows as they stand.
    for (const QFrame* row : rows)
        if (row->geometry().center().y() < y) ++gap;
    const int spacing = rows_->spacing();
    // The line sits half the spacing above the row at the gap, or just below the last row. With
    // spacing 2 and a row top of 40 it sits at 38, two pixels tall, and is never placed above 0.
    const int at = gap < rows.size() ? rows[gap]->geometry().top() - spacing / 2 - 1
                                     : rows.back()->geometry().bottom() + spacing / 2;
    dropMark_->setGeometry(0, std::max(0, at), list_->width(), 2);
    dropMark_->show();
    dropMark_->raise();
}

bool KeyBarEditor::eventFilter(QObject* watched, QEvent* event) {
    auto* row = qobject_cast<QFrame*>(watched);
    // Only rows directly inside the key list are handled; everything else goes to the base filter.
    if (!row || row->parentWidget() != list_) return kit::Screen::eventFilter(watched, event);
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return kit::Screen::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Mapped into the list's coordinates so it compares with the rows' geometry.
    const int y = row->mapTo(list_, mouse->position().toPoint()).y();

    if (type == QEvent::MouseButtonPress) {
        // Other buttons are not consumed and leave any drag state untouched.
        if (mouse->button() != Qt::LeftButton) return false;
        endDrag();
        dragFrom_ = row->property(indexProperty).toInt();
        pressY_ = y;
        return true;
    }
    // Moves and releases without a recorded press pass through.
    if (dragFrom_ < 0) return false;
    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton)) return false;
        // Below the platform drag distance, a press stays a click and moves nothing.
        if (!dragging_ && std::abs(y - pressY_) >= QApplication::startDragDistance()) {
            dragging_ = true;
            row->setCursor(Qt::ClosedHandCursor);
        }
        if (dragging_) {
            showDropMark(y);
            // Past the edge of the view, the list follows the pointer.
            const QPoint inBody = list_->mapTo(scroll_->widget(), QPoint(0, y));
            scroll_->ensureVisible(0, inBody.y(), 0, 8);
        }
        return true;
    }
    // Release: a press without a drag moves nothing.
    const int from = dragFrom_;
    // A drop needs a started drag ended by the left button. The drag state is cleared before
    // moveKey starts the save.
    const bool dropped = dragging_ && mouse->button() == Qt::LeftButton;
    endDrag();
    if (dropped) moveKey(from, dropIndex(from, y));
    return true;
}
