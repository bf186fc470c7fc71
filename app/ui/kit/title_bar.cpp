#include "app/ui/kit/title_bar.h"

#include "app/ui/kit/icons.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kit {

namespace {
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
    paintBack();
}

void TitleBar::addTrailing(QWidget* widget) {
    widget->setParent(this);
    layout_->addWidget(widget);
}

void TitleBar::setBackText(const QString& text) {
    back_->setToolTip(text);
    back_->setAccessibleName(text);
}

void TitleBar::paintBack() {
    back_->setIcon(glyphIcon(Glyph::back, palette().color(QPalette::WindowText), backIconSize));
}

void TitleBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) paintBack();
    QWidget::changeEvent(event);
}

} // namespace kit
