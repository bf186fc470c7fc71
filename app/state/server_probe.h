// The server-information probe of a terminal tab's menu: a connection of its own through the application
// state (no trust prompt), the probe, and the connection closed again whatever the probe gave.
#pragma once

#include "app/core/hosts/host.h"
#include "app/core/hosts/server_info.h"

#include <QCoro/QCoroTask>

class AppState;

QCoro::Task<ServerInfo> probeServerInfo(AppState& state, HostPtr host);
