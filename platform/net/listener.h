// Listening TCP sockets for the local and dynamic port forwards (app/core/tunnel): bound on the loopback
// interface or on every address, the bound port read back (port 0 takes a free one), connections accepted
// as plain descriptors. Listeners are exclusive: listening on a port that a socket listens on already fails
// with "address in use". The POSIX build is listener_posix.cpp; on Windows the listener must bind with
// SO_EXCLUSIVEADDRUSE and never SO_REUSEADDR, which there lets a second process take a port in use.
#pragma once

#include "platform/net/net_error.h"
#include "platform/net/unique_fd.h"

#include <cstdint>
#include <string>
#include <utility>

namespace nuvrel::net {

enum class ListenOn { loopback, everyAddress };

class Listener {
  public:
    // The listener is non-blocking. Throws NetError with the system's code and a text that names the
    // address, such as "Address already in use (127.0.0.1:8080)".
    static Listener open(ListenOn on, uint16_t port, int backlog = 128);

    uint16_t port() const { return port_; }
    // Readable while a connection waits; for the event loop's notifier.
    int descriptor() const { return fd_.get(); }
    // The next waiting connection (blocking and close-on-exec, as accepted, with TCP_NODELAY set), or an
    // invalid descriptor when none waits. Throws NetError when the listener itself fails.
    UniqueFd accept();

  private:
    Listener(UniqueFd fd, uint16_t port) : fd_(std::move(fd)), port_(port) {}

    UniqueFd fd_;
    uint16_t port_ = 0;
};

// "127.0.0.1:8080" or "0.0.0.0:8080", the way listener errors name an address.
std::string listenAddressText(ListenOn on, int port);

} // namespace nuvrel::net
