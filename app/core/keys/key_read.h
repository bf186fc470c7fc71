// What the readers of private-key files share: their two failures, a passphrase as wiped key bytes and
// the OpenSSL cipher handles they free.
#pragma once

#include "app/core/keys/key_bytes.h"
#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_pair.h"

#include <QByteArray>
#include <QString>
#include <openssl/evp.h>
#include <stdexcept>

constexpr size_t maxRsaKeyBytes = KeyPair::maxRsaBits / 8;

[[noreturn]] inline void keyFormatFailed(const QString& detail) {
    throw KeyFormatError(detail);
}
[[noreturn]] inline void keyCryptoFailed() {
    throw std::runtime_error("crypto library failed");
}

inline SecureBytes utf8Secret(const QString& s) {
    QByteArray b = s.toUtf8();
    SecureBytes out(b.begin(), b.end());
    wipeKeyBytes(b.data(), size_t(b.size()));
    return out;
}

struct EvpCipherDeleter {
    void operator()(EVP_CIPHER* c) const noexcept { EVP_CIPHER_free(c); }
};
struct EvpCipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
};
