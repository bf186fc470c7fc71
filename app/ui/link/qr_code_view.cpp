/*
 * Keeps a QR code for the current text as a flat grid of dark flags and paints it. setText encodes
 * the UTF-8 text into that grid and width, but only when the text changes. paintEvent scales the
 * grid to whole pixels per module and centres it inside the fixed-size widget, leaving a quiet
 * zone around it.
 */
#include "app/ui/link/qr_code_view.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

namespace {

constexpr int quietModules = 4;

struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

QrCodeView::QrCodeView(int size, int margin, QWidget* parent)
    : QWidget(parent), size_(size), margin_(margin) {
    setFixedSize(size + 2 * margin, size + 2 * margin);
}

void QrCodeView::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    const QByteArray bytes = text.toUtf8();
    // Version 0 leaves the version to qrencode. A failed encode yields null, which becomes width 0
    // and an empty grid, so paintEvent draws only white.
    std::unique_ptr<QRcode, QrFree> code(QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L));
    width_ = code ? code->width : 0;
    dark_.assign(size_t(width_) * size_t(width_), false);
    for (int i = 0; i < width_ * width_; ++i)
        dark_[size_t(i)] = code->data[i] & 1;
    update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (width_ == 0) return;
    // Whole pixels per module keep the edges sharp for the camera; the rest is shared out as border.
    const int span = width_ + 2 * quietModules;
    const int module = std::max(1, size_ / span);
    // For example, width 25 gives a span of 33; size 260 gives module 7. The leftover is 260 - 231
    // = 29, and half of it, 14, is added. With margin 12 the origin is 12 + 14 + 28 = 54.
    const int origin = margin_ + (size_ - module * span) / 2 + quietModules * module;
    for (int y = 0; y < width_; ++y)
        for (int x = 0; x < width_; ++x)
            if (dark_[size_t(y * width_ + x)])
                p.fillRect(origin + x * module, origin + y * module, module, module, Qt::black);
}
