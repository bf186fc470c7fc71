#include "platform/net/tcp_ack.h"

// winsock2.h first: mstcpip.h builds on its types.
#include <winsock2.h>

#include <mstcpip.h>

namespace nuvrel::net {

// Windows keeps an acknowledgement frequency per socket: 1 acknowledges every segment, and it stays set.
void ackAtOnce(int fd) {
    DWORD frequency = 1;
    DWORD returned = 0;
    ::WSAIoctl(SOCKET(fd), SIO_TCP_SET_ACK_FREQUENCY, &frequency, sizeof frequency, nullptr, 0, &returned,
               nullptr, nullptr);
}

} // namespace nuvrel::net
