#include "test_keys.h"

#include "platform/ssh/wire.h"

#include <QCoro/QCoroTimer>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <stdexcept>
#include <utility>

using ssh_wire::WireReader;
using ssh_wire::WireWriter;

namespace {

QByteArray mpint(const BIGNUM* bn) {
    QByteArray b(BN_num_bytes(bn), 0);
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(b.data()));
    if (!b.isEmpty() && (uint8_t(b[0]) & 0x80)) b.prepend('\0');
    return b;
}

QByteArray evpSign(EVP_PKEY* key, const EVP_MD* md, const QByteArray& data) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    QByteArray sig;
    if (EVP_DigestSignInit(ctx, nullptr, md, nullptr, key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(data.size())) == 1) {
        sig.resize(qsizetype(len));
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                           reinterpret_cast<const unsigned char*>(data.constData()),
                           size_t(data.size())) != 1)
            sig.clear();
        else
            sig.resize(qsizetype(len));
    }
    EVP_MD_CTX_free(ctx);
    return sig;
}

} // namespace

EvpIdentity::EvpIdentity(EVP_PKEY* key, QByteArray type) : key_(key), type_(std::move(type)) {
    WireWriter w;
    w.string(type_);
    if (type_ == "ssh-ed25519") {
        unsigned char pub[32];
        size_t len = sizeof pub;
        EVP_PKEY_get_raw_public_key(key_, pub, &len);
        w.string(QByteArrayView(reinterpret_cast<const char*>(pub), qsizetype(len)));
    } else {
        BIGNUM* e = nullptr;
        BIGNUM* n = nullptr;
        EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_E, &e);
        EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n);
        w.string(mpint(e)).string(mpint(n));
        BN_free(e);
        BN_free(n);
    }
    blob_ = w.data();
    comment_ = QStringLiteral("test-") + QString::fromLatin1(type_);
}

EvpIdentity::~EvpIdentity() {
    EVP_PKEY_free(key_);
}

std::shared_ptr<EvpIdentity> EvpIdentity::ed25519() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) throw std::runtime_error("ed25519 keygen failed");
    return std::shared_ptr<EvpIdentity>(new EvpIdentity(key, "ssh-ed25519"));
}

std::shared_ptr<EvpIdentity> EvpIdentity::rsa(int bits) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(bits));
    if (!key) throw std::runtime_error("rsa keygen failed");
    return std::shared_ptr<EvpIdentity>(new EvpIdentity(key, "ssh-rsa"));
}

std::shared_ptr<EvpIdentity> EvpIdentity::fromOpenSshEd25519(const QByteArray& fileText) {
    QByteArray b64;
    bool inside = false;
    for (const QByteArray& line : fileText.split('\n')) {
        if (line.startsWith("-----BEGIN OPENSSH PRIVATE KEY-----"))
            inside = true;
        else if (line.startsWith("-----END"))
            inside = false;
        else if (inside)
            b64 += line.trimmed();
    }
    QByteArray raw = QByteArray::fromBase64(b64);
    const QByteArray magic("openssh-key-v1", 15);
    if (!raw.startsWith(magic)) return nullptr;
    WireReader r(QByteArrayView(raw).sliced(magic.size()));
    if (r.string() != "none" || r.string() != "none") return nullptr;
    r.string();
    if (r.u32() != 1) return nullptr;
    r.string();
    QByteArray priv = r.string();
    WireReader p(priv);
    p.u32();
    p.u32();
    if (p.string() != "ssh-ed25519") return nullptr;
    p.string();
    QByteArray secret = p.string();
    if (!p.ok() || !r.ok() || secret.size() != 64) return nullptr;
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(secret.constData()), 32);
    if (!key) return nullptr;
    return std::shared_ptr<EvpIdentity>(new EvpIdentity(key, "ssh-ed25519"));
}

QByteArray EvpIdentity::authorizedKey() const {
    return type_ + ' ' + blob_.toBase64() + ' ' + comment_.toUtf8();
}

void EvpIdentity::release() {
    held = false;
    if (auto h = std::exchange(heldSign_, {})) h.resume();
}

QCoro::Task<QByteArray> EvpIdentity::sign(QByteArray data, quint32 flags) {
    lastFlags = flags;
    if (delay.count() > 0) co_await QCoro::sleepFor(delay);
    struct Hold {
        EvpIdentity* id;
        bool await_ready() const noexcept { return !id->held; }
        void await_suspend(std::coroutine_handle<> h) noexcept { id->heldSign_ = h; }
        void await_resume() const noexcept {}
    };
    co_await Hold{this};
    if (beforeSign) beforeSign();
    WireWriter w;
    if (type_ == "ssh-ed25519") {
        w.string("ssh-ed25519").string(evpSign(key_, nullptr, data));
    } else if (flags & rsaSha2_512) {
        w.string("rsa-sha2-512").string(evpSign(key_, EVP_sha512(), data));
    } else if (flags & rsaSha2_256) {
        w.string("rsa-sha2-256").string(evpSign(key_, EVP_sha256(), data));
    } else {
        w.string("ssh-rsa").string(evpSign(key_, EVP_sha1(), data));
    }
    ++signatures;
    co_return w.data();
}
