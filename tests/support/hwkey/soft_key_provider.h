// SoftKeyProvider: persisted P-256 keys kept in memory, with the provider's statuses (missing key,
// name in use, short blob), and statuses a test can force to play a TPM that is busy or absent.
// Thread-safe: the bridge calls it from a worker thread per call.
#pragma once

#include "runner/key_provider.h"

#include <map>
#include <mutex>
#include <optional>

struct evp_pkey_st;

class SoftKeyProvider final : public nuvrel::runner::KeyProvider {
  public:
    using KeyStatus = nuvrel::runner::KeyStatus;
    ~SoftKeyProvider() override;

    KeyStatus open(const std::u16string& name, std::unique_ptr<nuvrel::runner::ProviderKey>& key) override;
    KeyStatus create(const std::u16string& name, std::unique_ptr<nuvrel::runner::ProviderKey>& key) override;
    KeyStatus sha256(const std::vector<std::uint8_t>& data, std::array<std::uint8_t, 32>& digest) override;

    // Answered by every open and create while set (the provider cannot be reached).
    void failWith(std::optional<KeyStatus> status);
    // Public blobs are cut to this many bytes while set.
    void cutBlobs(std::optional<std::size_t> size);

    bool has(const std::u16string& name) const;
    std::size_t keyCount() const;
    int creates() const;

  private:
    friend class SoftKey;
    mutable std::mutex mutex_;
    std::map<std::u16string, evp_pkey_st*> keys_;
    std::optional<KeyStatus> fail_;
    std::optional<std::size_t> cut_;
    int creates_ = 0;
};
