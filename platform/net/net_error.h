// The error of platform/net: a failure of this computer's sockets or files, with the operating system's
// error code when there is one. Its callers (platform/ssh, app/core/tunnel) turn it into their own types.
#pragma once

#include <stdexcept>
#include <string>

namespace nuvrel::net {

class NetError : public std::runtime_error {
  public:
    explicit NetError(const std::string& text, int code = 0) : std::runtime_error(text), code_(code) {}
    // errno here; 0 when the failure has no code of the system (a name that does not resolve).
    int code() const { return code_; }

  private:
    int code_;
};

// The call's own time limit ran out.
class NetTimeout : public NetError {
  public:
    using NetError::NetError;
};

} // namespace nuvrel::net
