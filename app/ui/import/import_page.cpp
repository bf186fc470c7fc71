/*
 * Builds the shared frame of the import pages: a title bar whose back button pops this page, a
 * hidden filled action button in the bar's trailing slot, and a scrolling column centred and
 * capped at 720 pixels wide. Subclasses insert their rows above the column's final stretch and
 * empty it with clearColumn, which keeps that stretch.
 */
#include "app/ui/import/import_page.h"

#include "app/l10n/texts_common.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace importui {

namespace {
constexpr int maxPageWidth = 720;
constexpr int pageMargin = 16;
} // namespace

Page::Page(QWidget* parent) : kit::Screen(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bar_ = new kit::TitleBar(this);
    title_ = bar_->title();
    // Made with no text and hidden; a subclass gives it a text and shows it when it has an action
    // to offer.
    action_ = kit::makeButton({}, kit::ButtonStyle::filled, this);
    action_->setObjectName(QStringLiteral("action"));
    action_->hide();
    bar_->addTrailing(action_);
    outer->addWidget(bar_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // rows wrap to the width instead
    // Created without a parent; setWidget below hands it to the scroll area.
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(holder);
    page->setMaximumWidth(maxPageWidth);
    centre->addWidget(page);
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(pageMargin, 0, pageMargin, pageMargin);
    column_->setSpacing(4);
    // At first the stretch is the column's only item. Rows are inserted before it, so they gather
    // at the top and the spare height falls below them.
    column_->addStretch(1);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);

    connect(bar_->back(), &QToolButton::clicked, this, [this] {
        // Pops only while this page is the navigator's top, so a late click after another screen
        // was pushed leaves that screen in place.
        if (kit::Navigator* nav = navigator(); nav && nav->top() == this) nav->pop();
    });
    retranslate();
}

void Page::clearColumn() {
    // Stops at one item so the final stretch survives for the next build. deleteLater keeps a
    // widget whose own signal led here alive until its handler has returned.
    while (column_->count() > 1) {
        QLayoutItem* item = column_->takeAt(0);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

void Page::retranslate() {
    // Only the back text is set here; the title belongs to the subclass.
    bar_->setBackText(CommonTexts().commonBack());
}

void Page::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    kit::Screen::changeEvent(event);
}

} // namespace importui
