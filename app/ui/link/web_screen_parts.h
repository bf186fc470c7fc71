// Pieces the three browser-access screens share: the title bar with its back button, the centred content
// column (at most 720 wide) in a scroll area, and a host or grant row with a status at its end.
#pragma once

#include <QFrame>
#include <QString>

class QBoxLayout;
class QColor;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace weblink {

inline constexpr int contentWidth = 720;

// Adds the bar with a back button that dismisses `screen`; answers its title label.
QLabel* addTitleBar(QWidget* screen, QBoxLayout* layout, const QString& title);
// A scrolling column of at most contentWidth, centred at the top; answers the column's layout.
QVBoxLayout* addColumn(QWidget* screen, QBoxLayout* layout);

// A row: a leading widget (check box or icon), a title and subtitle, and one trailing widget at a time.
class StatusRow : public QFrame {
    Q_OBJECT
  public:
    explicit StatusRow(QWidget* lead, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
    // Replaces the trailing widget (nullptr for none); the old one is deleted.
    void setTrailing(QWidget* widget);
    QWidget* trailing() const { return trailing_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QLabel* title_;
    QLabel* subtitle_;
    QBoxLayout* layout_;
    QWidget* trailing_ = nullptr;
};

// The screens' signs, painted (no font on the machine need hold an emoji for them): a globe for a browser,
// an eye for a view-only grant, two chain links for a bridge that is up and two apart for one that is not.
enum class WebSign { browser, viewOnly, linked, unlinked };
// `sign` in `color` on a label of `size` logical pixels square, drawn for twice that density.
QLabel* webSignLabel(WebSign sign, const QColor& color, int size, QWidget* parent = nullptr);
void setWebSign(QLabel* label, WebSign sign, const QColor& color, int size);

// A small mark: a green check or a red error sign.
QLabel* statusMark(bool ok, QWidget* parent);

} // namespace weblink
