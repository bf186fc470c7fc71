#include "app/core/keys/putty_key.h"

#include "app/core/keys/key_armor.h"
#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_read.h"
#include "app/core/keys/key_wire.h"

#include <argon2.h>
#include <map>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdexcept>

using key_wire::WireReader;
using key_wire::WireWriter;

namespace {

constexpr QStringView ppkMagic = u"PuTTY-User-Key-File-";
struct PpkFile {
    int version = 0;
    QString keyType;
    std::map<QString, QString> fields;
    SecureBytes publicBlob, privateBlob;
    bool hasPublic = false, hasPrivate = false;

    QString field(const QString& name, const QString& fallback = {}) const {
        auto it = fields.find(name);
        return it == fields.end() ? fallback : it->second;
    }
    QString encryption() const { return field(QStringLiteral("Encryption"), QStringLiteral("none")); }
    bool encrypted() const { return encryption() != QLatin1String("none"); }
};

// Lines split at CR LF, LF or CR, each trimmed on the right.
std::vector<QStringView> lines(QStringView text) {
    std::vector<QStringView> out;
    qsizetype start = 0, i = 0;
    while (i <= text.size()) {
        if (i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
            QStringView line = text.mid(start, i - start);
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
            out.push_back(line);
            if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
        ++i;
    }
    return out;
}

// A decimal count without sign or blanks, at most 9 digits.
std::optional<uint32_t> decimal(QStringView s) {
    if (s.isEmpty() || s.size() > 9) return std::nullopt;
    uint32_t v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + uint32_t(c.unicode() - u'0');
    }
    return v;
}

QString shown(QStringView s) {
    return printableName(s.toLatin1().toStdString());
}

// Hexadecimal digits in pairs from the start; an odd last digit is ignored.
std::optional<SecureBytes> hexBytes(QStringView s) {
    SecureBytes out;
    const auto nibble = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    };
    for (QChar c : s)
        if (nibble(c) < 0) return std::nullopt;
    for (qsizetype i = 0; i + 1 < s.size(); i += 2)
        out.push_back(uint8_t(nibble(s[i]) << 4 | nibble(s[i + 1])));
    return out;
}

// Bytes of the file's MAC: HMAC-SHA-1 in version 2, HMAC-SHA-256 in version 3.
size_t macSize(int version) {
    return version == 2 ? 20 : 32;
}

PpkFile readFields(QStringView text) {
    const std::vector<QStringView> all = lines(text.trimmed());
    PpkFile f;
    const QStringView first = all.empty() ? QStringView() : all[0];
    qsizetype digits = 0;
    if (first.startsWith(ppkMagic))
        while (ppkMagic.size() + digits < first.size() && first[ppkMagic.size() + digits].isDigit() &&
               first[ppkMagic.size() + digits].unicode() < 0x80)
            ++digits;
    const qsizetype sep = ppkMagic.size() + digits;
    if (!first.startsWith(ppkMagic) || digits == 0 || first.mid(sep, 2) != u": " || first.size() <= sep + 2)
        keyFormatFailed(QStringLiteral("not a PuTTY key"));
    const QStringView number = first.mid(ppkMagic.size(), digits);
    if (number != u"2" && number != u"3")
        keyFormatFailed(QStringLiteral("PPK version %1 (only 2 and 3)").arg(shown(number)));
    f.version = number == u"2" ? 2 : 3;
    f.keyType = first.mid(sep + 2).toString();

    for (size_t i = 1; i < all.size(); ++i) {
        const qsizetype colon = all[i].indexOf(u": ");
        if (colon < 0) keyFormatFailed(QStringLiteral("line %1").arg(i + 1));
        const QStringView name = all[i].left(colon), value = all[i].mid(colon + 2);
        const bool isPublic = name == u"Public-Lines", isPrivate = name == u"Private-Lines";
        if (!isPublic && !isPrivate) {
            f.fields[name.toString()] = value.toString();
            continue;
        }
        const std::optional<uint32_t> count = decimal(value);
        if (!count || *count > all.size() - 1 - i) keyFormatFailed(QStringLiteral("damaged file"));
        std::string b64;
        for (uint32_t k = 1; k <= *count; ++k) {
            for (QChar c : all[i + k]) {
                if (c.unicode() > 0x7e) {
                    wipeKeyBytes(b64.data(), b64.size());
                    keyFormatFailed(QStringLiteral("damaged file"));
                }
                b64.push_back(char(c.unicode()));
            }
        }
        SecureBytes& blob = isPublic ? f.publicBlob : f.privateBlob;
        const bool ok = decodeBase64(b64, blob);
        wipeKeyBytes(b64.data(), b64.size());
        if (!ok) keyFormatFailed(QStringLiteral("damaged file"));
        (isPublic ? f.hasPublic : f.hasPrivate) = true;
        i += *count;
    }
    if (!f.hasPublic || !f.hasPrivate || !f.fields.count(QStringLiteral("Private-MAC")))
        keyFormatFailed(QStringLiteral("incomplete file"));
    // Refused before any passphrase is asked for: no passphrase can open such a file.
    const QString encryption = f.encryption();
    if (encryption != QLatin1String("none") && encryption != QLatin1String("aes256-cbc"))
        keyFormatFailed(QStringLiteral("encryption ") + shown(encryption));
    const QString mac = f.field(QStringLiteral("Private-MAC"));
    if (!hexBytes(mac)) keyFormatFailed(QStringLiteral("Private-MAC"));
    // A MAC of another length is a cut or damaged line, not a wrong passphrase.
    if (mac.size() != 2 * qsizetype(macSize(f.version))) keyFormatFailed(QStringLiteral("damaged file"));
    return f;
}

SecureBytes digest(const EVP_MD* md, ByteView prefix, ByteView data) {
    SecureBytes out(size_t(EVP_MD_get_size(md)));
    struct Del {
        void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, Del> ctx(EVP_MD_CTX_new());
    unsigned int len = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), prefix.data(), prefix.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1)
        keyCryptoFailed();
    return out;
}

uint32_t argonNumber(const PpkFile& f, const char* name) {
    const std::optional<uint32_t> v = decimal(f.field(QString::fromLatin1(name)));
    if (!v) keyFormatFailed(QStringLiteral("Argon2 parameters"));
    return *v;
}

struct Keys {
    SecureBytes cipherKey, iv, macKey;
};

Keys deriveKeys(const PpkFile& f, const SecureBytes& pass) {
    Keys k;
    if (f.version == 2) {
        static constexpr char label[] = "putty-private-key-file-mac-key";
        k.macKey =
            digest(EVP_sha1(), ByteView(reinterpret_cast<const uint8_t*>(label), sizeof label - 1), pass);
        if (f.encrypted()) {
            static constexpr uint8_t zero[4] = {0, 0, 0, 0}, one[4] = {0, 0, 0, 1};
            k.cipherKey = digest(EVP_sha1(), zero, pass);
            const SecureBytes second = digest(EVP_sha1(), one, pass);
            k.cipherKey.insert(k.cipherKey.end(), second.begin(), second.end());
            k.cipherKey.resize(32);
            k.iv.assign(16, 0);
        }
        return k;
    }
    if (!f.encrypted()) return k; // version 3 without encryption: HMAC with an empty key
    const QString kdf = f.field(QStringLiteral("Key-Derivation"));
    argon2_type type;
    if (kdf == QLatin1String("Argon2id"))
        type = Argon2_id;
    else if (kdf == QLatin1String("Argon2i"))
        type = Argon2_i;
    else if (kdf == QLatin1String("Argon2d"))
        type = Argon2_d;
    else
        keyFormatFailed(QStringLiteral("key derivation ") + shown(kdf));
    const uint32_t memory = argonNumber(f, "Argon2-Memory");
    if (memory > maxArgon2MemoryKiB) keyFormatFailed(QStringLiteral("Argon2 memory %1 KiB").arg(memory));
    const uint32_t passes = argonNumber(f, "Argon2-Passes");
    if (passes > maxArgon2Passes) keyFormatFailed(QStringLiteral("Argon2 passes %1").arg(passes));
    const uint32_t lanes = argonNumber(f, "Argon2-Parallelism");
    if (lanes > maxArgon2Lanes) keyFormatFailed(QStringLiteral("Argon2 parallelism %1").arg(lanes));
    const std::optional<SecureBytes> salt = hexBytes(f.field(QStringLiteral("Argon2-Salt")));
    if (!salt) keyFormatFailed(QStringLiteral("Argon2 salt"));
    SecureBytes out(80);
    const int rc = argon2_hash(passes, memory, lanes, pass.data(), pass.size(), salt->data(), salt->size(),
                               out.data(), out.size(), nullptr, 0, type, ARGON2_VERSION_13);
    if (rc == ARGON2_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (rc != ARGON2_OK) keyFormatFailed(QStringLiteral("Argon2 parameters"));
    k.cipherKey.assign(out.begin(), out.begin() + 32);
    k.iv.assign(out.begin() + 32, out.begin() + 48);
    k.macKey.assign(out.begin() + 48, out.end());
    return k;
}

void decryptPrivate(SecureBytes& blob, const Keys& k) {
    struct Del {
        void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Del> ctx(EVP_CIPHER_CTX_new());
    SecureBytes out(blob.size() + 16);
    int len = 0, fin = 0;
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k.cipherKey.data(), k.iv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out.data(), &len, blob.data(), int(blob.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &fin) != 1)
        keyCryptoFailed();
    out.resize(size_t(len + fin));
    blob = std::move(out);
}

void putString(WireWriter& w, const QString& s) {
    const QByteArray b = s.toUtf8();
    w.string(std::string_view(b.constData(), size_t(b.size())));
}

SecureBytes computeMac(const PpkFile& f, const SecureBytes& privatePlain, const SecureBytes& macKey) {
    WireWriter in;
    putString(in, f.keyType);
    putString(in, f.encryption());
    putString(in, f.field(QStringLiteral("Comment")));
    in.string(f.publicBlob);
    in.string(privatePlain);
    const EVP_MD* md = f.version == 2 ? EVP_sha1() : EVP_sha256();
    SecureBytes out(size_t(EVP_MD_get_size(md)));
    unsigned int len = 0;
    static const uint8_t emptyKey[1] = {0};
    if (!HMAC(md, macKey.empty() ? emptyKey : macKey.data(), int(macKey.size()), in.data().data(),
              in.data().size(), out.data(), &len))
        keyCryptoFailed();
    return out;
}

KeyPair buildKey(const PpkFile& f, const SecureBytes& privatePlain) {
    WireReader pub(f.publicBlob), priv(privatePlain);
    const std::string_view type = pub.text();
    if (QString::fromUtf8(type.data(), qsizetype(type.size())) != f.keyType)
        keyFormatFailed(QStringLiteral("public key type"));
    const std::optional<KeyKind> kind = keyKindFromSshType(type);
    if (!kind) keyFormatFailed(QStringLiteral("key type ") + printableName(type));
    const QString comment = f.field(QStringLiteral("Comment"));
    KeyPair key = [&] {
        if (*kind == KeyKind::ed25519) {
            const ByteView publicKey = pub.string(), secret = priv.string();
            if (publicKey.size() != 32 || secret.size() != 32)
                keyFormatFailed(QStringLiteral("ed25519 key size"));
            return KeyPair::ed25519FromSeed(secret, comment);
        }
        if (*kind == KeyKind::rsa) {
            BignumPtr e = pub.mpint(maxRsaKeyBytes), n = pub.mpint(maxRsaKeyBytes);
            BignumPtr d = priv.mpint(maxRsaKeyBytes), p = priv.mpint(maxRsaKeyBytes),
                      q = priv.mpint(maxRsaKeyBytes), iqmp = priv.mpint(maxRsaKeyBytes);
            return KeyPair::rsaFromComponents(n.get(), e.get(), d.get(), p.get(), q.get(), iqmp.get(),
                                              comment);
        }
        const std::string_view curve = pub.text();
        if (curve != ecdsaCurveName(*kind))
            keyFormatFailed(QStringLiteral("ECDSA curve ") + printableName(curve));
        const ByteView point = pub.string();
        BignumPtr d = priv.mpint(67);
        return KeyPair::ecdsaFromComponents(*kind, point, d.get(), comment);
    }();
    // The private half must give the public blob of the file (bytes after its last field are ignored).
    const QByteArrayView fileBlob(reinterpret_cast<const char*>(f.publicBlob.data()),
                                  qsizetype(f.publicBlob.size()));
    if (!fileBlob.startsWith(key.publicBlob())) keyFormatFailed(QStringLiteral("public key does not match"));
    return key;
}

} // namespace

bool isPpk(QStringView text) {
    return text.trimmed().startsWith(ppkMagic);
}

bool isEncryptedPpk(QStringView text) {
    return readFields(text).encrypted();
}

KeyPair parsePpk(QStringView text, const std::optional<QString>& passphrase) {
    PpkFile f = readFields(text);
    const bool encrypted = f.encrypted();
    if (encrypted && (!passphrase || passphrase->isEmpty())) throw KeyPassphraseRequired();
    const SecureBytes pass = encrypted ? utf8Secret(*passphrase) : SecureBytes{};
    const std::optional<SecureBytes> expected = hexBytes(f.field(QStringLiteral("Private-MAC")));
    if (encrypted && f.privateBlob.size() % 16 != 0) keyFormatFailed(QStringLiteral("encrypted data length"));

    const Keys keys = deriveKeys(f, pass);
    SecureBytes privatePlain = f.privateBlob;
    if (encrypted) decryptPrivate(privatePlain, keys);
    const SecureBytes mac = computeMac(f, privatePlain, keys.macKey);
    if (mac.size() != expected->size() || CRYPTO_memcmp(mac.data(), expected->data(), mac.size()) != 0) {
        if (encrypted) throw KeyWrongPassphrase();
        keyFormatFailed(QStringLiteral("MAC check failed (damaged file)"));
    }
    return buildKey(f, privatePlain);
}
