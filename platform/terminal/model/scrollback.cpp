#include "platform/terminal/model/scrollback.h"

#include "platform/terminal/model/unicode_width.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace nuvrel::terminal {

// Row encoding: flags byte (bit 0: wrapped), varint text length, UTF-8 text, varint cell count, then runs up
// to the cell count, each a varint of (index into the block's dictionary << 4 | cell count below 16, else 0
// and the count in a varint after it). Wide characters take
// two cells of a run; combining marks follow their base in the text; a wrap pad cell is stored as a space
// with flag byte bit 1 set on the row. Dictionary entry 0 is the default attribute.
// A row whose text is ASCII, one character per cell (most rows), has flag bit 2 set: its text is packed in
// 7 bits a character (8 in 7 bytes) and the cell count, the text length, is not written again.
namespace {

static_assert(std::endian::native == std::endian::little, "packed text is read in 64-bit words");
constexpr uint8_t kRowWrapped = 1, kRowPad = 2, kRowPacked = 4;
constexpr size_t kMaxPacked = 4096; // characters; rows are narrower than that

size_t packedSize(size_t chars) {
    return (chars * 7 + 7) / 8;
}

// Packs chars 7-bit characters in place (the output never overtakes the input; 8 bytes past the text may
// be written); returns the bytes.
size_t pack7(uint8_t* text, size_t chars) {
    size_t out = 0;
    size_t at = 0;
    for (; at + 8 <= chars; at += 8, out += 7) {
        uint64_t x = 0;
        std::memcpy(&x, text + at, 8); // c0 in the low byte
        x = (x & 0x007F007F007F007Full) | ((x & 0x7F007F007F007F00ull) >> 1);
        x = (x & 0x00003FFF00003FFFull) | ((x & 0x3FFF00003FFF0000ull) >> 2);
        x = (x & 0x000000000FFFFFFFull) | ((x & 0x0FFFFFFF00000000ull) >> 4);
        std::memcpy(text + out, &x, 8);
    }
    for (; at < chars; at += 8) {
        size_t k = std::min<size_t>(8, chars - at);
        uint64_t v = 0;
        for (size_t i = 0; i < k; ++i)
            v |= static_cast<uint64_t>(text[at + i]) << (7 * i);
        for (size_t i = 0, bytes = (k * 7 + 7) / 8; i < bytes; ++i)
            text[out++] = static_cast<uint8_t>(v >> (8 * i));
    }
    return out;
}

void unpack7(const uint8_t* in, const uint8_t* end, size_t chars, uint8_t* out) {
    size_t at = 0;
    for (; at + 8 <= chars && end - in >= 7; at += 8, in += 7) {
        uint64_t x = 0;
        std::memcpy(&x, in, 7);
        x = (x & 0x000000000FFFFFFFull) | ((x << 4) & 0x0FFFFFFF00000000ull);
        x = (x & 0x00003FFF00003FFFull) | ((x << 2) & 0x3FFF00003FFF0000ull);
        x = (x & 0x007F007F007F007Full) | ((x << 1) & 0x7F007F007F007F00ull);
        std::memcpy(out + at, &x, 8);
    }
    for (; at < chars; at += 8) {
        size_t k = std::min<size_t>(8, chars - at);
        uint64_t v = 0;
        for (size_t i = 0, bytes = (k * 7 + 7) / 8; i < bytes && in < end; ++i)
            v |= static_cast<uint64_t>(*in++) << (8 * i);
        for (size_t i = 0; i < k; ++i)
            out[at + i] = static_cast<uint8_t>((v >> (7 * i)) & 0x7f);
    }
}

constexpr size_t kBlockSize = 128 * 1024;

uint32_t getVarint(const uint8_t*& p, const uint8_t* end) {
    if (p < end && *p < 0x80) return *p++;
    if (end - p >= 2 && p[1] < 0x80) {
        uint32_t v = (p[0] & 0x7fu) | (static_cast<uint32_t>(p[1]) << 7);
        p += 2;
        return v;
    }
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
    // Rows are mostly read in order: the block of the last look-up or the one after it first.
    for (size_t k = blockHint_; k < blockHint_ + 2 && k < blocks_.size(); ++k) {
        if (blocks_[k]->firstRow <= row && (k + 1 == blocks_.size() || row < blocks_[k + 1]->firstRow)) {
            blockHint_ = k;
            return *blocks_[k];
        }
    }
    // The last block whose first row is at or before row.
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), row,
                               [](uint64_t r, const std::unique_ptr<Block>& b) { return r < b->firstRow; });
    if (it != blocks_.begin()) --it;
    blockHint_ = static_cast<size_t>(it - blocks_.begin());
    return **it;
}

Scrollback::Block& Scrollback::fillingBlock(size_t n, uint64_t row) {
    if (!blocks_.empty() && blocks_.back()->rows == 0) {
        if (blocks_.back()->capacity - blocks_.back()->used >= n) {
            blocks_.back()->firstRow = row;
            return *blocks_.back();
        }
        if (blocks_.size() > 1) {
            blocks_.pop_back(); // empty and too small: replaced below
            forgetFilling();
        }
    }
    if (blocks_.empty() || blocks_.back()->capacity - blocks_.back()->used < n) {
        if (blocks_.size() == 1 && blocks_.back()->rows == 0) {
            blocks_.pop_back();
            forgetFilling();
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
    constexpr uint32_t kLocalBits = 20, kLocal = (1u << kLocalBits) - 1;
    uint32_t seq = firstBlock_ + static_cast<uint32_t>(blocks_.size() - 1);
    if (stampTable_ != &attrs || stampEpoch_ != attrs.epoch() || stampBlock_ != seq) {
        if (stampBlock_ != seq) {
            // Another filling block (or the same one after forgetFilling): the keys seen belong to the last.
            ++filling_;
            dictByIndex_ = b.dict.size() == 1; // begun here
        }
        stampTable_ = &attrs;
        stampEpoch_ = attrs.epoch();
        stampBlock_ = seq;
        if (++stamp_ == 1u << (32 - kLocalBits)) {
            std::fill(local_.begin(), local_.end(), 0);
            stamp_ = 1;
        }
    }
    if (index >= local_.size()) local_.resize(std::max<size_t>({index + size_t{1}, attrs.size(), 256}));
    uint32_t& slot = local_[index];
    if (slot >> kLocalBits == stamp_) return slot & kLocal;
    const uint64_t key = pack(attrs[index]);
    uint32_t local = 0;
    if (dictByIndex_) {
        if (!keys_) keys_ = std::make_unique<KeySlot[]>(kKeySlots);
        KeySlot& k = keys_[mixKey(key) % kKeySlots];
        if (k.filling == filling_ && k.key == key) {
            local = k.local;
        } else {
            // Not in the dictionary (or only under an index from before a compaction): no look-up there.
            // localKey indexes it when it next needs the index of keys.
            local = static_cast<uint32_t>(b.dict.size());
            b.dict.push_back(key);
            k = KeySlot{key, local, filling_};
        }
    } else {
        local = localKey(b, key);
    }
    assert(local <= kLocal);
    slot = stamp_ << kLocalBits | local;
    return local;
}

uint32_t Scrollback::localKey(Block& b, uint64_t key) {
    uint32_t seq = firstBlock_ + static_cast<uint32_t>(blocks_.size() - 1);
    if (dictSlotsBlock_ != seq) {
        // The filling block changed: index its dictionary.
        dictSlotsBlock_ = seq;
        dictSlots_.clear();
        dictPlaced_ = 1;
    }
    if (dictSlots_.empty() || dictPlaced_ < b.dict.size()) {
        // The block's entries, or those that came by index since it last looked: each is placed once.
        size_t want = std::max<size_t>(dictSlots_.size(), 256);
        while (want < b.dict.size() * 2)
            want *= 2;
        if (want != dictSlots_.size()) {
            dictSlots_.assign(want, 0);
            dictPlaced_ = 1;
        }
        for (; dictPlaced_ < b.dict.size(); ++dictPlaced_)
            placeLocal(b.dict, static_cast<uint32_t>(dictPlaced_));
    }
    size_t mask = dictSlots_.size() - 1;
    size_t i = mixKey(key) & mask;
    while (dictSlots_[i] != 0 && b.dict[dictSlots_[i]] != key)
        i = (i + 1) & mask;
    uint32_t local = dictSlots_[i];
    if (local == 0) {
        dictByIndex_ = false; // a key that no index brought
        local = static_cast<uint32_t>(b.dict.size());
        b.dict.push_back(key);
        dictSlots_[i] = local;
        dictPlaced_ = b.dict.size();
        if (b.dict.size() * 2 > dictSlots_.size()) {
            dictSlots_.assign(dictSlots_.size() * 2, 0);
            for (size_t k = 1; k < b.dict.size(); ++k)
                placeLocal(b.dict, static_cast<uint32_t>(k));
        }
    }
    return local;
}

void Scrollback::forgetFilling() {
    stampBlock_ = UINT32_MAX;
    dictSlotsBlock_ = UINT32_MAX;
    copySource_ = nullptr;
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
            // A run of plain cells straight into the buffer.
            char* out = text.data() + t;
            size_t k = i;
            for (; k < n && cells[k].ch < 0x80 && cells[k].flags == 0; ++k)
                *out++ = cells[k].ch == 0 ? ' ' : static_cast<char>(cells[k].ch);
            t += k - i;
            i = k - 1;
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
    textBytes_ = t;
    uint8_t flags = static_cast<uint8_t>((row.wrapped ? kRowWrapped : 0) | (pad ? kRowPad : 0));
    if (t == n && t <= kMaxPacked) {
        auto* bytes = reinterpret_cast<uint8_t*>(text.data());
        uint8_t high = 0;
        for (size_t i = 0; i < t; ++i)
            high |= bytes[i];
        if (!(high & 0x80)) {
            textBytes_ = pack7(bytes, t);
            flags |= kRowPacked;
        }
    }
    return flags;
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
    const bool packed = flags & kRowPacked;
    auto total = [&] {
        return 1 + varintSize(static_cast<uint32_t>(textLength_)) + textBytes_ +
               (packed ? 0 : varintSize(static_cast<uint32_t>(n))) + runs;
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
    std::memcpy(p, textScratch_.data(), textBytes_);
    p += textBytes_;
    if (!packed) p = writeVarint(p, static_cast<uint32_t>(n));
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
            forgetFilling();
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
        forgetFilling();
    }
    if (refs_.empty()) clear();
}

void Scrollback::clear() {
    refs_.clear();
    dropped_ = 0;
    blocks_.clear();
    spare_.reset();
    firstBlock_ = 0;
    forgetFilling();
}

size_t Scrollback::bytesUsed() const {
    size_t n = refs_.size() * sizeof(uint32_t) + (spare_ ? spare_->capacity + sizeof(Block) : 0) +
               dictSlots_.capacity() * sizeof(uint32_t) + local_.capacity() * sizeof(uint32_t) +
               (keys_ ? kKeySlots * sizeof(KeySlot) : 0);
    for (const auto& b : blocks_) {
        n += b->capacity + sizeof(Block) + b->dict.capacity() * sizeof(uint64_t);
    }
    return n;
}

bool Scrollback::copyLineTo(size_t i, int cols, Scrollback& to) const {
    const Block& b = blockOf(dropped_ + i);
    const uint8_t* start = b.data.get() + refs_[i];
    const uint8_t* end = b.data.get() + b.used;
    const uint8_t* p = start;
    uint8_t flags = *p++;
    if (flags & kRowWrapped) return false; // part of a longer line
    uint32_t textLen = getVarint(p, end);
    size_t textBytes = flags & kRowPacked ? packedSize(textLen) : textLen;
    if (textBytes > static_cast<size_t>(end - p)) return false;
    p += textBytes;
    uint32_t n = flags & kRowPacked ? textLen : getVarint(p, end);
    if (n > static_cast<uint32_t>(std::max(cols, 0))) return false;
    to.appendCopy(b, start, static_cast<size_t>(p - start), n, p, end);
    return true;
}

// Each run of the row at runs (in block src) again, its dictionary index that of the filling block.
size_t Scrollback::remapRuns(const Block& src, const uint8_t* p, const uint8_t* end, uint32_t n, Block& b) {
    uint32_t seq = firstBlock_ + static_cast<uint32_t>(blocks_.size() - 1);
    if (copySource_ != &src || copyBlock_ != seq) {
        copySource_ = &src;
        copyBlock_ = seq;
        copyMap_.assign(src.dict.size(), UINT32_MAX);
    }
    if (runScratch_.size() < static_cast<size_t>(n) * 10 + 16)
        runScratch_.resize(static_cast<size_t>(n) * 10 + 16);
    uint8_t* out = runScratch_.data();
    uint8_t* q = out;
    uint32_t c = 0;
    while (c < n && p < end) {
        uint32_t v = getVarint(p, end);
        uint32_t local = v >> 4;
        uint32_t count = (v & 15) != 0 ? (v & 15) : getVarint(p, end);
        if (count == 0) continue; // covers no cell
        uint32_t mapped = 0;
        if (local != 0 && local < src.dict.size()) {
            uint32_t& m = copyMap_[local];
            if (m == UINT32_MAX) m = localKey(b, src.dict[local]);
            mapped = m;
        }
        count = std::min(count, n - c);
        q = writeVarint(q, (mapped << 4) | (count < 16 ? count : 0));
        if (count >= 16) q = writeVarint(q, count);
        c += count;
    }
    return static_cast<size_t>(q - out);
}

void Scrollback::appendCopy(const Block& src, const uint8_t* head, size_t headLen, uint32_t n,
                            const uint8_t* runs, const uint8_t* end) {
    if (limit_ == 0) return;
    const uint64_t rowNumber = dropped_ + refs_.size();
    Block* b = &fillingBlock(1, rowNumber);
    size_t runLen = remapRuns(src, runs, end, n, *b);
    size_t total = headLen + runLen;
    if (total > b->capacity - b->used) {
        b = &fillingBlock(2 * total, rowNumber);
        runLen = remapRuns(src, runs, end, n, *b);
        total = headLen + runLen;
    }
    uint8_t* p = b->data.get() + b->used;
    std::memcpy(p, head, headLen);
    std::memcpy(p + headLen, runScratch_.data(), runLen);
    refs_.push_back(static_cast<uint32_t>(b->used));
    b->used += total;
    b->rows++;
    while (refs_.size() > limit_)
        dropOldest();
}

void Scrollback::read(size_t i, int cols, Row& out, ClusterTable& clusters, AttrSink& attrs) const {
    decode(blockOf(dropped_ + i), refs_[i], cols, out, clusters, attrs);
}

void Scrollback::decode(const Block& b, uint32_t offset, int cols, Row& out, ClusterTable& clusters,
                        AttrSink& attrs) const {
    const uint8_t* p = b.data.get() + offset;
    const uint8_t* end = b.data.get() + b.used;
    uint8_t flags = *p++;
    out.wrapped = flags & kRowWrapped;
    bool pad = flags & kRowPad;
    const bool packed = flags & kRowPacked;
    uint32_t textLen = getVarint(p, end);
    const uint8_t* text = p;
    const uint8_t* textEnd = std::min(end, p + (packed ? packedSize(textLen) : textLen));
    p = textEnd;
    uint8_t unpacked[kMaxPacked];
    if (packed) {
        textLen = std::min<uint32_t>(textLen, kMaxPacked);
        unpack7(text, textEnd, textLen, unpacked);
        text = unpacked;
        textEnd = unpacked + textLen;
    }
    out.cells.resize(static_cast<size_t>(std::max(cols, 0)));
    fillCells(out.cells.data(), out.cells.size(), Cell{});
    Cell* cells = out.cells.data();
    const size_t size = out.cells.size();
    // characters
    size_t x = 0;
    // Combining marks after the last base character, behind it; empty while there are none.
    std::u32string cluster;
    size_t last = SIZE_MAX;
    char32_t lastCp = 0;
    auto flush = [&] {
        if (!cluster.empty()) cells[last].ch = clusters.intern(cluster);
        cluster.clear();
    };
    auto printable = [](uint8_t b) { return b >= 0x20 && b < 0x7F; };
    while (text < textEnd) {
        if (printable(*text)) {
            // A run of printable ASCII, one column each: most text.
            if (!cluster.empty()) flush();
            size_t k = 0;
            const size_t room = std::min(size - x, static_cast<size_t>(textEnd - text));
            for (; k < room && printable(text[k]); ++k)
                cells[x + k].ch = text[k] == ' ' ? 0 : text[k];
            if (k > 0) {
                text += k;
                x += k;
                last = x - 1;
                lastCp = text[-1];
                if (lastCp == ' ' && pad && textEnd == text && out.wrapped) cells[last].flags = kWrapPad;
                continue;
            }
        }
        char32_t cp = nextUtf8(text, textEnd);
        int w = charWidth(cp);
        if (w == 0 && last != SIZE_MAX) {
            if (cluster.empty()) cluster.push_back(lastCp);
            cluster.push_back(cp);
            continue;
        }
        flush();
        if (w == 0) w = 1;
        if (x + static_cast<size_t>(w) > size) break;
        cells[x].ch = cp == ' ' ? 0 : cp;
        if (pad && cp == ' ' && textEnd == text && out.wrapped) cells[x].flags = kWrapPad;
        last = x;
        lastCp = cp;
        if (w == 2) {
            cells[x].flags = kWideHead;
            cells[x + 1].flags = kWideTail;
        }
        x += static_cast<size_t>(w);
    }
    flush();
    // attributes
    size_t n = std::min<size_t>(packed ? textLen : getVarint(p, end), out.cells.size());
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
            cells[c++].attr = index;
    }
}

} // namespace nuvrel::terminal
