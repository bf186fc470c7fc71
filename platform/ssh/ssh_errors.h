// Errors of the SSH layer. SshError is an ordinary connection error (socket, name resolution, time limit,
// handshake, protocol); AuthRejected and AuthAborted are the two authentication failures that callers tell
// apart (a refusal is final, an abort is retried like any connection error).
#pragma once

#include "platform/net/net_error.h"

#include <stdexcept>
#include <string>
#include <utility>

class SshError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One of the layer's own deadlines fired (TCP connect, handshake, authentication, channel opening,
// keep-alive answer).
class SshTimeout : public SshError {
  public:
    using SshError::SshError;
};

// The host-key callback answered no; the handshake was abandoned.
class HostKeyRefused : public SshError {
  public:
    HostKeyRefused() : SshError("Host key verification failed") {}
};

// The server refused to open a channel or answered a request with failure.
class SshRequestDenied : public SshError {
  public:
    using SshError::SshError;
};

class AuthError : public SshError {
  public:
    using SshError::SshError;
};

// The server refused every authentication method that was offered. Along a jump chain the caller tags
// the refusal with the hop whose server refused (its own id for that hop), so that the right stored
// password is asked for again.
class AuthRejected : public AuthError {
  public:
    using AuthError::AuthError;
    // Empty when not known.
    const std::string& hop() const { return hop_; }
    void setHop(std::string hop) { hop_ = std::move(hop); }

  private:
    std::string hop_;
};

// Authentication ended without success because the connection went away.
class AuthAborted : public AuthError {
  public:
    using AuthError::AuthError;
};

// Runs a call of platform/net and gives its failures the layer's types with the same text: a time limit
// becomes SshTimeout, anything else SshError, which is what the layer's callers tell apart.
template <typename Call> decltype(auto) withSshErrors(Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const nuvrel::net::NetTimeout& e) {
        throw SshTimeout(e.what());
    } catch (const nuvrel::net::NetError& e) {
        throw SshError(e.what());
    }
}
