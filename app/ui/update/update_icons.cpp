/*
 * Draws the three update signs as stroked lines, arcs and open arrowheads. Each shape is placed at
 * fractions of the logical size s, with a pen width of s/12.
 */
#include "app/ui/update/update_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Draws an open arrowhead as two strokes that meet at tip. The points (-length, ±length) are
// rotated around the tip, with y pointing down. At 0 degrees the arrow points right; at 90 degrees
// the points land above the tip, so it points down.
void arrowHead(QPainter& p, QPointF tip, qreal angleDeg, qreal length) {
    QPainterPath head;
    head.moveTo(tip);
    QTransform t;
    t.translate(tip.x(), tip.y());
    t.rotate(angleDeg);
    head.moveTo(t.map(QPointF(-length, -length)));
    head.lineTo(tip);
    head.lineTo(t.map(QPointF(-length, length)));
    p.drawPath(head);
}

} // namespace

QIcon updateSignIcon(UpdateSign sign, const QColor& color, int size) {
    const qreal scale = 2.0;
    // The pixmap has twice the pixels with a device pixel ratio of 2. Drawing stays in logical
    // units, and the icon stays sharp on dense screens.
    QPixmap pm(QSize(size, size) * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPen pen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
    switch (sign) {
    case UpdateSign::update:
        p.drawLine(QPointF(s / 2, s * 0.15), QPointF(s / 2, s * 0.65));
        arrowHead(p, QPointF(s / 2, s * 0.65), 90, s * 0.17);
        p.drawLine(QPointF(s * 0.2, s * 0.85), QPointF(s * 0.8, s * 0.85));
        break;
    case UpdateSign::restart:
        // QPainter arc angles are in sixteenths of a degree: this is a 300-degree arc that starts
        // at 100 degrees.
        p.drawArc(ring, 100 * 16, 300 * 16);
        arrowHead(p, QPointF(s * 0.45, s * 0.2), 0, s * 0.12);
        break;
    case UpdateSign::refresh:
        p.drawArc(ring, 20 * 16, 150 * 16);
        p.drawArc(ring, 200 * 16, 150 * 16);
        arrowHead(p, QPointF(s * 0.78, s * 0.4), 80, s * 0.11);
        arrowHead(p, QPointF(s * 0.22, s * 0.6), 260, s * 0.11);
        break;
    }
    p.end();
    return QIcon(pm);
}
