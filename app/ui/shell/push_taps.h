// What a tapped notice opens: the host whose pinned key matches the tap's "fp" (an agent host first),
// resuming the tap's session on an agent host. A tab already open for that host is selected instead of
// opening another. Called by the application's start-up for every tap of Push.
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
