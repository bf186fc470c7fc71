// The key-bar editor page, opened from the settings: which keys the bar holds, in which order, in one or
// two rows. Every change is one settings update (which also saves the file); the page redraws from the
// settings whenever they change, wherever the change came from.
#pragma once

#include "app/ui/kit/screen.h"

#include <QList>
#include <QString>
#include <functional>

class AppSettings;
class AppState;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class FlowLayout;
namespace kit {
class TitleBar;
}

class KeyBarEditor : public kit::Screen {
    Q_OBJECT
  public:
    explicit KeyBarEditor(AppState& state, QWidget* parent = nullptr);
    ~KeyBarEditor() override;

    // What the controls do.
    void restoreDefaults();
    void setTwoRows(bool on);
    void removeKey(const QString& id); // the first occurrence; never empties the bar
    void addKey(const QString& id);
    // The drop of a dragged row: `to` counts places in the list without the dragged key.
    void moveKey(int from, int to);
    // Where a row dragged from `from` lands when released at height `y` of the key list.
    int dropIndex(int from, int y) const;

    QToolButton* backButton() const { return back_; }
    QPushButton* defaultsButton() const { return defaults_; }
    QCheckBox* twoRowsSwitch() const { return twoRows_; }
    QWidget* keyList() const { return list_; }
    // One row per key of the bar, in order: the row, its label and its remove button.
    QList<QFrame*> keyRows() const;
    static QLabel* rowLabel(QFrame* row);
    static QToolButton* rowRemove(QFrame* row);
    QLabel* addHeading() const { return addHeading_; }
    QList<QPushButton*> addButtons() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();
    void retranslate();
    void save(std::function<void(AppSettings&)> change);
    void endDrag();
    void showDropMark(int y);

    AppState& state_;
    kit::TitleBar* bar_;
    QToolButton* back_;
    QLabel* title_;
    QPushButton* defaults_;
    QCheckBox* twoRows_;
    QLabel* hint_;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* rows_;
    QWidget* dropMark_;
    QLabel* addHeading_;
    QWidget* addPanel_;
    FlowLayout* addFlow_;
    int dragFrom_ = -1;
    int pressY_ = 0;
    bool dragging_ = false;
};
