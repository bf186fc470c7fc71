// The error of platform/net: a failure of this computer's sockets or files, with the operating system's
// error code when there is one and a kind for what went wrong. Its callers (platform/ssh, app/core/tunnel)
// turn it into their own types.
#pragma once

#include <stdexcept>
#include <string>

namespace nuvrel::net {

enum class NetErrorKind {
    system,      // a call of this computer failed (a socket, a file, poll)
    unresolved,  // a host name that does not resolve
    unreachable, // no address answered: refused, unreachable, reset
    timeout,     // the call's own time limit ran out
    cancelled,   // the caller asked to stop
};

class NetError : public std::runtime_error {
  public:
    NetError(NetErrorKind kind, const std::string& text, int code = 0)
        : std::runtime_error(text), kind_(kind), code_(code) {}
    NetErrorKind kind() const { return kind_; }
    // errno here; 0 when the failure has no code of the system (a name that does not resolve).
    int code() const { return code_; }

  private:
    NetErrorKind kind_;
    int code_;
};

// The call's own time limit ran out.
class NetTimeout : public NetError {
  public:
    NetTimeout(const std::string& text, int code) : NetError(NetErrorKind::timeout, text, code) {}
};

} // namespace nuvrel::net
