#include "platform/terminal/model/terminal_state.h"

#include "platform/terminal/model/unicode_width.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(NUVREL_AVX2_RUNS)
#include <immintrin.h>
#endif

namespace nuvrel::terminal {
namespace {

// DEC line-drawing graphics for 0x60-0x7E.
constexpr char16_t kDecGraphics[31] = {
    0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518,
    0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524,
    0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

#if defined(__SSE2__)
// Run of m characters (one to sixteen; sixteen bytes at text may be read) into the sixteen cells at at, with
// no branch on its length: each cell takes the new character where the run covers it and keeps what it
// held elsewhere. False, with nothing written, when one of the cells holds a half of a wide character.
// Apart from the longer runs' strides, so that theirs stay as they were.
[[gnu::noinline]] bool shortRun(Cell* at, const char* text, size_t m, uint16_t penIndex) {
    auto* o = reinterpret_cast<__m128i*>(at);
    const __m128i zero = _mm_setzero_si128(), penv = _mm_set1_epi32(penIndex);
    __m128i any = zero;
    for (int j = 0; j < 8; ++j)
        any = _mm_or_si128(any, _mm_loadu_si128(o + j));
    const __m128i wide = _mm_set1_epi64x(static_cast<long long>(uint64_t{kWideHead | kWideTail} << 48));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(any, wide), zero)) != 0xFFFF) return false;
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i count = _mm_set1_epi32(static_cast<int>(m));
    for (int half = 0; half < 2; ++half) {
        const __m128i w = half ? _mm_unpackhi_epi8(t, zero) : _mm_unpacklo_epi8(t, zero);
        for (int quarter = 0; quarter < 2; ++quarter) {
            const __m128i c = quarter ? _mm_unpackhi_epi16(w, zero) : _mm_unpacklo_epi16(w, zero);
            for (int pair = 0; pair < 2; ++pair) {
                const int j = half * 4 + quarter * 2 + pair;
                const __m128i fresh = pair ? _mm_unpackhi_epi32(c, penv) : _mm_unpacklo_epi32(c, penv);
                const __m128i in = _mm_cmpgt_epi32(count, _mm_set_epi32(2 * j + 1, 2 * j + 1, 2 * j, 2 * j));
                const __m128i old = _mm_loadu_si128(o + j);
                _mm_storeu_si128(o + j, _mm_or_si128(_mm_and_si128(in, fresh), _mm_andnot_si128(in, old)));
            }
        }
    }
    return true;
}
#endif

#if defined(NUVREL_AVX2_RUNS)
TextPath widest() {
    __builtin_cpu_init();
    // Masked stores write only the cells a run covers, with no read of the others.
    if (__builtin_cpu_supports("avx512f")) return TextPath::Avx512;
    return __builtin_cpu_supports("avx2") ? TextPath::Avx2 : TextPath::Portable;
}
#else
TextPath widest() {
    return TextPath::Portable;
}
#endif
const TextPath kWidest = widest();

#if defined(NUVREL_AVX2_RUNS)
// Run of m characters into the sixteen cells at window from its cell s on (s + m <= 16; sixteen bytes at
// text may be read), with no branch on where it starts or how long it is, so that one window serves a run
// anywhere in a row: each cell takes the new character where the run covers it and keeps what it held
// elsewhere. False, with nothing written, when one of the sixteen holds a half of a wide character.
[[gnu::always_inline, gnu::target("avx2")]] inline bool windowRunAvx2(Cell* window, const char* text, int s,
                                                                      size_t m, uint16_t penIndex) {
    auto* o = reinterpret_cast<__m256i*>(window);
    const __m256i old[4] = {_mm256_loadu_si256(o), _mm256_loadu_si256(o + 1), _mm256_loadu_si256(o + 2),
                            _mm256_loadu_si256(o + 3)};
    const __m256i any = _mm256_or_si256(_mm256_or_si256(old[0], old[1]), _mm256_or_si256(old[2], old[3]));
    const __m256i wide = _mm256_set1_epi64x(static_cast<long long>(uint64_t{kWideHead | kWideTail} << 48));
    if (!_mm256_testz_si256(any, wide)) return false;
    // The text moved s bytes on (a negative index gives zero) and cut after m: a character is never zero,
    // so a zero byte marks a cell that keeps what it held.
    const __m128i at = _mm_sub_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                    _mm_set1_epi8(static_cast<char>(s)));
    __m128i t = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), at);
    t = _mm_and_si128(t, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(m)), at));
    const __m256i pen = _mm256_set1_epi64x(static_cast<long long>(uint64_t{penIndex} << 32));
    const __m256i zero = _mm256_setzero_si256();
    for (int j = 0; j < 4; ++j) {
        const __m256i ch = _mm256_cvtepu8_epi64(t);
        t = _mm_srli_si128(t, 4);
        const __m256i keep = _mm256_cmpeq_epi64(ch, zero);
        _mm256_storeu_si256(o + j, _mm256_blendv_epi8(_mm256_or_si256(ch, pen), old[j], keep));
    }
    return true;
}

// The n (at most thirty-two) characters at text, thirty-two bytes readable, into the cells at at with the
// pen: masked stores write those cells and no other.
[[gnu::always_inline, gnu::target("avx512f")]] inline void maskedRun(Cell* at, const char* text, size_t n,
                                                                     __m512i pen) {
    const auto k = static_cast<uint32_t>((uint64_t{1} << n) - 1);
    auto* o = reinterpret_cast<long long*>(at);
    for (int j = 0; j < 4; ++j) {
        const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + 8 * j));
        _mm512_mask_storeu_epi64(o + 8 * j, static_cast<__mmask8>(k >> (8 * j)),
                                 _mm512_or_si512(_mm512_cvtepu8_epi64(t), pen));
    }
}

// Cells [from, to) of a row of cols: a masked store for every eight cells of the row, so that the number of
// stores does not depend on the range (no branch that random ranges get wrong).
[[gnu::target("avx512f")]] void fillRange(Cell* row, int from, int to, int cols, uint16_t attr) {
    const __m512i v = _mm512_set1_epi64(static_cast<long long>(uint64_t{attr} << 32));
    const __m512i lane = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i lo = _mm512_set1_epi64(from), hi = _mm512_set1_epi64(to), eight = _mm512_set1_epi64(8);
    auto* o = reinterpret_cast<long long*>(row);
    __m512i x = lane;
    for (int j = 0; j < cols; j += 8) {
        const __mmask8 k = _mm512_cmpge_epi64_mask(x, lo) & _mm512_cmplt_epi64_mask(x, hi);
        _mm512_mask_storeu_epi64(o + j, k, v);
        x = _mm512_add_epi64(x, eight);
    }
}
#endif

// Blank cells [from, to) of a row of cols in one attribute: more than sixteen in masked stores over the
// whole row where the processor has them.
void fillRow(Cell* row, int from, int to, int cols, uint16_t attr) {
#if defined(NUVREL_AVX2_RUNS)
    if (to - from > 16 && textPathNow.load(std::memory_order_relaxed) == TextPath::Avx512) {
        fillRange(row, from, to, cols, attr);
        return;
    }
#endif
    fillCells(row + from, static_cast<size_t>(to - from), Cell{0, attr, 0, 0});
}

} // namespace

// Relaxed: one byte that only tests change, read for every run.
std::atomic<TextPath> textPathNow{kWidest};

TextPath widestTextPath() {
    return kWidest;
}

void setTextPath(TextPath path) {
    textPathNow.store(std::min(path, kWidest), std::memory_order_relaxed);
}

// std::rotate, but a shift by one row (the usual scroll) moves each row once instead of swapping it.
static void rotateRows(std::vector<Row>::iterator first, std::vector<Row>::iterator middle,
                       std::vector<Row>::iterator last) {
    if (middle - first == 1) {
        Row r = std::move(*first);
        std::move(middle, last, first);
        *(last - 1) = std::move(r);
    } else if (last - middle == 1) {
        Row r = std::move(*middle);
        std::move_backward(first, middle, last);
        *first = std::move(r);
    } else {
        std::rotate(first, middle, last);
    }
}

// Blanks the other half of a wide character that the cell at x belongs to.
static void splitWide(Row& row, int x, uint16_t erase) {
    auto& cells = row.cells;
    int n = static_cast<int>(cells.size());
    if (x < 0 || x >= n) return;
    if ((cells[x].flags & kWideHead) && x + 1 < n) cells[x + 1] = Cell{0, erase, 0, 0};
    if ((cells[x].flags & kWideTail) && x > 0) cells[x - 1] = Cell{0, erase, 0, 0};
}

TerminalState::TerminalState(TerminalCallbacks& callbacks, const TerminalOptions& o)
    : cb(callbacks), cols(std::clamp(o.cols, 1, Terminal::kMaxCols)),
      rows(std::clamp(o.rows, 1, Terminal::kMaxRows)), history(o.scrollbackLimit),
      attrLimit(std::min(AttrTable::kMax, static_cast<size_t>(cols) * static_cast<size_t>(rows) * 4 + 1024)) {
    main.rows.assign(static_cast<size_t>(rows), blankRow());
    alt.rows.assign(static_cast<size_t>(rows), blankRow());
    bottom = rows - 1;
    resetTabs();
    modesChanged();
}

void TerminalState::clearRow(Row& r) {
    r.wrapped = false;
    r.cells.resize(static_cast<size_t>(cols)); // keeps the row's storage
    fillCells(r.cells.data(), r.cells.size(), Cell{0, erase(), 0, 0});
}

Row TerminalState::blankRow() {
    Row r;
    r.cells.assign(static_cast<size_t>(cols), Cell{0, erase(), 0, 0});
    return r;
}

void TerminalState::emit(std::string_view bytes) {
    if (!bytes.empty() && cb.output) cb.output(bytes);
}

uint16_t ScreenAttrSink::intern(const Attr& a) {
    return state.internAttr(a, mayCompact);
}

uint16_t TerminalState::internAttr(const Attr& a, bool mayCompact) {
    uint16_t i = 0;
    if (attrs.intern(a, i, mayCompact ? attrLimit : AttrTable::kMax)) return i;
    // Full: keep only what the screens hold. The scrollback keeps its attributes itself, so this costs
    // the screens' cells and never grows with the output seen before.
    if (mayCompact) {
        compactAttrs();
        if (attrs.intern(a, i)) return i;
    }
    return 0;
}

void TerminalState::roomForAttrs(size_t n) {
    if (attrs.size() + n > attrLimit) compactAttrs();
}

void TerminalState::compactAttrs() {
    std::vector<bool> used(attrs.size(), false);
    for (Screen* s : {&main, &alt})
        for (const Row& r : s->rows)
            for (const Cell& c : r.cells)
                used[c.attr] = true;
    std::vector<uint16_t> remap;
    attrs.compact(used, remap);
    size_t cells = static_cast<size_t>(cols) * static_cast<size_t>(rows) * 2;
    attrLimit = std::min(AttrTable::kMax, 2 * std::max(cells, attrs.size()) + 1024);
    for (Screen* s : {&main, &alt})
        for (Row& r : s->rows)
            for (Cell& c : r.cells)
                c.attr = c.attr < remap.size() ? remap[c.attr] : 0;
    uint16_t i = 0;
    penIndex = attrs.intern(pen, i) ? i : 0;
    Attr e;
    e.bg = pen.bg;
    eraseIndex = attrs.intern(e, i) ? i : 0;
    eraseStale = false;
}

uint16_t TerminalState::eraseSlow() {
    Attr e;
    e.bg = pen.bg;
    eraseStale = false;
    if (!attrs.recent(e, eraseIndex)) eraseIndex = internAttr(e);
    return eraseIndex;
}

// Plain text into the row of the cursor (a pending wrap taken first) up to the last column, which is left
// to putNarrow: how many characters it took. readable: the bytes at text that may be read (n or more).
inline size_t TerminalState::asciiInRow(const char* text, size_t n, size_t readable) {
    size_t i = 0;
    // A short run just placed by a cursor move (the usual one of full-screen programs), or the rest of one
    // that wrapped to a new row, in one window of sixteen cells. Not for text that goes on from text before
    // it: reading back cells that are still being stored, in other pieces, would stall.
    bool afterMove = placed;
    if (pendingWrap && autowrap) {
        pendingWrap = false;
        wrapToNextLine();
        afterMove = true;
    }
    pendingWrap = false;
    Row& row = screen().rows[static_cast<size_t>(cy)];
    Cell* cells = row.cells.data();
    size_t m = cx < cols - 1 ? std::min(n, static_cast<size_t>(cols - 1 - cx)) : 0;
    Cell* at = cells + cx;
    placed = false;
#if defined(__SSE2__)
    if (afterMove && n <= 16 && readable >= 16 && cx + 16 <= cols && shortRun(at, text, m, penIndex)) {
        cx += static_cast<int>(m);
        lastChar = static_cast<unsigned char>(text[m - 1]);
        return m;
    }
#else
    (void)afterMove, (void)readable;
#endif
    // Whole words at once up to a half of a wide character in the way (usually none).
    static_assert(std::endian::native == std::endian::little, "the character is the low word");
    uint64_t pen = 0;
    const Cell proto{0, penIndex, 0, 0};
    std::memcpy(&pen, &proto, sizeof pen);
#if defined(__SSE2__)
    // Eight, four or two at a time where none of the cells holds a half of a wide character; what the
    // strides leave is covered by one that overlaps the cells before it (with the same characters again).
    const __m128i zero = _mm_setzero_si128(), penv = _mm_set1_epi32(penIndex);
    const __m128i wide = _mm_set1_epi64x(static_cast<long long>(uint64_t{kWideHead | kWideTail} << 48));
    auto plain = [&](__m128i cells) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(cells, wide), zero)) == 0xFFFF;
    };
    auto load = [&](size_t k, int pairs) {
        const auto* c = reinterpret_cast<const __m128i*>(at + k);
        __m128i v = _mm_loadu_si128(c);
        for (int j = 1; j < pairs; ++j)
            v = _mm_or_si128(v, _mm_loadu_si128(c + j));
        return v;
    };
    auto put8 = [&](size_t k) {
        if (!plain(load(k, 4))) return false;
        const __m128i w =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + k)), zero);
        const __m128i lo = _mm_unpacklo_epi16(w, zero), hi = _mm_unpackhi_epi16(w, zero);
        auto* o = reinterpret_cast<__m128i*>(at + k);
        _mm_storeu_si128(o, _mm_unpacklo_epi32(lo, penv));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(lo, penv));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(hi, penv));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(hi, penv));
        return true;
    };
    auto put4 = [&](size_t k) {
        if (!plain(load(k, 2))) return false;
        uint32_t four = 0;
        std::memcpy(&four, text + k, sizeof four);
        const __m128i lo =
            _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), zero);
        auto* o = reinterpret_cast<__m128i*>(at + k);
        _mm_storeu_si128(o, _mm_unpacklo_epi32(lo, penv));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(lo, penv));
        return true;
    };
    auto put2 = [&](size_t k) {
        if (!plain(load(k, 1))) return false;
        const auto two =
            static_cast<int>(static_cast<unsigned char>(text[k]) |
                             static_cast<unsigned>(static_cast<unsigned char>(text[k + 1])) << 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k),
                         _mm_unpacklo_epi32(_mm_unpacklo_epi16(_mm_cvtsi32_si128(two), zero), penv));
        return true;
    };
    if (m >= 8) {
        while (i + 8 <= m && put8(i))
            i += 8;
        if (i < m && i + 8 > m && put8(m - 8)) i = m;
    } else if (m >= 4) {
        if (put4(0)) i = put4(m - 4) ? m : 4;
    } else if (m >= 2) {
        if (put2(0)) i = put2(m - 2) ? m : 2;
    }
#endif
    for (; i < m && !(at[i].flags & (kWideHead | kWideTail)); ++i) {
        uint64_t bits = static_cast<unsigned char>(text[i]) | pen;
        std::memcpy(static_cast<void*>(at + i), &bits, sizeof bits);
    }
    for (size_t k = i; k < m; ++k) {
        Cell& cell = at[k];
        if (cell.flags & (kWideHead | kWideTail)) splitWide(row, cx + static_cast<int>(k), erase());
        cell = Cell{static_cast<unsigned char>(text[k]), penIndex, 0, 0};
    }
    cx += static_cast<int>(m);
    if (m > 0) lastChar = static_cast<unsigned char>(text[m - 1]);
    return m;
}

#if defined(NUVREL_AVX2_RUNS)
// A run of up to thirty-two just placed by a cursor move (the usual one of full-screen programs), thirty-two
// bytes at text readable: up to the last column without a branch on where it is or how long, near the row's
// end in the window that ends the row, seventeen on in a second window. Not for text that goes on from text
// before it: reading back cells that are still being stored, in other pieces, would stall.
[[gnu::target("avx2")]] void TerminalState::placedRun(const char* text, size_t n, size_t readable) {
    const size_t m = std::min(n, static_cast<size_t>(cols - 1 - cx)), first = m > 16 ? 16 : 0;
    Cell* cells = screen().rows[static_cast<size_t>(cy)].cells.data();
    const int x = cx + static_cast<int>(first), from = std::min(x, cols - 16);
    if ((first != 0 && !windowRunAvx2(cells + cx, text, 0, 16, penIndex)) ||
        !windowRunAvx2(cells + from, text + first, x - from, m - first, penIndex)) {
        asciiRows(text, n, readable); // a half of a wide character in the way
        return;
    }
    placed = false;
    cx += static_cast<int>(m);
    if (m == n) {
        lastChar = static_cast<unsigned char>(text[m - 1]);
        return;
    }
    asciiRows(text + m, n - m, readable - m); // from the last column on
}

// placedRun with masked stores: each cell of the run is written and no other is read or written, so the
// run is stored where it starts and only the cells at its ends are looked at for halves of wide characters
// (a pair inside the run is overwritten whole).
[[gnu::target("avx512f")]] void TerminalState::placedRunMasked(const char* text, size_t n, size_t readable) {
    const size_t m = std::min(n, static_cast<size_t>(cols - 1 - cx));
    Row& row = screen().rows[static_cast<size_t>(cy)];
    Cell* at = row.cells.data() + cx;
    if (m == 0 || ((at[0].flags & kWideTail) | (at[m - 1].flags & kWideHead))) {
        asciiRows(text, n, readable);
        return;
    }
    const __m512i pen = _mm512_set1_epi64(static_cast<long long>(uint64_t{penIndex} << 32));
    maskedRun(at, text, m, pen);
    placed = false;
    cx += static_cast<int>(m);
    if (m == n) {
        lastChar = static_cast<unsigned char>(text[m - 1]);
        return;
    }
    // The run reaches the last column. Its character there leaves the wrap pending; the rest, if any, goes
    // on at the start of the next row. Here when that row is not past the scroll region and takes the rest
    // before its own last column, with no half of a wide character at either end.
    const size_t rest = n - m - 1;
    Cell& last = at[m];
    if (!autowrap || (last.flags & (kWideHead | kWideTail)) || rest >= static_cast<size_t>(cols) ||
        (rest != 0 && (cy == bottom || cy >= rows - 1 || readable - m - 1 < 32))) {
        asciiRows(text + m, n - m, readable - m);
        return;
    }
    Cell* next = rest != 0 ? screen().rows[static_cast<size_t>(cy) + 1].cells.data() : nullptr;
    if (rest != 0 && ((next[0].flags & kWideTail) | (next[rest - 1].flags & kWideHead))) {
        asciiRows(text + m, n - m, readable - m);
        return;
    }
    last = Cell{static_cast<unsigned char>(text[m]), penIndex, 0, 0};
    lastChar = static_cast<unsigned char>(text[n - 1]);
    if (rest == 0) {
        pendingWrap = true;
        return;
    }
    row.wrapped = true;
    ++cy;
    maskedRun(next, text + m + 1, rest, pen);
    cx = static_cast<int>(rest);
}
#endif

void TerminalState::asciiRows(const char* text, size_t n, size_t readable) {
    size_t i = 0;
    if (!insertMode && charset[gl] != '0') {
        // Row by row: the last column of each through putNarrow, which leaves the wrap pending.
        for (;;) {
            i += asciiInRow(text + i, n - i, readable - i);
            if (i == n) return;
            putNarrow(static_cast<unsigned char>(text[i++]));
            if (i == n) return;
        }
    }
    for (; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        char32_t ch = c;
        if (charset[gl] == '0' && c >= 0x60 && c <= 0x7E) ch = kDecGraphics[c - 0x60];
        putNarrow(ch);
    }
}

void TerminalState::print(char32_t cp) {
    damaged = true;
    put(cp, charWidth(cp));
}

void TerminalState::put(char32_t cp, int width) {
    if (width == 0)
        putCombining(cp);
    else if (width == 2)
        putWide(cp);
    else
        putNarrow(cp);
}

void TerminalState::printText(const char32_t* text, size_t n) {
    damaged = true;
    const bool graphics = charset[gl] == '0';
    Cell* cells = screen().rows[static_cast<size_t>(cy)].cells.data();
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = text[i];
        int w = 1;
        if (cp < 0x80) {
            if (graphics && cp >= 0x60 && cp <= 0x7E) cp = kDecGraphics[cp - 0x60];
        } else {
            w = charWidth(cp);
        }
        // Inside the row, no wrap pending and no half of a wide character in the way: straight in.
        if (!pendingWrap && !insertMode && w > 0 && cx + w < cols &&
            !((cells[cx].flags | cells[cx + w - 1].flags) & (kWideHead | kWideTail))) {
            if (w == 1) {
                cells[cx] = Cell{cp, penIndex, 0, 0};
            } else {
                cells[cx] = Cell{cp, penIndex, kWideHead, 0};
                cells[cx + 1] = Cell{0, penIndex, kWideTail, 0};
            }
            cx += w;
            lastChar = cp;
            continue;
        }
        put(cp, w);
        cells = screen().rows[static_cast<size_t>(cy)].cells.data();
    }
}

void TerminalState::wrapToNextLine() {
    screen().rows[static_cast<size_t>(cy)].wrapped = true;
    cx = 0;
    index();
}

void TerminalState::putNarrow(char32_t ch) {
    if (pendingWrap) {
        pendingWrap = false;
        if (autowrap) wrapToNextLine();
    }
    if (insertMode) insertCells(1);
    Row& row = screen().rows[static_cast<size_t>(cy)];
    Cell& cell = row.cells[static_cast<size_t>(cx)];
    if (cell.flags & (kWideHead | kWideTail)) splitWide(row, cx, erase());
    cell = Cell{ch, penIndex, 0, 0};
    lastChar = ch;
    if (cx >= cols - 1) {
        cx = cols - 1;
        pendingWrap = autowrap;
        placed = false;
    } else {
        ++cx;
    }
}

void TerminalState::putWide(char32_t ch) {
    if (cols < 2) return;
    if (pendingWrap) {
        pendingWrap = false;
        if (autowrap) wrapToNextLine();
    }
    if (cx >= cols - 1) {
        if (!autowrap) return;
        Row& row = screen().rows[static_cast<size_t>(cy)];
        splitWide(row, cx, erase());
        row.cells[static_cast<size_t>(cx)] = Cell{0, erase(), kWrapPad, 0};
        wrapToNextLine();
    }
    if (insertMode) insertCells(2);
    Row& row = screen().rows[static_cast<size_t>(cy)];
    splitWide(row, cx, erase());
    splitWide(row, cx + 1, erase());
    row.cells[static_cast<size_t>(cx)] = Cell{ch, penIndex, kWideHead, 0};
    row.cells[static_cast<size_t>(cx) + 1] = Cell{0, penIndex, kWideTail, 0};
    lastChar = ch;
    cx += 2;
    if (cx >= cols) {
        cx = cols - 1;
        pendingWrap = autowrap;
        placed = false;
    }
}

void TerminalState::putCombining(char32_t mark) {
    int x = pendingWrap ? cx : cx - 1;
    if (x < 0) return;
    Row& row = screen().rows[static_cast<size_t>(cy)];
    if ((row.cells[static_cast<size_t>(x)].flags & kWideTail) && x > 0) --x;
    Cell& c = row.cells[static_cast<size_t>(x)];
    if (c.ch == 0) return;
    c.ch = clusters.append(c.ch, mark);
}

void TerminalState::index() {
    if (cy == bottom)
        scrollUp(1);
    else if (cy < rows - 1)
        ++cy;
}

void TerminalState::reverseIndex() {
    if (cy == top)
        scrollDown(1);
    else if (cy > 0)
        --cy;
}

void TerminalState::newline() {
    index();
    if (input.newline) cx = 0;
}

void TerminalState::scrollUp(int n, bool toScrollback) {
    int height = bottom - top + 1;
    n = std::clamp(n, 0, height);
    if (n == 0) return;
    auto& rs = screen().rows;
    bool toHistory = toScrollback && !altActive && top == 0 && bottom == rows - 1;
    for (int i = 0; i < n; ++i) {
        if (toHistory) {
            history.push(rs[static_cast<size_t>(top + i)], clusters, attrs);
            ++pushed;
        }
    }
    rotateRows(rs.begin() + top, rs.begin() + top + n, rs.begin() + bottom + 1);
    for (int i = bottom - n + 1; i <= bottom; ++i)
        clearRow(rs[static_cast<size_t>(i)]);
    damaged = true;
}

void TerminalState::scrollDown(int n) {
    int height = bottom - top + 1;
    n = std::clamp(n, 0, height);
    if (n == 0) return;
    auto& rs = screen().rows;
    rotateRows(rs.begin() + top, rs.begin() + bottom + 1 - n, rs.begin() + bottom + 1);
    for (int i = top; i < top + n; ++i)
        clearRow(rs[static_cast<size_t>(i)]);
    damaged = true;
}

void TerminalState::eraseCells(Row& row, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, cols);
    if (from >= to) return;
    Cell* cells = row.cells.data();
    // The rare cases by a tail call, so that the usual one saves no registers.
    if (eraseStale || ((cells[from].flags | cells[to - 1].flags) & (kWideHead | kWideTail)))
        return eraseCellsSlow(row, from, to);
    fillRow(cells, from, to, cols, eraseIndex);
    damaged = true;
}

void TerminalState::eraseCellsSlow(Row& row, int from, int to) {
    const uint16_t e = erase();
    splitWide(row, from, e);
    splitWide(row, to - 1, e);
    fillRow(row.cells.data(), from, to, cols, e);
    damaged = true;
}

void TerminalState::eraseRows(int from, int to) {
    auto& rs = screen().rows;
    for (int y = std::max(from, 0); y < std::min(to, rows); ++y)
        clearRow(rs[static_cast<size_t>(y)]);
    damaged = true;
}

void TerminalState::insertCells(int n) {
    Row& row = screen().rows[static_cast<size_t>(cy)];
    n = std::clamp(n, 0, cols - cx);
    if (n == 0) return;
    splitWide(row, cx, erase());
    auto& c = row.cells;
    std::move_backward(c.begin() + cx, c.end() - n, c.end());
    fillCells(c.data() + cx, static_cast<size_t>(n), Cell{0, erase(), 0, 0});
    if (c[static_cast<size_t>(cols) - 1].flags & kWideHead)
        c[static_cast<size_t>(cols) - 1] = Cell{0, erase(), 0, 0};
    row.wrapped = false;
    damaged = true;
}

void TerminalState::deleteCells(int n) {
    Row& row = screen().rows[static_cast<size_t>(cy)];
    n = std::clamp(n, 0, cols - cx);
    if (n == 0) return;
    splitWide(row, cx, erase());
    splitWide(row, cx + n - 1, erase());
    auto& c = row.cells;
    std::move(c.begin() + cx + n, c.end(), c.begin() + cx);
    fillCells(c.data() + (c.size() - static_cast<size_t>(n)), static_cast<size_t>(n), Cell{0, erase(), 0, 0});
    row.wrapped = false;
    damaged = true;
}

void TerminalState::insertLines(int n) {
    if (cy < top || cy > bottom) return;
    int saveTop = top;
    top = cy;
    scrollDown(n);
    top = saveTop;
    pendingWrap = false;
}

void TerminalState::deleteLines(int n) {
    if (cy < top || cy > bottom) return;
    int saveTop = top;
    top = cy;
    scrollUp(n, false); // deleted lines never go to the scrollback
    top = saveTop;
    pendingWrap = false;
}

void TerminalState::resetTabs() {
    tabs.assign(static_cast<size_t>(cols), false);
    for (int x = 8; x < cols; x += 8)
        tabs[static_cast<size_t>(x)] = true;
}

// Tabs move the cursor but keep a pending wrap, as xterm does: after a full row the next character still
// starts the next row.
void TerminalState::tab(int n) {
    while (n-- > 0) {
        int x = cx + 1;
        while (x < cols - 1 && !tabs[static_cast<size_t>(x)])
            ++x;
        cx = std::min(x, cols - 1);
    }
}

void TerminalState::backTab(int n) {
    while (n-- > 0 && cx > 0) {
        int x = cx - 1;
        while (x > 0 && !tabs[static_cast<size_t>(x)])
            --x;
        cx = x;
    }
}

void TerminalState::saveCursor() {
    SavedCursor& s = screen().saved;
    s.x = cx;
    s.y = cy;
    s.pendingWrap = pendingWrap;
    s.attr = pen;
    s.origin = originMode;
    s.charset[0] = charset[0];
    s.charset[1] = charset[1];
    s.gl = gl;
}

void TerminalState::restoreCursor() {
    const SavedCursor& s = screen().saved;
    originMode = s.origin;
    charset[0] = s.charset[0];
    charset[1] = s.charset[1];
    gl = s.gl;
    setPen(s.attr);
    cx = std::clamp(s.x, 0, cols - 1);
    cy = std::clamp(s.y, 0, rows - 1);
    pendingWrap = s.pendingWrap && cx == cols - 1;
    placed = placed && !pendingWrap;
    modesChanged();
}

void TerminalState::setAltScreen(bool on, bool clear, bool cursor) {
    if (on == altActive) {
        if (on && clear) eraseRows(0, rows);
        return;
    }
    if (on) {
        if (cursor) saveCursor();
        main.cx = cx, main.cy = cy;
        altActive = true;
        if (clear) eraseRows(0, rows);
    } else {
        if (clear) eraseRows(0, rows);
        altActive = false;
        cx = std::clamp(main.cx, 0, cols - 1);
        cy = std::clamp(main.cy, 0, rows - 1);
        pendingWrap = false;
        if (cursor) restoreCursor();
    }
    damaged = true;
    if (cb.altScreen) cb.altScreen(altActive);
}

void TerminalState::softReset() {
    insertMode = false;
    originMode = false;
    autowrap = true;
    cursorVisible = true;
    input.appCursor = false;
    input.appKeypad = false;
    top = 0;
    bottom = rows - 1;
    charset[0] = charset[1] = 'B';
    gl = 0;
    setPen(Attr{});
    main.saved = SavedCursor{};
    alt.saved = SavedCursor{};
    pendingWrap = false;
    modesChanged();
}

void TerminalState::fullReset() {
    if (altActive) setAltScreen(false, false, false);
    softReset();
    input = InputModes{};
    reverse = false;
    cursorShape = CursorShape::Block;
    shapeFromApp = false;
    cursorBlink = false;
    resetTabs();
    for (Screen* s : {&main, &alt})
        s->rows.assign(static_cast<size_t>(rows), blankRow());
    cx = cy = 0;
    lastChar = 0;
    damaged = true;
}

int TerminalState::lastUsedRow(const Screen& s, int cursorRow) const {
    int last = cursorRow;
    for (int y = rows - 1; y > last; --y) {
        const Row& r = s.rows[static_cast<size_t>(y)];
        bool blank = std::all_of(r.cells.begin(), r.cells.end(),
                                 [](const Cell& c) { return c.ch == 0 && c.attr == 0; });
        if (!blank) return y;
    }
    return last;
}

} // namespace nuvrel::terminal
