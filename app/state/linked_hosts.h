// Merges hosts received from another device into the saved ones (the plan of app/core/link/link_payload.h):
// a host not yet saved is added; a saved one (same fingerprint and user) only takes the received session id
// and templates where it has none. Answers the host to open, or null. With `chosen` (received ids) only those
// are merged, the others still standing for the jump hosts they are; a host whose jump host is missing or
// not merged is never saved.
#pragma once

#include "app/core/hosts/host.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <set>
#include <vector>

class AppState;

QCoro::Task<HostPtr> addLinkedHosts(AppState& state, std::vector<HostPtr> received,
                                    std::optional<std::set<QString>> chosen = std::nullopt);
