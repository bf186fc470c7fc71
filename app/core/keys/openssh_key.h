// OpenSSH's own private-key format ("openssh-key-v1" under "-----BEGIN OPENSSH PRIVATE KEY-----"): reading
// it, encrypted (bcrypt_pbkdf with AES-CTR/CBC/GCM, 3DES-CBC or ChaCha20-Poly1305) or not, and writing the
// unencrypted form in which the key store keeps imported keys.
#pragma once

#include "app/core/keys/key_bytes.h"
#include "app/core/keys/key_pair.h"

#include <QString>
#include <QStringView>
#include <optional>

// Higher bcrypt_pbkdf round counts are refused as a format error (ssh-keygen's default is 16, each round
// takes some milliseconds).
constexpr uint32_t maxOpenSshKdfRounds = 1024;

bool isOpenSshKeyText(QStringView text);
// Whether the file's cipher is other than "none"; reading the header may fail with KeyFormatError.
bool isEncryptedOpenSshKey(QStringView text);
// KeyPassphraseRequired for an encrypted file without passphrase, KeyWrongPassphrase when the check values
// (or the AEAD tag) do not match after decryption, KeyFormatError for anything malformed.
KeyPair parseOpenSshKey(QStringView text, const std::optional<QString>& passphrase = std::nullopt);
// The same for the decoded binary body.
KeyPair parseOpenSshKeyBlob(ByteView blob, ByteView passphrase);
bool isEncryptedOpenSshKeyBlob(ByteView blob);

// The key as an unencrypted "OPENSSH PRIVATE KEY" text (secret: never log it).
QString writeOpenSshKey(const KeyPair& key);
