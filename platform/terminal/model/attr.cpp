#include "platform/terminal/model/attr.h"

namespace nuvrel::terminal {

bool AttrTable::intern(const Attr& attr, uint16_t& index) {
    if (attr == Attr{}) {
        index = 0;
        return true;
    }
    CacheSlot& slot = cache_[AttrHash{}(attr) % kCache];
    if (slot.valid && slot.attr == attr) {
        index = slot.index;
        return true;
    }
    auto it = index_.find(attr);
    if (it != index_.end()) {
        index = it->second;
    } else {
        if (attrs_.size() >= kMax) return false;
        index = static_cast<uint16_t>(attrs_.size());
        attrs_.push_back(attr);
        index_.emplace(attr, index);
    }
    slot = CacheSlot{attr, index, true};
    return true;
}

void AttrTable::clear() {
    ++epoch_;
    for (auto& slot : cache_)
        slot.valid = false;
    attrs_.assign(1, Attr{});
    index_.clear();
    index_.emplace(Attr{}, 0);
}

void AttrTable::compact(const std::vector<bool>& used, std::vector<uint16_t>& remap) {
    std::vector<Attr> old;
    old.swap(attrs_);
    clear();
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
