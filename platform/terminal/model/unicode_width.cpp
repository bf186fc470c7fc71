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

template <size_t N> bool inTable(const WidthRange (&table)[N], uint32_t cp) {
    auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                               [](uint32_t v, const WidthRange& r) { return v < r.first; });
    return it != std::begin(table) && cp <= std::prev(it)->last;
}

} // namespace

int charWidth(char32_t cp) {
    if (cp < 0x300) return 1;
    if (inTable(kZeroWidth, cp)) return 0;
    if (cp >= 0x1100 && inTable(kDoubleWidth, cp)) return 2;
    return 1;
}

} // namespace nuvrel::terminal
