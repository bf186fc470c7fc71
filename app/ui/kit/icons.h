// The icons the screens draw by hand in the palette's colours, so that they follow the theme (the style's
// standard icons keep colours of their own). Screens set glyphIcon on their buttons again on every palette
// change.
#pragma once

#include <QIcon>

class QColor;

namespace kit {

enum class Glyph {
    back,  // a left arrow
    plus,  // "new"
    close, // a cross
};

// `glyph` in `color` on a transparent square of `size` logical pixels, drawn for twice that density.
QIcon glyphIcon(Glyph glyph, const QColor& color, int size);

} // namespace kit
