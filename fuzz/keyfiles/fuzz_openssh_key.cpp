// Fuzzes the OpenSSH private-key reader on its binary body (and on armoured text). Inputs whose bcrypt
// cost is above 2 rounds are read without passphrase only, so each run stays short.
#include "app/core/keys/key_errors.h"
#include "app/core/keys/openssh_key.h"

#include <QString>
#include <cstdint>
#include <cstring>

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The bcrypt round count of the header, 0 when it cannot be found.
uint32_t rounds(const uint8_t* data, size_t size) {
    size_t at = 15;
    for (int i = 0; i < 2; ++i) {
        if (at + 4 > size || be32(data + at) > size - at - 4) return 0;
        at += 4 + be32(data + at);
    }
    if (at + 8 > size) return 0;
    at += 4; // options length
    if (be32(data + at) > size - at - 4) return 0;
    at += 4 + be32(data + at);
    return at + 4 <= size ? be32(data + at) : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteView blob(data, size);
    static const uint8_t pass[] = "fixture pass";
    try {
        (void)isEncryptedOpenSshKeyBlob(blob);
    } catch (const KeyFileError&) {
    }
    try {
        const uint32_t r = rounds(data, size);
        (void)parseOpenSshKeyBlob(blob, r <= 2 ? ByteView(pass, sizeof pass - 1) : ByteView());
    } catch (const KeyFileError&) {
    }
    // The same bytes as text: the armour and base64 reader.
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        if (isOpenSshKeyText(text) && !isEncryptedOpenSshKey(text)) (void)parseOpenSshKey(text);
    } catch (const KeyFileError&) {
    }
    return 0;
}
