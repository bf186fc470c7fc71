/*
 * Lays out the bar as the back button, a title that takes the spare width, and then trailing
 * widgets and icon actions in the order they are added. Icons are drawn from glyphs in the current
 * icon colour. Each action keeps its glyph in actions_, so paintIcons can draw every icon again;
 * it runs at construction, after each new action and on every palette change.
 */
#include "app/ui/kit/title_bar.h"

#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kit {

namespace {
// One size serves both as each button's icon size and as the pixel size the glyph is drawn at.
constexpr int backIconSize = 24;
} // namespace

TitleBar::TitleBar(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), back_(new QToolButton(this)),
      title_(plainLabel({}, this)) {
    layout_->setContentsMargins(8, 8, 16, 8);
    back_->setObjectName(QStringLiteral("back"));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setIconSize(QSize(backIconSize, backIconSize));
    setTextRole(title_, TextRole::title);
    layout_->addWidget(back_);
    layout_->addWidget(title_, 1);
    // The first icons are drawn here, because no palette change arrives for the initial palette.
    paintIcons();
}

void TitleBar::addTrailing(QWidget* widget) {
    widget->setParent(this);
    layout_->addWidget(widget);
}

QToolButton* TitleBar::addIconAction(Glyph glyph, const QString& objectName) {
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(backIconSize, backIconSize));
    // The glyph is kept alongside the button so the icon can be drawn again in a new colour.
    actions_.emplace_back(button, glyph);
    layout_->addWidget(button);
    paintIcons();
    return button;
}

void TitleBar::setBackText(const QString& text) {
    back_->setToolTip(text);
    back_->setAccessibleName(text);
}

void TitleBar::paintIcons() {
    const QColor color = iconColor(this);
    back_->setIcon(glyphIcon(Glyph::back, color, backIconSize));
    for (const auto& [button, glyph] : actions_)
        button->setIcon(glyphIcon(glyph, color, backIconSize));
}

void TitleBar::changeEvent(QEvent* event) {
    // The base handler still runs after the icons are drawn again.
    if (event->type() == QEvent::PaletteChange) paintIcons();
    QWidget::changeEvent(event);
}

} // namespace kit
