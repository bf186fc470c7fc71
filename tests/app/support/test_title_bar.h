// The one title bar of the pages: what a page's top must be, checked the same way on every page, and the
// ink of an icon as it shows on the screen.
#pragma once

#include "app/l10n/texts_common.h"
#include "app/ui/kit/title_bar.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QToolButton>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

namespace titlebar {

// How many pixels of `w`, as the window shows it now, are of `color` (within a small distance).
inline int inkOf(QWidget* w, const QColor& color) {
    QWidget* window = w->window();
    const QImage picture = window->grab(QRect(w->mapTo(window, QPoint(0, 0)), w->size()))
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <
                30)
                ++n;
        }
    return n;
}

// The text colour of the page as when enabled.
inline QColor textColor(QWidget* page) {
    return page->palette().color(QPalette::Active, QPalette::WindowText);
}

// The page's top is the kit's title bar: one bar, at the top, titled `title`, whose back button is the only
// back button of the page, named in the page's language and drawn as the arrow in the text colour.
inline ::testing::AssertionResult hasTheTitleBar(QWidget* page, const QString& title) {
    const auto bars = page->findChildren<kit::TitleBar*>();
    if (bars.size() != 1) return ::testing::AssertionFailure() << bars.size() << " title bars";
    kit::TitleBar* bar = bars.front();
    if (!bar->isVisible() || bar->mapTo(page, QPoint(0, 0)) != QPoint(0, 0))
        return ::testing::AssertionFailure() << "the bar is not at the top";
    if (bar->title()->text() != title)
        return ::testing::AssertionFailure() << "titled " << bar->title()->text().toStdString();
    const QString back = CommonTexts().commonBack();
    for (auto* b : page->findChildren<QToolButton*>())
        if (b != bar->back() && b->isVisible() &&
            (b->toolTip() == back || b->objectName().contains(QStringLiteral("back"), Qt::CaseInsensitive)))
            return ::testing::AssertionFailure() << "another back button: " << b->objectName().toStdString();
    if (bar->back()->toolTip() != back)
        return ::testing::AssertionFailure()
               << "the back button says " << bar->back()->toolTip().toStdString();
    if (inkOf(bar->back(), textColor(page)) < 20)
        return ::testing::AssertionFailure() << "the arrow is not drawn in the text colour";
    return ::testing::AssertionSuccess();
}

} // namespace titlebar
