// Size changes: the main screen and its scrollback are re-wrapped to the new width (soft-wrapped lines
// join and split again, the cursor stays on its character); the alternate screen is cut or padded.
#include "platform/terminal/model/terminal_state.h"

#include <algorithm>

namespace nuvrel::terminal {
namespace {

// Appends the cells of one row to a logical line. Trailing blanks go only at the end of the line, and a
// wrap pad (a blank left where a wide character did not fit) never.
void appendRow(std::vector<Cell>& line, const Row& row) {
    size_t n = row.cells.size();
    if (row.wrapped) {
        if (n > 0 && (row.cells[n - 1].flags & kWrapPad)) --n;
    } else {
        while (n > 0 && row.cells[n - 1].ch == 0 && row.cells[n - 1].attr == 0)
            --n;
    }
    line.insert(line.end(), row.cells.begin(), row.cells.begin() + static_cast<long>(n));
}

// Splits a logical line into rows of cols cells. When mark is set, records where cell index markAt went.
template <class Sink>
void wrapLine(const std::vector<Cell>& line, int cols, const Cell& blank, Sink&& sink, size_t markAt,
              int* markRow, int* markCol) {
    Row row;
    row.cells.reserve(static_cast<size_t>(cols));
    int rowIndex = 0;
    auto flush = [&](bool wrapped) {
        row.wrapped = wrapped;
        row.cells.resize(static_cast<size_t>(cols), blank);
        sink(static_cast<const Row&>(row)); // the row is reused: a sink that keeps it copies it
        row.cells.clear();
        ++rowIndex;
    };
    bool wide = false;
    for (const Cell& c : line)
        wide |= (c.flags & (kWideHead | kWideTail)) != 0;
    if (!wide) {
        // Every cell one column: rows of cols cells, the last of them not wrapped.
        const size_t width = static_cast<size_t>(cols);
        const size_t n = line.size();
        for (size_t at = 0;; at += width) {
            size_t take = std::min(width, n - at);
            row.cells.assign(line.begin() + static_cast<long>(at),
                             line.begin() + static_cast<long>(at + take));
            if (markRow && markAt >= at && markAt < at + take) {
                *markRow = rowIndex;
                *markCol = static_cast<int>(markAt - at);
            }
            if (at + take >= n) break;
            flush(true);
        }
        if (markRow && markAt >= n) {
            *markRow = rowIndex;
            *markCol = std::min(static_cast<int>(row.cells.size() + (markAt - n)), cols - 1);
        }
        flush(false);
        return;
    }
    for (size_t i = 0; i < line.size(); ++i) {
        const Cell& c = line[i];
        bool wide = c.flags & kWideHead;
        if (c.flags & kWideTail) {
            if (row.cells.empty() || !(row.cells.back().flags & kWideHead)) continue;
        } else if (static_cast<int>(row.cells.size()) + (wide ? 2 : 1) > cols) {
            if (wide && static_cast<int>(row.cells.size()) < cols)
                row.cells.push_back(Cell{0, 0, kWrapPad, 0});
            flush(true);
            if (wide && cols < 2) continue; // cannot show it at all
        }
        if (markRow && i == markAt) {
            *markRow = rowIndex;
            *markCol = static_cast<int>(row.cells.size());
        }
        row.cells.push_back(c);
    }
    if (markRow && markAt >= line.size()) {
        *markRow = rowIndex;
        *markCol = std::min(static_cast<int>(row.cells.size() + (markAt - line.size())), cols - 1);
    }
    flush(false);
}

} // namespace

void TerminalState::resize(int newCols, int newRows) {
    newCols = std::clamp(newCols, 1, Terminal::kMaxCols);
    newRows = std::clamp(newRows, 1, Terminal::kMaxRows);
    if (newCols == cols && newRows == rows) return;
    if (newCols != cols)
        reflowMain(newCols, newRows);
    else
        resizeHeightMain(newRows);
    resizeAlt(newCols, newRows);
    int& ax = altActive ? cx : alt.cx;
    ax = std::clamp(ax, 0, newCols - 1);
    cols = newCols;
    rows = newRows;
    top = 0;
    bottom = rows - 1;
    pendingWrap = false;
    resetTabs();
    modesChanged();
    for (Screen* s : {&main, &alt}) {
        s->saved.x = std::clamp(s->saved.x, 0, cols - 1);
        s->saved.y = std::clamp(s->saved.y, 0, rows - 1);
    }
    damaged = true;
}

void TerminalState::resizeAlt(int newCols, int newRows) {
    auto& rs = alt.rows;
    int cyAlt = altActive ? cy : alt.cy;
    // Keep the cursor row on the screen when it shrinks: drop rows from the top.
    if (newRows < static_cast<int>(rs.size()) && cyAlt >= newRows) {
        int drop = cyAlt - newRows + 1;
        rs.erase(rs.begin(), rs.begin() + drop);
        cyAlt -= drop;
    }
    rs.resize(static_cast<size_t>(newRows));
    for (Row& r : rs) {
        if (static_cast<int>(r.cells.size()) > newCols && newCols > 0 &&
            (r.cells[newCols - 1].flags & kWideHead))
            r.cells[newCols - 1] = Cell{};
        r.cells.resize(static_cast<size_t>(newCols), Cell{});
        r.wrapped = false;
    }
    if (altActive)
        cy = cyAlt;
    else
        alt.cy = cyAlt;
}

void TerminalState::resizeHeightMain(int newRows) {
    auto& rs = main.rows;
    int& mcy = altActive ? main.cy : cy;
    int oldRows = static_cast<int>(rs.size());
    if (newRows < oldRows) {
        int used = lastUsedRow(main, mcy) + 1;
        int push = std::max(0, std::min(used, oldRows) - newRows);
        push = std::min(push, mcy); // never push the cursor row itself
        for (int i = 0; i < push; ++i) {
            history.push(rs[static_cast<size_t>(i)], clusters, attrs);
            ++pushed;
        }
        rs.erase(rs.begin(), rs.begin() + push);
        mcy -= push;
        rs.resize(static_cast<size_t>(newRows));
        mcy = std::min(mcy, newRows - 1);
    } else {
        int pull = std::min<int>(newRows - oldRows, static_cast<int>(history.size()));
        // The pulled rows are not on a screen until inserted: make room first, compact nothing meanwhile.
        if (attrs.size() + static_cast<size_t>(pull) * static_cast<size_t>(cols) > AttrTable::kMax)
            compactAttrs();
        ScreenAttrSink sink(*this, false);
        std::vector<Row> pulled(static_cast<size_t>(pull));
        for (int i = pull - 1; i >= 0; --i) {
            history.popNewest(cols, pulled[static_cast<size_t>(i)], clusters, sink);
            --pushed;
        }
        rs.insert(rs.begin(), std::make_move_iterator(pulled.begin()), std::make_move_iterator(pulled.end()));
        mcy += pull;
        Row blank;
        blank.cells.assign(static_cast<size_t>(cols), Cell{});
        rs.resize(static_cast<size_t>(newRows), blank);
    }
}

void TerminalState::reflowMain(int newCols, int newRows) {
    int& mcx = altActive ? main.cx : cx;
    int& mcy = altActive ? main.cy : cy;
    Cell blank{};
    Scrollback fresh(history.limit());
    std::vector<Cell> line;
    Row row;
    // Scrollback first: whole logical lines go straight into the new scrollback. Their attributes go
    // through a table of their own, emptied between lines, so the screen's table is not filled by them.
    AttrTable lineAttrs;
    TableAttrSink lineSink(lineAttrs);
    for (size_t i = 0; i < history.size(); ++i) {
        // A line of one row that fits the new width stays as it is (most lines, in either direction).
        if (line.empty() && history.copyLineTo(i, newCols, fresh)) continue;
        if (line.empty() && lineAttrs.size() > AttrTable::kMax / 2) lineAttrs.clear();
        history.read(i, cols, row, clusters, lineSink);
        appendRow(line, row);
        if (!row.wrapped) {
            wrapLine(
                line, newCols, blank, [&](const Row& r) { fresh.push(r, clusters, lineAttrs); }, 0, nullptr,
                nullptr);
            line.clear();
        }
    }
    // A line that goes on onto the screen takes the screen's indexes; from here on nothing compacts
    // until the new screen is in place, so make room first.
    size_t needed = line.size() + static_cast<size_t>(newCols) * static_cast<size_t>(newRows);
    if (attrs.size() + needed > AttrTable::kMax) compactAttrs();
    ScreenAttrSink sink(*this, false);
    for (Cell& c : line)
        c.attr = c.attr == 0 ? 0 : sink.intern(lineAttrs[c.attr]);
    uint64_t freshPushed = pushed - history.size(); // rows that had left before stay counted
    history.clear();
    // Then the screen up to the cursor or the last row in use; a line that began in the scrollback goes on.
    std::vector<Row> tail;
    int used = lastUsedRow(main, mcy);
    int curRow = -1, curCol = 0;
    size_t cursorAt = SIZE_MAX;
    for (int y = 0; y <= used; ++y) {
        const Row& r = main.rows[static_cast<size_t>(y)];
        if (y == mcy) cursorAt = line.size() + static_cast<size_t>(mcx);
        appendRow(line, r);
        if (!r.wrapped || y == used) {
            int markRow = -1, markCol = 0;
            size_t first = tail.size();
            bool mark = cursorAt != SIZE_MAX && curRow < 0;
            wrapLine(
                line, newCols, blank, [&](const Row& nr) { tail.push_back(nr); }, cursorAt,
                mark ? &markRow : nullptr, &markCol);
            if (mark) {
                curRow = static_cast<int>(first) + markRow;
                curCol = markCol;
            }
            line.clear();
            cursorAt = SIZE_MAX;
        }
    }
    // A line that was cut at the top of the screen but began in the scrollback must not lose its head:
    // the tail handles it because line carried over. Now place the tail on the new screen.
    int total = static_cast<int>(tail.size());
    int start = std::max(0, total - newRows);
    if (curRow >= 0 && curRow < start) start = curRow;
    for (int i = 0; i < start; ++i) {
        fresh.push(tail[static_cast<size_t>(i)], clusters, attrs);
    }
    std::vector<Row> screenRows;
    for (int i = start; i < std::min(total, start + newRows); ++i)
        screenRows.push_back(std::move(tail[static_cast<size_t>(i)]));
    int shift = 0;
    // Fill the top from the scrollback when the screen has room left.
    int room = newRows - static_cast<int>(screenRows.size());
    if (room > 0 && fresh.size() > 0 && total >= 0) {
        int pull = std::min<int>(room, static_cast<int>(fresh.size()));
        std::vector<Row> pulled(static_cast<size_t>(pull));
        for (int i = pull - 1; i >= 0; --i)
            fresh.popNewest(newCols, pulled[static_cast<size_t>(i)], clusters, sink);
        screenRows.insert(screenRows.begin(), std::make_move_iterator(pulled.begin()),
                          std::make_move_iterator(pulled.end()));
        shift = pull;
    }
    Row blankRow;
    blankRow.cells.assign(static_cast<size_t>(newCols), Cell{});
    screenRows.resize(static_cast<size_t>(newRows), blankRow);
    main.rows = std::move(screenRows);
    history = std::move(fresh);
    pushed = freshPushed + history.size();
    if (curRow < 0) {
        curRow = 0;
        curCol = 0;
    }
    mcy = std::clamp(curRow - start + shift, 0, newRows - 1);
    mcx = std::clamp(curCol, 0, newCols - 1);
}

} // namespace nuvrel::terminal
