#include "platform/terminal/view/cell_graphics.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace nuvrel::terminal {
namespace {

// The arms of U+2500..U+257F from the middle of the cell: up, right, down, left; 0 none, 1 light, 2 heavy,
// 3 double. Dashed lines, arcs and diagonals are drawn apart and carry their plain line here.
constexpr const char* kArms[] = {
    "0101", "0202", "1010", "2020", "0101", "0202", "1010", "2020", // 2500
    "0101", "0202", "1010", "2020", "0110", "0210", "0120", "0220", // 2508
    "0011", "0012", "0021", "0022", "1100", "1200", "2100", "2200", // 2510
    "1001", "1002", "2001", "2002", "1110", "1210", "2110", "1120", // 2518
    "2120", "2210", "1220", "2220", "1011", "1012", "2011", "1021", // 2520
    "2021", "2012", "1022", "2022", "0111", "0112", "0211", "0212", // 2528
    "0121", "0122", "0221", "0222", "1101", "1102", "1201", "1202", // 2530
    "2101", "2102", "2201", "2202", "1111", "1112", "1211", "1212", // 2538
    "2111", "1121", "2121", "2112", "2211", "1122", "1221", "2212", // 2540
    "1222", "2122", "2221", "2222", "0101", "0202", "1010", "2020", // 2548
    "0303", "3030", "0310", "0130", "0330", "0013", "0031", "0033", // 2550
    "1300", "3100", "3300", "1003", "3001", "3003", "1310", "3130", // 2558
    "3330", "1013", "3031", "3033", "0313", "0131", "0333", "1303", // 2560
    "3101", "3303", "1313", "3131", "3333", "0110", "0011", "1001", // 2568
    "1100", "0000", "0000", "0000", "0001", "1000", "0100", "0010", // 2570
    "0002", "2000", "0200", "0020", "0201", "1020", "0102", "2010", // 2578
};

struct Grid {
    int left, top, width, height;
    int light;
    int thick(int weight) const { return weight == 2 ? 2 * light : weight == 3 ? 3 * light : light; }
    int xBand(int t) const { return left + (width - t) / 2; } // left edge of a vertical band t wide
    int yBand(int t) const { return top + (height - t) / 2; } // top edge of a horizontal band t high
};

// Dashed lines: the dash count of U+2504..U+250B and U+254C..U+254F.
int dashes(char32_t ch) {
    if (ch >= 0x2504 && ch <= 0x2507) return 3;
    if (ch >= 0x2508 && ch <= 0x250B) return 4;
    if (ch >= 0x254C && ch <= 0x254F) return 2;
    return 0;
}

void drawLines(QPainter& p, char32_t ch, const Grid& g, const QColor& colour) {
    const char* arms = kArms[ch - 0x2500];
    const int up = arms[0] - '0', right = arms[1] - '0', down = arms[2] - '0', left = arms[3] - '0';
    const int rightEdge = g.left + g.width, bottomEdge = g.top + g.height;
    if (const int n = dashes(ch)) {
        const bool horizontal = right != 0;
        const int t = g.thick(horizontal ? right : up);
        const int span = horizontal ? g.width : g.height;
        const int gap = std::max(1, span / (2 * n));
        for (int i = 0; i < n; ++i) {
            const int from = i * span / n, to = std::max(from + 1, (i + 1) * span / n - gap);
            if (horizontal)
                p.fillRect(QRect(g.left + from, g.yBand(t), to - from, t), colour);
            else
                p.fillRect(QRect(g.xBand(t), g.top + from, t, to - from), colour);
        }
        return;
    }
    // Where an arm meets the middle (low: an arm from the left or the top ends there, else one starts
    // there): over the lines across it, so that the joint is solid; at a double line across that runs
    // through, on its near line, unless the arm goes on at the other side (then it crosses both lines);
    // at a double line that turns, on its far one.
    const int across[2] = {std::max(up, down), std::max(left, right)};
    const bool through[2] = {up == 3 && down == 3, left == 3 && right == 3};
    const auto meet = [&](int axis, int own, bool low) {
        const int other = across[axis];
        const auto band = [&](int t) { return axis == 0 ? g.xBand(t) : g.yBand(t); };
        const bool goesOn = axis == 0 ? (low ? right : left) != 0 : (low ? down : up) != 0;
        if (other == 3) {
            if (own != 3 && through[axis] && !goesOn) return low ? band(g.light) : band(g.light) + g.light;
            return low ? band(3 * g.light) + 3 * g.light : band(3 * g.light);
        }
        const int t = g.thick(other ? other : own);
        return low ? band(t) + t : band(t);
    };
    // A double line is a band three lines wide less its middle line; the middles come out where double
    // lines cross, which leaves their corners.
    QRegion doubles, middles, singles;
    const auto arm = [&](int weight, bool horizontal, bool low) {
        if (!weight) return;
        const int axis = horizontal ? 0 : 1;
        const int edge = low ? (horizontal ? g.left : g.top) : (horizontal ? rightEdge : bottomEdge);
        const auto span = [&](int a, int b, int t) {
            const int bandStart = horizontal ? g.yBand(t) : g.xBand(t);
            const int from = std::min(a, b), length = std::abs(b - a);
            return horizontal ? QRect(from, bandStart, length, t) : QRect(bandStart, from, t, length);
        };
        const int middle = meet(axis, weight, low);
        if (weight != 3) {
            singles += span(edge, middle, g.thick(weight));
            return;
        }
        doubles += span(edge, middle, 3 * g.light);
        const auto centre = [&] { return horizontal ? g.xBand(g.light) : g.yBand(g.light); };
        const int inner = across[axis] == 3 ? (low ? centre() + g.light : centre()) : middle;
        middles += span(edge, inner, g.light);
    };
    arm(left, true, true);
    arm(right, true, false);
    arm(up, false, true);
    arm(down, false, false);
    const QRegion all = (doubles - middles) + singles;
    for (const QRect& r : all)
        p.fillRect(r, colour);
}

void drawArcOrDiagonal(QPainter& p, char32_t ch, const Grid& g, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, g.light);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double l = g.left, t = g.top, r = g.left + g.width, b = g.top + g.height;
    if (ch >= 0x2571) {
        if (ch != 0x2572) p.drawLine(QPointF(r, t), QPointF(l, b));
        if (ch != 0x2571) p.drawLine(QPointF(l, t), QPointF(r, b));
        p.restore();
        return;
    }
    // The middles of the lines the arc joins, and a radius that keeps the arc inside the cell.
    const double x = g.xBand(g.light) + g.light / 2.0, y = g.yBand(g.light) + g.light / 2.0;
    const double radius = std::max(0.0, std::min({x - l, r - x, y - t, b - y}));
    const bool toRight = ch == 0x256D || ch == 0x2570, toBottom = ch == 0x256D || ch == 0x256E;
    const double sx = toRight ? 1 : -1, sy = toBottom ? 1 : -1;
    QPainterPath path(QPointF(x, toBottom ? b : t));
    path.lineTo(x, y + sy * radius);
    path.quadTo(QPointF(x, y), QPointF(x + sx * radius, y));
    path.lineTo(toRight ? r : l, y);
    p.drawPath(path);
    p.restore();
}

void drawBlock(QPainter& p, char32_t ch, const Grid& g, const QColor& colour) {
    const int l = g.left, t = g.top, w = g.width, h = g.height;
    const auto eighths = [](int size, int n) { return static_cast<int>(std::lround(size * n / 8.0)); };
    if (ch == 0x2580) p.fillRect(QRect(l, t, w, h / 2), colour);
    if (ch >= 0x2581 && ch <= 0x2588) {
        const int n = eighths(h, static_cast<int>(ch - 0x2580));
        p.fillRect(QRect(l, t + h - n, w, n), colour);
    }
    if (ch >= 0x2589 && ch <= 0x258F)
        p.fillRect(QRect(l, t, eighths(w, static_cast<int>(0x2590 - ch)), h), colour);
    if (ch == 0x2590) p.fillRect(QRect(l + w / 2, t, w - w / 2, h), colour);
    if (ch >= 0x2591 && ch <= 0x2593) {
        QColor shade = colour;
        shade.setAlphaF(colour.alphaF() * static_cast<float>(ch - 0x2590) / 4.0f);
        p.fillRect(QRect(l, t, w, h), shade);
    }
    if (ch == 0x2594) p.fillRect(QRect(l, t, w, eighths(h, 1)), colour);
    if (ch == 0x2595) p.fillRect(QRect(l + w - eighths(w, 1), t, eighths(w, 1), h), colour);
    if (ch >= 0x2596) {
        // Quadrants: upper left, upper right, lower left, lower right.
        static constexpr unsigned char kQuadrants[] = {0b0010, 0b0001, 0b1000, 0b1011, 0b1001,
                                                       0b1110, 0b1101, 0b0100, 0b0110, 0b0111};
        const unsigned char q = kQuadrants[ch - 0x2596];
        const int mx = w / 2, my = h / 2;
        if (q & 0b1000) p.fillRect(QRect(l, t, mx, my), colour);
        if (q & 0b0100) p.fillRect(QRect(l + mx, t, w - mx, my), colour);
        if (q & 0b0010) p.fillRect(QRect(l, t + my, mx, h - my), colour);
        if (q & 0b0001) p.fillRect(QRect(l + mx, t + my, w - mx, h - my), colour);
    }
}

} // namespace

bool isCellGraphic(char32_t ch) {
    return ch >= 0x2500 && ch <= 0x259F;
}

bool drawCellGraphic(QPainter& p, char32_t ch, const QRectF& cell, const QColor& colour) {
    if (!isCellGraphic(ch)) return false;
    // Whole pixels, from the same rounding on both sides of every cell edge: neighbours meet exactly.
    const int left = static_cast<int>(std::lround(cell.left())),
              top = static_cast<int>(std::lround(cell.top()));
    const int right = static_cast<int>(std::lround(cell.right()));
    const int bottom = static_cast<int>(std::lround(cell.bottom()));
    const Grid g{left, top, std::max(1, right - left), std::max(1, bottom - top),
                 std::max(1, static_cast<int>(std::lround(cell.width() / 8.0)))};
    if (ch >= 0x2580)
        drawBlock(p, ch, g, colour);
    else if (ch >= 0x256D && ch <= 0x2573)
        drawArcOrDiagonal(p, ch, g, colour);
    else
        drawLines(p, ch, g, colour);
    return true;
}

} // namespace nuvrel::terminal
