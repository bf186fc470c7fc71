// Merges hosts received from another device into the saved ones (the plan of app/core/link/link_payload.h):
// a host not yet saved is added; a saved one (same fingerprint and user) only takes the received session id
// and templates where it has none. Answers the host to open, or null.
#pragma once

#include "app/core/hosts/host.h"

#include <QCoro/QCoroTask>
#include <vector>

class AppState;

QCoro::Task<HostPtr> addLinkedHosts(AppState& state, std::vector<HostPtr> received);
