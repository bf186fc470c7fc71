#include "platform/terminal/model/scrollback.h"

#include "platform/terminal/model/unicode_width.h"

#include <algorithm>
#include <cstring>

namespace nuvrel::terminal {

// Row encoding: flags byte (bit 0: wrapped), varint text length, UTF-8 text, varint run count, then runs of
// (varint cell count, varint attribute index). Wide characters take two cells of a run; combining marks
// follow their base in the text; a wrap pad cell is stored as a space with flag byte bit 1 set on the row.
namespace {

constexpr size_t kBlockSize = 64 * 1024;

void putVarint(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

uint32_t getVarint(const uint8_t*& p, const uint8_t* end) {
    uint32_t v = 0;
    for (int shift = 0; p < end && shift < 35; shift += 7) {
        uint8_t b = *p++;
        v |= static_cast<uint32_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    return v;
}

char32_t nextUtf8(const uint8_t*& p, const uint8_t* end) {
    uint8_t b = *p++;
    if (b < 0x80) return b;
    int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    char32_t cp = b & (0x3F >> n);
    for (int i = 0; i < n && p < end; ++i)
        cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

// Writes the encoded row into out (reused between calls, so no allocation once warm).
void encodeRow(const Row& row, const ClusterTable& clusters, std::vector<uint8_t>& out, std::string& text,
               std::vector<uint8_t>& runs) {
    size_t n = row.cells.size();
    while (n > 0 && row.cells[n - 1].ch == 0 && row.cells[n - 1].attr == 0 &&
           !(row.cells[n - 1].flags & kWrapPad))
        --n;
    text.clear();
    runs.clear();
    std::u32string cluster;
    bool pad = false;
    uint32_t count = 0;
    const Cell* cells = row.cells.data();
    for (size_t i = 0; i < n; ++i) {
        const Cell& c = cells[i];
        if (i == 0 || c.attr != cells[i - 1].attr) {
            size_t j = i + 1;
            while (j < n && cells[j].attr == c.attr)
                ++j;
            putVarint(runs, static_cast<uint32_t>(j - i));
            putVarint(runs, c.attr);
            ++count;
        }
        if (c.flags & kWideTail) continue;
        if (c.flags & kWrapPad) pad = true;
        if (c.ch < 0x80) {
            text.push_back(c.ch == 0 ? ' ' : static_cast<char>(c.ch));
        } else if (c.ch < kClusterBase) {
            appendUtf8(text, c.ch);
        } else {
            cluster.clear();
            clusters.appendTo(c.ch, cluster);
            for (char32_t cp : cluster)
                appendUtf8(text, cp);
        }
    }
    out.clear();
    out.push_back(static_cast<uint8_t>((row.wrapped ? 1 : 0) | (pad ? 2 : 0)));
    putVarint(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    putVarint(out, count);
    out.insert(out.end(), runs.begin(), runs.end());
}

} // namespace

struct Scrollback::Block {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
    size_t used = 0;
    size_t rows = 0;
};

Scrollback::Scrollback(size_t limit) : limit_(limit) {}
Scrollback::~Scrollback() = default;
Scrollback::Scrollback(Scrollback&&) noexcept = default;
Scrollback& Scrollback::operator=(Scrollback&&) noexcept = default;

void Scrollback::setLimit(size_t limit) {
    limit_ = limit;
    while (refs_.size() > limit_)
        dropOldest();
}

uint8_t* Scrollback::reserve(size_t n, uint32_t& block) {
    if (blocks_.empty() || blocks_.back()->capacity - blocks_.back()->used < n) {
        auto b = std::make_unique<Block>();
        b->capacity = std::max(kBlockSize, n);
        b->data = std::make_unique<uint8_t[]>(b->capacity);
        blocks_.push_back(std::move(b));
    }
    Block& b = *blocks_.back();
    uint8_t* p = b.data.get() + b.used;
    b.used += n;
    b.rows++;
    block = firstBlock_ + static_cast<uint32_t>(blocks_.size() - 1);
    return p;
}

void Scrollback::push(const Row& row, const ClusterTable& clusters) {
    if (limit_ == 0) return;
    encodeRow(row, clusters, scratch_, textScratch_, runScratch_);
    uint32_t block = 0;
    uint8_t* p = reserve(scratch_.size(), block);
    std::memcpy(p, scratch_.data(), scratch_.size());
    refs_.push_back(Ref{p, static_cast<uint32_t>(scratch_.size()), block});
    while (refs_.size() > limit_)
        dropOldest();
}

void Scrollback::dropOldest() {
    Ref r = refs_.front();
    refs_.pop_front();
    Block& b = *blocks_[r.block - firstBlock_];
    if (--b.rows == 0) {
        // Blocks empty out in order from the front, except the one being filled.
        while (!blocks_.empty() && blocks_.front()->rows == 0 && blocks_.size() > 1) {
            blocks_.pop_front();
            ++firstBlock_;
        }
        if (blocks_.size() == 1 && blocks_.front()->rows == 0) blocks_.front()->used = 0;
    }
}

void Scrollback::popNewest(int cols, Row& out, ClusterTable& clusters) {
    Ref r = refs_.back();
    decode(r, cols, out, clusters);
    refs_.pop_back();
    Block& b = *blocks_[r.block - firstBlock_];
    b.used -= r.size; // the newest row is always the last thing written in its block
    if (--b.rows == 0 && blocks_.size() > 1 && r.block - firstBlock_ == blocks_.size() - 1)
        blocks_.pop_back();
    if (refs_.empty()) clear();
}

void Scrollback::clear() {
    refs_.clear();
    blocks_.clear();
    firstBlock_ = 0;
}

size_t Scrollback::bytesUsed() const {
    size_t n = refs_.size() * sizeof(Ref);
    for (const auto& b : blocks_)
        n += b->capacity + sizeof(Block);
    return n;
}

void Scrollback::read(size_t i, int cols, Row& out, ClusterTable& clusters) const {
    decode(refs_[i], cols, out, clusters);
}

void Scrollback::decode(const Ref& ref, int cols, Row& out, ClusterTable& clusters) const {
    const uint8_t* p = ref.data;
    const uint8_t* end = p + ref.size;
    uint8_t flags = *p++;
    out.wrapped = flags & 1;
    bool pad = flags & 2;
    uint32_t textLen = getVarint(p, end);
    const uint8_t* text = p;
    const uint8_t* textEnd = std::min(end, p + textLen);
    p = textEnd;
    out.cells.assign(static_cast<size_t>(std::max(cols, 0)), Cell{});
    // characters
    size_t x = 0;
    std::u32string cluster;
    size_t last = SIZE_MAX;
    auto flush = [&] {
        if (last != SIZE_MAX && cluster.size() > 1) out.cells[last].ch = clusters.intern(cluster);
        cluster.clear();
    };
    while (text < textEnd) {
        char32_t cp = nextUtf8(text, textEnd);
        int w = charWidth(cp);
        if (w == 0 && last != SIZE_MAX) {
            cluster.push_back(cp);
            continue;
        }
        flush();
        if (w == 0) w = 1;
        if (x + static_cast<size_t>(w) > out.cells.size()) break;
        out.cells[x].ch = cp == ' ' ? 0 : cp;
        if (pad && cp == ' ' && textEnd == text && out.wrapped) out.cells[x].flags = kWrapPad;
        last = x;
        cluster.push_back(cp);
        if (w == 2) {
            out.cells[x].flags = kWideHead;
            out.cells[x + 1].flags = kWideTail;
        }
        x += static_cast<size_t>(w);
    }
    flush();
    // attributes
    uint32_t runs = getVarint(p, end);
    size_t c = 0;
    for (uint32_t r = 0; r < runs && p < end; ++r) {
        uint32_t n = getVarint(p, end);
        auto attr = static_cast<uint16_t>(getVarint(p, end));
        for (uint32_t k = 0; k < n && c < out.cells.size(); ++k)
            out.cells[c++].attr = attr;
    }
}

void Scrollback::markAttrs(std::vector<bool>& used) const {
    for (const Ref& ref : refs_) {
        const uint8_t* p = ref.data;
        const uint8_t* end = p + ref.size;
        ++p;
        uint32_t textLen = getVarint(p, end);
        p += textLen;
        uint32_t runs = getVarint(p, end);
        for (uint32_t r = 0; r < runs && p < end; ++r) {
            getVarint(p, end);
            uint32_t a = getVarint(p, end);
            if (a < used.size()) used[a] = true;
        }
    }
}

void Scrollback::remapAttrs(const std::vector<uint16_t>& remap, ClusterTable& clusters) {
    Scrollback fresh(limit_);
    Row row;
    for (const Ref& ref : refs_) {
        // Decode wide enough to hold every cell of the row.
        decode(ref, static_cast<int>(ref.size) * 2 + 2, row, clusters);
        for (Cell& c : row.cells)
            c.attr = c.attr < remap.size() ? remap[c.attr] : 0;
        fresh.push(row, clusters);
    }
    *this = std::move(fresh);
}

} // namespace nuvrel::terminal
