// The terminal model: feed it the remote side's output bytes and it keeps the screen, the scrollback and
// the modes of an xterm-family terminal; ask it to translate keys, text, pastes and mouse events and it
// hands the bytes to send through its output callback. No Qt; the view reads it to paint.
#pragma once
#include "platform/terminal/model/attr.h"
#include "platform/terminal/model/cell.h"
#include "platform/terminal/model/input_encoder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::terminal {

struct TerminalState;

enum class CursorShape : uint8_t { Block, Underline, Bar };

// The vector code that writes a run of text placed by a cursor move: the widest the processor has, chosen
// once at start. Tests run each one the processor has; nothing else changes it.
enum class TextPath : uint8_t { Portable, Avx2, Avx512 };
TextPath widestTextPath();
void setTextPath(TextPath path); // at most the widest

struct TerminalOptions {
    int cols = 80;
    int rows = 24;
    size_t scrollbackLimit = 50000;
};

// Every callback runs synchronously inside the call that caused it (feed, resize or an input call).
struct TerminalCallbacks {
    std::function<void(std::string_view bytes)> output; // replies, translated keys, pastes, mouse reports
    std::function<void(int cols, int rows)> resized;
    std::function<void(const std::string& title)> title; // OSC 0 / OSC 2, control characters removed
    std::function<void()> bell;
    std::function<void(bool shown)> altScreen;
    std::function<void()> damage; // the screen or scrollback changed (once per feed call at most)
};

struct CursorState {
    int col = 0;
    int row = 0;
    bool pendingWrap = false; // the last column was written; the next character goes to the next row
    bool visible = true;
    bool blink = false;
    CursorShape shape = CursorShape::Block;
    bool shapeFromApp = false; // the application chose the shape (DECSCUSR other than 0)
};

class Terminal {
  public:
    static constexpr int kMaxCols = 2000;
    static constexpr int kMaxRows = 1000;

    explicit Terminal(const TerminalOptions& options = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    TerminalCallbacks callbacks;

    // Output of the remote program.
    void feed(std::string_view bytes);
    // Reflows the main screen and its scrollback to the new width; reports through callbacks.resized.
    void resize(int cols, int rows);

    // Input: each emits its bytes through callbacks.output (nothing when there is nothing to send).
    void sendKey(Key key, Modifiers mods = 0);
    bool sendKeyByName(std::string_view name, Modifiers mods = 0); // false for an unknown name
    void sendText(std::string_view utf8, Modifiers mods = 0);
    void paste(std::string_view utf8);
    bool sendMouse(const MouseEvent& event); // false when the application does not take this report
    void sendFocus(bool focused);

    int cols() const;
    int rows() const;
    bool altScreenShown() const;
    CursorState cursor() const;
    const InputModes& inputModes() const;
    bool reverseVideo() const;
    const std::string& title() const;

    // Lines: indexes 0 .. historySize()-1 are the scrollback (oldest first), then the rows of the screen
    // shown. On the alternate screen the scrollback still belongs to the main screen.
    size_t historySize() const;
    size_t scrollbackLimit() const;
    void setScrollbackLimit(size_t lines);
    // Rows pushed into the scrollback since creation (to keep positions stable while output scrolls).
    uint64_t historyPushed() const;
    void readLine(size_t index, Row& out) const;
    // Text of a line, trailing blanks removed; a wide character counts once.
    std::string lineText(size_t index) const;
    // The rows of the screen shown, each trimmed, joined by "\n".
    std::string screenText() const;
    const Attr& attr(uint16_t index) const;
    // The code points of a cell (base character and its combining marks); empty for a blank.
    std::u32string cellText(const Cell& cell) const;

    // Bytes held by the scrollback.
    size_t scrollbackBytes() const;

  private:
    std::unique_ptr<TerminalState> d_;
};

} // namespace nuvrel::terminal
