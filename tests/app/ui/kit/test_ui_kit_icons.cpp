// The kit's hand-drawn icons: every glyph in the colour it is given on a clear square, scaled with its size
// and inside its square; the pictures painted into a box stay in that box wherever it lies, fill it, and
// leave the painter as they found it.
#include "app/ui/kit/icons.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The glyphs every test below walks over; a glyph is only checked here once it is listed in this
// array.
constexpr kit::Glyph allGlyphs[] = {kit::Glyph::back, kit::Glyph::plus, kit::Glyph::close, kit::Glyph::key};

// Fully transparent premultiplied ARGB, so every pixel with alpha after painting was put there by
// the code under test.
QImage clearImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The icon as drawn, at the density it was drawn for.
QImage drawn(kit::Glyph glyph, const QColor& color, int size) {
    // The pixmap is asked for at device pixel ratio 2.0, so a size of 20 gives a 40x40 image, as
    // the first test asserts. Converting to unpremultiplied ARGB32 lets the colour channels be
    // compared straight against the requested colour.
    return kit::glyphIcon(glyph, color, size)
        .pixmap(QSize(size, size), 2.0)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// The bounds of the pixels that are more than faintly covered.
QRect inkBounds(const QImage& image) {
    // Converting first makes qAlpha read the same for premultiplied inputs such as the canvases
    // from clearImage. The alpha threshold of 24 out of 255 drops faint antialiasing so it does
    // not widen the bounds. With no pixel above it the result stays an empty QRect, and since `|=`
    // with an empty rect yields the other rect, the first covered pixel seeds the bounds.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QRect bounds;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 24) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Turns pixel bounds into fractions of the square's side, so 32- and 128-pixel renders can be
// compared: a left edge at 4 of 32 and one at 16 of 128 both give 0.125.
QRectF relative(const QRect& r, int side) {
    return QRectF(double(r.left()) / side, double(r.top()) / side, double(r.width()) / side,
                  double(r.height()) / side);
}

TEST(Icons, GlyphsInTheirColourOnAClearSquare) {
    for (kit::Glyph glyph : allGlyphs) {
        // A near-black, a mid blue and white: a glyph painted in a fixed colour rather than the
        // one passed fails for at least two of them.
        for (const QColor color : {QColor(0x1c, 0x1b, 0x1f), QColor(0x3a, 0x6e, 0xa5), QColor(Qt::white)}) {
            SCOPED_TRACE(testing::Message()
                         << "glyph " << int(glyph) << " colour " << color.name().toStdString());
            const QImage image = drawn(glyph, color, 20);
            ASSERT_EQ(image.size(), QSize(40, 40));
            int covered = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb px = image.pixel(x, y);
                    if (qAlpha(px) < 160) continue; // edges: unpremultiplied values are rounded
                    ++covered;
                    // Up to 6 in summed channel difference across red, green and blue absorbs
                    // rounding left by the premultiplied conversion, for example 2 on each
                    // channel.
                    EXPECT_LE(std::abs(qRed(px) - color.red()) + std::abs(qGreen(px) - color.green()) +
                                  std::abs(qBlue(px) - color.blue()),
                              6)
                        << x << "," << y;
                }
            }
            // More than 20 solid pixels out of 1600 rules out an empty or barely visible glyph.
            EXPECT_GT(covered, 20);
            // All four corner pixels must be fully transparent, so the glyph is drawn with no
            // background fill behind it.
            for (QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 39), QPoint(39, 39)})
                EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
        }
    }
}

TEST(Icons, GlyphsScaleWithTheirSizeAndStayInside) {
    for (kit::Glyph glyph : allGlyphs) {
        SCOPED_TRACE(testing::Message() << "glyph " << int(glyph));
        // Sizes 16 and 64 come out as 32 and 128 device pixels because drawn() renders at ratio
        // 2.0.
        const QRect small = inkBounds(drawn(glyph, Qt::black, 16));
        const QRect large = inkBounds(drawn(glyph, Qt::black, 64));
        ASSERT_FALSE(small.isEmpty());
        ASSERT_FALSE(large.isEmpty());
        // Not cut by the edge of the square.
        EXPECT_TRUE(QRect(1, 1, 30, 30).contains(small)) << small.x() << "," << small.y();
        // Both rects leave a one-pixel margin: QRect(1, 1, 30, 30) spans 1 to 30 of a 32-pixel
        // image, so ink touching the outermost row or column fails.
        EXPECT_TRUE(QRect(1, 1, 126, 126).contains(large)) << large.x() << "," << large.y();
        // The same shape at both sizes: the same share of the square.
        const QRectF a = relative(small, 32), b = relative(large, 128);
        // A tolerance of 0.06 of the side is about 2 pixels at 32, covering rounding in the small
        // render.
        EXPECT_NEAR(a.left(), b.left(), 0.06);
        EXPECT_NEAR(a.top(), b.top(), 0.06);
        EXPECT_NEAR(a.right(), b.right(), 0.06);
        EXPECT_NEAR(a.bottom(), b.bottom(), 0.06);
    }
    // And they are told apart.
    for (size_t i = 0; i < std::size(allGlyphs); ++i)
        for (size_t j = i + 1; j < std::size(allGlyphs); ++j)
            EXPECT_NE(drawn(allGlyphs[i], Qt::black, 24), drawn(allGlyphs[j], Qt::black, 24))
                << i << " " << j;
}

TEST(Icons, TerminalPictureFillsItsBoxWhereverItIs) {
    // One box at the origin, one offset, and one larger, so a drawing that ignores the box's
    // position or its size fails.
    for (const QRectF box : {QRectF(0, 0, 64, 64), QRectF(70, 30, 64, 64), QRectF(20, 10, 128, 128)}) {
        SCOPED_TRACE(testing::Message() << box.x() << "," << box.y() << " " << box.width());
        QImage canvas = clearImage(QSize(200, 160));
        {
            // The painter lives in its own scope so it has ended before the canvas is read.
            QPainter p(&canvas);
            kit::drawTerminalPicture(p, box, QColor(0x3a, 0x6e, 0xa5));
        }
        const QRectF ink = inkBounds(canvas);
        EXPECT_TRUE(box.contains(ink))
            << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        // The ink must span over 85% of the width and 70% of the height; for a 64-pixel box that
        // is more than 54.4 pixels wide and 44.8 tall.
        EXPECT_GT(ink.width(), box.width() * 0.85);
        EXPECT_GT(ink.height(), box.height() * 0.7);
    }
}

TEST(Icons, ModeSignFillsItsBoxAndLeavesThePainterAsItWas) {
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(0x3a, 0x6e, 0xa5));
    std::vector<QImage> signs;
    for (bool persistent : {false, true}) {
        for (const QRect box : {QRect(0, 0, 40, 40), QRect(90, 50, 36, 36), QRect(30, 60, 72, 72)}) {
            SCOPED_TRACE(testing::Message()
                         << persistent << " " << box.x() << "," << box.y() << " " << box.width());
            QImage canvas = clearImage(QSize(200, 160));
            QPainter p(&canvas);
            // Distinct pen, brush and font are set before the call, so the checks after it catch
            // any of them left changed by drawModeIcon.
            const QPen pen(Qt::red, 3);
            const QBrush brush(Qt::green);
            QFont font = p.font();
            font.setPixelSize(11);
            p.setPen(pen);
            p.setBrush(brush);
            p.setFont(font);
            kit::drawModeIcon(p, box, persistent, palette);
            EXPECT_EQ(p.pen(), pen);
            EXPECT_EQ(p.brush(), brush);
            EXPECT_EQ(p.font(), font);
            // Ending the painter before the canvas is read flushes its drawing.
            p.end();
            // The tinted square is the box; the sign is inside it, in its middle.
            EXPECT_EQ(inkBounds(canvas), box);
            // The 2-pixel inset trims the square's border. Only pixels above alpha 128 count as
            // the sign, so the tinted fill inside the box must stay at or below that alpha for the
            // sign to be told apart from it.
            const QImage inner =
                canvas.copy(box.adjusted(2, 2, -2, -2)).convertToFormat(QImage::Format_ARGB32);
            QRect sign;
            for (int y = 0; y < inner.height(); ++y)
                for (int x = 0; x < inner.width(); ++x)
                    if (qAlpha(inner.pixel(x, y)) > 128) sign |= QRect(x, y, 1, 1);
            ASSERT_FALSE(sign.isEmpty());
            // The centre may be off by a sixth of the box, so 6 pixels for the 36-pixel box.
            EXPECT_NEAR(sign.center().x(), inner.width() / 2, box.width() / 6);
            EXPECT_NEAR(sign.center().y(), inner.height() / 2, box.height() / 6);
            EXPECT_GT(sign.width(), box.width() / 4);
            // Only the 40x40 box sits at x == 0, so signs holds exactly two images, for persistent
            // false then true, drawn in the same box.
            if (box.x() == 0) signs.push_back(canvas);
        }
    }
    // The persistent and non-persistent signs must draw differently.
    EXPECT_NE(signs[0], signs[1]);
}

} // namespace
