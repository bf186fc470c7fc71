/*
 * Keeps a copy/cancel bar over a terminal view while a selection exists. The constructor chains
 * onto the view's selection callback and filters the view's events. Selection changes update
 * hasSelection_, and pointer moves update pointerY_. place() then shows or hides the bar and picks
 * its edge through coversAt().
 */
#include "app/ui/terminal/selection_bar.h"

#include "app/l10n/texts_terminal.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/terminal/terminal_shortcuts.h"
#include "platform/terminal/view/terminal_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <cmath>

using nuvrel::terminal::TerminalView;

SelectionBar::SelectionBar(TerminalView& view)
    : QFrame(&view), view_(view), copy_(new QToolButton(this)), cancel_(new QToolButton(this)) {
    setObjectName(QStringLiteral("selectionBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFrameShape(QFrame::StyledPanel);

    copy_->setObjectName(QStringLiteral("selectionCopy"));
    copy_->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy"), style()->standardIcon(QStyle::SP_FileIcon)));
    copy_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy_->setAutoRaise(true);
    cancel_->setObjectName(QStringLiteral("selectionCancel"));
    cancel_->setIcon(QIcon::fromTheme(QStringLiteral("window-close"),
                                      style()->standardIcon(QStyle::SP_TitleBarCloseButton)));
    cancel_->setAutoRaise(true);
    // Clicks on the bar must not take the keyboard focus away from the terminal.
    copy_->setFocusPolicy(Qt::NoFocus);
    cancel_->setFocusPolicy(Qt::NoFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 4, 2);
    row->addWidget(copy_);
    row->addStretch(1);
    row->addWidget(cancel_);

    connect(copy_, &QToolButton::clicked, this, &SelectionBar::copy);
    connect(cancel_, &QToolButton::clicked, this, &SelectionBar::cancel);

    // The earlier callback still runs first. The QPointer turns the chained part into a no-op if
    // the bar is deleted before the view.
    QPointer<SelectionBar> self(this);
    auto before = std::move(view.onSelectionChanged);
    view.onSelectionChanged = [self, before] {
        if (before) before();
        if (self) self->selectionChanged();
    };
    view.installEventFilter(this);
    retranslate();
    // A selection may already exist when the bar is made, so the state is read once here.
    hasSelection_ = view.hasSelection();
    place();
}

SelectionBar::~SelectionBar() = default;

void SelectionBar::copy() {
    // Nothing is shown when the copy fails. The message uses the terminal background to blend with
    // the view.
    if (!copyTerminalSelection(view_)) return;
    kit::setMessageGround(&view_, view_.theme().background);
    kit::showMessage(&view_, TerminalTexts().selectionCopied(), copiedDuration);
}

void SelectionBar::cancel() {
    view_.clearSelection();
}

void SelectionBar::selectionChanged() {
    hasSelection_ = view_.hasSelection();
    place();
}

// The bar's pixel band [from, to) is compared with row bands. Take rowH 20, origin 0, view height
// 400 and bar height 30 at the bottom: the band is 370–400. Row 18 spans 360–380, so it overlaps.
bool SelectionBar::coversAt(bool bottom, int height) const {
    const int from = bottom ? view_.height() - height : 0;
    const int to = bottom ? view_.height() : height; // exclusive
    const double rowH = view_.cellSize().height();
    const double top = view_.gridOrigin().y();
    const auto rowOverlaps = [&](int first, int last) {
        return top + first * rowH < to && top + (last + 1) * rowH > from;
    };
    if (hasSelection_ && rowOverlaps(view_.selectionTopRow(), view_.selectionBottomRow())) return true;
    // Checking rowH > 0 guards the division. floor puts a pointer above the grid origin on a
    // negative row, not on row 0.
    if (pointerY_ && rowH > 0) {
        const int row = static_cast<int>(std::floor((*pointerY_ - top) / rowH));
        if (rowOverlaps(row, row)) return true;
    }
    return false;
}

void SelectionBar::place() {
    setVisible(hasSelection_);
    if (!hasSelection_) return;
    const int h = sizeHint().height();
    // The bar moves only when its edge is covered and the other edge is not; if both are covered
    // it stays put.
    if (coversAt(atBottom_, h) && !coversAt(!atBottom_, h)) atBottom_ = !atBottom_;
    setGeometry(0, atBottom_ ? view_.height() - h : 0, view_.width(), h);
    raise();
}

void SelectionBar::retranslate() {
    const TerminalTexts l10n;
    copy_->setText(l10n.selectionCopy());
    cancel_->setToolTip(l10n.selectionCancel());
    cancel_->setAccessibleName(l10n.selectionCancel());
}

bool SelectionBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_) {
        switch (event->type()) {
        case QEvent::Resize:
            place();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            // Only the y position is stored. coversAt uses it at the next place().
            pointerY_ = static_cast<int>(static_cast<QMouseEvent*>(event)->position().y());
            break;
        case QEvent::Leave:
            pointerY_.reset();
            break;
        default:
            break;
        }
    }
    // Events are observed, never consumed, so the terminal still gets them.
    return QFrame::eventFilter(watched, event);
}

void SelectionBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QFrame::changeEvent(event);
}
