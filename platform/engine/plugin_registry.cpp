/*
 * Keeps each plug-in's holder and interface pointer under its key, with a rising registration
 * number. The destructor sorts by that number, highest first, so later registrations are destroyed
 * before earlier ones.
 */
#include "platform/engine/plugin_registry.h"

#include <algorithm>
#include <vector>

namespace nuvrel::engine {

PluginRegistry::PluginRegistry() = default;

PluginRegistry::~PluginRegistry() {
    std::vector<Entry*> byOrder;
    for (auto& [key, entry] : entries_)
        byOrder.push_back(&entry);
    std::sort(byOrder.begin(), byOrder.end(), [](Entry* a, Entry* b) { return a->order > b->order; });
    for (Entry* e : byOrder)
        e->holder.reset();
}

void PluginRegistry::put(const std::string& key, std::unique_ptr<HolderBase> holder, void* iface) {
    Entry& e = entries_[key];
    e.holder = std::move(holder); // the replaced implementation is destroyed here
    e.iface = iface;
    // A replacement gets a fresh number, so it counts as registered last.
    e.order = next_++;
}

void* PluginRegistry::get(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.iface;
}

} // namespace nuvrel::engine
