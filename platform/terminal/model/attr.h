// Cell attributes (colours and SGR flags) and the table that interns them, so a cell carries a 16-bit
// index instead of the whole attribute. Used by the terminal model and read by the view to paint.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace nuvrel::terminal {

// A colour: kind in the top byte, value below (palette index 0-255 or 0xRRGGBB).
struct Color {
    enum Kind : uint32_t { Default = 0, Palette = 1u << 24, Rgb = 2u << 24 };
    static constexpr uint32_t kKindMask = 0xff000000u;
    static constexpr uint32_t palette(int index) { return Palette | static_cast<uint32_t>(index & 0xff); }
    static constexpr uint32_t rgb(int r, int g, int b) {
        return Rgb | (static_cast<uint32_t>(r & 0xff) << 16) | (static_cast<uint32_t>(g & 0xff) << 8) |
               static_cast<uint32_t>(b & 0xff);
    }
    static constexpr uint32_t kind(uint32_t c) { return c & kKindMask; }
    static constexpr uint32_t value(uint32_t c) { return c & 0x00ffffffu; }
};

enum AttrFlag : uint16_t {
    kBold = 1 << 0,
    kDim = 1 << 1,
    kItalic = 1 << 2,
    kUnderline = 1 << 3,
    kBlink = 1 << 4,
    kInverse = 1 << 5,
    kHidden = 1 << 6,
    kStrike = 1 << 7,
};

struct Attr {
    uint32_t fg = Color::Default;
    uint32_t bg = Color::Default;
    uint16_t flags = 0;
    bool operator==(const Attr&) const = default;
};

// Every bit of each field reaches the low bits (the table below masks them).
struct AttrHash {
    size_t operator()(const Attr& a) const noexcept {
        uint64_t h = (static_cast<uint64_t>(a.fg) | (static_cast<uint64_t>(a.bg) << 32)) ^
                     (static_cast<uint64_t>(a.flags) * 0x9E3779B97F4A7C15ull);
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        return static_cast<size_t>(h ^ (h >> 33));
    }
};

// Index 0 is always the default attribute. Full when limit (at most kMax) entries are in use; the owner
// then compacts it.
class AttrTable {
  public:
    static constexpr size_t kMax = 0xffff;
    AttrTable() { clear(); }
    // Returns false when the table holds limit entries and attr is not in it.
    bool intern(const Attr& attr, uint16_t& index, size_t limit = kMax);
    // The index of attr when it is the default or a recent look-up found it: no change to the table.
    bool recent(const Attr& attr, uint16_t& index) const {
        if (attr == Attr{}) {
            index = 0;
            return true;
        }
        return cached(attr, index);
    }
    // The same for an attribute known not to be the default.
    bool cached(const Attr& attr, uint16_t& index) const {
        const CacheSlot& slot = cache_[cacheSlot(attr)];
        if (!slot.valid || !(slot.attr == attr)) return false;
        index = slot.index;
        return true;
    }
    const Attr& operator[](uint16_t index) const { return index < attrs_.size() ? attrs_[index] : attrs_[0]; }
    size_t size() const { return attrs_.size(); }
    // Changes whenever indexes change meaning (clear, compact).
    uint64_t epoch() const { return epoch_; }
    void clear();
    // Keeps only the entries whose flag in used is set; fills remap (old index -> new index).
    void compact(const std::vector<bool>& used, std::vector<uint16_t>& remap);

  private:
    struct CacheSlot {
        Attr attr;
        uint16_t index = 0;
        bool valid = false;
    };
    static constexpr size_t kCache = 64; // recent look-ups: SGR tends to switch among a few attributes
    static size_t cacheSlot(const Attr& a) {
        return (a.fg * 0x9E3779B1u ^ a.bg * 0x85EBCA77u ^ a.flags * 0xC2B2AE3Du) >> 26; // the top 6 bits
    }
    void grow();
    std::vector<Attr> attrs_;
    uint64_t epoch_ = 0;
    // Open addressing: each slot holds an index into attrs_ (0: empty; the default is never looked up).
    std::vector<uint16_t> slots_;
    CacheSlot cache_[kCache];
};

} // namespace nuvrel::terminal
