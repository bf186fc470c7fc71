// Acknowledgements of a TCP connection the OS way. The POSIX build is tcp_ack_posix.cpp.
#pragma once

namespace nuvrel::net {

// Has the connection acknowledge what it receives at once rather than after the delayed-ACK timer. A
// server with Nagle on sends the second small piece of an answer only once the first is acknowledged, so a
// delayed ACK costs every such answer ~40 ms. Linux leaves quick mode again as the traffic turns
// interactive, so this is made again after each read. Fails silently (a socket that is not TCP).
void ackAtOnce(int fd);

} // namespace nuvrel::net
