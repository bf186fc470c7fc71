// Controls, escape sequences, CSI, OSC and SGR: what each sequence does to the terminal state.
#include "platform/terminal/model/terminal_state.h"

#include "platform/terminal/model/parser_impl.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace nuvrel::terminal {

// Handles a single C0 control byte; any byte not listed (for example NUL or ESC) only clears
// lastChar and sets damaged. Backspace, CR and the line feeds drop a pending wrap first, so the
// next printed character lands where the control put the cursor.
void TerminalState::execute(uint8_t c) {
    lastChar = 0; // REP repeats only a character that came just before it
    damaged = true;
    switch (c) {
    case 0x07:
        if (cb.bell) cb.bell();
        break;
    case 0x08:
        // From the last column with the wrap pending too, as xterm (without reverse wrap) does.
        pendingWrap = false;
        if (cx > 0) --cx;
        break;
    case 0x09:
        tab(1);
        break;
    // LF, VT and FF all act the same: newline() moves down one row, scrolling at the bottom
    // margin, and returns cx to 0 only when mode 20 (input.newline) is set.
    case 0x0A:
    case 0x0B:
    case 0x0C:
        pendingWrap = false;
        newline();
        break;
    case 0x0D:
        pendingWrap = false;
        cx = 0;
        break;
    // gl picks which of the two charset slots printing reads: SO selects slot 1, SI slot 0.
    // asciiRows and printText map 0x60-0x7E to line-drawing glyphs when the selected slot holds
    // '0'.
    case 0x0E:
        gl = 1;
        modesChanged();
        break;
    case 0x0F:
        gl = 0;
        modesChanged();
        break;
    default:
        break;
    }
}

// Only an empty intermediate string or a single intermediate byte is acted on; anything longer is
// dropped.
void TerminalState::escDispatch(std::string_view inter, char f) {
    lastChar = 0;
    if (inter.empty()) {
        switch (f) {
        case '7':
            saveCursor();
            break;
        case '8':
            restoreCursor();
            break;
        case 'c':
            fullReset();
            break;
        case 'D':
            pendingWrap = false;
            index();
            break;
        case 'E':
            pendingWrap = false;
            cx = 0;
            index();
            break;
        case 'H':
            // The tabs vector is sized to cols by resetTabs, and cx stays within [0, cols-1], so
            // indexing by cx stays in range.
            tabs[static_cast<size_t>(cx)] = true;
            break;
        case 'M':
            pendingWrap = false;
            reverseIndex();
            break;
        case '=':
            input.appKeypad = true;
            break;
        case '>':
            input.appKeypad = false;
            break;
        default:
            break;
        }
        return;
    }
    if (inter.size() == 1) {
        char i = inter[0];
        if (i == '(' || i == ')') {
            // Designates slot 0 for '(' and slot 1 for ')'. Only the final byte '0' selects line
            // drawing; every other final byte is stored as 'B'. So ESC ( 0 gives charset[0] = '0',
            // and ESC ) A gives charset[1] = 'B'.
            charset[i == '(' ? 0 : 1] = f == '0' ? '0' : 'B';
            modesChanged();
        } else if (i == '#' && f == '8') {
            // DECALN: fill with E, reset margins, home
            top = 0;
            // DECALN also resets the scroll region to the whole screen. Every cell gets attribute
            // 0 and no flags, so no wide-character halves remain.
            bottom = rows - 1;
            for (Row& r : screen().rows) {
                r.wrapped = false;
                for (Cell& c : r.cells)
                    c = Cell{U'E', 0, 0, 0};
            }
            moveTo(0, 0);
            damaged = true;
        }
    }
}

// A CSI sequence with a private marker or intermediates.
void TerminalState::csiDispatch(const CsiParams& p, std::string_view inter, char f) {
    // inter must hold at least one byte, since inter[0] is read without a check. Only the first
    // byte decides between the private '?' set and the others.
    lastChar = 0;
    char lead = inter[0];
    bool priv = lead == '?';
    // Sequences with a '<' or '=' marker are dropped without any reply.
    if (lead == '<' || lead == '=') return;
    if (lead == '>') {
        // The secondary device attributes reply is sent only when the first parameter reads as 0.
        if (f == 'c' && p.raw(0) == 0) emit("\x1b[>1;10;0c");
        return;
    }
    if (!priv) {
        if (inter == " " && f == 'q') {
            int s = p.raw(0);
            // DECSCUSR maps 0-2 to block, 3-4 to underline, and 5 or more to bar. Blinking applies
            // for 0 and odd values: 1 is a blinking block, 2 a steady block, 6 a steady bar. Only
            // 0 leaves the shape to the user (shapeFromApp false).
            cursorShape = s <= 2 ? CursorShape::Block : s <= 4 ? CursorShape::Underline : CursorShape::Bar;
            cursorBlink = s == 0 || s % 2 == 1;
            shapeFromApp = s != 0;
            damaged = true;
        } else if (inter == "!" && f == 'p') {
            softReset();
            damaged = true;
        }
        return;
    }
    // The '?' forms are DECSET/DECRST, the private DSR, and the selective erases.
    switch (f) {
    case 'h':
        setMode(p, true, true);
        break;
    case 'l':
        setMode(p, true, false);
        break;
    case 'n':
        deviceStatus(p, true);
        break;
    case 'J': // selective erase: treated as plain erase
    case 'K':
        // The two-argument overload receives the same parameters without the '?', so DECSED and
        // DECSERA erase exactly as ED and EL.
        csiDispatch(p, f);
        break;
    default:
        break;
    }
}

// SGR with one parameter, the most common by far: the reset or one of the eight colours. False for
// anything else.
inline bool TerminalState::sgrOne(const CsiParams& p) {
    // Only a sequence with at most one parameter qualifies; longer lists go to
    // selectGraphicRendition.
    if (p.count > 1) return false;
    const int v = p.raw(0);
    if (v == 0) {
        resetPen();
        return true;
    }
    // A foreground (30-37) or a background (40-47).
    const auto fg = static_cast<unsigned>(v - 30), bg = static_cast<unsigned>(v - 40);
    const bool isFg = fg < 8;
    if (!isFg && bg >= 8) return false;
    // Only the colour named by v changes; the other is passed back unchanged from the pen.
    setPenColours(isFg ? Color::palette(static_cast<int>(fg)) : pen.fg,
                  isFg ? pen.bg : Color::palette(static_cast<int>(bg)));
    return true;
}

// Modes 0 and 1 (to the end, from the start) as one range computed without a branch on the mode, which
// programs mix; then a tail call.
void TerminalState::eraseInLine(int mode) {
    Row& r = screen().rows[static_cast<size_t>(cy)];
    damaged = true;
    // Traced with cols=80 and cx=10. Mode 0 gives from=10 (or 80 when the wrap is pending at
    // column 79) and to=80. Mode 1 gives from=0 and to=11, so the cursor cell is included. Mode 2
    // gives from=0 and to=80.
    const int left = mode == 1;
    const int from = -static_cast<int>(mode == 0) & (pendingWrap && cx == cols - 1 ? cols : cx);
    const int to = cols + left * (cx + 1 - cols);
    pendingWrap = false;
    // Any other mode, including a negative one cast to a large unsigned value, erases nothing but
    // still clears a pending wrap.
    if (static_cast<unsigned>(mode) > 2) return;
    // Only mode 1 keeps the row's wrapped flag, since only mode 1 leaves the row's end intact.
    r.wrapped = r.wrapped && left;
    eraseCells(r, from, to);
}

// Here, beside the parser that calls it for every run of text, so that the test of the usual case is inlined.
void TerminalState::printAscii(const char* text, size_t n, size_t readable) {
    damaged = true;
#if defined(NUVREL_AVX2_RUNS)
    // Holds the invariant that placed is set only when the fast paths' conditions already hold.
    // Those conditions are: no pending wrap, at least sixteen columns, no insert mode, and no line
    // drawing.
    assert(!placed || (!pendingWrap && cols >= 16 && !insertMode && charset[gl] != '0'));
    const TextPath path = textPathNow.load(std::memory_order_relaxed);
    // Both fast paths read up to thirty-two bytes at text, so they need that much readable input
    // and a run of at most thirty-two.
    if (placed && path != TextPath::Portable && n <= 32 && readable >= 32) {
        if (path == TextPath::Avx512)
            placedRunMasked(text, n, readable);
        else
            placedRun(text, n, readable);
        return;
    }
#endif
    // The general path works row by row and handles wrapping, insert mode and line drawing.
    asciiRows(text, n, readable);
}

// The sequences that full-screen programs send most take a short path here; csiOther does the rest.
void TerminalState::csiDispatch(const CsiParams& p, char f) {
    switch (f) {
    case 'm':
        lastChar = 0;
        damaged = true;
        if (!sgrOne(p)) selectGraphicRendition(p);
        break;
    case 'H':
        lastChar = 0;
        damaged = true;
        // CUP takes the row first and the column second, each 1-based with a fallback of 1.
        // ESC[5;10H calls moveTo(9, 4), or moveTo(9, top + 4) in origin mode.
        moveTo(p.get(1, 1) - 1, (originMode ? top : 0) + p.get(0, 1) - 1);
        break;
    case 'K':
        lastChar = 0;
        // The raw value is passed on unchecked so that eraseInLine's own range test decides
        // unknown modes.
        eraseInLine(p.raw(0));
        break;
    case 'X':
        lastChar = 0;
        damaged = true;
        pendingWrap = false;
        // ECH blanks n1 cells from the cursor without moving it; eraseCells clips the range at
        // cols.
        eraseCells(screen().rows[static_cast<size_t>(cy)], cx, cx + p.get(0, 1));
        break;
    default:
        csiOther(p, f);
        break;
    }
}

// The sequences that csiDispatch does not take itself (m, H, K and X are there).
void TerminalState::csiOther(const CsiParams& p, char f) {
    // The character is captured before lastChar is cleared, so REP can still repeat the character
    // printed just before it.
    const char32_t repeat = lastChar;
    lastChar = 0;
    damaged = true;
    const int n1 = p.get(0, 1);
    switch (f) {
    case '@':
        insertCells(n1);
        break;
    case 'A':
        // CUU stops at the top margin only when the cursor starts inside or below the region; from
        // above the region it is not held back. CUD and CNL mirror this at the bottom margin.
        moveTo(cx, cy >= top ? std::max(cy - n1, top) : cy - n1);
        break;
    case 'B':
        moveTo(cx, cy <= bottom ? std::min(cy + n1, bottom) : cy + n1);
        break;
    case 'C':
    case 'a':
        moveTo(cx + n1, cy);
        break;
    case 'D':
        moveTo(cx - n1, cy);
        break;
    case 'E':
        moveTo(0, cy <= bottom ? std::min(cy + n1, bottom) : cy + n1);
        break;
    case 'F':
        moveTo(0, cy >= top ? std::max(cy - n1, top) : cy - n1);
        break;
    case 'G':
    case '`':
        moveTo(n1 - 1, cy);
        break;
    case 'f':
        moveTo(p.get(1, 1) - 1, (originMode ? top : 0) + n1 - 1);
        break;
    case 'I':
        tab(n1);
        break;
    case 'Z':
        backTab(n1);
        break;
    case 'J': {
        int mode = p.raw(0);
        auto& rs = screen().rows;
        // With the wrap pending the cursor is past the last character written: it stays (as tmux does).
        int from = pendingWrap && cx == cols - 1 ? cols : cx; // (a back tab keeps the wrap pending)
        if (mode == 0) {
            eraseCells(rs[static_cast<size_t>(cy)], from, cols);
            rs[static_cast<size_t>(cy)].wrapped = false;
            eraseRows(cy + 1, rows);
        } else if (mode == 1) {
            // ED 1 erases the rows above, then the cursor row up to and including the cursor cell.
            eraseRows(0, cy);
            eraseCells(rs[static_cast<size_t>(cy)], 0, cx + 1);
        } else if (mode == 2) {
            eraseRows(0, rows);
        } else if (mode == 3) {
            // ED 3 clears only the scrollback and leaves the screen as it is.
            history.clear();
        }
        pendingWrap = false;
        break;
    }
    case 'L':
        insertLines(n1);
        break;
    case 'M':
        deleteLines(n1);
        break;
    case 'P':
        deleteCells(n1);
        pendingWrap = false;
        break;
    case 'S':
        scrollUp(n1);
        break;
    case 'T':
        // SD is applied only with at most one parameter; with more, T is ignored.
        if (p.count <= 1) scrollDown(n1);
        break;
    case 'b':
        if (repeat) {
            // The repeat count is capped at one screenful: for an 80×24 screen, at most 1920
            // prints, however large the parameter.
            int n = std::min(n1, cols * rows);
            for (int i = 0; i < n; ++i)
                print(repeat);
            lastChar = 0; // a repeat right after it has nothing to repeat
        }
        break;
    case 'c':
        if (p.raw(0) == 0) emit("\x1b[?62;22c");
        break;
    case 'd':
        moveTo(cx, (originMode ? top : 0) + n1 - 1);
        break;
    case 'e':
        moveTo(cx, cy + n1);
        break;
    case 'g':
        // TBC 0 clears the stop at the cursor and 3 clears all stops; other values change nothing.
        if (p.raw(0) == 0)
            tabs[static_cast<size_t>(cx)] = false;
        else if (p.raw(0) == 3)
            std::fill(tabs.begin(), tabs.end(), false);
        break;
    case 'h':
        setMode(p, false, true);
        break;
    case 'l':
        setMode(p, false, false);
        break;
    case 'n':
        deviceStatus(p, false);
        break;
    case 'r': {
        // DECSTBM is 1-based, and the bottom is clipped to the screen. With rows=24, ESC[5;30r
        // gives top=4 and bottom=23. A region of one row or an inverted one is refused and leaves
        // the cursor in place.
        int t = p.get(0, 1) - 1;
        int b = std::min(p.get(1, rows), rows) - 1;
        if (t < b) {
            top = t;
            bottom = b;
            moveTo(0, originMode ? top : 0);
        }
        break;
    }
    case 's':
        saveCursor();
        break;
    case 'u':
        restoreCursor();
        break;
    default:
        break;
    }
}

void TerminalState::setMode(const CsiParams& p, bool priv, bool on) {
    // The loop runs at least once, so an empty parameter list is still handled as raw(0).
    for (int i = 0; i < std::max(p.count, 1); ++i) {
        int m = p.raw(i);
        if (!priv) {
            // Of the ANSI (non-'?') modes, only 4 (insert) and 20 (newline) are kept.
            if (m == 4) {
                insertMode = on;
                modesChanged();
            }
            if (m == 20) input.newline = on;
            continue;
        }
        switch (m) {
        case 1:
            input.appCursor = on;
            break;
        case 5:
            reverse = on;
            damaged = true;
            break;
        case 6:
            originMode = on;
            moveTo(0, on ? top : 0);
            break;
        case 7:
            autowrap = on;
            // Turning autowrap off also drops a wrap already pending, so the next character
            // overwrites the last column.
            if (!on) pendingWrap = false;
            break;
        case 9:
            // Modes 9, 1000, 1002 and 1003 share one field, so resetting any of them turns
            // tracking off. For example, set 1002 and then reset 1000 gives None. The three
            // encodings 1005, 1006 and 1015 share a field in the same way.
            input.mouse = on ? MouseTracking::X10 : MouseTracking::None;
            break;
        case 12:
            cursorBlink = on;
            break;
        case 25:
            cursorVisible = on;
            damaged = true;
            break;
        case 47:
            setAltScreen(on, false, false);
            break;
        case 66:
            input.appKeypad = on;
            break;
        case 1000:
            input.mouse = on ? MouseTracking::Normal : MouseTracking::None;
            break;
        case 1002:
            input.mouse = on ? MouseTracking::Button : MouseTracking::None;
            break;
        case 1003:
            input.mouse = on ? MouseTracking::Any : MouseTracking::None;
            break;
        case 1004:
            input.focusEvents = on;
            break;
        case 1005:
            input.mouseEncoding = on ? MouseEncoding::Utf8 : MouseEncoding::Default;
            break;
        case 1006:
            input.mouseEncoding = on ? MouseEncoding::Sgr : MouseEncoding::Default;
            break;
        case 1015:
            input.mouseEncoding = on ? MouseEncoding::Urxvt : MouseEncoding::Default;
            break;
        case 1047:
            // Mode 1047 does not clear on entry; on leaving, it clears the alternate screen before
            // switching back. Mode 1049 saves the cursor and clears on entry, and on leaving
            // restores the cursor without clearing.
            setAltScreen(on, !on, false);
            break;
        case 1048:
            on ? saveCursor() : restoreCursor();
            break;
        case 1049:
            setAltScreen(on, on, true);
            break;
        case 2004:
            input.bracketedPaste = on;
            break;
        default:
            break;
        }
    }
}

// DSR 5 is answered only without '?'. DSR 6 reports a 1-based position, with the row relative to
// the region top in origin mode. With cy=5, top=2 and origin mode on, the reply is ESC[4;1R, or
// ESC[?4;1R for the private form.
void TerminalState::deviceStatus(const CsiParams& p, bool priv) {
    int m = p.raw(0);
    if (m == 5 && !priv) {
        emit("\x1b[0n");
    } else if (m == 6) {
        int row = cy - (originMode ? top : 0) + 1;
        std::string s = priv ? "\x1b[?" : "\x1b[";
        s += std::to_string(row) + ";" + std::to_string(cx + 1) + "R";
        emit(s);
    }
}

namespace {

// Reads an extended colour (38/48/58) starting at parameter i; moves i past what it used.
bool extendedColor(const CsiParams& p, int& i, uint32_t& out) {
    // Handles both the colon form, whose sub-parameters follow the kind, and the semicolon form,
    // whose values are separate parameters.
    bool colon = p.isSub(i + 1);
    int kind = p.raw(i + 1);
    if (colon) {
        // 38:5:n  or  38:2:[colourspace]:r:g:b  (the colour space is optional in practice)
        int j = i + 1;
        int end = j + 1;
        // end stops at the first parameter that is not a sub-parameter, so j..end-1 holds the kind
        // and its values.
        while (end < p.count && p.isSub(end))
            ++end;
        int n = end - j - 1; // values after the kind
        if (kind == 5 && n >= 1) {
            out = Color::palette(p.raw(j + 1));
        } else if (kind == 2 && n >= 3) {
            // With four or more values, the first is taken as the colour space and skipped.
            // 38:2:1:10:20:30 reads 10,20,30, and 38:2:10:20:30 reads the same colour.
            int base = n >= 4 ? j + 2 : j + 1;
            out = Color::rgb(p.raw(base), p.raw(base + 1), p.raw(base + 2));
        } else {
            // Even an unusable colon form skips its own sub-parameters, so the parameters after it
            // are still applied.
            i = end - 1;
            return false;
        }
        i = end - 1;
        return true;
    }
    if (kind == 5 && i + 2 < p.count) {
        out = Color::palette(p.raw(i + 2));
        i += 2;
        return true;
    }
    if (kind == 2 && i + 4 < p.count) {
        out = Color::rgb(p.raw(i + 2), p.raw(i + 3), p.raw(i + 4));
        i += 4;
        return true;
    }
    // A semicolon form that is too short, such as 38;5 with no index, ends the whole SGR sequence
    // by moving i to the end.
    i = p.count;
    return false;
}

} // namespace

void TerminalState::selectGraphicRendition(const CsiParams& p) {
    // Changes are gathered in a copy of the pen and applied once through setPen at the end.
    Attr a = pen;
    int count = std::max(p.count, 1);
    for (int i = 0; i < count; ++i) {
        // Sub-parameters belong to the main parameter before them and are read there (4:x and
        // 38:...), so the loop skips them on its own.
        if (p.isSub(i)) continue;
        int v = p.raw(i);
        switch (v) {
        case 0:
            a = Attr{};
            break;
        case 1:
            a.flags |= kBold;
            break;
        case 2:
            a.flags |= kDim;
            break;
        case 3:
            a.flags |= kItalic;
            break;
        case 4:
            // The form 4:0 turns underline off; any other underline style sets the plain
            // underline.
            if (p.isSub(i + 1) && p.raw(i + 1) == 0)
                a.flags &= ~kUnderline;
            else
                a.flags |= kUnderline;
            break;
        case 5:
        case 6:
            a.flags |= kBlink;
            break;
        case 7:
            a.flags |= kInverse;
            break;
        case 8:
            a.flags |= kHidden;
            break;
        case 9:
            a.flags |= kStrike;
            break;
        case 21:
            a.flags |= kUnderline;
            break;
        case 22:
            a.flags &= ~(kBold | kDim);
            break;
        case 23:
            a.flags &= ~kItalic;
            break;
        case 24:
            a.flags &= ~kUnderline;
            break;
        case 25:
            a.flags &= ~kBlink;
            break;
        case 27:
            a.flags &= ~kInverse;
            break;
        case 28:
            a.flags &= ~kHidden;
            break;
        case 29:
            a.flags &= ~kStrike;
            break;
        case 38: {
            uint32_t c = 0;
            if (extendedColor(p, i, c)) a.fg = c;
            break;
        }
        case 39:
            a.fg = Color::Default;
            break;
        case 48: {
            uint32_t c = 0;
            if (extendedColor(p, i, c)) a.bg = c;
            break;
        }
        case 49:
            a.bg = Color::Default;
            break;
        case 58: {
            uint32_t c = 0;
            extendedColor(p, i, c); // underline colour: not kept
            break;
        }
        // Bright colours 90-97 and 100-107 map to palette entries 8-15: 95 gives a foreground of
        // palette 13.
        default:
            if (v >= 30 && v <= 37)
                a.fg = Color::palette(v - 30);
            else if (v >= 40 && v <= 47)
                a.bg = Color::palette(v - 40);
            else if (v >= 90 && v <= 97)
                a.fg = Color::palette(v - 90 + 8);
            else if (v >= 100 && v <= 107)
                a.bg = Color::palette(v - 100 + 8);
            break;
        }
    }
    setPen(a);
}

void TerminalState::oscDispatch(std::string_view data) {
    // Without a ';' there is no code to act on, and the sequence is dropped.
    size_t semi = data.find(';');
    if (semi == std::string_view::npos) return;
    std::string_view code = data.substr(0, semi);
    if (code != "0" && code != "2") return; // 52 (clipboard) and the rest are ignored
    std::string t;
    // The title drops C0 control bytes and DEL. Bytes of 0x80 and above are kept, so UTF-8 text
    // passes through whole.
    for (char c : data.substr(semi + 1)) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) t.push_back(c);
    }
    title = t;
    if (cb.title) cb.title(title);
}

// Checks at compile time that TerminalState meets the ParserHandler requirements. The explicit
// instantiation then builds Parser<TerminalState> in this file, next to the handlers it calls.
static_assert(ParserHandler<TerminalState>);
template class Parser<TerminalState>;

} // namespace nuvrel::terminal
