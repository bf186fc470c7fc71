// bcrypt_pbkdf, the passphrase key derivation of encrypted OpenSSH private keys ("openssh-key-v1" with
// kdf "bcrypt"): SHA-512 and eksblowfish, rounds as the file gives them (the caller caps them).
#pragma once

#include "app/core/keys/key_bytes.h"

#include <cstdint>
#include <span>

// Fills out (1 to 1024 bytes). Throws std::invalid_argument for an empty passphrase or salt, zero rounds or
// an output size out of range.
void bcryptPbkdf(ByteView passphrase, ByteView salt, uint32_t rounds, std::span<uint8_t> out);
