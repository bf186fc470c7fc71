// The server side of a SOCKS5 handshake (RFC 1928) on one accepted connection: no authentication, CONNECT
// only, IPv4, domain-name and IPv6 targets. After the success reply the socket is handed on unchanged; any
// bytes the client sent after its request are still unread in it.
#pragma once

#include "platform/async/clock.h"
#include "platform/net/unique_fd.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>

namespace socks5 {

// Takes over the socket once the success reply has been sent.
using Handoff = std::function<void(UniqueFd socket)>;
// Reaches the target: an address in its usual text form, or a name exactly as the client sent its bytes
// (never empty, never holding NUL); throws when it cannot.
using Connect = std::function<QCoro::Task<Handoff>(QByteArray host, quint16 port)>;

inline constexpr std::chrono::milliseconds handshakeLimit{15000};

// Completes when the socket has been handed on or closed; never throws. `onFailure`, when given, hears why a
// connection was refused or dropped. The handshake's limit runs on `clock` (the system's timers when empty).
QCoro::Task<void> serve(UniqueFd socket, Connect connect, std::chrono::milliseconds limit = handshakeLimit,
                        std::function<void(const QString&)> onFailure = {}, nuvrel::async::Clock clock = {});

} // namespace socks5
