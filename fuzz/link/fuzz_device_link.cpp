// Fuzzes what another device or a link hands us: DeviceOffer::parseUrl on the text, DeviceOffer::open and
// decryptFromPhone on the text as it is and on the input sealed under the fixed keys (so the JSON and field
// checks behind the cipher are reached), then the payload reader. Only DeviceLinkError may come out.
#include "app/core/link/device_offer.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/link_labels.h"
#include "app/core/link/link_payload.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>

namespace {

void expectLinkErrorsOnly(const std::function<void()>& f) {
    try {
        f();
    } catch (const DeviceLinkError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const LinkSecrets secrets(QStringLiteral("ABCDEFGHJKMN"));
    static const LinkKeyPair receiver = LinkKeyPair::fromPrivate(QByteArray(32, '\x05'));
    static const LinkKeyPair ephemeral = LinkKeyPair::fromPrivate(QByteArray(32, '\x09'));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const qint64 now = 1'800'000'000;

    expectLinkErrorsOnly([&] { (void)DeviceOffer::parseUrl(text, now).toUrl(); });
    expectLinkErrorsOnly([&] { (void)DeviceOffer::open(secrets, text, now); });
    expectLinkErrorsOnly([&] { (void)decryptFromPhone(receiver, secrets, text); });

    const QByteArray offerKey = secrets.offerKey;
    const QString sealedOffer = b64url(linkcrypto::seal(offerKey, bytes, QByteArray(linklabel::offer)));
    expectLinkErrorsOnly([&] { (void)DeviceOffer::open(secrets, sealedOffer, now); });

    // The payload sealed as a sender would: the key from the shared secret and both public keys.
    const QByteArray shared = linkcrypto::shared(ephemeral.privateKey, receiver.publicKey);
    const QByteArray key =
        linkcrypto::hkdf(shared, ephemeral.publicKey + receiver.publicKey,
                         QByteArray(linklabel::salt) + " payload " + secrets.code.toLatin1(), 32);
    const QString sealedPayload =
        b64url(ephemeral.publicKey + linkcrypto::seal(key, bytes, linkcrypto::payloadAad(secrets)));
    expectLinkErrorsOnly([&] { (void)parseLinkPayload(decryptFromPhone(receiver, secrets, sealedPayload)); });
    return 0;
}
