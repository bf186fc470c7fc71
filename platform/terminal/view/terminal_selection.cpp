/*
 * Holds a selection as an anchor and a head in absolute line numbers, and widens their ordered
 * pair to whole words or lines. start, extend and selectAll each set the ends and then call
 * update, which stores the half-open range [from, to) that contains and text read. Absolute
 * numbers differ from model line indices by the count of rows already dropped from the scrollback.
 */
#include "platform/terminal/view/terminal_selection.h"

#include "platform/terminal/model/terminal.h"

#include <algorithm>

namespace nuvrel::terminal {
namespace {

bool isWordChar(char32_t c) {
    if (c == 0 || c == U' ' || c == U'\t') return false;
    static const std::u32string kStops = U"\"'`()[]{}<>|;,";
    return kStops.find(c) == std::u32string::npos;
}

// Gives the first code point of a cell; a wide character's tail cell answers for its head, and a
// column outside the row gives 0, which isn't a word character.
char32_t baseAt(const Terminal& t, const Row& r, int col) {
    if (col < 0 || col >= static_cast<int>(r.cells.size())) return 0;
    const Cell& c = r.cells[static_cast<size_t>(col)];
    if (c.flags & kWideTail) return col > 0 ? baseAt(t, r, col - 1) : 0;
    auto s = t.cellText(c);
    return s.empty() ? 0 : s[0];
}

} // namespace

int64_t TerminalSelection::absolute(const Terminal& t, size_t index) {
    return static_cast<int64_t>(t.historyPushed() - t.historySize()) + static_cast<int64_t>(index);
}

int64_t TerminalSelection::toIndex(const Terminal& t, int64_t line) {
    return line - static_cast<int64_t>(t.historyPushed() - t.historySize());
}

void TerminalSelection::start(const Terminal& t, TextPoint at, Unit unit) {
    active_ = true;
    unit_ = unit;
    anchor_ = head_ = at;
    update(t);
}

void TerminalSelection::extend(const Terminal& t, TextPoint to) {
    if (!active_) return;
    head_ = to;
    update(t);
}

void TerminalSelection::selectAll(const Terminal& t) {
    active_ = true;
    unit_ = Unit::Line;
    anchor_ = {absolute(t, 0), 0};
    head_ = {absolute(t, t.historySize() + static_cast<size_t>(t.rows()) - 1), 0};
    update(t);
}

void TerminalSelection::update(const Terminal& t) {
    TextPoint a = std::min(anchor_, head_), b = std::max(anchor_, head_);
    if (unit_ == Unit::Line) {
        from_ = {a.line, 0};
        to_ = {b.line, t.cols()};
        return;
    }
    if (unit_ == Unit::Word) {
        Row r;
        int64_t ia = toIndex(t, a.line), ib = toIndex(t, b.line);
        // An end on a line already gone from the scrollback (a negative index) is left unchanged.
        if (ia >= 0) {
            t.readLine(static_cast<size_t>(ia), r);
            // Moves left only while both the cell before and the cell at the column are word
            // characters, so a start on a stop character stays put.
            while (a.col > 0 && isWordChar(baseAt(t, r, a.col - 1)) && isWordChar(baseAt(t, r, a.col)))
                --a.col;
        }
        if (ib >= 0) {
            t.readLine(static_cast<size_t>(ib), r);
            // On a word the end moves past its last character; on anything else it takes just the
            // one character, since to is exclusive.
            if (isWordChar(baseAt(t, r, b.col)))
                while (b.col < t.cols() && isWordChar(baseAt(t, r, b.col)))
                    ++b.col;
            else
                ++b.col;
        }
        from_ = a;
        to_ = b;
        return;
    }
    from_ = a;
    to_ = b;
}

bool TerminalSelection::contains(TextPoint p) const {
    return active() && p >= from_ && p < to_;
}

QString TerminalSelection::text(const Terminal& t) const {
    if (!active()) return {};
    QString out;
    Row r;
    int64_t first = std::max<int64_t>(toIndex(t, from_.line), 0);
    int64_t last = toIndex(t, to_.line);
    int64_t total = static_cast<int64_t>(t.historySize()) + t.rows();
    last = std::min(last, total - 1);
    for (int64_t i = first; i <= last; ++i) {
        t.readLine(static_cast<size_t>(i), r);
        int c0 = i == toIndex(t, from_.line) ? from_.col : 0;
        int c1 = i == toIndex(t, to_.line) ? std::min(to_.col, t.cols()) : t.cols();
        QString line;
        for (int c = std::max(c0, 0); c < c1 && c < static_cast<int>(r.cells.size()); ++c) {
            const Cell& cell = r.cells[static_cast<size_t>(c)];
            if (cell.flags & kWideTail) continue;
            std::u32string s = t.cellText(cell);
            if (s.empty())
                line += QLatin1Char(' ');
            else
                line += QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
        }
        // A soft-wrapped row that is selected to its right edge runs on into the next row without
        // a newline, and it keeps its trailing blanks.
        bool joined = r.wrapped && c1 >= t.cols() && i < last;
        if (!joined) {
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
        }
        out += line;
        if (i < last && !joined) out += QLatin1Char('\n');
    }
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

} // namespace nuvrel::terminal
