// What a terminal tab opens: a server, and for agent hosts which session (a new one, a known one to take
// over or only to watch). Every way into a terminal builds one and hands it to openTerminal.
#pragma once

#include "app/core/hosts/host.h"
#include "app/core/session/new_session.h"

#include <QString>
#include <optional>

struct TerminalTarget {
    HostPtr host;
    std::optional<NewSession> newSession; // set only when the tab starts a new agent session
    std::optional<QString> title;         // first title of the tab; none: the host's name
    bool take = false;                    // take over a session another user hands over
    bool view = false;                    // only watch the session (no keyboard)
};
