// PuTTY private-key files ("PuTTY-User-Key-File-2" and "-3"): the header fields and base64 blobs, the MAC
// check, AES-256-CBC decryption with the version's key derivation (SHA-1 for 2, Argon2 for 3) and the key.
// Argon2 is costly: call parsePpk off the UI thread (parsePrivateKeyFileAsync does).
#pragma once

#include "app/core/keys/key_pair.h"

#include <QString>
#include <QStringView>
#include <optional>

// A hostile file must not exhaust the machine: higher Argon2 parameters are refused before deriving.
constexpr uint32_t maxArgon2MemoryKiB = 1048576; // 1 GiB
constexpr uint32_t maxArgon2Passes = 64;
constexpr uint32_t maxArgon2Lanes = 16;

// After leading white space the text starts with "PuTTY-User-Key-File-".
bool isPpk(QStringView text);
// Whether the file's "Encryption" is other than "none"; reading the fields may fail with KeyFormatError.
bool isEncryptedPpk(QStringView text);
// KeyPassphraseRequired, KeyWrongPassphrase (MAC mismatch of an encrypted file) or KeyFormatError.
// The passphrase is ignored for an unencrypted file.
KeyPair parsePpk(QStringView text, const std::optional<QString>& passphrase = std::nullopt);
