#include "platform/terminal/model/scrollback.h"

#include "platform/terminal/model/unicode_width.h"

#include <algorithm>
#include <cstring>

namespace nuvrel::terminal {

// Row encoding: flags byte (bit 0: wrapped), varint text length, UTF-8 text, varint cell count, then runs up
// to the cell count, each a varint of (index into the block's dictionary << 4 | cell count below 16, else 0
// and the count in a varint after it). Wide characters take
// two cells of a run; combining marks follow their base in the text; a wrap pad cell is stored as a space
// with flag byte bit 1 set on the row. Dictionary entry 0 is the default attribute.
namespace {

constexpr size_t kBlockSize = 128 * 1024;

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

// An attribute in 64 bits: each colour's kind and value in 26 bits, the flags above.
uint64_t pack(const Attr& a) {
    constexpr uint32_t kColour = 0x03ffffffu;
    return static_cast<uint64_t>(a.fg & kColour) | (static_cast<uint64_t>(a.bg & kColour) << 26) |
           (static_cast<uint64_t>(a.flags & 0xfffu) << 52);
}

size_t mixKey(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<size_t>(h);
}

Attr unpack(uint64_t v) {
    Attr a;
    a.fg = static_cast<uint32_t>(v & 0x03ffffffu);
    a.bg = static_cast<uint32_t>((v >> 26) & 0x03ffffffu);
    a.flags = static_cast<uint16_t>(v >> 52);
    return a;
}

} // namespace

struct Scrollback::Block {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
    size_t used = 0;
    size_t rows = 0;
    uint64_t firstRow = 0; // row number of its first row
    std::vector<uint64_t> dict{0};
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

Scrollback::Block& Scrollback::blockOf(uint64_t row) const {
    // The last block whose first row is at or before row.
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), row,
                               [](uint64_t r, const std::unique_ptr<Block>& b) { return r < b->firstRow; });
    return **(it == blocks_.begin() ? it : it - 1);
}

Scrollback::Block& Scrollback::fillingBlock(size_t n, uint64_t row) {
    if (!blocks_.empty() && blocks_.back()->rows == 0) {
        if (blocks_.back()->capacity - blocks_.back()->used >= n) {
            blocks_.back()->firstRow = row;
            return *blocks_.back();
        }
        if (blocks_.size() > 1) {
            blocks_.pop_back(); // empty and too small: replaced below
            stampBlock_ = UINT32_MAX;
            dictSlotsBlock_ = UINT32_MAX;
        }
    }
    if (blocks_.empty() || blocks_.back()->capacity - blocks_.back()->used < n) {
        if (blocks_.size() == 1 && blocks_.back()->rows == 0) {
            blocks_.pop_back();
            stampBlock_ = UINT32_MAX;
            dictSlotsBlock_ = UINT32_MAX;
        }
        if (!blocks_.empty()) blocks_.back()->dict.shrink_to_fit(); // sealed: only read from now on
        std::unique_ptr<Block> b;
        if (spare_ && spare_->capacity >= n) {
            // The block the oldest rows left: its pages are already there.
            b = std::move(spare_);
            b->used = 0;
            b->rows = 0;
            b->dict.assign(1, 0);
        } else {
            b = std::make_unique<Block>();
            b->capacity = std::max(kBlockSize, n);
            b->data.reset(new uint8_t[b->capacity]); // written before it is read: no need to clear it
        }
        b->firstRow = row;
        blocks_.push_back(std::move(b));
    }
    return *blocks_.back();
}

uint32_t Scrollback::localAttr(Block& b, const AttrTable& attrs, uint16_t index) {
    if (index == 0) return 0;
    uint32_t seq = firstBlock_ + static_cast<uint32_t>(blocks_.size() - 1);
    if (stampTable_ != &attrs || stampEpoch_ != attrs.epoch() || stampBlock_ != seq) {
        stampTable_ = &attrs;
        stampEpoch_ = attrs.epoch();
        stampBlock_ = seq;
        if (++stamp_ == 0) {
            local_.reset();
            stamp_ = 1;
        }
    }
    if (!local_) local_ = std::make_unique<LocalSlot[]>(kLocalSlots);
    LocalSlot& slot = local_[index % kLocalSlots];
    if (slot.stamp == stamp_ && slot.index == index) return slot.local;
    if (dictSlotsBlock_ != seq) {
        // The filling block changed: index its dictionary.
        dictSlotsBlock_ = seq;
        size_t want = 256;
        while (want < b.dict.size() * 2)
            want *= 2;
        dictSlots_.assign(want, 0);
        for (size_t k = 1; k < b.dict.size(); ++k)
            placeLocal(b.dict, static_cast<uint32_t>(k));
    }
    uint64_t key = pack(attrs[index]);
    size_t mask = dictSlots_.size() - 1;
    size_t i = mixKey(key) & mask;
    while (dictSlots_[i] != 0 && b.dict[dictSlots_[i]] != key)
        i = (i + 1) & mask;
    uint32_t local = dictSlots_[i];
    if (local == 0) {
        local = static_cast<uint32_t>(b.dict.size());
        b.dict.push_back(key);
        dictSlots_[i] = local;
        if (b.dict.size() * 2 > dictSlots_.size()) {
            dictSlots_.assign(dictSlots_.size() * 2, 0);
            for (size_t k = 1; k < b.dict.size(); ++k)
                placeLocal(b.dict, static_cast<uint32_t>(k));
        }
    }
    slot = LocalSlot{stamp_, index, local};
    return local;
}

void Scrollback::placeLocal(const std::vector<uint64_t>& dict, uint32_t local) {
    size_t mask = dictSlots_.size() - 1;
    size_t i = mixKey(dict[local]) & mask;
    while (dictSlots_[i] != 0)
        i = (i + 1) & mask;
    dictSlots_[i] = local;
}

namespace {

// Writes the UTF-8 form of cp at buf[at] (room for 4 bytes is there); returns the position after it.
size_t appendUtf8At(std::string& buf, size_t at, char32_t cp) {
    char* p = buf.data() + at;
    if (cp < 0x80) {
        p[0] = static_cast<char>(cp);
        return at + 1;
    }
    if (cp < 0x800) {
        p[0] = static_cast<char>(0xC0 | (cp >> 6));
        p[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return at + 2;
    }
    if (cp < 0x10000) {
        p[0] = static_cast<char>(0xE0 | (cp >> 12));
        p[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        p[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return at + 3;
    }
    p[0] = static_cast<char>(0xF0 | (cp >> 18));
    p[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    p[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    p[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return at + 4;
}

uint8_t* writeVarint(uint8_t* p, uint32_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<uint8_t>(v);
    return p;
}

size_t varintSize(uint32_t v) {
    size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Cells stored of a row: trailing default blanks are left out (never half a wide character or a pad).
size_t storedCells(const Row& row) {
    size_t n = row.cells.size();
    while (n > 0 && row.cells[n - 1].ch == 0 && row.cells[n - 1].attr == 0 &&
           !(row.cells[n - 1].flags & (kWrapPad | kWideTail)))
        --n;
    return n;
}

} // namespace

// The row's text into textScratch_ (reused, so no allocation once warm); returns the flags byte.
uint8_t Scrollback::encodeText(const Row& row, size_t n, const ClusterTable& clusters) {
    std::string& text = textScratch_;
    if (text.size() < n * 4 + 16) text.resize(n * 4 + 16);
    size_t t = 0;
    bool pad = false;
    std::u32string cluster;
    const Cell* cells = row.cells.data();
    for (size_t i = 0; i < n; ++i) {
        const Cell& c = cells[i];
        if (c.ch < 0x80 && c.flags == 0) {
            text[t++] = c.ch == 0 ? ' ' : static_cast<char>(c.ch);
            continue;
        }
        if (c.flags & kWideTail) continue;
        if (c.flags & kWrapPad) pad = true;
        if (c.ch < kClusterBase) {
            t = appendUtf8At(text, t, c.ch == 0 ? U' ' : c.ch);
        } else {
            cluster.clear();
            clusters.appendTo(c.ch, cluster);
            if (text.size() < t + cluster.size() * 4 + (n - i) * 4 + 16)
                text.resize(t + cluster.size() * 4 + (n - i) * 4 + 16);
            for (char32_t cp : cluster)
                t = appendUtf8At(text, t, cp);
        }
    }
    textLength_ = t;
    return static_cast<uint8_t>((row.wrapped ? 1 : 0) | (pad ? 2 : 0));
}

// The row's attribute runs, as indexes of b's dictionary, into runScratch_; returns their length.
size_t Scrollback::encodeRuns(const Row& row, size_t n, const AttrTable& attrs, Block& b) {
    if (runScratch_.size() < n * 10 + 16) runScratch_.resize(n * 10 + 16);
    uint8_t* out = runScratch_.data();
    uint8_t* p = out;
    const Cell* cells = row.cells.data();
    for (size_t i = 0; i < n;) {
        uint16_t a = cells[i].attr;
        size_t j = i + 1;
        while (j < n && cells[j].attr == a)
            ++j;
        // Short runs (most) share one varint with their index: count in the low 4 bits, 0 when it follows.
        auto count = static_cast<uint32_t>(j - i);
        uint32_t local = localAttr(b, attrs, a);
        p = writeVarint(p, (local << 4) | (count < 16 ? count : 0));
        if (count >= 16) p = writeVarint(p, count);
        i = j;
    }
    return static_cast<size_t>(p - out);
}

void Scrollback::push(const Row& row, const ClusterTable& clusters, const AttrTable& attrs) {
    if (limit_ == 0) return;
    size_t n = storedCells(row);
    uint8_t flags = encodeText(row, n, clusters);
    const uint64_t rowNumber = dropped_ + refs_.size();
    Block* b = &fillingBlock(1, rowNumber);
    size_t runs = encodeRuns(row, n, attrs, *b);
    auto total = [&] {
        return 1 + varintSize(static_cast<uint32_t>(textLength_)) + textLength_ +
               varintSize(static_cast<uint32_t>(n)) + runs;
    };
    if (total() > b->capacity - b->used) {
        // A new block; the row's dictionary indexes there may take up to twice the bytes.
        b = &fillingBlock(2 * total(), rowNumber);
        runs = encodeRuns(row, n, attrs, *b);
    }
    uint8_t* start = b->data.get() + b->used;
    uint8_t* p = start;
    *p++ = flags;
    p = writeVarint(p, static_cast<uint32_t>(textLength_));
    std::memcpy(p, textScratch_.data(), textLength_);
    p += textLength_;
    p = writeVarint(p, static_cast<uint32_t>(n));
    std::memcpy(p, runScratch_.data(), runs);
    p += runs;
    refs_.push_back(static_cast<uint32_t>(b->used));
    b->used += static_cast<size_t>(p - start);
    b->rows++;
    while (refs_.size() > limit_)
        dropOldest();
}

void Scrollback::dropOldest() {
    Block& b = blockOf(dropped_);
    refs_.pop_front();
    ++dropped_;
    if (--b.rows == 0) {
        // Blocks empty out in order from the front, except the one being filled.
        while (!blocks_.empty() && blocks_.front()->rows == 0 && blocks_.size() > 1) {
            if (blocks_.front()->capacity == kBlockSize) spare_ = std::move(blocks_.front());
            blocks_.pop_front();
            ++firstBlock_;
        }
        if (blocks_.size() == 1 && blocks_.front()->rows == 0) {
            Block& only = *blocks_.front();
            only.used = 0;
            only.dict.assign(1, 0);
            stampBlock_ = UINT32_MAX;
            dictSlotsBlock_ = UINT32_MAX;
        }
    }
}

void Scrollback::popNewest(int cols, Row& out, ClusterTable& clusters, AttrSink& attrs) {
    uint32_t offset = refs_.back();
    Block& b = blockOf(dropped_ + refs_.size() - 1);
    decode(b, offset, cols, out, clusters, attrs);
    refs_.pop_back();
    b.used = offset; // the newest row is always the last thing written in its block
    --b.rows;
    while (blocks_.size() > 1 && blocks_.back()->rows == 0) {
        blocks_.pop_back();
        stampBlock_ = UINT32_MAX;
        dictSlotsBlock_ = UINT32_MAX;
    }
    if (refs_.empty()) clear();
}

void Scrollback::clear() {
    refs_.clear();
    dropped_ = 0;
    blocks_.clear();
    spare_.reset();
    firstBlock_ = 0;
    stampBlock_ = UINT32_MAX;
    dictSlotsBlock_ = UINT32_MAX;
}

size_t Scrollback::bytesUsed() const {
    size_t n = refs_.size() * sizeof(uint32_t) + (spare_ ? spare_->capacity + sizeof(Block) : 0) +
               dictSlots_.capacity() * sizeof(uint32_t);
    for (const auto& b : blocks_) {
        n += b->capacity + sizeof(Block) + b->dict.capacity() * sizeof(uint64_t);
    }
    return n;
}

void Scrollback::read(size_t i, int cols, Row& out, ClusterTable& clusters, AttrSink& attrs) const {
    decode(blockOf(dropped_ + i), refs_[i], cols, out, clusters, attrs);
}

void Scrollback::decode(const Block& b, uint32_t offset, int cols, Row& out, ClusterTable& clusters,
                        AttrSink& attrs) const {
    const uint8_t* p = b.data.get() + offset;
    const uint8_t* end = b.data.get() + b.used;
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
    size_t n = std::min<size_t>(getVarint(p, end), out.cells.size());
    size_t c = 0;
    uint32_t lastLocal = UINT32_MAX;
    uint16_t index = 0;
    while (c < n && p < end) {
        uint32_t v = getVarint(p, end);
        uint32_t local = v >> 4;
        uint32_t count = (v & 15) != 0 ? (v & 15) : getVarint(p, end);
        if (local != lastLocal) {
            index = local == 0 || local >= b.dict.size() ? 0 : attrs.intern(unpack(b.dict[local]));
            lastLocal = local;
        }
        for (uint32_t k = 0; k < count && c < n; ++k)
            out.cells[c++].attr = index;
    }
}

} // namespace nuvrel::terminal
