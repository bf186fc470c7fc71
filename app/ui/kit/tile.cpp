/*
 * Builds one tile as a horizontal row: leading widgets, then a column holding the title over the
 * caption that takes the spare width, then trailing widgets. Leading widgets are inserted before
 * the text column by counting them, and trailing ones are appended at the end. setClickable
 * switches the cursor, the keyboard focus and the mouse and key handlers together, and all of them
 * emit the same clicked signal.
 */
#include "app/ui/kit/tile.h"

#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kit {

Tile::Tile(TileDensity density, QWidget* parent)
    : QFrame(parent), title_(plainLabel({}, this)), subtitle_(plainLabel({}, this)),
      layout_(new QHBoxLayout(this)) {
    auto* texts = new QVBoxLayout;
    // With no text interaction the title label does not take mouse presses for itself.
    title_->setTextInteractionFlags(Qt::NoTextInteraction);
    setTextRole(subtitle_, TextRole::caption);
    // Compact keeps each label on one line with a 40-pixel floor and leaves no right margin, so
    // trailing widgets reach the edge; roomy lets both labels wrap.
    if (density == TileDensity::compact) {
        layout_->setContentsMargins(8, 4, 0, 4);
        texts->setSpacing(0);
        title_->setMinimumWidth(40);
        subtitle_->setMinimumWidth(40);
    } else {
        layout_->setContentsMargins(16, 8, 16, 8);
        layout_->setSpacing(16);
        texts->setSpacing(2);
        title_->setWordWrap(true);
        subtitle_->setWordWrap(true);
    }
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    layout_->addLayout(texts, 1);
}

void Tile::setTexts(const QString& title, const QString& subtitle) {
    setPlainText(title_, title);
    setPlainText(subtitle_, subtitle);
    // An empty subtitle hides the caption, so a one-line tile leaves no blank gap under its title.
    subtitle_->setVisible(!subtitle.isEmpty());
    setAccessibleName(title);
}

void Tile::addLeading(QWidget* widget) {
    widget->setParent(this);
    // leading_ counts the leading widgets inserted so far, so each new one lands after the earlier
    // ones and before the texts: with two leading widgets at 0 and 1, the text column sits at 2.
    layout_->insertWidget(leading_++, widget, 0, Qt::AlignVCenter);
}

void Tile::addTrailing(QWidget* widget) {
    widget->setParent(this);
    layout_->addWidget(widget, 0, Qt::AlignVCenter);
}

void Tile::setClickable(bool clickable) {
    clickable_ = clickable;
    if (clickable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Only a clickable tile takes focus, so Tab skips plain rows, and only a focused tile receives
    // the Enter and Space presses.
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
}

void Tile::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the tile, so pressing and then dragging off it does not click.
    if (clickable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void Tile::keyPressEvent(QKeyEvent* event) {
    if (clickable_ &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace kit
