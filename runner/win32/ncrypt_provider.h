// The TPM's platform crypto provider as a KeyProvider: persisted, signing-only, non-exportable P-256
// keys under NCrypt, hashing with BCrypt. Every call opens and releases its own handles, so calls on
// several worker threads never share one.
#pragma once

#include "runner/key_provider.h"

namespace nuvrel::win32 {

class NcryptProvider final : public runner::KeyProvider {
  public:
    runner::KeyStatus open(const std::u16string& name, std::unique_ptr<runner::ProviderKey>& key) override;
    runner::KeyStatus create(const std::u16string& name, std::unique_ptr<runner::ProviderKey>& key) override;
    runner::KeyStatus sha256(const std::vector<std::uint8_t>& data,
                             std::array<std::uint8_t, 32>& digest) override;
};

} // namespace nuvrel::win32
