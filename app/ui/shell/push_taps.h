// What a tapped notice opens: the tab the notice came from ("tab"), selected and brought to the front; only
// when that tab is gone a new one for the host whose pinned key matches the tap's "fp" (an agent host
// first), resuming the tap's session on an agent host. Called by the application's start-up for every tap
// of Push, once the lock is open.
#pragma once

#include "app/core/desktop/push.h"
#include "app/core/hosts/host.h"

#include <vector>

class AppState;
namespace kit {
class NavigatorKey;
}

// "SHA256:" dropped once, "=" dropped, standard base64 turned into base64url.
QString normalizedFingerprint(QString fp);
// The host a tap is for, or null.
HostPtr hostForTap(const std::vector<HostPtr>& hosts, const Push::TapData& data);

void openFromPush(AppState& state, kit::NavigatorKey& navKey, const Push::TapData& data);
