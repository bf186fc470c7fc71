// Menus that open from a control inside the window stay inside it, turned away from the edge they would
// cross, rather than reaching past the window's border.
#pragma once

#include <QRect>

class QMenu;
class QWidget;

namespace kit {

// Opens `menu` (without blocking) under `anchor`, a rectangle in `context`'s coordinates (a button's rect,
// or the point of a click): from its left edge rightwards, or leftwards from its right edge when the window
// ends first; below it, or above it when the window ends first.
void popupInWindow(QMenu* menu, const QWidget* context, const QRect& anchor);

} // namespace kit
