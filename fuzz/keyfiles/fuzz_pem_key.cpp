// Fuzzes the PEM reader (PKCS#1, SEC1, PKCS#8 plain and encrypted) with and without passphrase.
#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_pem.h"

#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)isEncryptedPemKey(text);
    } catch (const KeyFileError&) {
    }
    for (const std::optional<QString>& pass :
         {std::optional<QString>(), std::optional<QString>("fixture pass")}) {
        try {
            (void)parsePemKey(text, pass);
        } catch (const KeyFileError&) {
        }
    }
    return 0;
}
