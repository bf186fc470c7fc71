/*
 * Reads a PEM-armored private key into a KeyPair. parsePemKey takes the block findKey returns,
 * refuses DSA, and decides whether it is encrypted (the encrypted PKCS#8 label or a Proc-Type
 * header saying ENCRYPTED). It then sends it to one of three readers: encrypted PKCS#8 (cost
 * limits checked, then PKCS8_decrypt), plain PKCS#8, or traditional PKCS#1/SEC1 DER, which is
 * decrypted first with the DEK-Info cipher when encrypted. Damaged structure becomes
 * KeyFormatError through keyFormatFailed, and a failed decryption becomes KeyWrongPassphrase. The
 * resulting EVP_PKEY goes through KeyPair::fromPkey, which checks the key type and halves.
 */
#include "app/core/keys/key_pem.h"

#include "app/core/keys/key_armor.h"
#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_read.h"
#include "app/core/keys/key_wire.h"

#include <QStringList>
#include <cctype>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <stdexcept>

using key_wire::WireReader;
using key_wire::WireWriter;

namespace {

// The DSA label is recognised only so that such a file is refused by name rather than reported as
// containing no key.
constexpr std::string_view rsaLabel = "RSA PRIVATE KEY", ecLabel = "EC PRIVATE KEY",
                           pkcs8Label = "PRIVATE KEY", encryptedLabel = "ENCRYPTED PRIVATE KEY",
                           dsaLabel = "DSA PRIVATE KEY";

// These deleters let every parsed ASN.1 structure be freed on each keyFormatFailed throw as well
// as on return.
struct X509SigDeleter {
    void operator()(X509_SIG* s) const noexcept { X509_SIG_free(s); }
};
struct P8InfoDeleter {
    void operator()(PKCS8_PRIV_KEY_INFO* p) const noexcept { PKCS8_PRIV_KEY_INFO_free(p); }
};
struct Pbe2Deleter {
    void operator()(PBE2PARAM* p) const noexcept { PBE2PARAM_free(p); }
};
struct Pbkdf2Deleter {
    void operator()(PBKDF2PARAM* p) const noexcept { PBKDF2PARAM_free(p); }
};
struct ScryptDeleter {
    void operator()(SCRYPT_PARAMS* p) const noexcept { SCRYPT_PARAMS_free(p); }
};
struct PbeDeleter {
    void operator()(PBEPARAM* p) const noexcept { PBEPARAM_free(p); }
};
std::optional<ArmorBlock> findKey(QStringView text) {
    return findArmor(text, {rsaLabel, ecLabel, pkcs8Label, encryptedLabel, dsaLabel});
}

// The header value looks like "4,ENCRYPTED" and is matched case-insensitively; a block without
// Proc-Type counts as plain.
bool legacyEncrypted(const ArmorBlock& b) {
    const std::optional<QString> proc = b.header(QStringLiteral("Proc-Type"));
    return proc && proc->contains(QStringLiteral("ENCRYPTED"), Qt::CaseInsensitive);
}

bool encrypted(const ArmorBlock& b) {
    return b.label == QLatin1String(encryptedLabel) || legacyEncrypted(b);
}

// A missing integer yields -1, and ASN1_INTEGER_get also returns -1 on error, so both fail the "at
// least 1" checks below.
long asnLong(const ASN1_INTEGER* i) {
    return i ? ASN1_INTEGER_get(i) : -1;
}

// The derivation cost that the file asks for, checked before OpenSSL runs it.
void checkPbeLimits(const X509_ALGOR* alg) {
    const ASN1_OBJECT* obj = nullptr;
    int ptype = 0;
    const void* pval = nullptr;
    X509_ALGOR_get0(&obj, &ptype, &pval, alg);
    // Both PBES2 and the older schemes carry their parameters as a SEQUENCE; anything else is
    // refused before decoding.
    if (ptype != V_ASN1_SEQUENCE) keyFormatFailed(QStringLiteral("encryption parameters"));
    // This stack ASN1_TYPE only borrows the parameter sequence so ASN1_TYPE_unpack_sequence can
    // decode it; it owns nothing and is not freed.
    ASN1_TYPE wrapped;
    wrapped.type = V_ASN1_SEQUENCE;
    wrapped.value.sequence = const_cast<ASN1_STRING*>(static_cast<const ASN1_STRING*>(pval));
    if (OBJ_obj2nid(obj) == NID_pbes2) {
        std::unique_ptr<PBE2PARAM, Pbe2Deleter> pbe2(
            static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), &wrapped)));
        if (!pbe2 || !pbe2->keyfunc || !pbe2->keyfunc->parameter ||
            pbe2->keyfunc->parameter->type != V_ASN1_SEQUENCE)
            keyFormatFailed(QStringLiteral("encryption parameters"));
        const int kdf = OBJ_obj2nid(pbe2->keyfunc->algorithm);
        if (kdf == NID_id_pbkdf2) {
            std::unique_ptr<PBKDF2PARAM, Pbkdf2Deleter> p(static_cast<PBKDF2PARAM*>(
                ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter)));
            // For example, a file asking for 20,000,000 iterations exceeds maxPkcs8Iterations and
            // is refused before any derivation runs.
            const long iter = p ? asnLong(p->iter) : -1;
            if (iter < 1 || iter > maxPkcs8Iterations) keyFormatFailed(QStringLiteral("PBKDF2 iterations"));
        } else if (kdf == NID_id_scrypt) {
            std::unique_ptr<SCRYPT_PARAMS, ScryptDeleter> p(static_cast<SCRYPT_PARAMS*>(
                ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(SCRYPT_PARAMS), pbe2->keyfunc->parameter)));
            // Only parallelism is bounded here; scrypt's memory bound is left to OpenSSL.
            const long par = p ? asnLong(p->parallelizationParameter) : -1;
            if (par < 1 || par > maxPkcs8ScryptParallelism)
                keyFormatFailed(QStringLiteral("scrypt parameters"));
        } else {
            keyFormatFailed(QStringLiteral("key derivation ") + printableName(OBJ_nid2sn(kdf) ?: "unknown"));
        }
        // The PBES2 cipher is not examined here; PKCS8_decrypt deals with it.
        return;
    }
    // PKCS#5 v1.5 and PKCS#12 schemes: salt and iteration count.
    std::unique_ptr<PBEPARAM, PbeDeleter> pbe(
        static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), &wrapped)));
    if (!pbe)
        keyFormatFailed(QStringLiteral("encryption ") +
                        printableName(OBJ_nid2sn(OBJ_obj2nid(obj)) ?: "unknown"));
    // A non-PBES2 scheme whose parameters do not parse as PBEPARAM has already been refused above,
    // so pbe is non-null here.
    const long iter = asnLong(pbe->iter);
    if (iter < 1 || iter > maxPkcs8Iterations) keyFormatFailed(QStringLiteral("PBE iterations"));
}

// Returns null on undecodable DER instead of throwing; parsePemKey turns that into "damaged file".
EvpPkeyPtr readPkcs8(ByteView der) {
    const unsigned char* p = der.data();
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8InfoDeleter> info(
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(der.size())));
    if (!info) return nullptr;
    return EvpPkeyPtr(EVP_PKCS82PKEY(info.get()));
}

EvpPkeyPtr readEncryptedPkcs8(ByteView der, const SecureBytes& pass) {
    const unsigned char* p = der.data();
    std::unique_ptr<X509_SIG, X509SigDeleter> sig(d2i_X509_SIG(nullptr, &p, long(der.size())));
    // A damaged outer structure is a format error, but every failure after decryption is a wrong
    // passphrase, because a wrong password yields garbage plaintext.
    if (!sig) keyFormatFailed(QStringLiteral("damaged file"));
    const X509_ALGOR* alg = nullptr;
    const ASN1_OCTET_STRING* data = nullptr;
    X509_SIG_get0(sig.get(), &alg, &data);
    // The limits are checked first because PKCS8_decrypt runs the key derivation at whatever cost
    // the file names.
    checkPbeLimits(alg);
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8InfoDeleter> info(
        PKCS8_decrypt(sig.get(), reinterpret_cast<const char*>(pass.data()), int(pass.size())));
    if (!info) throw KeyWrongPassphrase();
    EvpPkeyPtr key(EVP_PKCS82PKEY(info.get()));
    if (!key) throw KeyWrongPassphrase();
    return key;
}

// The traditional OpenSSL encryption: DEK-Info names a CBC cipher and its IV in hexadecimal; the key is
// EVP_BytesToKey(MD5, salt = first 8 IV bytes, one iteration).
SecureBytes legacyDecrypt(const ArmorBlock& b, const SecureBytes& pass) {
    const std::optional<QString> dek = b.header(QStringLiteral("DEK-Info"));
    if (!dek) keyFormatFailed(QStringLiteral("encryption header"));
    // DEK-Info reads "CIPHER,IVHEX": the name before the comma is upper-cased and the IV follows
    // it.
    const qsizetype comma = dek->indexOf(u',');
    if (comma < 0) keyFormatFailed(QStringLiteral("encryption header"));
    const QString name = dek->left(comma).trimmed().toUpper();
    const QByteArray ivHex = dek->mid(comma + 1).trimmed().toLatin1();
    const QStringList allowed = {QStringLiteral("AES-128-CBC"), QStringLiteral("AES-192-CBC"),
                                 QStringLiteral("AES-256-CBC"), QStringLiteral("DES-EDE3-CBC")};
    // Only these four CBC ciphers are accepted, checked before anything is fetched from OpenSSL.
    if (!allowed.contains(name))
        keyFormatFailed(QStringLiteral("encryption ") + printableName(name.toStdString()));
    std::unique_ptr<EVP_CIPHER, EvpCipherDeleter> cipher(
        EVP_CIPHER_fetch(nullptr, name.toLatin1().constData(), nullptr));
    if (!cipher) keyFormatFailed(QStringLiteral("encryption ") + name);
    const int ivLen = EVP_CIPHER_get_iv_length(cipher.get()),
              keyLen = EVP_CIPHER_get_key_length(cipher.get());
    // QByteArray::fromHex skips invalid characters, so each digit is checked first; the length
    // test then needs exactly 32 digits for AES's 16-byte IV and 16 for DES-EDE3's 8 bytes.
    for (char c : ivHex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            keyFormatFailed(QStringLiteral("encryption header"));
    const QByteArray iv = QByteArray::fromHex(ivHex);
    if (ivHex.size() != 2 * ivLen || iv.size() != ivLen) keyFormatFailed(QStringLiteral("encryption header"));
    // Ciphertext must be non-empty and a whole number of blocks: 16 bytes for AES and 8 for
    // DES-EDE3.
    if (b.data.empty() || b.data.size() % size_t(EVP_CIPHER_get_block_size(cipher.get())) != 0)
        keyFormatFailed(QStringLiteral("encrypted data length"));
    SecureBytes key(static_cast<size_t>(keyLen));
    const auto* ivp = reinterpret_cast<const unsigned char*>(iv.constData());
    // EVP_BytesToKey returns the key length it produced, for example 32 for AES-256-CBC; anything
    // else is a library failure.
    if (EVP_BytesToKey(cipher.get(), EVP_md5(), ivp, pass.data(), int(pass.size()), 1, key.data(), nullptr) !=
        keyLen)
        keyCryptoFailed();
    std::unique_ptr<EVP_CIPHER_CTX, EvpCipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    // One extra block of room covers what EVP_DecryptUpdate may write beyond the input length.
    SecureBytes out(b.data.size() + size_t(EVP_CIPHER_get_block_size(cipher.get())));
    int len = 0, fin = 0;
    if (!ctx || EVP_DecryptInit_ex2(ctx.get(), cipher.get(), key.data(), ivp, nullptr) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out.data(), &len, b.data.data(), int(b.data.size())) != 1)
        keyCryptoFailed();
    // A padding error in the final block is the usual sign of a wrong passphrase, so it is
    // reported as that rather than as a crypto failure.
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &fin) != 1) throw KeyWrongPassphrase();
    out.resize(size_t(len + fin));
    return out;
}

EvpPkeyPtr readTraditional(const ArmorBlock& b, ByteView der) {
    // Only the RSA and EC labels reach this function, because the PKCS#8 labels are handled
    // elsewhere and DSA is refused, so any label other than RSA means EC.
    const int type = b.label == QLatin1String(rsaLabel) ? EVP_PKEY_RSA : EVP_PKEY_EC;
    const unsigned char* p = der.data();
    return EvpPkeyPtr(d2i_PrivateKey_ex(type, nullptr, &p, long(der.size()), nullptr, nullptr));
}

} // namespace

// Only looks for armor with one of the key labels; nothing is decoded.
bool isPemKeyText(QStringView text) {
    for (auto l : {rsaLabel, ecLabel, pkcs8Label, encryptedLabel, dsaLabel})
        if (hasArmor(text, l)) return true;
    return false;
}

// Throws when no key block exists instead of returning false.
bool isEncryptedPemKey(QStringView text) {
    const std::optional<ArmorBlock> b = findKey(text);
    if (!b) keyFormatFailed(QStringLiteral("no key in file"));
    return encrypted(*b);
}

KeyPair parsePemKey(QStringView text, const std::optional<QString>& passphrase) {
    const std::optional<ArmorBlock> b = findKey(text);
    if (!b) keyFormatFailed(QStringLiteral("no key in file"));
    if (b->label == QLatin1String(dsaLabel)) keyFormatFailed(QStringLiteral("key type ssh-dss"));
    const bool isEncrypted = encrypted(*b);
    // An empty passphrase counts as none, so an encrypted file then asks for one.
    if (isEncrypted && (!passphrase || passphrase->isEmpty())) throw KeyPassphraseRequired();
    const SecureBytes pass = isEncrypted ? utf8Secret(*passphrase) : SecureBytes{};

    EvpPkeyPtr key;
    if (b->label == QLatin1String(encryptedLabel)) {
        key = readEncryptedPkcs8(b->data, pass);
    } else if (b->label == QLatin1String(pkcs8Label)) {
        key = readPkcs8(b->data);
    } else if (isEncrypted) {
        const SecureBytes der = legacyDecrypt(*b, pass);
        key = readTraditional(*b, der);
        // A wrong CBC key can still yield valid padding by chance, so undecodable decrypted DER is
        // also reported as a wrong passphrase.
        if (!key) throw KeyWrongPassphrase();
    } else {
        key = readTraditional(*b, b->data);
    }
    // Only the plain readers can still leave a null key here.
    if (!key) keyFormatFailed(QStringLiteral("damaged file"));
    // PEM carries no comment, so the key is built with fromPkey's empty default.
    return KeyPair::fromPkey(std::move(key));
}
