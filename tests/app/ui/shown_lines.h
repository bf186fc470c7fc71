// What a label shows, read from the window's picture of it.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <vector>

// The lines of text in `label` as they show: for each line, the width from its first inked pixel to its
// last.
inline std::vector<int> shownLineWidths(QLabel* label) {
    QWidget* window = label->window();
    const QImage picture = window->grab(QRect(label->mapTo(window, QPoint(0, 0)), label->size()))
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
    const QColor ground = picture.pixelColor(0, 0);
    const auto inked = [&](int x, int y) {
        const QColor c = picture.pixelColor(x, y);
        return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                   std::abs(c.blue() - ground.blue()) >
               120;
    };
    const int step = label->fontMetrics().lineSpacing();
    int top = 0;
    while (top < picture.height() && [&] {
        for (int x = 0; x < picture.width(); ++x)
            if (inked(x, top)) return false;
        return true;
    }())
        ++top;
    std::vector<int> widths;
    for (int y0 = top; y0 < picture.height(); y0 += step) {
        int left = picture.width(), right = -1;
        for (int y = y0; y < std::min(picture.height(), y0 + step); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (inked(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        if (right >= 0) widths.push_back(right - left + 1);
    }
    return widths;
}
