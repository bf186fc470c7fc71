// The terminal widget: paints a Terminal model (colours, wide characters, cursor, selection), scrolls its
// scrollback, and turns the hardware keyboard and the mouse into the model's input calls. Bytes to send
// and size changes come out of the model's own callbacks; the view uses only callbacks.damage.
#pragma once
#include "platform/terminal/view/terminal_selection.h"
#include "platform/terminal/view/terminal_theme.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QKeyEvent;

namespace nuvrel::terminal {

class Terminal;
enum class CursorShape : uint8_t;

// What a wheel step on the alternate screen becomes when the application takes no mouse reports.
enum class AltWheel { Arrows, Callback };

struct TerminalShortcut {
    QKeySequence keys;
    std::function<void()> action;
};

class TerminalView : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kLineHeight = 1.2;
    static constexpr int kWheelLines = 3;
    static constexpr int kInnerMargin = 4; // pixels between the text and the edge

    explicit TerminalView(Terminal& model, QWidget* parent = nullptr);
    ~TerminalView() override;

    Terminal& model() { return model_; }

    void setTheme(const TerminalTheme& theme);
    const TerminalTheme& theme() const { return theme_; }
    void setFontFamilies(const QStringList& families); // tried in order, then the standard fall-backs
    void setFontSize(double points);
    void setCursorShape(CursorShape shape); // used unless the application chose one
    QSizeF cellSize() const { return {cellW_, cellH_}; }
    // Where the top-left cell starts in the widget, inside the inner margin.
    QPointF gridOrigin() const { return QPointF(contentsRect().topLeft()); }

    // A read-only view takes no key events and sends no mouse reports; selection and copy still work.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    // Consulted for every key press before the shortcuts and the terminal's own translation; true = taken.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { keyHandler_ = std::move(handler); }
    void setShortcuts(std::vector<TerminalShortcut> shortcuts) { shortcuts_ = std::move(shortcuts); }
    void setAltWheel(AltWheel mode) { altWheel_ = mode; }
    // Called with up = true for a step towards older output (AltWheel::Callback).
    void setWheelFallback(std::function<void(bool up)> fallback) { wheelFallback_ = std::move(fallback); }

    bool hasSelection() const { return selection_.active(); }
    QString selectedText() const;
    void clearSelection();
    void selectAll();
    void copySelection(); // puts the selected text on the clipboard and clears the selection
    void pasteClipboard();
    std::function<void()> onSelectionChanged;
    // First selected row relative to the top of the view (negative: above it, in the scrollback).
    int selectionTopRow() const;
    // Last selected row, counted the same way.
    int selectionBottomRow() const;

    int scrollOffset() const { return scroll_; } // rows scrolled back from the bottom
    void scrollBy(int rows);
    void scrollToBottom();

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    struct Fonts;
    void updateMetrics();
    void fitModel();
    // Output repaints at most once a frame of the screen; the first change after a quiet spell paints at
    // once.
    void outputChanged();
    // A widget position in the text grid's own coordinates (inside the inner margin).
    QPointF inGrid(QPointF pos) const;
    TextPoint pointAt(QPointF pos) const;
    bool reportMouse(QMouseEvent* e, int action);
    bool translateKey(QKeyEvent* e);
    void selectionChanged();

    Terminal& model_;
    std::unique_ptr<Fonts> fonts_;
    TerminalTheme theme_;
    double cellW_ = 8, cellH_ = 16, ascent_ = 12;
    CursorShape shape_;
    bool readOnly_ = false;
    std::function<bool(QKeyEvent*)> keyHandler_;
    std::vector<TerminalShortcut> shortcuts_;
    AltWheel altWheel_ = AltWheel::Arrows;
    std::function<void(bool)> wheelFallback_;
    TerminalSelection selection_;
    bool selecting_ = false;
    qint64 lastDoubleClick_ = -1;
    int scroll_ = 0;
    int wheelRemainder_ = 0;
    int heldButton_ = -1;
    uint64_t seenPushed_ = 0;
    QElapsedTimer sincePaint_; // from the end of the last paint
    bool frameQueued_ = false;
};

} // namespace nuvrel::terminal
