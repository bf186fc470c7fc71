/*
 * Works out a global position for a QMenu so it opens beside an anchor rectangle and stays within
 * its widget's window, flipping to the other side when it would run out, then clamping.
 */
#include "app/ui/kit/popup_menu.h"

#include <QMenu>
#include <QWidget>
#include <algorithm>

namespace kit {

void popupInWindow(QMenu* menu, const QWidget* context, const QRect& anchor) {
    const QWidget* window = context->window();
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect at(context->mapToGlobal(anchor.topLeft()), anchor.size());
    const QSize size = menu->sizeHint();
    int x = at.left();
    // right() + 1 is the first pixel past the window. Example: window 0..799, anchor left 700,
    // menu 200 wide: 900 > 800, so the menu's right edge is lined up with the anchor's.
    if (x + size.width() > inside.right() + 1) x = at.right() + 1 - size.width();
    // When the menu is wider than the window, max wins and it starts at the window's left edge.
    // The same holds for height below.
    x = std::max(inside.left(), std::min(x, inside.right() + 1 - size.width()));
    int y = at.bottom() + 1;
    if (y + size.height() > inside.bottom() + 1) y = at.top() - size.height();
    y = std::max(inside.top(), std::min(y, inside.bottom() + 1 - size.height()));
    menu->popup(QPoint(x, y));
}

} // namespace kit
