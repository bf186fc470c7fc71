// The text selection of a terminal view: anchored to absolute line numbers so it stays on its text while
// output scrolls, extended by character, word or line, and turned into plain text for the clipboard.
#pragma once
#include <QString>

#include <cstdint>

namespace nuvrel::terminal {

class Terminal;

struct TextPoint {
    int64_t line = 0; // absolute: rows ever pushed into the scrollback count too
    int col = 0;
    bool operator==(const TextPoint&) const = default;
    auto operator<=>(const TextPoint&) const = default;
};

class TerminalSelection {
  public:
    enum class Unit { Char, Word, Line };

    void start(const Terminal& t, TextPoint at, Unit unit);
    void extend(const Terminal& t, TextPoint to);
    void selectAll(const Terminal& t);
    void clear() { active_ = false; }
    bool active() const { return active_ && from_ != to_; }
    bool contains(TextPoint p) const;
    TextPoint from() const { return from_; }
    TextPoint to() const { return to_; }
    // Selected text; trailing blanks of every line removed, soft-wrapped rows joined without a newline.
    QString text(const Terminal& t) const;

    // Absolute line of a line index of the model (0 = oldest scrollback row), and back.
    static int64_t absolute(const Terminal& t, size_t index);
    static int64_t toIndex(const Terminal& t, int64_t line);

  private:
    void update(const Terminal& t);
    bool active_ = false;
    Unit unit_ = Unit::Char;
    TextPoint anchor_, head_, from_, to_; // [from, to): to is exclusive
};

} // namespace nuvrel::terminal
