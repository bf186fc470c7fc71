#include "app/state/linked_hosts.h"

#include "app/core/link/link_payload.h"
#include "app/state/app_state.h"

QCoro::Task<HostPtr> addLinkedHosts(AppState& state, std::vector<HostPtr> received) {
    const std::vector<LinkMergeStep> steps = planLinkedHosts(state.hosts, received);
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
