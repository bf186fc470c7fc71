// Errors of the SSH layer. SshError is an ordinary connection error (socket, name resolution, time limit,
// handshake, protocol); AuthRejected and AuthAborted are the two authentication failures that callers tell
// apart (a refusal is final, an abort is retried like any connection error).
#pragma once

#include <stdexcept>
#include <string>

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

// The server refused every authentication method that was offered.
class AuthRejected : public AuthError {
  public:
    using AuthError::AuthError;
};

// Authentication ended without success because the connection went away.
class AuthAborted : public AuthError {
  public:
    using AuthError::AuthError;
};
