// KeyProvider: the store that keeps the device's ECDSA P-256 key and signs with it without letting the
// private half out. On Windows the TPM's platform crypto provider (runner/win32); tests plug in a
// software one. Statuses are the provider's 32-bit codes, 0 for success. Plain C++, no Qt, so that the
// Windows units build against it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nuvrel::runner {

using KeyStatus = std::uint32_t;

// The statuses the hardware-key operations tell apart.
namespace keystatus {
inline constexpr KeyStatus ok = 0;
inline constexpr KeyStatus badData = 0x80090005;   // NTE_BAD_DATA
inline constexpr KeyStatus noKey = 0x8009000D;     // NTE_NO_KEY
inline constexpr KeyStatus noMemory = 0x8009000E;  // NTE_NO_MEMORY
inline constexpr KeyStatus exists = 0x8009000F;    // NTE_EXISTS
inline constexpr KeyStatus notFound = 0x80090011;  // NTE_NOT_FOUND
inline constexpr KeyStatus badKeyset = 0x80090016; // NTE_BAD_KEYSET
// A TPM that is there but cannot serve now (out of memory, not ready, asks for a retry, locked out for a
// while, its service not running or still starting): the application asks again.
inline constexpr std::array<KeyStatus, 8> transient = {
    noMemory,
    0x80090030, // NTE_DEVICE_NOT_READY
    0x80280800, // TPM_E_RETRY
    0x80280803, // TPM_E_DEFEND_LOCK_RUNNING
    0x80280921, // TPM_20_E_LOCKOUT
    0x80280922, // TPM_20_E_RETRY
    0x80284008, // TBS_E_SERVICE_NOT_RUNNING
    0x8028400B, // TBS_E_SERVICE_START_PENDING
};
} // namespace keystatus

class ProviderKey {
  public:
    virtual ~ProviderKey() = default;
    // The public key as the provider exports it: 4-byte magic, 4-byte little-endian length, X, Y.
    virtual KeyStatus exportPublic(std::vector<std::uint8_t>& blob) = 0;
    // r and s of the signature over a 32-byte digest, each 32 bytes big-endian, one after the other.
    virtual KeyStatus signDigest(const std::array<std::uint8_t, 32>& digest,
                                 std::vector<std::uint8_t>& rs) = 0;
    // Removes the key from the provider; the handle is spent afterwards.
    virtual KeyStatus remove() = 0;
};

class KeyProvider {
  public:
    virtual ~KeyProvider() = default;
    // Opens the persisted key of that name (the provider's status when the provider itself cannot be
    // opened, else the key's).
    virtual KeyStatus open(const std::u16string& name, std::unique_ptr<ProviderKey>& key) = 0;
    // Makes a new persisted, signing-only, non-exportable key. Never replaces one: a name already in
    // use answers keystatus::exists.
    virtual KeyStatus create(const std::u16string& name, std::unique_ptr<ProviderKey>& key) = 0;
    virtual KeyStatus sha256(const std::vector<std::uint8_t>& data, std::array<std::uint8_t, 32>& digest) = 0;
};

} // namespace nuvrel::runner
