// The strip over the terminal pages of the tabs screen: the way back to the servers, one chip per tab
// (its title and a close button) in a row that scrolls sideways and reorders by dragging, and "New tab".
// TerminalTabsScreen owns it, hands it the tabs after every change and acts on what it reports; the strip
// keeps no tabs of its own beyond its chips, and follows language and theme changes by itself.
#pragma once

#include "app/ui/terminal/terminal_tabs.h"

#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;
class QToolButton;

namespace terminal_ui {

class TabRow;

class TabStrip : public QWidget {
  public:
    std::function<void()> onBack;
    std::function<void()> onNewTab;
    std::function<void(const TerminalTabPtr&)> onSelect; // a click on a chip
    std::function<void(const TerminalTabPtr&)> onClose;  // its close button or the middle button
    // A chip dropped elsewhere; `to` counts positions after the moved tab has been taken out.
    std::function<void(int from, int to)> onMove;

    explicit TabStrip(QWidget* parent);

    // Makes the chips match `tabs` (same order), keeping the chip of every tab that stays, marks the one
    // at `active` and scrolls it into view.
    void sync(const std::vector<TerminalTabPtr>& tabs, int active);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void retranslate();
    void restyle();
    // The fades that say more chips lie beyond an end of the row.
    void placeEdges();

    QToolButton* back_;
    QScrollArea* scroller_;
    TabRow* row_;
    QToolButton* newTab_;
    QWidget* moreLeft_ = nullptr;
    QWidget* moreRight_ = nullptr;
};

} // namespace terminal_ui
