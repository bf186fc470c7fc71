// PEM private keys: PKCS#1 RSA ("RSA PRIVATE KEY") and SEC1 EC ("EC PRIVATE KEY"), either with the
// traditional "Proc-Type: 4,ENCRYPTED" / "DEK-Info" encryption or plain; PKCS#8 ("PRIVATE KEY") and
// encrypted PKCS#8 ("ENCRYPTED PRIVATE KEY", PBES2 or PKCS#12 PBE).
#pragma once

#include "app/core/keys/key_pair.h"

#include <QString>
#include <QStringView>
#include <optional>

// Encrypted PKCS#8 files asking for more PBKDF2/PBE iterations are refused as a format error.
constexpr long maxPkcs8Iterations = 10'000'000;
// scrypt in PBES2: OpenSSL already bounds its memory; this bounds its parallelism (time).
constexpr long maxPkcs8ScryptParallelism = 16;

bool isPemKeyText(QStringView text);
bool isEncryptedPemKey(QStringView text);
// KeyPassphraseRequired for an encrypted file without passphrase; any failure of an encrypted file once the
// passphrase is applied is KeyWrongPassphrase; KeyFormatError otherwise.
KeyPair parsePemKey(QStringView text, const std::optional<QString>& passphrase = std::nullopt);
