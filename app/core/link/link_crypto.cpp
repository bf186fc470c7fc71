/*
 * Derives everything a device link needs from a short link code and X25519 keys, and seals the
 * link payload with AES-256-GCM through OpenSSL. A code from newLinkCode or normalizeLinkCode
 * feeds LinkSecrets, whose HKDF outputs name the mailbox, authenticate to it and key the offer.
 * The payload key is a second HKDF over the X25519 shared secret, bound to the code and to both
 * public keys. encryptWith and decryptFromPhone share one wire layout: the ephemeral public key,
 * then nonce, ciphertext and tag, all as base64url. Bad input raises DeviceLinkError, bad base64
 * raises Base64FormatError, and failures inside OpenSSL raise StateError.
 */
#include "app/core/link/link_crypto.h"

#include "app/core/base/json_text.h"
#include "app/core/link/device_offer.h"
#include "app/core/link/link_labels.h"

#include <QStringList>
#include <QStringView>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

namespace {

// These are AES-GCM's 96-bit nonce and its full 128-bit tag; keySize serves as the length of both
// AES-256 keys and X25519 keys.
constexpr int nonceSize = 12;
constexpr int tagSize = 16;
constexpr int keySize = 32;

// These deleters free each OpenSSL handle on every path, including when cryptoFailed or a
// DeviceLinkError throws part-way through.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct KdfFree {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};

// OpenSSL takes unsigned char pointers. The non-const overload goes through QByteArray::data,
// which detaches the array before it is written.
const unsigned char* bytes(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}
unsigned char* bytes(QByteArray& b) {
    return reinterpret_cast<unsigned char*>(b.data());
}

// Failures of OpenSSL itself, rather than of the input, become a StateError carrying the step's
// name, for example "crypto: hkdf".
[[noreturn]] void cryptoFailed(const char* step) {
    throw StateError(QStringLiteral("crypto: ") + QLatin1String(step));
}

QByteArray label(const char* text) {
    return QByteArray(text);
}

// A private key whose length is not 32 bytes is reported as corrupted link data, not as an
// internal fault.
std::unique_ptr<EVP_PKEY, PkeyFree> x25519Private(const QByteArray& privateKey) {
    if (privateKey.size() != keySize) throw DeviceLinkError(DeviceLinkProblem::corrupted);
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(privateKey), keySize);
    if (!key) cryptoFailed("x25519 private key");
    return std::unique_ptr<EVP_PKEY, PkeyFree>(key);
}

// The salt binds both public keys, ephemeral first, and the info binds the link code. A payload
// sealed under one code or key pair therefore yields a different key under any other. Both sides
// must concatenate the keys in this same order.
QByteArray payloadKey(const QByteArray& sharedSecret, const QByteArray& ephemeralPublic,
                      const QByteArray& receiverPublic, const LinkSecrets& secrets) {
    const QByteArray info = label(linklabel::salt) + " payload " + secrets.code.toLatin1();
    return linkcrypto::hkdf(sharedSecret, ephemeralPublic + receiverPublic, info, keySize);
}

// A base64url character's value, or -1.
int b64urlValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z') return u - 'A';
    if (u >= 'a' && u <= 'z') return u - 'a' + 26;
    if (u >= '0' && u <= '9') return u - '0' + 52;
    if (u == '-') return 62;
    if (u == '_') return 63;
    return -1;
}

} // namespace

// The names match the enumerators. The fallback covers a value cast from outside the enum, which
// the switch does not list.
QString deviceLinkProblemName(DeviceLinkProblem problem) {
    switch (problem) {
    case DeviceLinkProblem::notDevice:
        return QStringLiteral("notDevice");
    case DeviceLinkProblem::unsupportedVersion:
        return QStringLiteral("unsupportedVersion");
    case DeviceLinkProblem::corrupted:
        return QStringLiteral("corrupted");
    case DeviceLinkProblem::badCode:
        return QStringLiteral("badCode");
    case DeviceLinkProblem::expired:
        return QStringLiteral("expired");
    case DeviceLinkProblem::badPayload:
        return QStringLiteral("badPayload");
    case DeviceLinkProblem::relay:
        return QStringLiteral("relay");
    case DeviceLinkProblem::gone:
        return QStringLiteral("gone");
    }
    return QStringLiteral("unknown");
}

// The problem's name becomes the error's kind text, and the enum value is kept so callers can
// branch on problem().
DeviceLinkError::DeviceLinkError(DeviceLinkProblem problem, std::optional<QString> message)
    : FamilyError("DeviceLinkError", deviceLinkProblemName(problem), std::move(message)), problem_(problem) {}

QString newLinkCode() {
    // 256 is a multiple of 32, so a byte's low five bits are uniform.
    const QByteArray r = randomBytes(linkCodeLength);
    QString code;
    // Each random byte picks one of the 32 symbols by its low five bits, so a code holds 12
    // symbols, or 60 bits.
    for (char b : r)
        code += QLatin1Char(linkCodeAlphabet[static_cast<unsigned char>(b) % 32]);
    return code;
}

// Look-alike letters are mapped before the check, so an "o" typed for zero survives. For example,
// " abcd-efgh-jkmn" is upper-cased and loses its blank and dashes, giving ABCDEFGHJKMN, 12
// symbols. A "U" is not in the alphabet and fails.
std::optional<QString> normalizeLinkCode(const QString& text) {
    QString code;
    for (QChar c : text.toUpper()) {
        if (c.isSpace() || c == QLatin1Char('-')) continue;
        if (c == QLatin1Char('O'))
            c = QLatin1Char('0');
        else if (c == QLatin1Char('I') || c == QLatin1Char('L'))
            c = QLatin1Char('1');
        code += c;
    }
    // The length is checked on the mapped text, so separators of any kind and number are allowed.
    if (code.size() != linkCodeLength) return std::nullopt;
    for (QChar c : code)
        if (c.unicode() > 127 || !std::strchr(linkCodeAlphabet, char(c.unicode()))) return std::nullopt;
    return code;
}

// This skips exactly what normalizeLinkCode drops or remaps. A character reported here is one that
// makes that function fail, whatever the length.
std::optional<QChar> foreignLinkCodeChar(const QString& text) {
    for (QChar c : text.toUpper()) {
        if (c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('O') || c == QLatin1Char('I') ||
            c == QLatin1Char('L'))
            continue;
        // Zero is refused explicitly because strchr also finds the string's terminating NUL.
        if (c.unicode() == 0 || c.unicode() > 127 || !std::strchr(linkCodeAlphabet, char(c.unicode())))
            return c;
    }
    return std::nullopt;
}

// A normalised 12-symbol code gives three groups, XXXX-XXXX-XXXX. A shorter last group is kept as
// it is.
QString formatLinkCode(const QString& code) {
    QStringList groups;
    for (qsizetype i = 0; i < code.size(); i += 4)
        groups << code.mid(i, 4);
    return groups.join(QLatin1Char('-'));
}

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    // A request for zero bytes skips the OpenSSL call and returns an empty array.
    if (n > 0 && RAND_bytes(bytes(out), n) != 1) cryptoFailed("random");
    return out;
}

QByteArray sha256Bytes(const QByteArray& data) {
    QByteArray out(32, '\0');
    unsigned int len = 0;
    // The output length is fixed at 32 bytes, SHA-256's digest size. len is filled in but not
    // checked.
    if (EVP_Digest(data.constData(), size_t(data.size()), bytes(out), &len, EVP_sha256(), nullptr) != 1)
        cryptoFailed("sha256");
    return out;
}

// Padding is dropped, so 16 bytes give 22 characters and 32 bytes give 43.
QString b64url(const QByteArray& data) {
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray unb64url(const QString& text) {
    QStringView body(text);
    while (body.endsWith(QLatin1Char('=')))
        body.chop(1);
    // Only trailing '=' are counted, so an '=' inside the body reaches the loop and fails as a bad
    // character.
    const qsizetype pads = text.size() - body.size();
    // Padding, when there is any, fills the last group of four exactly.
    if (body.size() % 4 == 1 || pads > 2 || (pads > 0 && (body.size() + pads) % 4 != 0))
        throw Base64FormatError("bad base64url length");
    QByteArray out;
    out.reserve(body.size() * 3 / 4);
    quint32 acc = 0;
    int bits = 0;
    for (QChar c : body) {
        const int v = b64urlValue(c);
        if (v < 0) throw Base64FormatError("bad base64url character");
        // Six bits accumulate per character, and each time eight are pending the top byte is
        // emitted. For "QQ": Q is 16, the second character brings the total to 12 bits, byte 0x41
        // is written, and 4 bits remain, all zero. Bits shifted out of the top of acc are never
        // needed, because at most 12 bits are ever pending.
        acc = (acc << 6) | quint32(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xff);
        }
    }
    // The bits left over must be zero, so that each text has one meaning.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) throw Base64FormatError("bad base64url tail");
    return out;
}

// Both devices run this on the same normalised code and get the same four values. Each HKDF uses
// the code's Latin-1 bytes under one salt, with a distinct info label per output, so the outputs
// are independent.
LinkSecrets::LinkSecrets(const QString& c) : code(c) {
    const QByteArray ikm = code.toLatin1();
    const QByteArray salt = label(linklabel::salt);
    id = b64url(linkcrypto::hkdf(ikm, salt, label(linklabel::mailboxInfo), 16));
    auth = b64url(linkcrypto::hkdf(ikm, salt, label(linklabel::authInfo), 32));
    offerKey = linkcrypto::hkdf(ikm, salt, label(linklabel::offerKeyInfo), keySize);
}

// This hashes the token's base64url text, not its 32 raw bytes, and encodes the 32-byte digest as
// 43 characters.
QString LinkSecrets::authHash() const {
    return b64url(sha256Bytes(auth.toUtf8()));
}

// Any 32 random bytes serve as an X25519 private key, and the public half is computed from them.
LinkKeyPair LinkKeyPair::generate() {
    return fromPrivate(randomBytes(keySize));
}

LinkKeyPair LinkKeyPair::fromPrivate(const QByteArray& privateKey) {
    return LinkKeyPair{privateKey, linkcrypto::scalarBase(privateKey)};
}

namespace linkcrypto {

// HKDF-SHA256 runs through OpenSSL's KDF fetch interface. length is the output size in bytes, for
// example 16 for the mailbox id.
QByteArray hkdf(const QByteArray& ikm, const QByteArray& salt, const QByteArray& info, int length) {
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) cryptoFailed("hkdf");
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) cryptoFailed("hkdf");
    char digest[] = "SHA256";
    // The inputs are copied because OSSL_PARAM octet strings take non-const pointers. The key copy
    // is wiped after derivation, whether or not derivation succeeded.
    QByteArray k = ikm, s = salt, i = info;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, k.data(), size_t(k.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, s.data(), size_t(s.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, i.data(), size_t(i.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(length, '\0');
    const int ok = EVP_KDF_derive(ctx.get(), bytes(out), size_t(length), params);
    OPENSSL_cleanse(k.data(), size_t(k.size()));
    if (ok != 1) cryptoFailed("hkdf");
    return out;
}

QByteArray seal(const QByteArray& key, const QByteArray& plaintext, const QByteArray& aad,
                const QByteArray& n) {
    // An empty nonce draws a fresh random one, while a nonce passed in makes the output
    // reproducible.
    const QByteArray nonce = n.isEmpty() ? randomBytes(nonceSize) : n;
    if (key.size() != keySize || nonce.size() != nonceSize)
        throw StateError(QStringLiteral("seal parameters"));
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // The layout is nonce, ciphertext, tag, so a 5-byte plaintext gives 12 + 5 + 16 = 33 bytes.
    // GCM adds no padding: the ciphertext is as long as the plaintext and the final step writes
    // nothing.
    QByteArray out = nonce;
    out.resize(nonceSize + plaintext.size() + tagSize);
    int len = 0;
    // The AAD update passes a null output buffer. The tag is read only after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(aad), int(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), bytes(out) + nonceSize, &len, bytes(plaintext), int(plaintext.size())) !=
            1 ||
        EVP_EncryptFinal_ex(ctx.get(), bytes(out) + nonceSize + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize,
                            bytes(out) + nonceSize + plaintext.size()) != 1)
        cryptoFailed("aes-gcm seal");
    return out;
}

QByteArray open(const QByteArray& key, const QByteArray& sealed, const QByteArray& aad) {
    // Input shorter than nonce plus tag (28 bytes), or a key of the wrong length, is treated as a
    // bad payload rather than an internal error.
    if (sealed.size() < nonceSize + tagSize || key.size() != keySize)
        throw DeviceLinkError(DeviceLinkProblem::badPayload);
    const qsizetype textSize = sealed.size() - nonceSize - tagSize;
    QByteArray tag = sealed.right(tagSize);
    QByteArray out(textSize, '\0');
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The first 12 bytes of sealed are the nonce. The tag must be set before the final step, and
    // that step is where a wrong key, nonce or AAD, or a tampered byte, is detected.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(sealed)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(aad), int(aad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), bytes(out), &len, bytes(sealed) + nonceSize, int(textSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(out) + len, &len) != 1) {
        // Any plaintext written before authentication failed is wiped, so unverified bytes are not
        // returned.
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        throw DeviceLinkError(DeviceLinkProblem::badPayload);
    }
    return out;
}

// The public key is computed from a 32-byte private key through OpenSSL's X25519. A private key of
// the wrong length throws corrupted.
QByteArray scalarBase(const QByteArray& privateKey) {
    auto key = x25519Private(privateKey);
    QByteArray out(keySize, '\0');
    size_t len = keySize;
    if (EVP_PKEY_get_raw_public_key(key.get(), bytes(out), &len) != 1 || len != keySize)
        cryptoFailed("x25519 public key");
    return out;
}

QByteArray shared(const QByteArray& privateKey, const QByteArray& peerPublic) {
    // A peer key of the wrong length, or one OpenSSL refuses, counts as corrupted input. Failures
    // while setting up the derivation are internal and throw StateError.
    if (peerPublic.size() != keySize) throw DeviceLinkError(DeviceLinkProblem::corrupted);
    auto own = x25519Private(privateKey);
    std::unique_ptr<EVP_PKEY, PkeyFree> peer(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublic), keySize));
    if (!peer) throw DeviceLinkError(DeviceLinkProblem::corrupted);
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
    QByteArray out(keySize, '\0');
    size_t len = keySize;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1)
        cryptoFailed("x25519");
    // OpenSSL refuses an all-zero result by itself: that refusal is the corrupted key.
    if (EVP_PKEY_derive(ctx.get(), bytes(out), &len) != 1 || len != keySize ||
        out == QByteArray(keySize, '\0'))
        throw DeviceLinkError(DeviceLinkProblem::corrupted);
    return out;
}

// The AAD binds the sealed payload to this link's mailbox id, so a ciphertext made for another
// mailbox fails to open.
QByteArray payloadAad(const LinkSecrets& secrets) {
    return label(linklabel::salt) + ' ' + secrets.id.toUtf8();
}

QString encryptWith(const LinkKeyPair& ephemeral, const QByteArray& nonce, const QByteArray& receiverPublic,
                    const LinkSecrets& secrets, const nlohmann::ordered_json& payload) {
    // This is the derivation decryptFromPhone runs from its side: first the shared secret, then
    // the payload key over the ephemeral and receiver public keys.
    QByteArray secret = shared(ephemeral.privateKey, receiverPublic);
    QByteArray key = payloadKey(secret, ephemeral.publicKey, receiverPublic, secrets);
    const QByteArray text = QByteArray::fromStdString(jsontext::dump(payload));
    const QByteArray sealed = seal(key, text, payloadAad(secrets), nonce);
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    // Prefixing the 32-byte ephemeral public key lets the receiver compute the shared secret. The
    // text decodes to at least 32 + 12 + 16 = 60 bytes.
    return b64url(ephemeral.publicKey + sealed);
}

} // namespace linkcrypto

QString encryptForDevice(const DeviceOffer& offer, const LinkSecrets& secrets,
                         const nlohmann::ordered_json& payload) {
    // Each call uses a fresh ephemeral key pair and an empty nonce, so seal draws a random nonce.
    return linkcrypto::encryptWith(LinkKeyPair::generate(), {}, offer.x, secrets, payload);
}

nlohmann::ordered_json decryptFromPhone(const LinkKeyPair& keys, const LinkSecrets& secrets,
                                        const QString& text) {
    QByteArray data;
    // Any base64url fault is reported as a bad payload.
    try {
        data = unb64url(text);
    } catch (const Base64FormatError&) {
        throw DeviceLinkError(DeviceLinkProblem::badPayload);
    }
    // Anything shorter than key, nonce and tag together (60 bytes) is rejected before the key
    // exchange.
    if (data.size() < keySize + nonceSize + tagSize) throw DeviceLinkError(DeviceLinkProblem::badPayload);
    const QByteArray ephemeral = data.left(keySize);
    // A bad ephemeral key throws corrupted here.
    QByteArray secret = linkcrypto::shared(keys.privateKey, ephemeral);
    QByteArray key = payloadKey(secret, ephemeral, keys.publicKey, secrets);
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    QByteArray plain;
    // The key is wiped on both paths, including when open throws badPayload.
    try {
        plain = linkcrypto::open(key, data.mid(keySize), linkcrypto::payloadAad(secrets));
    } catch (...) {
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        throw;
    }
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    nlohmann::ordered_json value;
    try {
        // The parser refuses malformed UTF-8.
        value = jsontext::parse(jsontext::view(plain));
    } catch (const nlohmann::json::exception&) {
        throw DeviceLinkError(DeviceLinkProblem::badPayload);
    }
    // find is called only on an object. Otherwise both iterators are end() and the check below
    // fails.
    const auto v = value.is_object() ? value.find("v") : value.end();
    const auto servers = value.is_object() ? value.find("servers") : value.end();
    if (!value.is_object() || v == value.end() || !v->is_number_integer() || v->get<int64_t>() != 1 ||
        servers == value.end() || !servers->is_array())
        throw DeviceLinkError(DeviceLinkProblem::badPayload);
    return value;
}
