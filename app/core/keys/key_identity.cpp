/*
 * Signs agent requests with the held key. For RSA, the flags choose SHA-512, SHA-256 or SHA-1.
 */
#include "app/core/keys/key_identity.h"

QCoro::Task<QByteArray> KeyPairIdentity::sign(QByteArray data, quint32 flags) {
    QByteArrayView algorithm;
    if (key_.kind() == KeyKind::rsa)
        algorithm = (flags & rsaSha2_512)   ? "rsa-sha2-512"
                    : (flags & rsaSha2_256) ? "rsa-sha2-256"
                                            : "ssh-rsa";
    co_return key_.sign(data, algorithm);
}
