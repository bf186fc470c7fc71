// Two connected stream sockets: a Unix socket pair, or (where socketpair is missing) a TCP connection over
// the loopback interface. The jump-host bridge hands one end to the next SSH session.
#pragma once

#include "platform/ssh/unique_fd.h"

#include <utility>

enum class SshBridgeKind { socketPair, tcpPair };

// Both ends are non-blocking and close-on-exec. Throws SshError.
std::pair<UniqueFd, UniqueFd> makeStreamPair(SshBridgeKind kind);
