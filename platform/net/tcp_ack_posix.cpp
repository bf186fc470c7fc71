/*
 * Sets TCP_QUICKACK where the headers define it; elsewhere the call does nothing.
 */
#include "platform/net/tcp_ack.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace nuvrel::net {

void ackAtOnce(int fd) {
#ifdef TCP_QUICKACK
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
    (void)fd;
#endif
}

} // namespace nuvrel::net
