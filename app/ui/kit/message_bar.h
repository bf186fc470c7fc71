// The short message bar: one line or a few of plain text near the bottom of the overlay host, gone by
// itself after a few seconds or on a click. A new message replaces the one shown (nothing queues).
#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <chrono>
#include <utility>

class QLabel;
class QTimer;

namespace kit {

inline constexpr std::chrono::milliseconds messageDuration{4000};
// A message that stays until it is clicked or replaced.
inline constexpr std::chrono::milliseconds untilClicked{-1};

class MessageBar : public QFrame {
    Q_OBJECT
  public:
    explicit MessageBar(QWidget* host);

    // ground: the colour the bar lies over when it is not the window's surface (invalid: the window's).
    void showText(const QString& text, std::chrono::milliseconds duration, const QColor& ground = {});
    QString text() const;
    QLabel* label() const { return label_; }
    bool isClosing() const { return closing_; }
    void dismiss();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void place();
    // The bar's surface and its text's colour over the ground.
    std::pair<QColor, QColor> colours() const;

    QPointer<QWidget> host_;
    QLabel* label_;
    QTimer* timer_;
    QColor ground_;
    bool closing_ = false;
};

// Marks `area` as drawn in `ground` rather than in the window's colours (a terminal in its own theme): a
// message shown from it or from inside it takes the surface that stands out from that ground.
void setMessageGround(QWidget* area, const QColor& ground);

// Shows `text` over the overlay host of `context` (see overlay.h) for `duration`.
MessageBar* showMessage(QWidget* context, const QString& text,
                        std::chrono::milliseconds duration = messageDuration);

} // namespace kit
