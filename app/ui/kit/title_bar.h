// The bar at the top of a page: a back button (a plain arrow in the text colour, drawn again when the
// palette changes), the page's title, and room for actions at its end.
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace kit {

class TitleBar : public QWidget {
    Q_OBJECT
  public:
    explicit TitleBar(QWidget* parent = nullptr);
    QToolButton* back() const { return back_; }
    QLabel* title() const { return title_; }
    void addTrailing(QWidget* widget);
    // The back button's tooltip and accessible name.
    void setBackText(const QString& text);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void paintBack();
    QHBoxLayout* layout_;
    QToolButton* back_;
    QLabel* title_;
};

} // namespace kit
