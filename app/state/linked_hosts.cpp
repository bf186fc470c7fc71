#include "app/state/linked_hosts.h"

#include "app/core/link/link_payload.h"
#include "app/state/app_state.h"

namespace {

// A new host merged without the new jump host it goes through would be saved as a direct one.
bool reachable(const LinkMergeStep& step, const std::vector<LinkMergeStep>& steps,
               const std::set<QString>& merged) {
    if (step.saved) return true; // its own way stays as saved
    if (step.jumpMissing) return false;
    if (!step.jumpHostId) return true;
    for (const LinkMergeStep& other : steps)
        if (!other.saved && other.received->id == *step.jumpHostId)
            return merged.count(other.received->id) > 0;
    return true; // a saved host
}

} // namespace

QCoro::Task<HostPtr> addLinkedHosts(AppState& state, std::vector<HostPtr> received,
                                    std::optional<std::set<QString>> chosen) {
    const std::vector<LinkMergeStep> all = planLinkedHosts(state.hosts, received);
    // Dropping a host can break the way of one behind it, so this runs until nothing more drops.
    std::set<QString> merged;
    for (const LinkMergeStep& step : all)
        if (!chosen || chosen->count(step.received->id)) merged.insert(step.received->id);
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (const LinkMergeStep& step : all)
            if (merged.count(step.received->id) && !reachable(step, all, merged)) {
                merged.erase(step.received->id);
                dropped = true;
            }
    }
    std::vector<LinkMergeStep> steps;
    for (const LinkMergeStep& step : all)
        if (merged.count(step.received->id)) steps.push_back(step);
    const HostPtr first = firstHostToOpen(steps);
    bool saved = false;
    for (const LinkMergeStep& step : steps) {
        if (!step.saved) {
            step.received->jumpHostId = step.jumpHostId;
            co_await state.upsert(step.received);
            saved = true;
            continue;
        }
        if (!step.changesSaved()) continue;
        if (step.takesSession) step.saved->lastSessionId = step.received->lastSessionId;
        if (step.takesTemplates) step.saved->templates = step.received->templates;
        co_await state.upsert(step.saved);
        saved = true;
    }
    // A retry after a failed save finds its hosts already in memory: the file still needs them.
    if (!saved && !steps.empty()) co_await state.persist();
    co_return first;
}
