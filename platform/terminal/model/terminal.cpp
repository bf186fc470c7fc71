/*
 * Every call is forwarded to the TerminalState held in d_. feed hands bytes to its parser, and
 * resize hands the clamped size to its resize. Key, text, paste, mouse and focus input are encoded
 * against its input modes and emitted. Line reads take scrollback rows first, then screen rows.
 * Attribute indexes in those rows resolve through attr().
 */
#include "platform/terminal/model/terminal.h"

#include "platform/terminal/model/terminal_state.h"

#include <algorithm>

namespace nuvrel::terminal {

// callbacks is declared before d_, so it is already constructed when TerminalState is given it.
Terminal::Terminal(const TerminalOptions& options)
    : d_(std::make_unique<TerminalState>(callbacks, options)) {}

Terminal::~Terminal() = default;

void Terminal::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    d_->parser.feed(bytes);
    // The parser sets damaged while it changes the screen or scrollback. Clearing it before
    // calling out gives one damage call per feed, however many changes the bytes made.
    if (d_->damaged) {
        d_->damaged = false;
        if (callbacks.damage) callbacks.damage();
    }
}

void Terminal::resize(int cols, int rows) {
    // For example, resize(0, 5000) becomes 1 x 1000. If the clamped size is unchanged, nothing is
    // resized and no callback runs.
    int c = std::clamp(cols, 1, kMaxCols), r = std::clamp(rows, 1, kMaxRows);
    if (c == d_->cols && r == d_->rows) return;
    d_->resize(c, r);
    // The damage callback below runs unconditionally, so a damaged flag left by the resize would
    // only repeat it on the next feed.
    d_->damaged = false;
    if (callbacks.resized) callbacks.resized(c, r);
    if (callbacks.damage) callbacks.damage();
}

void Terminal::sendKey(Key key, Modifiers mods) {
    d_->emit(encodeKey(key, mods, d_->input));
}

bool Terminal::sendKeyByName(std::string_view name, Modifiers mods) {
    auto key = keyFromName(name);
    if (!key) return false;
    sendKey(*key, mods);
    return true;
}

void Terminal::sendText(std::string_view utf8, Modifiers mods) {
    d_->emit(encodeText(utf8, mods));
}

void Terminal::paste(std::string_view utf8) {
    if (utf8.empty()) return;
    d_->emit(encodePaste(utf8, d_->input));
}

bool Terminal::sendMouse(const MouseEvent& event) {
    MouseEvent e = event;
    // Positions outside the grid are pinned to the edge cell, e.g. col 95 on 80 columns becomes
    // 79. An empty encoding means the current modes take no such report, so nothing is sent.
    e.col = std::clamp(e.col, 0, d_->cols - 1);
    e.row = std::clamp(e.row, 0, d_->rows - 1);
    std::string s = encodeMouse(e, d_->input);
    if (s.empty()) return false;
    d_->emit(s);
    return true;
}

void Terminal::sendFocus(bool focused) {
    d_->emit(encodeFocus(focused, d_->input));
}

int Terminal::cols() const {
    return d_->cols;
}
int Terminal::rows() const {
    return d_->rows;
}
bool Terminal::altScreenShown() const {
    return d_->altActive;
}

CursorState Terminal::cursor() const {
    return CursorState{d_->cx,          d_->cy,          d_->pendingWrap, d_->cursorVisible,
                       d_->cursorBlink, d_->cursorShape, d_->shapeFromApp};
}

const InputModes& Terminal::inputModes() const {
    return d_->input;
}
bool Terminal::reverseVideo() const {
    return d_->reverse;
}
const std::string& Terminal::title() const {
    return d_->title;
}
size_t Terminal::historySize() const {
    return d_->history.size();
}
size_t Terminal::scrollbackLimit() const {
    return d_->history.limit();
}
void Terminal::setScrollbackLimit(size_t lines) {
    d_->history.setLimit(lines);
}
uint64_t Terminal::historyPushed() const {
    return d_->pushed;
}
size_t Terminal::scrollbackBytes() const {
    return d_->history.bytesUsed();
}
const Attr& Terminal::attr(uint16_t index) const {
    return d_->attrs[index];
}

void Terminal::readLine(size_t index, Row& out) const {
    size_t h = d_->history.size();
    if (index < h) {
        // Room for the whole row first: its indexes must all hold until the caller is done with it.
        d_->roomForAttrs(static_cast<size_t>(d_->cols));
        ScreenAttrSink sink(*d_, false);
        d_->history.read(index, d_->cols, out, d_->clusters, sink);
        return;
    }
    // Past the scrollback, the index counts rows of the screen shown. An index beyond its rows
    // yields a non-wrapped row of cols default cells.
    size_t y = index - h;
    const auto& rs = d_->screen().rows;
    if (y < rs.size())
        out = rs[y];
    else
        out = Row{std::vector<Cell>(static_cast<size_t>(d_->cols)), false};
}

std::u32string Terminal::cellText(const Cell& cell) const {
    std::u32string s;
    d_->clusters.appendTo(cell.ch, s);
    return s;
}

std::string Terminal::lineText(size_t index) const {
    Row row;
    readLine(index, row);
    std::string s;
    std::u32string cluster;
    for (const Cell& c : row.cells) {
        // The tail cell of a wide character is skipped so it is counted once. A cell with ch 0 is
        // blank and becomes a space.
        if (c.flags & kWideTail) continue;
        if (c.ch == 0) {
            s.push_back(' ');
            continue;
        }
        cluster.clear();
        d_->clusters.appendTo(c.ch, cluster);
        for (char32_t cp : cluster)
            appendUtf8(s, cp);
    }
    // drop trailing blanks (spaces never written and written ones alike)
    size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ')
        --end;
    s.resize(end);
    return s;
}

std::string Terminal::screenText() const {
    std::string s;
    size_t h = d_->history.size();
    for (int y = 0; y < d_->rows; ++y) {
        if (y) s.push_back('\n');
        // Indexes start at h so they land on the screen rows, past the scrollback.
        s += lineText(h + static_cast<size_t>(y));
    }
    return s;
}

} // namespace nuvrel::terminal
