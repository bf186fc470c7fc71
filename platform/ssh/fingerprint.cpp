/*
 * Computes the fingerprint with OpenSSL's one-shot EVP_Digest; a failed digest yields an empty
 * string rather than a partial fingerprint.
 */
#include "platform/ssh/fingerprint.h"

#include <QByteArray>
#include <openssl/evp.h>

QString sshFingerprint(QByteArrayView publicKeyBlob) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(publicKeyBlob.data(), size_t(publicKeyBlob.size()), digest, &len, EVP_sha256(), nullptr) !=
        1)
        return {};
    // The 32 digest bytes give 44 base64 characters, 43 once the single trailing '=' is dropped.
    QByteArray b64 = QByteArray(reinterpret_cast<const char*>(digest), int(len))
                         .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("SHA256:") + QString::fromLatin1(b64);
}
