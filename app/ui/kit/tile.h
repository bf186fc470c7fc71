// One row of a list or a settings page: widgets before, a title over a caption line (hidden when empty),
// widgets after. A clickable tile answers a click or Enter/Space anywhere on it. Texts are shown as plain
// text.
#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;

namespace kit {

// compact: a row of a list, one line each; roomy: a row of a page, texts wrap.
enum class TileDensity { compact, roomy };

class Tile : public QFrame {
    Q_OBJECT
  public:
    explicit Tile(TileDensity density, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle = {});
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    // Before the texts (a sign) and after them (a control, buttons, an arrow); centred in height.
    void addLeading(QWidget* widget);
    void addTrailing(QWidget* widget);
    void setClickable(bool clickable);
    bool isClickable() const { return clickable_; }
    void click() { emit clicked(); }

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* title_;
    QLabel* subtitle_;
    QHBoxLayout* layout_;
    int leading_ = 0;
    bool clickable_ = false;
};

} // namespace kit
