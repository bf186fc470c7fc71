// The icons and pictures the screens draw by hand in the palette's colours, so that they follow the theme
// (the style's standard icons keep colours of their own). Screens set glyphIcon on their buttons again on
// every palette change; the host list and the "New tab" dialog paint the mode sign into their rows, and the
// home screen's empty state paints the terminal picture.
#pragma once

#include <QIcon>

class QColor;
class QPainter;
class QPalette;
class QRect;
class QRectF;
class QString;
class QWidget;

namespace kit {

enum class Glyph {
    back,  // a left arrow
    plus,  // "new"
    close, // a cross
    key,   // this device's public key
    copy,  // two sheets, one over the other
};

// `glyph` in `color` on a transparent square of `size` logical pixels, drawn for twice that density.
QIcon glyphIcon(Glyph glyph, const QColor& color, int size);

// The colour of an icon on `widget`: its text colour as when enabled. A disabled button greys its icon
// by itself; an icon drawn from the disabled colours, while the page sits behind the lock, would stay
// grey once the page is enabled again.
QColor iconColor(const QWidget* widget);

// The large sign of an empty host list: a screen outline with a prompt in it, in `color`, filling `box`.
void drawTerminalPicture(QPainter& p, const QRectF& box, const QColor& color);

// A host's session mode on a rounded square tinted with the highlight colour, filling the square `box`:
// an infinity sign for persistent sessions, a prompt for a plain terminal. The painter's font is the base
// of the sign's; pen, brush and font are left as they were.
void drawModeIcon(QPainter& p, const QRect& box, bool persistent, const QPalette& palette);

} // namespace kit
