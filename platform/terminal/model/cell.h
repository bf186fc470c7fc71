// One screen cell (8 bytes: character or cluster id, attribute index, width flags), a screen row, and the
// table of combining clusters that a cell refers to when a base character carries combining marks.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nuvrel::terminal {

enum CellFlag : uint8_t {
    kWideHead = 1, // first column of a two-column character
    kWideTail = 2, // second column: no character of its own
    kWrapPad = 4,  // blank left at the end of a row because a wide character wrapped to the next
};

// Code points are below 0x110000; larger values name an entry of the ClusterTable.
constexpr char32_t kClusterBase = 0x110000;

// Trivial, so that rows are copied and cleared as plain memory; Cell{} is the blank.
struct Cell {
    char32_t ch; // 0: never written (shown as a space)
    uint16_t attr;
    uint8_t flags;
    uint8_t reserved;
    bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 8);
static_assert(std::is_trivial_v<Cell>);

// Sets n cells to v in wide stores, eight at a time; what is left is covered by stores that overlap those
// before them (the same value twice). Two to sixteen cells (the usual erase of a few characters) take eight
// stores whose places are clamped to the end: no branch on the length.
inline void fillCells(Cell* cells, size_t n, const Cell& v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
#if defined(__SSE2__)
    if (n >= 2) {
        const __m128i two = _mm_set1_epi64x(static_cast<long long>(bits));
        auto put = [&](size_t at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at), two); };
        if (n <= 16) {
            const size_t last = n - 2;
            for (size_t at = 0; at < 16; at += 2)
                put(std::min(at, last));
        } else {
            for (size_t i = 0; i + 8 <= n; i += 8)
                put(i), put(i + 2), put(i + 4), put(i + 6);
            put(n - 8), put(n - 6), put(n - 4), put(n - 2);
        }
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        std::memcpy(static_cast<void*>(cells + i), &bits, sizeof bits);
}

struct Row {
    std::vector<Cell> cells;
    bool wrapped = false; // the line goes on in the next row (soft wrap)
};

// Base character plus combining marks, interned; bounded so hostile output cannot grow it without end.
class ClusterTable {
  public:
    static constexpr size_t kMax = 1 << 16;
    static constexpr size_t kMaxMarks = 8;
    // Returns the cell value for base (a code point or a cluster id) followed by mark; base unchanged when
    // the cluster is too long or the table is full.
    char32_t append(char32_t base, char32_t mark);
    // Interns a whole cluster (first code point is the base).
    char32_t intern(const std::u32string& cluster);
    // The code points of a cell value.
    void appendTo(char32_t ch, std::u32string& out) const;
    char32_t baseOf(char32_t ch) const;
    void clear();

  private:
    std::vector<std::u32string> clusters_;
    std::unordered_map<std::u32string, uint32_t> index_;
};

// Appends the UTF-8 form of code point cp.
void appendUtf8(std::string& out, char32_t cp);

} // namespace nuvrel::terminal
