// Internal state of the Terminal: both screens, cursor, modes, pen and the escape-sequence semantics.
// Private to the model library; the public face is terminal.h.
#pragma once
#include "platform/terminal/model/parser.h"
#include "platform/terminal/model/scrollback.h"
#include "platform/terminal/model/terminal.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

// AVX2 and AVX-512 runs where the processor has them, chosen at run time. Not on Windows, where GCC does not
// align the stack for the spills of 32-byte registers.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define NUVREL_AVX2_RUNS 1
#endif

namespace nuvrel::terminal {

// The way placed text is written now (setTextPath).
extern std::atomic<TextPath> textPathNow;

struct SavedCursor {
    int x = 0;
    int y = 0;
    bool pendingWrap = false;
    Attr attr;
    bool origin = false;
    char charset[2] = {'B', 'B'};
    int gl = 0;
};

struct Screen {
    std::vector<Row> rows;
    SavedCursor saved;
    int cx = 0, cy = 0; // the cursor while this screen is not shown
};

struct TerminalState;

// Interns into the screen's table; with mayCompact, a full table is first compacted to what the screens
// hold (only while every live index is on a screen: not in the middle of a resize).
struct ScreenAttrSink final : AttrSink {
    ScreenAttrSink(TerminalState& s, bool compact) : state(s), mayCompact(compact) {}
    uint16_t intern(const Attr& attr) override;
    TerminalState& state;
    bool mayCompact;
};

// Interns into a table of its own (0 when full).
struct TableAttrSink final : AttrSink {
    explicit TableAttrSink(AttrTable& t) : table(t) {}
    uint16_t intern(const Attr& attr) override {
        uint16_t i = 0;
        return table.intern(attr, i) ? i : 0;
    }
    AttrTable& table;
};

struct TerminalState final {
    TerminalState(TerminalCallbacks& callbacks, const TerminalOptions& options);

    // What the parser hands over (see ParserHandler)
    void printAscii(const char* text, size_t n, size_t readable);
    void print(char32_t cp);
    void printText(const char32_t* text, size_t n);
    void execute(uint8_t control);
    void escDispatch(std::string_view intermediates, char final);
    void csiDispatch(const CsiParams& params, char final);
    void csiDispatch(const CsiParams& params, std::string_view intermediates, char final);
    void oscDispatch(std::string_view data);

    // screen operations (terminal_state.cpp)
    void placedRun(const char* text, size_t n, size_t readable);
    void placedRunMasked(const char* text, size_t n, size_t readable);
    [[gnu::noinline]] void asciiRows(const char* text, size_t n, size_t readable);
    size_t asciiInRow(const char* text, size_t n, size_t readable);
    void put(char32_t ch, int width);
    void putNarrow(char32_t ch);
    void putWide(char32_t ch);
    void putCombining(char32_t mark);
    void wrapToNextLine();
    void index();
    void reverseIndex();
    void newline();
    void scrollUp(int n, bool toScrollback = true);
    void scrollDown(int n);
    void eraseCells(Row& row, int from, int to);
    // from < to, both in the row
    [[gnu::noinline]] void eraseCellsSlow(Row& row, int from, int to);
    void eraseRows(int from, int to);
    void insertCells(int n);
    void deleteCells(int n);
    void insertLines(int n);
    void deleteLines(int n);
    void tab(int n);
    void backTab(int n);
    // Absolute, clamped, clears the pending wrap.
    void moveTo(int x, int y) {
        pendingWrap = false;
        placed = plainModes;
        cx = std::clamp(x, 0, cols - 1);
        cy = originMode ? std::clamp(y, top, bottom) : std::clamp(y, 0, rows - 1);
    }
    void saveCursor();
    void restoreCursor();
    void setAltScreen(bool on, bool clear, bool cursor);
    void softReset();
    void fullReset();
    void resetTabs();
    Row blankRow();
    void clearRow(Row& row);
    void setPen(const Attr& a) {
        if (a == pen) return;
        // The erase attribute is interned when first used: runs of colour changes often erase nothing.
        eraseStale |= a.bg != pen.bg;
        pen = a;
        if (!attrs.recent(a, penIndex)) penIndex = internAttr(a);
    }
    // SGR 0: the default attribute is index 0, and so is its erase attribute; no test of what was before.
    void resetPen() {
        pen = Attr{};
        penIndex = 0;
        eraseIndex = 0;
        eraseStale = false;
    }
    // New colours for a pen that is then not the default: looked up even when they are the pen's already,
    // which costs less than a test that random colours get wrong. Stored field by field: an Attr built on
    // the stack and read back whole would wait for its stores.
    void setPenColours(uint32_t fg, uint32_t bg) {
        eraseStale |= bg != pen.bg;
        pen.fg = fg;
        pen.bg = bg;
        if (!attrs.cached(pen, penIndex)) penIndex = internAttr(pen);
    }
    uint16_t internAttr(const Attr& attr, bool mayCompact = true);
    void compactAttrs();
    // Compacts now when n more attributes would pass the limit (before a reader takes indexes it keeps).
    void roomForAttrs(size_t n);
    void emit(std::string_view bytes);

    // sequences (terminal_dispatch.cpp)
    void csiOther(const CsiParams& p, char final);
    void eraseInLine(int mode);
    bool sgrOne(const CsiParams& p);
    void selectGraphicRendition(const CsiParams& p);
    void setMode(const CsiParams& p, bool priv, bool on);
    void deviceStatus(const CsiParams& p, bool priv);

    // size (terminal_resize.cpp)
    void resize(int cols, int rows);
    void reflowMain(int newCols, int newRows);
    void resizeHeightMain(int newRows);
    void resizeAlt(int newCols, int newRows);

    Screen& screen() { return altActive ? alt : main; }
    const Screen& screen() const { return altActive ? alt : main; }
    int lastUsedRow(const Screen& s, int cursorRow) const;

    TerminalCallbacks& cb;
    Parser<TerminalState> parser{*this};
    int cols;
    int rows;
    Screen main;
    Screen alt;
    bool altActive = false;
    Scrollback history;
    uint64_t pushed = 0;
    mutable AttrTable attrs;
    // The table compacts when it reaches this: a small table stays in the cache, and compacting costs the
    // screens' cells, so twice their count plus some between compactions keeps the cost per entry flat.
    size_t attrLimit = AttrTable::kMax;
    mutable ClusterTable clusters;

    Attr pen;
    uint16_t penIndex = 0;
    // What erased cells take: the pen's background alone; interned when first needed after it changed.
    uint16_t erase() { return eraseStale ? eraseSlow() : eraseIndex; }
    uint16_t eraseSlow();
    uint16_t eraseIndex = 0;
    bool eraseStale = false;

    int cx = 0, cy = 0;
    bool pendingWrap = false;
    // moveTo put the cursor where it is, no text came after, no wrap is pending and plainModes holds: all
    // that a placed run of text needs, in one flag.
    bool placed = false;
    // Wide enough for a window of sixteen cells, no insert mode, no DEC graphics; where one of these
    // changes, modesChanged.
    bool plainModes = false;
    void modesChanged() {
        plainModes = cols >= 16 && !insertMode && charset[gl] != '0';
        placed = placed && plainModes;
    }
    int top = 0, bottom = 0;

    bool insertMode = false;
    bool originMode = false;
    bool autowrap = true;
    bool cursorVisible = true;
    bool cursorBlink = false;
    bool reverse = false;
    CursorShape cursorShape = CursorShape::Block;
    bool shapeFromApp = false;
    InputModes input;
    char charset[2] = {'B', 'B'};
    int gl = 0;
    std::vector<bool> tabs;
    std::string title;
    char32_t lastChar = 0;
    bool damaged = false;
};

// Instantiated in terminal_dispatch.cpp, beside the sequence functions it calls.
extern template class Parser<TerminalState>;

} // namespace nuvrel::terminal
