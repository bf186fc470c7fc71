/*
 * Interns attributes in three layers: a 64-slot cache of recent look-ups, an open-addressing table
 * of 16-bit indices, and attrs_ as the storage those indices point into. New attributes are
 * appended until the limit is reached; the slots double when more than half full. clear() and
 * compact() renumber the entries and bump epoch_.
 */
#include "platform/terminal/model/attr.h"

#include <algorithm>

namespace nuvrel::terminal {

bool AttrTable::intern(const Attr& attr, uint16_t& index, size_t limit) {
    // The cache first, by a cheaper hash than the table's.
    static_assert(kCache == 64);
    // The default attribute returns 0 without touching the slots, so a slot value of 0 can mean
    // empty.
    if (recent(attr, index)) return true;
    CacheSlot& slot = cache_[cacheSlot(attr)];
    const size_t h = AttrHash{}(attr);
    size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    // Probing always ends: grow() keeps the slots at most half full, so an empty slot exists.
    while (slots_[i] != 0 && !(attrs_[slots_[i]] == attr))
        i = (i + 1) & mask;
    if (slots_[i] != 0) {
        index = slots_[i];
    } else {
        // The min keeps every index within uint16_t; with kMax 0xffff, the largest index is
        // 0xfffe.
        if (attrs_.size() >= std::min(limit, kMax)) return false;
        index = static_cast<uint16_t>(attrs_.size());
        attrs_.push_back(attr);
        slots_[i] = index;
        // For example, with 256 slots the 128th non-default entry makes the size 129, and 258 >
        // 256 doubles the slots to 512.
        if (attrs_.size() * 2 > slots_.size()) grow();
    }
    slot = CacheSlot{attr, index, true};
    return true;
}

void AttrTable::grow() {
    slots_.assign(slots_.size() * 2, 0);
    size_t mask = slots_.size() - 1;
    // Starts at 1: the default is never placed in the slots.
    for (size_t k = 1; k < attrs_.size(); ++k) {
        size_t i = AttrHash{}(attrs_[k]) & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = static_cast<uint16_t>(k);
    }
}

void AttrTable::clear() {
    // Cached indices point into the old table, so they are invalidated along with any index held
    // outside.
    ++epoch_;
    for (auto& slot : cache_)
        slot.valid = false;
    attrs_.assign(1, Attr{});
    // The mask needs a power of two.
    slots_.assign(256, 0);
}

void AttrTable::compact(const std::vector<bool>& used, std::vector<uint16_t>& remap) {
    std::vector<Attr> old;
    old.swap(attrs_);
    // The slots keep their number: the table fills again to about the size it had, without growing step
    // by step each time.
    size_t slots = slots_.size();
    clear();
    slots_.assign(slots, 0);
    // Unused old indices map to 0, the default.
    remap.assign(old.size(), 0);
    for (size_t i = 1; i < old.size(); ++i) {
        if (i < used.size() && used[i]) {
            uint16_t n = 0;
            intern(old[i], n);
            remap[i] = n;
        }
    }
}

} // namespace nuvrel::terminal
