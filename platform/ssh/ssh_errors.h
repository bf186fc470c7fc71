// Errors of the SSH layer. Every SshError carries a kind, set where it is thrown, which is what callers and
// the user's texts go by; what() is English for the log and may be reworded freely. AuthRejected and
// AuthAborted are the two authentication failures that callers tell apart (a refusal is final, an abort is
// retried like any connection error).
#pragma once

#include "platform/net/net_error.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

enum class SshErrorKind {
    cancelled,        // the connection was stopped on purpose
    unresolved,       // the server's name does not resolve
    unreachable,      // no TCP connection: refused, unreachable, reset
    connectTimeout,   // the TCP connect limit
    handshakeTimeout, // the handshake limit (key exchange and the host-key answer)
    authTimeout,      // the authentication limit
    channelTimeout,   // the limit for opening a channel
    handshakeFailed,  // the key exchange broke off or the host key could not be read
    hostKeyRefused,   // the host-key callback answered no
    authRejected,     // every method offered was refused
    authAborted,      // authentication cut off because the connection went away
    authFailed,       // authentication ended with an error of the protocol
    channelRefused,   // the server refused to open a channel
    forwardRefused,   // the server refused to listen on a port or to cancel a forward
    closed,           // the connection or the channel is closed
    protocol,         // the server's answer cannot be used
    local,            // this computer failed: a socket, a library object, an option list
    sftp,             // an SFTP status of the server (SftpError)
};

class SshError : public std::runtime_error {
  public:
    SshError(SshErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    ~SshError() override;
    SshErrorKind kind() const { return kind_; }

  private:
    SshErrorKind kind_;
};

// One of the layer's own deadlines fired (TCP connect, handshake, authentication, channel opening).
class SshTimeout : public SshError {
  public:
    SshTimeout(SshErrorKind kind, const std::string& what, std::chrono::milliseconds limit = {})
        : SshError(kind, what), limit_(limit) {}
    // The limit that ran out, where the thrower knows it (0 otherwise).
    std::chrono::milliseconds limit() const { return limit_; }

  private:
    std::chrono::milliseconds limit_;
};

// The host-key callback answered no; the handshake was abandoned.
class HostKeyRefused : public SshError {
  public:
    HostKeyRefused() : SshError(SshErrorKind::hostKeyRefused, "Host key verification failed") {}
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
    explicit AuthRejected(const std::string& what) : AuthError(SshErrorKind::authRejected, what) {}
    // Empty when not known.
    const std::string& hop() const { return hop_; }
    void setHop(std::string hop) { hop_ = std::move(hop); }
    // A password was sent and refused: the user mistyped it, the account is not the problem.
    bool passwordRefused() const { return passwordRefused_; }
    void setPasswordRefused(bool refused) { passwordRefused_ = refused; }

  private:
    std::string hop_;
    bool passwordRefused_ = false;
};

// Authentication ended without success because the connection went away.
class AuthAborted : public AuthError {
  public:
    explicit AuthAborted(const std::string& what) : AuthError(SshErrorKind::authAborted, what) {}
};

inline SshErrorKind sshErrorKind(nuvrel::net::NetErrorKind kind) {
    using nuvrel::net::NetErrorKind;
    switch (kind) {
    case NetErrorKind::unresolved:
        return SshErrorKind::unresolved;
    case NetErrorKind::unreachable:
        return SshErrorKind::unreachable;
    case NetErrorKind::timeout:
        return SshErrorKind::connectTimeout;
    case NetErrorKind::cancelled:
        return SshErrorKind::cancelled;
    case NetErrorKind::system:
        break;
    }
    return SshErrorKind::local;
}

// Runs a call of platform/net and gives its failures the layer's types with the same text and the
// matching kind: a time limit becomes SshTimeout, anything else SshError.
template <typename Call> decltype(auto) withSshErrors(Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const nuvrel::net::NetTimeout& e) {
        throw SshTimeout(sshErrorKind(e.kind()), e.what());
    } catch (const nuvrel::net::NetError& e) {
        throw SshError(sshErrorKind(e.kind()), e.what());
    }
}
