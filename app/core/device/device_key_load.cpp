/*
 * Carries out the start-up choice of the device key, wiping every copy of the seed it handles.
 * loadDeviceKey asks the secret store first, then the hardware channel through hardwareKeyRetried,
 * and only then generates a new Ed25519 key, whose seed is written back in the same base64 form
 * that fromStoredSeed reads.
 */
#include "app/core/device/device_key_load.h"

#include "app/core/base/diag.h"
#include "app/core/device/device_key.h"
#include "app/core/device/hardware_key.h"
#include "app/core/secrets/secret_select.h"
#include "app/core/secrets/secret_store.h"
#include "app/core/secrets/secret_wipe.h"

namespace {

// The stored seed is standard base64 text. A bad character, or any length other than 32 once
// decoded, throws instead of leading to a new key; the text copy and the decoded bytes are both
// wiped.
std::shared_ptr<DeviceKey> fromStoredSeed(const QString& text) {
    QByteArray b64 = text.toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    wipeBytes(b64);
    if (!decoded || decoded.decoded.size() != Ed25519Key::seedSize) {
        wipeBytes(decoded.decoded);
        throw DeviceKeyError(QStringLiteral("the stored device key seed is damaged"));
    }
    auto key = std::make_shared<Ed25519Key>(Ed25519Key::fromSeed(decoded.decoded));
    wipeBytes(decoded.decoded);
    return key;
}

QCoro::Task<std::unique_ptr<HardwareKey>> hardwareKeyRetried(nuvrel::engine::MethodChannel* hwkey,
                                                             KeyLoadRetry retry, bool mayCreate) {
    // Only HardwareKeyBusy is retried; any other error passes straight out. With the default of 3
    // attempts, attempts 1 and 2 are each followed by a pause, and attempt 3 rethrows.
    for (int attempt = 1;; ++attempt) {
        try {
            QCoro::Task<std::unique_ptr<HardwareKey>> asked =
                mayCreate ? HardwareKey::loadOrCreate(hwkey) : HardwareKey::load(hwkey);
            co_return co_await std::move(asked);
        } catch (const HardwareKeyBusy& e) {
            Diag::log(QStringLiteral("device key: hardware key busy (%1)").arg(e.text()));
            if (attempt >= retry.attempts) throw;
        }
        // Named: GCC 12 frees a temporary of a co_await expression twice.
        const std::shared_ptr<nuvrel::async::Wake> pause =
            retry.clock ? retry.clock(retry.pause) : nuvrel::async::timerWake(retry.pause);
        co_await *pause;
    }
}

} // namespace

QCoro::Task<std::shared_ptr<DeviceKey>> loadDeviceKey(SecretStore& secrets,
                                                      nuvrel::engine::MethodChannel* hwkey,
                                                      KeyLoadRetry retry, StoredSeed known) {
    const QString seedName = QLatin1String(deviceKeySeedSecret);
    std::optional<QString> stored;
    // When the start has already found the seed missing, the store is not asked again.
    if (!known.absent) stored = co_await secrets.read(seedName);
    if (stored) co_return fromStoredSeed(*stored);

    // mayCreate is false once the store has held this app's secrets: only an existing hardware key
    // may then be used, because a newly made one would replace the identity that servers know.
    if (auto hw = co_await hardwareKeyRetried(hwkey, retry, !known.held)) {
        Diag::log(QStringLiteral("device key: hardware (%1)").arg(keyStorageName(hw->storage())));
        co_return std::shared_ptr<DeviceKey>(std::move(hw));
    }
    if (known.held) {
        // A keyring that is locked, or whose prompt was cancelled, answers as if nothing were stored.
        Diag::log(QStringLiteral("device key: the secure storage answered without it; nothing made"));
        throw SecureStorageAway(QStringLiteral("no device key could be read; it may be locked"));
    }

    // The seed is stored as standard base64, the form fromStoredSeed expects. The write is awaited
    // before the key is returned.
    auto key = std::make_shared<Ed25519Key>(Ed25519Key::generate());
    QByteArray seed = key->seed();
    QByteArray b64 = seed.toBase64();
    wipeBytes(seed);
    const QString text = QString::fromLatin1(b64);
    wipeBytes(b64);
    co_await secrets.write(seedName,
                           text); // stored before use: a key that is not kept would change next start
    Diag::log(QStringLiteral("device key: new software key"));
    co_return key;
}
