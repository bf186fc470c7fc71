// Copies bytes both ways between a connected local socket and an SSH channel, with bounded buffers each way:
// a slow socket pauses the channel's reads, a slow channel stops reading the socket. Each direction ends when
// its source ends and then closes its destination for writing (half-close); errors just end the pipe.
#pragma once

#include "platform/net/unique_fd.h"

#include <QByteArray>
#include <memory>

class SshChannel;

namespace tunnel {

// Bytes held for the socket beyond which the channel is paused.
inline constexpr qsizetype socketBufferLimit = 256 * 1024;

// The pipe owns both ends and deletes itself when both directions have ended. `toChannel` is sent to the
// channel before anything read from the socket.
void pipe(UniqueFd socket, std::unique_ptr<SshChannel> channel, QByteArray toChannel = {});

} // namespace tunnel
