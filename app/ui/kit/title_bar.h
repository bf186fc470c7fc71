// The bar at the top of a page, the same on every page: a back button (a plain arrow in the text colour,
// drawn again when the palette changes), the page's title, and room for actions at its end.
#pragma once

#include "app/ui/kit/icons.h"

#include <QWidget>
#include <vector>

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
    // An icon button at the end, drawn like the back arrow and named `objectName`; the page gives it its
    // tooltip and accessible name.
    QToolButton* addIconAction(Glyph glyph, const QString& objectName);
    // The back button's tooltip and accessible name.
    void setBackText(const QString& text);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void paintIcons();
    QHBoxLayout* layout_;
    QToolButton* back_;
    QLabel* title_;
    std::vector<std::pair<QToolButton*, Glyph>> actions_;
};

} // namespace kit
