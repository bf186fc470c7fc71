// Two connected stream sockets: a Unix socket pair, or (where socketpair is missing) a TCP connection over
// the loopback interface. The SSH layer's jump-host bridge hands one end to the next SSH session, and its
// in-process agent talks to libssh over one.
#pragma once

#include "platform/net/net_error.h"
#include "platform/net/unique_fd.h"

#include <utility>

enum class StreamPairKind { socketPair, tcpPair };

// Both ends are non-blocking and close-on-exec. Throws nuvrel::net::NetError.
std::pair<UniqueFd, UniqueFd> makeStreamPair(StreamPairKind kind);
