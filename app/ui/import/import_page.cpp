#include "app/ui/import/import_page.h"

#include "app/l10n/app_localizations.h"
#include "app/ui/kit/icons.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace importui {

namespace {
constexpr int backIconSize = 24;
constexpr int maxPageWidth = 720;
constexpr int pageMargin = 16;
} // namespace

Page::Page(QWidget* parent) : kit::Screen(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("back"));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setIconSize(QSize(backIconSize, backIconSize));
    title_ = kit::plainLabel({}, this);
    kit::setTextRole(title_, kit::TextRole::title);
    action_ = kit::makeButton({}, kit::ButtonStyle::filled, this);
    action_->setObjectName(QStringLiteral("action"));
    action_->hide();
    bar->addWidget(back_);
    bar->addWidget(title_, 1);
    bar->addWidget(action_);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // rows wrap to the width instead
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(holder);
    page->setMaximumWidth(maxPageWidth);
    centre->addWidget(page);
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(pageMargin, 0, pageMargin, pageMargin);
    column_->setSpacing(4);
    column_->addStretch(1);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);

    connect(back_, &QToolButton::clicked, this, [this] {
        if (kit::Navigator* nav = navigator(); nav && nav->top() == this) nav->pop();
    });
    restyle();
}

void Page::clearColumn() {
    while (column_->count() > 1) {
        QLayoutItem* item = column_->takeAt(0);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

void Page::restyle() {
    const auto& l = AppLocalizations::current();
    back_->setIcon(kit::glyphIcon(kit::Glyph::back, palette().color(QPalette::WindowText), backIconSize));
    back_->setToolTip(l.commonBack());
    back_->setAccessibleName(l.commonBack());
}

void Page::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) restyle();
    kit::Screen::changeEvent(event);
}

} // namespace importui
