/*
 * Implements the software Ed25519 device key with OpenSSL, plus the helpers shared by every
 * DeviceKey. An Ed25519Key holds a shared EVP_PKEY that generate or fromSeed make; its public half
 * and its signatures are wrapped as SSH wire strings. identity() hands out a signer that holds its
 * own copy of the shared key pointer, so signing through a DeviceIdentity, or through
 * DeviceKey::sign, keeps working after the Ed25519Key object is gone. keyStorageName and
 * keyStorageByName map KeyStorage values to text and back.
 */
#include "app/core/device/device_key.h"

#include "platform/ssh/wire.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// Deleter for unique_ptr, so that the digest context is freed on every throw path.
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Ed25519 signs the whole message in one shot, so no digest is named (null) and DigestSign is
// called without any Update calls. Any outcome other than exactly 64 bytes is an error.
QByteArray ed25519Signature(EVP_PKEY* key, const QByteArray& data) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1)
        throw DeviceKeyError(QStringLiteral("Ed25519 signing failed"));
    QByteArray sig(64, '\0');
    size_t len = static_cast<size_t>(sig.size());
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       static_cast<size_t>(data.size())) != 1 ||
        len != 64)
        throw DeviceKeyError(QStringLiteral("Ed25519 signing failed"));
    return sig;
}

// The SSH signature blob: the string "ssh-ed25519", then a string holding the raw 64-byte
// signature.
QByteArray ed25519SshSignature(EVP_PKEY* key, const QByteArray& data) {
    ssh_wire::WireWriter blob;
    blob.string("ssh-ed25519").string(ed25519Signature(key, data));
    return blob.take();
}

// Takes the key as a shared_ptr by value, so the coroutine frame owns it. There is no co_await, so
// the task finishes without suspending.
QCoro::Task<QByteArray> ed25519SshSignTask(std::shared_ptr<evp_pkey_st> key, QByteArray data) {
    co_return ed25519SshSignature(key.get(), data);
}

} // namespace

// ---- KeyStorage ----

QString keyStorageName(KeyStorage storage) {
    // Every enumerator returns inside the switch; the trailing return only covers values outside
    // the enum.
    switch (storage) {
    case KeyStorage::secureEnclave:
        return QStringLiteral("secureEnclave");
    case KeyStorage::strongBox:
        return QStringLiteral("strongBox");
    case KeyStorage::tee:
        return QStringLiteral("tee");
    case KeyStorage::tpm:
        return QStringLiteral("tpm");
    case KeyStorage::software:
        return QStringLiteral("software");
    }
    return QStringLiteral("software");
}

// Reverses keyStorageName by trying each storage in turn. The comparison is case-sensitive, so
// "TPM" or an unknown name gives none.
std::optional<KeyStorage> keyStorageByName(const QString& name) {
    for (auto s : {KeyStorage::secureEnclave, KeyStorage::strongBox, KeyStorage::tee, KeyStorage::tpm,
                   KeyStorage::software})
        if (keyStorageName(s) == name) return s;
    return std::nullopt;
}

// ---- DeviceKey ----

DeviceKey::~DeviceKey() = default;

// Uses standard base64, not base64url, as authorized_keys lines do. The comment is appended as is,
// spaces included.
QString DeviceKey::authorizedKey(const QString& comment) const {
    return keyType() + QLatin1Char(' ') + QString::fromLatin1(publicKeyBlob().toBase64()) + QLatin1Char(' ') +
           comment;
}

QCoro::Task<QByteArray> DeviceKey::sign(QByteArray data) const {
    // The identity's signer owns what it needs, so this works even if the key goes meanwhile.
    auto signer = identity().sign;
    co_return co_await signer(std::move(data));
}

// ---- Ed25519Key ----

Ed25519Key::Ed25519Key(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}

// The seed passes through a stack buffer and then a QByteArray; both copies are wiped once OpenSSL
// has made the key from them.
Ed25519Key Ed25519Key::generate() {
    unsigned char seed[seedSize];
    if (RAND_priv_bytes(seed, seedSize) != 1) throw DeviceKeyError(QStringLiteral("no secure random source"));
    QByteArray bytes(reinterpret_cast<const char*>(seed), seedSize);
    OPENSSL_cleanse(seed, seedSize);
    Ed25519Key key = fromSeed(bytes);
    OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    return key;
}

// The length is checked first, so a wrong-sized seed never reaches OpenSSL, which derives the
// public half from the 32 bytes.
Ed25519Key Ed25519Key::fromSeed(const QByteArray& seed) {
    if (seed.size() != seedSize) throw DeviceKeyError(QStringLiteral("an Ed25519 seed must be 32 bytes"));
    EVP_PKEY* raw = EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.constData()), seedSize);
    if (!raw) throw DeviceKeyError(QStringLiteral("cannot make an Ed25519 key"));
    return Ed25519Key(std::shared_ptr<evp_pkey_st>(raw, EVP_PKEY_free));
}

// Reads the seed back out of OpenSSL. Any length other than 32 throws rather than returning a
// short seed.
QByteArray Ed25519Key::seed() const {
    QByteArray out(seedSize, '\0');
    size_t len = seedSize;
    if (EVP_PKEY_get_raw_private_key(key_.get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1 ||
        len != seedSize)
        throw DeviceKeyError(QStringLiteral("cannot read the Ed25519 seed"));
    return out;
}

// The raw 32-byte public key, which is the form placed inside the SSH blob.
QByteArray Ed25519Key::publicKey() const {
    QByteArray out(32, '\0');
    size_t len = 32;
    if (EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1 ||
        len != 32)
        throw DeviceKeyError(QStringLiteral("cannot read the Ed25519 public key"));
    return out;
}

QByteArray Ed25519Key::signRaw(const QByteArray& data) const {
    return ed25519Signature(key_.get(), data);
}

// Same framing as the signature blob, with the 32-byte public key as the second string.
QByteArray Ed25519Key::publicKeyBlob() const {
    ssh_wire::WireWriter blob;
    blob.string("ssh-ed25519").string(publicKey());
    return blob.take();
}

// The lambda captures only the shared-pointer copy, so every sign call starts a task that holds
// the key itself.
DeviceIdentity Ed25519Key::identity(const QString& comment) const {
    // Not a coroutine lambda: the task must not refer to the closure, which the caller may drop.
    auto key = key_;
    return DeviceIdentity{keyType(), publicKeyBlob(), comment,
                          [key](QByteArray data) { return ed25519SshSignTask(key, std::move(data)); }};
}
