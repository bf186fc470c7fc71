/*
 * Draws the kit's hand-made icons with QPainter, in colours handed in by the caller or taken from
 * the palette. glyphIcon renders one glyph into a double-density pixmap and wraps it as a QIcon.
 * The two picture functions paint straight onto the caller's painter inside a box and restore its
 * state afterwards. iconColor gives the colour that buttons pass to glyphIcon.
 */
#include "app/ui/kit/icons.h"

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QWidget>
#include <algorithm>

namespace kit {

// The pixmap has 2*size physical pixels per side at device pixel ratio 2, so the painter still
// works in logical units from 0 to size. For example, size 20 gives a 40 by 40 pixmap drawn on a
// 20 by 20 grid.
QIcon glyphIcon(Glyph glyph, const QColor& color, int size) {
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // Back, plus and close use this pen, s/10 + 0.6 wide (2.6 at size 20). Key and copy replace it
    // with their own.
    p.setPen(QPen(color, s / 10.0 + 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
    case Glyph::back:
        // A horizontal shaft across the middle, plus a chevron whose tip meets the shaft's left
        // end at (0.2, 0.5).
        p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
        p.drawPolyline(
            QPolygonF({QPointF(s * 0.45, s * 0.25), QPointF(s * 0.2, s * 0.5), QPointF(s * 0.45, s * 0.75)}));
        break;
    case Glyph::plus:
        p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
        p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
        break;
    case Glyph::close:
        // Two diagonals from 0.28 to 0.72 of the square that cross at its centre.
        p.drawLine(QPointF(s * 0.28, s * 0.28), QPointF(s * 0.72, s * 0.72));
        p.drawLine(QPointF(s * 0.72, s * 0.28), QPointF(s * 0.28, s * 0.72));
        break;
    case Glyph::key: {
        // A ring and a shaft with two bits on a 24 grid, in a finer line than the others': at their weight
        // the bits run together.
        const double u = s / 24.0;
        p.setPen(QPen(color, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawEllipse(QPointF(7.5 * u, 12 * u), 4.5 * u, 4.5 * u);
        p.drawPolyline(
            QPolygonF({QPointF(12 * u, 12 * u), QPointF(21 * u, 12 * u), QPointF(21 * u, 16 * u)}));
        p.drawLine(QPointF(17 * u, 12 * u), QPointF(17 * u, 15 * u));
        break;
    }
    case Glyph::copy: {
        // On the same 24 grid as the key. The front sheet is a rounded square from 9 to 20, and
        // the back sheet is an open polyline that shows only its top-left edge, stopping short
        // where the front sheet covers it.
        const double u = s / 24.0;
        p.setPen(QPen(color, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawRoundedRect(QRectF(9 * u, 9 * u, 11 * u, 11 * u), 2 * u, 2 * u);
        p.drawPolyline(QPolygonF({QPointF(5 * u, 15 * u), QPointF(4 * u, 15 * u), QPointF(4 * u, 4 * u),
                                  QPointF(15 * u, 4 * u), QPointF(15 * u, 5 * u)}));
        break;
    }
    }
    return QIcon(pm);
}

// u is a 64th of the box's shorter side, so the picture stays square and is anchored at the box's
// top-left corner. For example, a 128 by 96 box gives u = 1.5 and a frame from (6,12) to (90,84).
void drawTerminalPicture(QPainter& p, const QRectF& box, const QColor& color) {
    // Laid out on a 64 by 64 grid.
    const double u = std::min(box.width(), box.height()) / 64.0;
    auto at = [&](double x, double y) { return box.topLeft() + QPointF(x * u, y * u); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4 * u));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(at(4, 8), at(60, 56)), 8 * u, 8 * u);
    p.drawPolyline(QPolygonF({at(16, 22), at(26, 32), at(16, 42)}));
    p.drawLine(at(32, 42), at(46, 42));
    p.restore();
}

// Only the box height is used as the side. The corner radius and the font's pixel size come from
// it in integer arithmetic. For example, side 36 gives radius 9, a 24 px infinity sign and a 14 px
// prompt.
void drawModeIcon(QPainter& p, const QRect& box, bool persistent, const QPalette& palette) {
    const int side = box.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.color(QPalette::Highlight);
    fill.setAlpha(40);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, side / 4, side / 4);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(persistent ? side * 2 / 3 : side * 2 / 5);
    p.setFont(f);
    p.setPen(palette.color(QPalette::Highlight));
    // The infinity sign sits low in its line.
    p.drawText(box.adjusted(0, persistent ? -side / 12 : 0, 0, 0), Qt::AlignCenter,
               persistent ? QStringLiteral("\u221E") : QStringLiteral(">_"));
    p.restore();
}

// Names the Active group explicitly. palette().color(role) alone would follow the widget's current
// state.
QColor iconColor(const QWidget* widget) {
    return widget->palette().color(QPalette::Active, QPalette::WindowText);
}

} // namespace kit
