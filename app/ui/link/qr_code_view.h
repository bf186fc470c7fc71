// A QR code (error correction L, version chosen by size) drawn as black squares on white: `size` logical
// pixels for the code and its 4-module quiet zone, inside a white box with a margin on every side.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QrCodeView : public QWidget {
  public:
    explicit QrCodeView(int size, int margin, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // Modules per side without the quiet zone; 0 when the text could not be encoded.
    int modules() const { return width_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int size_;
    int margin_;
    QString text_;
    int width_ = 0;
    std::vector<bool> dark_;
};
