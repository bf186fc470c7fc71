// Box-drawing (U+2500-U+257F) and block-element (U+2580-U+259F) characters drawn from the cell's own
// geometry instead of the font: a font's glyphs are shorter or narrower than the cell, which leaves gaps
// between lines meant to join from cell to cell (panel frames, pane borders, stacked blocks).
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace nuvrel::terminal {

bool isCellGraphic(char32_t ch);
// Fills `cell` (in the painter's coordinates) with the character in `colour`; false for any other character.
bool drawCellGraphic(QPainter& p, char32_t ch, const QRectF& cell, const QColor& colour);

} // namespace nuvrel::terminal
