// TCP connect for the SSH layer's worker thread: resolves the name, then races its addresses (one more
// attempt starts every `stagger` while the earlier ones still try, or at once when they have all failed);
// each address has its own limit; the first connected socket wins and the rest are closed.
#pragma once

#include "platform/net/net_error.h"
#include "platform/net/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct TcpConnectLimits {
    std::chrono::milliseconds perAddress{8000};
    std::chrono::milliseconds stagger{400};
};

// The socket comes back non-blocking with TCP_NODELAY set. While waiting, wakeFd becoming readable makes
// the connect check `cancelled`; when that answers true it gives up with NetError. Throws NetTimeout when
// the last address timed out, NetError otherwise (both of nuvrel::net).
UniqueFd tcpConnect(const std::string& host, uint16_t port, TcpConnectLimits limits, int wakeFd,
                    const std::function<bool()>& cancelled);
