// The frame of the import pages: a bar with a back button, the title and one action on the right, over a
// scrolling column of rows.
#pragma once

#include "app/ui/kit/screen.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kit {
class TitleBar;
}

namespace importui {

class Page : public kit::Screen {
    Q_OBJECT
  public:
    explicit Page(QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;
    // The column the rows go into; its last item is a stretch.
    QVBoxLayout* column() const { return column_; }
    QLabel* title() const { return title_; }
    // The bar's action (hidden until given a text).
    QPushButton* action() const { return action_; }
    void clearColumn();

  private:
    void retranslate();
    kit::TitleBar* bar_;
    QLabel* title_;
    QPushButton* action_;
    QVBoxLayout* column_;
};

} // namespace importui
