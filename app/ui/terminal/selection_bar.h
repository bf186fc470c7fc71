// The bar over a terminal view while text is selected: "Copy" and a close button, spanning the view's
// width at its bottom or top edge. It stays at the edge it had last time, so that it is where the user
// looked for it, and goes to the other edge only when it would cover the selected text or the row under the
// pointer there.
#pragma once

#include <QFrame>
#include <chrono>
#include <optional>

class QToolButton;

namespace nuvrel::terminal {
class TerminalView;
}

class SelectionBar : public QFrame {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds copiedDuration{1000};

    // Made as a child of view; follows view.onSelectionChanged (a callback set before still runs).
    explicit SelectionBar(nuvrel::terminal::TerminalView& view);
    ~SelectionBar() override;

    bool atBottom() const { return atBottom_; }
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
    // Whether the bar at that edge would lie over selected text or the pointer's row.
    bool coversAt(bool bottom, int height) const;
    void retranslate();

    nuvrel::terminal::TerminalView& view_;
    QToolButton* copy_;
    QToolButton* cancel_;
    bool hasSelection_ = false;
    bool atBottom_ = true;
    std::optional<int> pointerY_; // in the view, while the pointer is over it
};
