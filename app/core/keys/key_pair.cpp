/*
 * Holds one private key as an OpenSSL EVP_PKEY: ed25519, RSA, or ECDSA on one of the curves in the
 * table. It also holds the key's SSH public-key blob, which the constructor builds once and which
 * fingerprint, publicKeyLine and sign rely on. The factories ed25519FromSeed, rsaFromComponents
 * and ecdsaFromComponents check what a file supplied before building the key, and fromPkey routes
 * a key that OpenSSL decoded itself to one of them. Copies share one EVP_PKEY through its
 * reference count. sign and opensshPrivateFields write SSH wire encoding through WireWriter.
 */
#include "app/core/keys/key_pair.h"

#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_wire.h"

#include <cstring>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <stdexcept>

using key_wire::WireReader;
using key_wire::WireWriter;

void EvpPkeyDeleter::operator()(EVP_PKEY* key) const noexcept {
    EVP_PKEY_free(key);
}

namespace {

struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* c) const noexcept { EVP_PKEY_CTX_free(c); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};
struct BnCtxDeleter {
    void operator()(BN_CTX* c) const noexcept { BN_CTX_free(c); }
};
struct ParamBldDeleter {
    void operator()(OSSL_PARAM_BLD* b) const noexcept { OSSL_PARAM_BLD_free(b); }
};
struct ParamDeleter {
    void operator()(OSSL_PARAM* p) const noexcept { OSSL_PARAM_free(p); }
};
struct EcdsaSigDeleter {
    void operator()(ECDSA_SIG* s) const noexcept { ECDSA_SIG_free(s); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

// Problems with the key's content are format errors, so their detail can reach the user.
[[noreturn]] void fail(const QString& detail) {
    throw KeyFormatError(detail);
}
// Failures of OpenSSL itself carry no detail; safeErrorDetail shows them only as "runtime error".
[[noreturn]] void cryptoFailed() {
    throw std::runtime_error("crypto library failed");
}

// One row per ECDSA kind: its SSH type and curve names, OpenSSL's group names, its point length
// and its signature digest.
struct Curve {
    KeyKind kind;
    const char* sshType;
    const char* sshCurve;
    const char* group;
    const char* altGroup; // the name OpenSSL reports for keys it decoded
    // An uncompressed point is 0x04 followed by both coordinates: 1 + 2 × 32 = 65 bytes for P-256,
    // 1 + 2 × 48 = 97 for P-384 and 1 + 2 × 66 = 133 for P-521.
    size_t pointLen;
    const char* digest;
};
constexpr Curve curves[] = {
    {KeyKind::ecdsaP256, "ecdsa-sha2-nistp256", "nistp256", "P-256", "prime256v1", 65, "SHA256"},
    {KeyKind::ecdsaP384, "ecdsa-sha2-nistp384", "nistp384", "P-384", "secp384r1", 97, "SHA384"},
    {KeyKind::ecdsaP521, "ecdsa-sha2-nistp521", "nistp521", "P-521", "secp521r1", 133, "SHA512"},
};

// Null for ed25519 and RSA, which have no row.
const Curve* curveOf(KeyKind kind) {
    for (const auto& c : curves)
        if (c.kind == kind) return &c;
    return nullptr;
}

// Null when OpenSSL lacks the parameter, such as the private part of a key without one. Each
// caller decides whether that is a format error or a library failure.
BignumPtr bnParam(const EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return nullptr;
    return BignumPtr(bn);
}

// Two calls are made: the first asks only for the length and the second fills the buffer.
SecureBytes rawPublic(const EVP_PKEY* key) {
    size_t len = 0;
    if (EVP_PKEY_get_raw_public_key(key, nullptr, &len) != 1) cryptoFailed();
    SecureBytes out(len);
    if (EVP_PKEY_get_raw_public_key(key, out.data(), &len) != 1) cryptoFailed();
    out.resize(len);
    return out;
}

SecureBytes ecPoint(const EVP_PKEY* key) {
    size_t len = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0, &len) != 1)
        cryptoFailed();
    SecureBytes out(len);
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, out.data(), out.size(),
                                        &len) != 1)
        cryptoFailed();
    out.resize(len);
    return out;
}

// When EVP_PKEY_fromdata refuses the data, this returns null so the caller can report a bad key.
// Only a failure to set up the call counts as a library error.
EvpPkeyPtr fromParams(const char* type, OSSL_PARAM_BLD* bld) {
    std::unique_ptr<OSSL_PARAM, ParamDeleter> params(OSSL_PARAM_BLD_to_param(bld));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) cryptoFailed();
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1) return nullptr;
    return EvpPkeyPtr(key);
}

bool isOne(const BIGNUM* bn) {
    return BN_is_one(bn);
}

} // namespace

// Every kind other than ed25519 and RSA is looked up in the curve table.
const char* sshKeyType(KeyKind kind) {
    switch (kind) {
    case KeyKind::ed25519:
        return "ssh-ed25519";
    case KeyKind::rsa:
        return "ssh-rsa";
    default:
        return curveOf(kind)->sshType;
    }
}

const char* ecdsaCurveName(KeyKind kind) {
    const Curve* c = curveOf(kind);
    return c ? c->sshCurve : nullptr;
}

std::optional<KeyKind> keyKindFromSshType(std::string_view type) {
    if (type == "ssh-ed25519") return KeyKind::ed25519;
    if (type == "ssh-rsa") return KeyKind::rsa;
    for (const auto& c : curves)
        if (type == c.sshType) return c.kind;
    return std::nullopt;
}

KeyPair::KeyPair(EvpPkeyPtr key, KeyKind kind, QString comment)
    : key_(std::move(key)), kind_(kind), comment_(std::move(comment)) {
    // The blob is the SSH public key. It starts with the type string, followed by the raw public
    // key for ed25519, the mpints e and n for RSA, or the curve name and encoded point for ECDSA.
    WireWriter w;
    w.string(sshKeyType(kind_));
    if (kind_ == KeyKind::ed25519) {
        w.string(rawPublic(key_.get()));
    } else if (kind_ == KeyKind::rsa) {
        const BignumPtr e = bnParam(key_.get(), OSSL_PKEY_PARAM_RSA_E);
        const BignumPtr n = bnParam(key_.get(), OSSL_PKEY_PARAM_RSA_N);
        if (!e || !n) cryptoFailed();
        w.mpint(e.get());
        w.mpint(n.get());
    } else {
        w.string(curveOf(kind_)->sshCurve);
        w.string(ecPoint(key_.get()));
    }
    blob_ =
        QByteArray(reinterpret_cast<const char*>(w.data().data()), static_cast<qsizetype>(w.data().size()));
}

// Copies take another reference to the same EVP_PKEY through sharePkey, so the key is freed along
// with its last holder.
KeyPair::KeyPair(const KeyPair& other)
    : key_(other.sharePkey()), kind_(other.kind_), blob_(other.blob_), comment_(other.comment_) {}

KeyPair& KeyPair::operator=(const KeyPair& other) {
    if (this != &other) {
        key_ = other.sharePkey();
        kind_ = other.kind_;
        blob_ = other.blob_;
        comment_ = other.comment_;
    }
    return *this;
}

KeyPair::~KeyPair() = default;

EvpPkeyPtr KeyPair::sharePkey() const {
    // A pair without a key shares a null pointer.
    if (!key_) return nullptr;
    if (EVP_PKEY_up_ref(key_.get()) != 1) cryptoFailed();
    // The new owner holds the extra reference that EVP_PKEY_up_ref just added, so both unique
    // pointers can free it.
    return EvpPkeyPtr(key_.get());
}

KeyPair KeyPair::fromPkey(EvpPkeyPtr key, QString comment) {
    if (!key) throw std::invalid_argument("no key");
    // An ed25519 key is rebuilt from its 32-byte private seed, and OpenSSL derives the public half
    // again.
    if (EVP_PKEY_is_a(key.get(), "ED25519")) {
        SecureBytes seed(32);
        size_t len = seed.size();
        if (EVP_PKEY_get_raw_private_key(key.get(), seed.data(), &len) != 1 || len != 32)
            fail(QStringLiteral("ed25519 key size"));
        return ed25519FromSeed(seed, std::move(comment));
    }
    if (EVP_PKEY_is_a(key.get(), "RSA")) {
        const BignumPtr n = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_N),
                        e = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_E),
                        d = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_D),
                        p = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1),
                        q = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2),
                        iqmp = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
        // All six numbers are needed, both for the checks in rsaFromComponents and for OpenSSH's
        // private-key layout.
        if (!n || !e || !d || !p || !q || !iqmp) fail(QStringLiteral("RSA key without its factors"));
        return rsaFromComponents(n.get(), e.get(), d.get(), p.get(), q.get(), iqmp.get(), std::move(comment));
    }
    if (EVP_PKEY_is_a(key.get(), "EC")) {
        char group[64] = {};
        size_t len = 0;
        if (EVP_PKEY_get_utf8_string_param(key.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group,
                                           &len) != 1)
            fail(QStringLiteral("ECDSA curve"));
        const Curve* curve = nullptr;
        for (const auto& c : curves)
            if (std::strcmp(group, c.group) == 0 || std::strcmp(group, c.altGroup) == 0) curve = &c;
        if (!curve) fail(QStringLiteral("ECDSA curve ") + printableName(group));
        const BignumPtr d = bnParam(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
        if (!d) fail(QStringLiteral("ECDSA key without its private part"));
        // Rebuilt from its parts, so the point is always checked and encoded uncompressed.
        PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
        if (!ctx || EVP_PKEY_public_check(ctx.get()) != 1) fail(QStringLiteral("ECDSA public point"));
        // Setting the format to uncompressed makes ecPoint return the 0x04-prefixed form, whose
        // length ecdsaFromComponents checks.
        if (EVP_PKEY_set_utf8_string_param(key.get(), OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                           "uncompressed") != 1)
            cryptoFailed();
        return ecdsaFromComponents(curve->kind, ecPoint(key.get()), d.get(), std::move(comment));
    }
    fail(QStringLiteral("key type ") + printableName(EVP_PKEY_get0_type_name(key.get()) ?: "unknown"));
}

KeyPair KeyPair::ed25519FromSeed(ByteView seed, QString comment) {
    if (seed.size() != 32) fail(QStringLiteral("ed25519 key size"));
    // OpenSSL derives the public key from the seed.
    EvpPkeyPtr key(EVP_PKEY_new_raw_private_key_ex(nullptr, "ED25519", nullptr, seed.data(), seed.size()));
    if (!key) cryptoFailed();
    return KeyPair(std::move(key), KeyKind::ed25519, std::move(comment));
}

KeyPair KeyPair::rsaFromComponents(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, const BIGNUM* p,
                                   const BIGNUM* q, const BIGNUM* iqmp, QString comment) {
    const int bits = BN_num_bits(n);
    // The modulus size must lie between minRsaBits and maxRsaBits. The exponent e must be odd, at
    // least 3 and below n.
    if (bits < minRsaBits || bits > maxRsaBits) fail(QStringLiteral("RSA key size %1").arg(bits));
    if (!BN_is_odd(e) || BN_num_bits(e) < 2 || BN_cmp(e, n) >= 0) fail(QStringLiteral("RSA public exponent"));
    // Temporaries come from OpenSSL's secure heap because dmp1 and dmq1 are derived from d.
    std::unique_ptr<BN_CTX, BnCtxDeleter> ctx(BN_CTX_secure_new());
    BignumPtr t(BN_secure_new()), pm1(BN_secure_new()), qm1(BN_secure_new()), dmp1(BN_secure_new()),
        dmq1(BN_secure_new());
    if (!ctx || !t || !pm1 || !qm1 || !dmp1 || !dmq1) throw std::bad_alloc();
    // Every failed step, whether a BN call fails or a relation does not hold, becomes the same
    // format error, naming no component.
    const auto check = [](bool ok) {
        if (!ok) fail(QStringLiteral("RSA key components"));
    };
    check(BN_cmp(p, BN_value_one()) > 0 && BN_cmp(q, BN_value_one()) > 0 && !BN_is_zero(d) &&
          BN_cmp(d, n) < 0);
    check(BN_mul(t.get(), p, q, ctx.get()) && BN_cmp(t.get(), n) == 0);
    check(BN_sub(pm1.get(), p, BN_value_one()) && BN_sub(qm1.get(), q, BN_value_one()));
    // dmp1 and dmq1 are d reduced mod p−1 and mod q−1. e times each must give 1 in that modulus,
    // and iqmp times q must give 1 mod p. With p 5, q 11, e 3 and d 7: dmp1 is 3 and 9 mod 4 is 1;
    // dmq1 is 7 and 21 mod 10 is 1; iqmp 1 gives 11 mod 5 = 1.
    check(BN_mod(dmp1.get(), d, pm1.get(), ctx.get()) && BN_mod(dmq1.get(), d, qm1.get(), ctx.get()));
    check(BN_mod_mul(t.get(), e, dmp1.get(), pm1.get(), ctx.get()) && isOne(t.get()));
    check(BN_mod_mul(t.get(), e, dmq1.get(), qm1.get(), ctx.get()) && isOne(t.get()));
    check(BN_mod_mul(t.get(), iqmp, q, p, ctx.get()) && isOne(t.get()));

    // The CRT exponents go in as computed here, so the input never has to supply them.
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldDeleter> bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp))
        cryptoFailed();
    EvpPkeyPtr key = fromParams("RSA", bld.get());
    if (!key) fail(QStringLiteral("RSA key components"));
    return KeyPair(std::move(key), KeyKind::rsa, std::move(comment));
}

KeyPair KeyPair::ecdsaFromComponents(KeyKind kind, ByteView point, const BIGNUM* d, QString comment) {
    const Curve* curve = curveOf(kind);
    if (!curve) throw std::invalid_argument("not an ECDSA kind");
    // Only the uncompressed form is accepted: 0x04 first and the curve's full length, such as 65
    // bytes on P-256.
    if (point.size() != curve->pointLen || point[0] != 0x04) fail(QStringLiteral("ECDSA public point"));
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldDeleter> bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, curve->group, 0) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d) ||
        !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()))
        cryptoFailed();
    // A null key means OpenSSL refused the point or the scalar, which is reported as a bad point.
    EvpPkeyPtr key = fromParams("EC", bld.get());
    if (!key) fail(QStringLiteral("ECDSA public point"));
    // Point on the curve, scalar in range, and the point is the scalar's.
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx) cryptoFailed();
    if (EVP_PKEY_pairwise_check(ctx.get()) != 1)
        fail(QStringLiteral("ECDSA key does not match its public point"));
    return KeyPair(std::move(key), kind, std::move(comment));
}

QString KeyPair::sshType() const {
    return QString::fromLatin1(sshKeyType(kind_));
}

QString KeyPair::publicKeyLine() const {
    // The OpenSSH public-key line without a comment: the type, a space and the blob in padded
    // base64.
    return sshType() + QLatin1Char(' ') + QString::fromLatin1(blob_.toBase64());
}

QString KeyPair::fingerprint() const {
    unsigned char md[32];
    unsigned int len = 0;
    if (EVP_Digest(blob_.constData(), static_cast<size_t>(blob_.size()), md, &len, EVP_sha256(), nullptr) !=
        1)
        cryptoFailed();
    const QByteArray b64 = QByteArray(reinterpret_cast<const char*>(md), static_cast<qsizetype>(len))
                               .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("SHA256:") + QString::fromLatin1(b64);
}

int KeyPair::bits() const {
    return EVP_PKEY_get_bits(key_.get());
}

QByteArray KeyPair::sign(QByteArrayView data, QByteArrayView algorithm) const {
    const char* name = nullptr;
    const char* digest = nullptr;
    if (kind_ == KeyKind::rsa) {
        // An RSA key with no algorithm given signs with rsa-sha2-512. Any other key accepts only
        // its own type name or no name.
        if (algorithm.isEmpty() || algorithm == "rsa-sha2-512") {
            name = "rsa-sha2-512";
            digest = "SHA512";
        } else if (algorithm == "rsa-sha2-256") {
            name = "rsa-sha2-256";
            digest = "SHA256";
        } else if (algorithm == "ssh-rsa") {
            name = "ssh-rsa";
            digest = "SHA1";
        }
    } else if (algorithm.isEmpty() || algorithm == sshKeyType(kind_)) {
        name = sshKeyType(kind_);
        // ed25519 takes no separate digest, so null is passed and EVP_DigestSign signs the data in
        // a single call.
        digest = kind_ == KeyKind::ed25519 ? nullptr : curveOf(kind_)->digest;
    }
    if (!name) throw std::invalid_argument("signature algorithm does not fit the key");

    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> md(EVP_MD_CTX_new());
    if (!md || EVP_DigestSignInit_ex(md.get(), nullptr, digest, nullptr, nullptr, key_.get(), nullptr) != 1)
        throw std::runtime_error("signing failed");
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    size_t len = 0;
    // The first call only learns the maximum size; the second may return a shorter length, hence
    // the resize.
    if (EVP_DigestSign(md.get(), nullptr, &len, in, static_cast<size_t>(data.size())) != 1)
        throw std::runtime_error("signing failed");
    std::vector<unsigned char> sig(len);
    if (EVP_DigestSign(md.get(), sig.data(), &len, in, static_cast<size_t>(data.size())) != 1)
        throw std::runtime_error("signing failed");
    sig.resize(len);

    WireWriter w;
    w.string(name);
    if (kind_ == KeyKind::ed25519 || kind_ == KeyKind::rsa) {
        // RSA and ed25519 signatures go into the blob exactly as OpenSSL returns them.
        w.string(sig);
    } else {
        // OpenSSL returns ECDSA signatures as DER, but SSH wants r and s as two mpints inside one
        // string, so the DER is parsed and rewritten.
        const unsigned char* p = sig.data();
        std::unique_ptr<ECDSA_SIG, EcdsaSigDeleter> es(
            d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(sig.size())));
        if (!es) throw std::runtime_error("signing failed");
        WireWriter rs;
        rs.mpint(ECDSA_SIG_get0_r(es.get()));
        rs.mpint(ECDSA_SIG_get0_s(es.get()));
        w.string(rs.data());
    }
    return QByteArray(reinterpret_cast<const char*>(w.data().data()),
                      static_cast<qsizetype>(w.data().size()));
}

SecureBytes KeyPair::opensshPrivateFields() const {
    WireWriter w;
    w.string(sshKeyType(kind_));
    if (kind_ == KeyKind::ed25519) {
        // ed25519 stores the public key, then a 64-byte secret made of the 32-byte seed followed
        // by that public key again.
        const SecureBytes pub = rawPublic(key_.get());
        SecureBytes secret(32);
        size_t len = secret.size();
        if (EVP_PKEY_get_raw_private_key(key_.get(), secret.data(), &len) != 1 || len != 32) cryptoFailed();
        secret.insert(secret.end(), pub.begin(), pub.end());
        w.string(pub);
        w.string(secret);
    } else if (kind_ == KeyKind::rsa) {
        // The RSA numbers follow OpenSSH's private order n, e, d, iqmp, p, q, unlike the e-then-n
        // order of the public blob.
        for (const char* name :
             {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D,
              OSSL_PKEY_PARAM_RSA_COEFFICIENT1, OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2}) {
            const BignumPtr bn = bnParam(key_.get(), name);
            if (!bn) cryptoFailed();
            w.mpint(bn.get());
        }
    } else {
        // For ECDSA: the curve name, the encoded point, then the private scalar.
        w.string(curveOf(kind_)->sshCurve);
        w.string(ecPoint(key_.get()));
        const BignumPtr d = bnParam(key_.get(), OSSL_PKEY_PARAM_PRIV_KEY);
        if (!d) cryptoFailed();
        w.mpint(d.get());
    }
    return w.take();
}
