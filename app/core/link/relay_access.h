// Where the relay's requests go and how they are trusted and timed; apart from the relay client so that the
// application state can carry one without the client's includes.
#pragma once

#include "platform/async/clock.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>

class QSslConfiguration;

// The maker's relay; every request URL is the base URL followed by the operation's path.
inline constexpr char relayHost[] = "relay.nuvrel.app";
QString relayBaseUrl();
// The WebSocket base: the relay base with "http" replaced by "ws".
QString relayWebSocketBaseUrl();

struct RelayLimits {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds open{15000};
    std::chrono::milliseconds head{15000};
    std::chrono::milliseconds body{15000};
    qint64 maxBody = 1 << 20;
};

// Where and how requests go: the base URL, the TLS trust of every request and WebSocket, the clock of the
// time limits. The trust may fail to build; the next call tries again. The application state holds the one
// the application uses; tests hand in their own.
struct RelayAccess {
    QString baseUrl;
    std::function<QSslConfiguration()> trust;
    nuvrel::async::Clock clock;
    RelayLimits limits;
    // The maker's relay over appHttpClient's trust and the system's timers.
    static RelayAccess standard();
};
