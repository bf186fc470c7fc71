/*
 * Gives a code point's terminal column width from two range tables, kZeroWidth and kDoubleWidth,
 * which are searched on the assumption that they are sorted by first. Below 0x300 the width is 1
 * without a look-up. Up to kEnd, a table of two-bit widths, built from the ranges on first use,
 * answers with one load. Above kEnd, binary searches over the ranges decide.
 */
#include "platform/terminal/model/unicode_width.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace nuvrel::terminal {
namespace {

struct WidthRange {
    uint32_t first;
    uint32_t last;
};

#include "platform/terminal/model/unicode_width_table.inc"

// upper_bound finds the first range that starts after cp, so only the range before it can hold cp;
// cp is in the table when that range's last is at least cp.
template <size_t N> bool inTable(const WidthRange (&table)[N], uint32_t cp) {
    auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                               [](uint32_t v, const WidthRange& r) { return v < r.first; });
    return it != std::begin(table) && cp <= std::prev(it)->last;
}

int searchWidth(char32_t cp) {
    if (inTable(kZeroWidth, cp)) return 0;
    if (cp >= 0x1100 && inTable(kDoubleWidth, cp)) return 2;
    return 1;
}

// The widths of planes 0-3 (where text lives) by look-up instead of two binary searches: two bits a
// code point.
class WidthBits {
  public:
    static constexpr uint32_t kEnd = 0x40000;
    WidthBits() {
        std::fill(std::begin(bits_), std::end(bits_), 0x5555555555555555ull); // width 1
        for (const auto& r : kZeroWidth)
            set(r, 0);
        for (const auto& r : kDoubleWidth)
            set(r, 2);
    }
    // Word cp/32 holds 32 code points at two bits each; for example, cp 0x41 is read from bits 2-3
    // of word 2.
    int operator()(char32_t cp) const { return static_cast<int>(bits_[cp / 32] >> (cp % 32 * 2) & 3); }

  private:
    void set(const WidthRange& r, uint64_t w) {
        for (uint32_t cp = r.first; cp <= r.last && cp < kEnd;) {
            if (cp % 32 == 0 && r.last - cp >= 31) {
                bits_[cp / 32] = w * 0x5555555555555555ull; // a whole word at once
                cp += 32;
                continue;
            }
            uint64_t& word = bits_[cp / 32];
            word = (word & ~(3ull << (cp % 32 * 2))) | w << (cp % 32 * 2);
            ++cp;
        }
    }
    uint64_t bits_[kEnd / 32];
};

} // namespace

int charWidth(char32_t cp) {
    if (cp < 0x300) return 1;
    if (cp >= WidthBits::kEnd) return searchWidth(cp);
    static const WidthBits bits;
    return bits(cp);
}

} // namespace nuvrel::terminal
