#include "platform/terminal/model/scrollback.h"

#include "platform/terminal/model/unicode_width.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace nuvrel::terminal {

// Row encoding: flags byte (bit 0: wrapped), varint text length, UTF-8 text, varint cell count, then runs of
// (varint cell count, varint index into the block's dictionary) up to the cell count. Wide characters take
// two cells of a run; combining marks follow their base in the text; a wrap pad cell is stored as a space
// with flag byte bit 1 set on the row. Dictionary entry 0 is the default attribute.
namespace {

constexpr size_t kBlockSize = 128 * 1024;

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

// An attribute in 64 bits: each colour's kind and value in 26 bits, the flags above.
uint64_t pack(const Attr& a) {
    constexpr uint32_t kColour = 0x03ffffffu;
    return static_cast<uint64_t>(a.fg & kColour) | (static_cast<uint64_t>(a.bg & kColour) << 26) |
           (static_cast<uint64_t>(a.flags & 0xfffu) << 52);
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
    std::vector<uint64_t> dict{0};
    // While the block is filled: packed attribute -> dictionary index.
    std::unique_ptr<std::unordered_map<uint64_t, uint32_t>> lookup;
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

Scrollback::Block& Scrollback::fillingBlock(size_t n) {
    if (blocks_.empty() || blocks_.back()->capacity - blocks_.back()->used < n) {
        if (!blocks_.empty()) {
            // Sealed: only read from now on.
            blocks_.back()->lookup.reset();
            blocks_.back()->dict.shrink_to_fit();
        }
        auto b = std::make_unique<Block>();
        b->capacity = std::max(kBlockSize, n);
        b->data = std::make_unique<uint8_t[]>(b->capacity);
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
    if (!b.lookup) {
        b.lookup = std::make_unique<std::unordered_map<uint64_t, uint32_t>>();
        for (size_t i = 0; i < b.dict.size(); ++i)
            b.lookup->emplace(b.dict[i], static_cast<uint32_t>(i));
    }
    uint64_t key = pack(attrs[index]);
    auto [it, added] = b.lookup->emplace(key, static_cast<uint32_t>(b.dict.size()));
    if (added) b.dict.push_back(key);
    slot = LocalSlot{stamp_, index, it->second};
    return it->second;
}

// Writes the encoded row into scratch_ (reused between calls, so no allocation once warm); false when it
// does not fit in what is left of b.
bool Scrollback::encode(const Row& row, const ClusterTable& clusters, const AttrTable& attrs, Block& b) {
    size_t n = row.cells.size();
    while (n > 0 && row.cells[n - 1].ch == 0 && row.cells[n - 1].attr == 0 &&
           !(row.cells[n - 1].flags & (kWrapPad | kWideTail)))
        --n;
    std::string& text = textScratch_;
    std::vector<uint8_t>& runs = runScratch_;
    text.clear();
    runs.clear();
    std::u32string cluster;
    bool pad = false;
    const Cell* cells = row.cells.data();
    for (size_t i = 0; i < n; ++i) {
        const Cell& c = cells[i];
        if (i == 0 || c.attr != cells[i - 1].attr) {
            size_t j = i + 1;
            while (j < n && cells[j].attr == c.attr)
                ++j;
            putVarint(runs, static_cast<uint32_t>(j - i));
            putVarint(runs, localAttr(b, attrs, c.attr));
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
    std::vector<uint8_t>& out = scratch_;
    out.clear();
    out.push_back(static_cast<uint8_t>((row.wrapped ? 1 : 0) | (pad ? 2 : 0)));
    putVarint(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    putVarint(out, static_cast<uint32_t>(n));
    out.insert(out.end(), runs.begin(), runs.end());
    return out.size() <= b.capacity - b.used;
}

void Scrollback::push(const Row& row, const ClusterTable& clusters, const AttrTable& attrs) {
    if (limit_ == 0) return;
    Block* b = &fillingBlock(1);
    if (!encode(row, clusters, attrs, *b)) {
        // Begin a new block; the row's dictionary indexes there may take up to twice the bytes.
        b = &fillingBlock(2 * scratch_.size());
        encode(row, clusters, attrs, *b);
    }
    std::memcpy(b->data.get() + b->used, scratch_.data(), scratch_.size());
    refs_.push_back(
        Ref{static_cast<uint32_t>(b->used), firstBlock_ + static_cast<uint32_t>(blocks_.size() - 1)});
    b->used += scratch_.size();
    b->rows++;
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
        if (blocks_.size() == 1 && blocks_.front()->rows == 0) {
            Block& only = *blocks_.front();
            only.used = 0;
            only.dict.assign(1, 0);
            only.lookup.reset();
            stampBlock_ = UINT32_MAX;
        }
    }
}

void Scrollback::popNewest(int cols, Row& out, ClusterTable& clusters, AttrSink& attrs) {
    Ref r = refs_.back();
    decode(r, cols, out, clusters, attrs);
    refs_.pop_back();
    Block& b = *blocks_[r.block - firstBlock_];
    b.used = r.offset; // the newest row is always the last thing written in its block
    if (--b.rows == 0 && blocks_.size() > 1 && r.block - firstBlock_ == blocks_.size() - 1) {
        blocks_.pop_back();
        stampBlock_ = UINT32_MAX;
    }
    if (refs_.empty()) clear();
}

void Scrollback::clear() {
    refs_.clear();
    blocks_.clear();
    firstBlock_ = 0;
    stampBlock_ = UINT32_MAX;
}

size_t Scrollback::bytesUsed() const {
    size_t n = refs_.size() * sizeof(Ref);
    for (const auto& b : blocks_) {
        n += b->capacity + sizeof(Block) + b->dict.capacity() * sizeof(uint64_t);
        if (b->lookup) n += b->lookup->bucket_count() * sizeof(void*) + b->lookup->size() * 32;
    }
    return n;
}

void Scrollback::read(size_t i, int cols, Row& out, ClusterTable& clusters, AttrSink& attrs) const {
    decode(refs_[i], cols, out, clusters, attrs);
}

void Scrollback::decode(const Ref& ref, int cols, Row& out, ClusterTable& clusters, AttrSink& attrs) const {
    const Block& b = *blocks_[ref.block - firstBlock_];
    const uint8_t* p = b.data.get() + ref.offset;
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
        uint32_t count = getVarint(p, end);
        uint32_t local = getVarint(p, end);
        if (local != lastLocal) {
            index = local == 0 || local >= b.dict.size() ? 0 : attrs.intern(unpack(b.dict[local]));
            lastLocal = local;
        }
        for (uint32_t k = 0; k < count && c < n; ++k)
            out.cells[c++].attr = index;
    }
}

} // namespace nuvrel::terminal
