#include "app/core/keys/openssh_key.h"

#include "app/core/keys/bcrypt_pbkdf.h"
#include "app/core/keys/key_armor.h"
#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_read.h"
#include "app/core/keys/key_wire.h"

#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

using key_wire::WireReader;
using key_wire::WireWriter;

namespace {

constexpr std::string_view label = "OPENSSH PRIVATE KEY";
constexpr char opensshMagic[] = "openssh-key-v1";       // followed by a zero byte
constexpr size_t opensshMagicLen = sizeof opensshMagic; // includes the zero

enum class Mode { none, stream, cbc, gcm, chachaPoly };

struct Cipher {
    std::string_view name;
    const char* evp;
    size_t keyLen, ivLen, blockSize, authLen;
    Mode mode;
};

constexpr Cipher ciphers[] = {
    {"none", nullptr, 0, 0, 8, 0, Mode::none},
    {"aes128-ctr", "AES-128-CTR", 16, 16, 16, 0, Mode::stream},
    {"aes192-ctr", "AES-192-CTR", 24, 16, 16, 0, Mode::stream},
    {"aes256-ctr", "AES-256-CTR", 32, 16, 16, 0, Mode::stream},
    {"aes128-cbc", "AES-128-CBC", 16, 16, 16, 0, Mode::cbc},
    {"aes192-cbc", "AES-192-CBC", 24, 16, 16, 0, Mode::cbc},
    {"aes256-cbc", "AES-256-CBC", 32, 16, 16, 0, Mode::cbc},
    {"3des-cbc", "DES-EDE3-CBC", 24, 8, 8, 0, Mode::cbc},
    {"aes128-gcm@openssh.com", "AES-128-GCM", 16, 12, 16, 16, Mode::gcm},
    {"aes256-gcm@openssh.com", "AES-256-GCM", 32, 12, 16, 16, Mode::gcm},
    {"chacha20-poly1305@openssh.com", "ChaCha20", 64, 0, 8, 16, Mode::chachaPoly},
};

struct MacDeleter {
    void operator()(EVP_MAC* m) const noexcept { EVP_MAC_free(m); }
};
struct MacCtxDeleter {
    void operator()(EVP_MAC_CTX* c) const noexcept { EVP_MAC_CTX_free(c); }
};

// Runs the cipher once over in (no padding). For GCM the tag is checked; a mismatch returns false.
bool runCipher(const char* evpName, bool encrypt, ByteView key, ByteView iv, ByteView in, uint8_t* out,
               ByteView tag = {}) {
    std::unique_ptr<EVP_CIPHER, EvpCipherDeleter> cipher(EVP_CIPHER_fetch(nullptr, evpName, nullptr));
    std::unique_ptr<EVP_CIPHER_CTX, EvpCipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx) keyCryptoFailed();
    if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1)
        keyCryptoFailed();
    if (EVP_CIPHER_CTX_get_key_length(ctx.get()) != int(key.size()) ||
        (!iv.empty() && EVP_CIPHER_CTX_get_iv_length(ctx.get()) != int(iv.size())))
        keyCryptoFailed();
    if (EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), iv.empty() ? nullptr : iv.data(), -1, nullptr) !=
        1)
        keyCryptoFailed();
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int len = 0, fin = 0;
    if (!in.empty() && EVP_CipherUpdate(ctx.get(), out, &len, in.data(), int(in.size())) != 1)
        keyCryptoFailed();
    if (!tag.empty() && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, int(tag.size()),
                                            const_cast<uint8_t*>(tag.data())) != 1)
        keyCryptoFailed();
    if (EVP_CipherFinal_ex(ctx.get(), out + len, &fin) != 1) {
        if (!tag.empty()) return false;
        keyCryptoFailed();
    }
    return true;
}

// OpenSSH's chacha20-poly1305 with sequence number 0 and no associated data: the Poly1305 key is the
// first ChaCha20 block of the first 32 key bytes; the payload is encrypted from block 1.
bool chachaPoly(bool encrypt, ByteView key, ByteView in, uint8_t* out, uint8_t tag[16]) {
    const ByteView mainKey = key.first(32);
    uint8_t iv[16] = {};
    SecureBytes zeros(32, 0), polyKey(32);
    if (!runCipher("ChaCha20", true, mainKey, ByteView(iv, 16), zeros, polyKey.data())) keyCryptoFailed();
    std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "POLY1305", nullptr));
    std::unique_ptr<EVP_MAC_CTX, MacCtxDeleter> mctx(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr);
    if (!mctx || EVP_MAC_init(mctx.get(), polyKey.data(), polyKey.size(), nullptr) != 1) keyCryptoFailed();
    iv[0] = 1;
    if (encrypt) {
        if (!runCipher("ChaCha20", true, mainKey, ByteView(iv, 16), in, out)) keyCryptoFailed();
        size_t n = 0;
        if (EVP_MAC_update(mctx.get(), out, in.size()) != 1 || EVP_MAC_final(mctx.get(), tag, &n, 16) != 1)
            keyCryptoFailed();
        return true;
    }
    uint8_t expect[16];
    size_t n = 0;
    if (EVP_MAC_update(mctx.get(), in.data(), in.size()) != 1 ||
        EVP_MAC_final(mctx.get(), expect, &n, 16) != 1)
        keyCryptoFailed();
    if (CRYPTO_memcmp(expect, tag, 16) != 0) return false;
    return runCipher("ChaCha20", false, mainKey, ByteView(iv, 16), in, out);
}

struct Header {
    const Cipher* cipher = nullptr;
    ByteView salt;
    uint32_t rounds = 0;
    ByteView publicBlob;
    ByteView encrypted;
    ByteView tag;
};

Header readHeader(ByteView blob) {
    if (blob.size() < opensshMagicLen || std::memcmp(blob.data(), opensshMagic, opensshMagicLen) != 0)
        keyFormatFailed(QStringLiteral("not an OpenSSH key"));
    WireReader r(blob.subspan(opensshMagicLen));
    Header h;
    const std::string_view cipherName = r.text();
    const std::string_view kdfName = r.text();
    const ByteView kdfOptions = r.string();
    for (const auto& c : ciphers)
        if (c.name == cipherName) h.cipher = &c;
    if (!h.cipher) keyFormatFailed(QStringLiteral("cipher ") + printableName(cipherName));
    if (kdfName == "bcrypt") {
        if (h.cipher->mode == Mode::none) keyFormatFailed(QStringLiteral("key derivation without cipher"));
        WireReader k(kdfOptions);
        h.salt = k.string();
        h.rounds = k.u32();
        if (h.salt.empty()) keyFormatFailed(QStringLiteral("bcrypt salt"));
        if (h.rounds < 1 || h.rounds > maxOpenSshKdfRounds)
            keyFormatFailed(QStringLiteral("bcrypt rounds %1").arg(h.rounds));
    } else if (kdfName == "none") {
        if (h.cipher->mode != Mode::none) keyFormatFailed(QStringLiteral("cipher without key derivation"));
    } else {
        keyFormatFailed(QStringLiteral("key derivation ") + printableName(kdfName));
    }
    const uint32_t count = r.u32();
    if (count != 1) keyFormatFailed(QStringLiteral("%1 keys in file (only 1)").arg(count));
    h.publicBlob = r.string();
    h.encrypted = r.string();
    if (h.encrypted.size() % h.cipher->blockSize != 0)
        keyFormatFailed(QStringLiteral("encrypted data length"));
    h.tag = r.bytes(h.cipher->authLen);
    return h;
}

SecureBytes decrypt(const Header& h, ByteView passphrase) {
    const Cipher& c = *h.cipher;
    SecureBytes plain(h.encrypted.size());
    if (c.mode == Mode::none) {
        std::copy(h.encrypted.begin(), h.encrypted.end(), plain.begin());
        return plain;
    }
    SecureBytes keyIv(c.keyLen + c.ivLen);
    bcryptPbkdf(passphrase, h.salt, h.rounds, keyIv);
    const ByteView key = ByteView(keyIv).first(c.keyLen), iv = ByteView(keyIv).subspan(c.keyLen);
    bool ok = true;
    if (c.mode == Mode::chachaPoly) {
        uint8_t tag[16];
        std::copy(h.tag.begin(), h.tag.end(), tag);
        ok = chachaPoly(false, key, h.encrypted, plain.data(), tag);
    } else {
        ok = runCipher(c.evp, false, key, iv, h.encrypted, plain.data(),
                       c.mode == Mode::gcm ? h.tag : ByteView{});
    }
    if (!ok) throw KeyWrongPassphrase();
    return plain;
}

QString wireText(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

KeyPair readPrivateKey(WireReader& r) {
    const std::string_view type = r.text();
    const std::optional<KeyKind> kind = keyKindFromSshType(type);
    if (!kind) keyFormatFailed(QStringLiteral("key type ") + printableName(type));
    if (*kind == KeyKind::ed25519) {
        const ByteView pub = r.string();
        const ByteView secret = r.string();
        const QString comment = wireText(r.text());
        if (pub.size() != 32 || secret.size() != 64) keyFormatFailed(QStringLiteral("ed25519 key size"));
        KeyPair key = KeyPair::ed25519FromSeed(secret.first(32), comment);
        if (!std::equal(pub.begin(), pub.end(), secret.begin() + 32) ||
            key.publicBlob().right(32) != QByteArrayView(reinterpret_cast<const char*>(pub.data()), 32))
            keyFormatFailed(QStringLiteral("ed25519 public key does not match"));
        return key;
    }
    if (*kind == KeyKind::rsa) {
        BignumPtr n = r.mpint(maxRsaKeyBytes), e = r.mpint(maxRsaKeyBytes), d = r.mpint(maxRsaKeyBytes),
                  iqmp = r.mpint(maxRsaKeyBytes), p = r.mpint(maxRsaKeyBytes), q = r.mpint(maxRsaKeyBytes);
        const QString comment = wireText(r.text());
        return KeyPair::rsaFromComponents(n.get(), e.get(), d.get(), p.get(), q.get(), iqmp.get(), comment);
    }
    const std::string_view curve = r.text();
    if (curve != ecdsaCurveName(*kind))
        keyFormatFailed(QStringLiteral("ECDSA curve ") + printableName(curve));
    const ByteView point = r.string();
    BignumPtr d = r.mpint(67);
    const QString comment = wireText(r.text());
    return KeyPair::ecdsaFromComponents(*kind, point, d.get(), comment);
}

SecureBytes armorBody(QStringView text) {
    std::optional<ArmorBlock> block = findArmor(text, {label});
    if (!block) keyFormatFailed(QStringLiteral("no key in file"));
    return std::move(block->data);
}

} // namespace

bool isOpenSshKeyText(QStringView text) {
    return hasArmor(text, label);
}

bool isEncryptedOpenSshKeyBlob(ByteView blob) {
    return readHeader(blob).cipher->mode != Mode::none;
}

bool isEncryptedOpenSshKey(QStringView text) {
    return isEncryptedOpenSshKeyBlob(armorBody(text));
}

KeyPair parseOpenSshKeyBlob(ByteView blob, ByteView passphrase) {
    const Header h = readHeader(blob);
    const bool encrypted = h.cipher->mode != Mode::none;
    if (encrypted && passphrase.empty()) throw KeyPassphraseRequired();
    const SecureBytes plain = decrypt(h, passphrase);
    WireReader r(plain);
    const uint32_t check1 = r.u32(), check2 = r.u32();
    if (check1 != check2) {
        if (encrypted) throw KeyWrongPassphrase();
        keyFormatFailed(QStringLiteral("check values differ (damaged file)"));
    }
    KeyPair key = readPrivateKey(r);
    // Padding 1, 2, 3, ... up to the block size.
    const ByteView pad = r.rest();
    if (pad.size() >= h.cipher->blockSize) keyFormatFailed(QStringLiteral("padding"));
    for (size_t i = 0; i < pad.size(); ++i)
        if (pad[i] != uint8_t(i + 1)) keyFormatFailed(QStringLiteral("padding"));
    if (key.publicBlob() !=
        QByteArrayView(reinterpret_cast<const char*>(h.publicBlob.data()), qsizetype(h.publicBlob.size())))
        keyFormatFailed(QStringLiteral("public key does not match"));
    return key;
}

KeyPair parseOpenSshKey(QStringView text, const std::optional<QString>& passphrase) {
    const SecureBytes blob = armorBody(text);
    const SecureBytes pass = passphrase ? utf8Secret(*passphrase) : SecureBytes{};
    return parseOpenSshKeyBlob(blob, pass);
}

QString writeOpenSshKey(const KeyPair& key) {
    uint32_t check = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&check), sizeof check) != 1)
        throw std::runtime_error("secure random source failed");
    WireWriter priv;
    priv.u32(check);
    priv.u32(check);
    priv.bytes(key.opensshPrivateFields());
    const QByteArray comment = key.comment().toUtf8();
    priv.string(std::string_view(comment.constData(), size_t(comment.size())));
    for (uint8_t i = 1; priv.data().size() % 8 != 0; ++i)
        priv.u8(i);

    WireWriter out;
    out.bytes(ByteView(reinterpret_cast<const uint8_t*>(opensshMagic), opensshMagicLen));
    out.string("none");
    out.string("none");
    out.string("");
    out.u32(1);
    const QByteArray& blob = key.publicBlob();
    out.string(ByteView(reinterpret_cast<const uint8_t*>(blob.constData()), size_t(blob.size())));
    out.string(priv.data());
    return writeArmor(label, out.data());
}
