// The bar over a terminal view while text is selected: "Copy" and a close button. It sits at the bottom
// edge when the selection starts within the top rows (so it does not cover the selected text), else at
// the top edge, and it spans the view's width.
#pragma once

#include <QFrame>
#include <chrono>

class QToolButton;

namespace nuvrel::terminal {
class TerminalView;
}

class SelectionBar : public QFrame {
    Q_OBJECT
  public:
    // A selection starting above this row of the screen (or in the scrollback) counts as near the top.
    static constexpr int nearTopRows = 3;
    static constexpr std::chrono::milliseconds copiedDuration{1000};

    // Made as a child of view; follows view.onSelectionChanged (a callback set before still runs).
    explicit SelectionBar(nuvrel::terminal::TerminalView& view);
    ~SelectionBar() override;

    bool atBottom() const { return nearTop_; }
    QToolButton* copyButton() const { return copy_; }
    QToolButton* cancelButton() const { return cancel_; }

    // Copies the selection (trailing white space removed), clears it and shows "Copied".
    void copy();
    void cancel();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void selectionChanged();
    void place();
    void retranslate();

    nuvrel::terminal::TerminalView& view_;
    QToolButton* copy_;
    QToolButton* cancel_;
    bool hasSelection_ = false;
    bool nearTop_ = false;
};
