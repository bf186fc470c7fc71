// loadDeviceKey: the start-up choice of the device key. A seed already stored under "device_key_seed" is
// always used, even once a hardware key appears, because servers authorised with it must keep working;
// otherwise the hardware key ("load", then "create"); otherwise a new Ed25519 key whose seed is stored
// before it is used. A stored seed that cannot be read is an error, never replaced. A hardware key that
// is busy is asked again a few times and then fails the load: a new key would abandon the one servers
// trust. So does a store that has held this app's secrets and answers without the seed (a keyring that
// is locked, its prompt cancelled): only a hardware key made before may stand in, else SecureStorageAway.
#pragma once

#include "platform/async/clock.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

class DeviceKey;
class SecretStore;
namespace nuvrel::engine {
class MethodChannel;
}

inline constexpr const char* deviceKeySeedSecret = "device_key_seed";

struct KeyLoadRetry {
    int attempts = 3;
    std::chrono::milliseconds pause{1000};
    // The pauses between attempts; the system's timers when empty.
    nuvrel::async::Clock clock;
};

// What the start already knows of the stored seed (SecretStoreChoice).
struct StoredSeed {
    bool held = false;   // the store has held this app's secrets
    bool absent = false; // already asked for at this start, and missing: not asked again
};

// `hwkey` is the app end of "nuvrelid/hwkey"; null when the host program has none.
QCoro::Task<std::shared_ptr<DeviceKey>> loadDeviceKey(SecretStore& secrets,
                                                      nuvrel::engine::MethodChannel* hwkey,
                                                      KeyLoadRetry retry = {}, StoredSeed known = {});
