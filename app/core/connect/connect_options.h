// The connection options of a saved host: its addresses and user, its stored password, the identity of its
// login method (device key or imported key) and, hop by hop, its jump hosts. Called by the application state
// for every connection it opens.
#pragma once

#include "app/core/connect/connect_ssh.h"
#include "app/core/hosts/host.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class DeviceKey;
class KeyStore;
class SecretStore;

// Where the options come from. Each store may be null (then its part is left out).
struct ConnectSources {
    SecretStore* secrets = nullptr;
    DeviceKey* deviceKey = nullptr;
    KeyStore* keys = nullptr;
    std::function<HostPtr(const std::optional<QString>&)> hostById;
    // Saves the hosts after a jump host's first key was trusted; skipped once `owner` is gone.
    std::function<QCoro::Task<void>()> persist;
    QPointer<QObject> owner;
};

// Jump hosts followed at most, as AppState::jumpChain shows and asks passwords for them.
inline constexpr int maxJumpHosts = 5;

using HostTrustPrompt = ConnectOptions::TrustCallback;
using HostPasswordPrompt =
    std::function<QCoro::Task<std::optional<QString>>(HostPtr host, std::optional<QString> stored)>;

QCoro::Task<ConnectOptions> connectOptionsFor(ConnectSources sources, HostPtr host,
                                              HostTrustPrompt onTrust = {},
                                              HostPasswordPrompt onPassword = {});
