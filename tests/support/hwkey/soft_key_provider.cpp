/*
 * Implements the key provider in memory with OpenSSL. Each named key is an EC P-256 EVP_PKEY held
 * in the provider's map. A SoftKey handle keeps only a reference to the provider and the name, and
 * it looks the key up again on every call under the provider's mutex. A handle therefore outlives
 * its key: after any handle removes the key, the others answer noKey. Public keys leave as an
 * eight-byte header plus the 64-byte X and Y, and signatures leave as r and s of 32 bytes each.
 */
#include "tests/support/hwkey/soft_key_provider.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

using namespace nuvrel::runner;

namespace {

// Big-endian, left-padded to 32 bytes.
void put32(const BIGNUM* n, std::uint8_t* out) {
    // The padding keeps values with leading zero bytes at full width, so r and s always start at
    // offsets 0 and 32.
    BN_bn2binpad(n, out, 32);
}

} // namespace

class SoftKey final : public ProviderKey {
  public:
    SoftKey(SoftKeyProvider& owner, std::u16string name) : owner_(owner), name_(std::move(name)) {}

    KeyStatus exportPublic(std::vector<std::uint8_t>& blob) override {
        std::lock_guard lock(owner_.mutex_);
        EVP_PKEY* pkey = find();
        if (!pkey) return keystatus::noKey;
        unsigned char point[65];
        size_t len = 0;
        // The encoded public key is the 65-byte uncompressed point: a prefix byte, then X and Y.
        // Any other length is badData, and the prefix byte is dropped from the blob.
        if (!EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof point,
                                             &len) ||
            len != 65)
            return keystatus::badData;
        // "ECS1" and the length 32, little-endian, as the provider lays out its public blobs.
        blob = {0x45, 0x43, 0x53, 0x31, 32, 0, 0, 0};
        blob.insert(blob.end(), point + 1, point + 65);
        // With cutBlobs set, the blob is truncated: 40 leaves the header and the first 32 of the
        // 64 point bytes, which lets tests drive the short-blob path.
        if (owner_.cut_) blob.resize(*owner_.cut_);
        return keystatus::ok;
    }

    KeyStatus signDigest(const std::array<std::uint8_t, 32>& digest, std::vector<std::uint8_t>& rs) override {
        std::lock_guard lock(owner_.mutex_);
        EVP_PKEY* pkey = find();
        if (!pkey) return keystatus::noKey;
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(pkey, nullptr),
                                                                        EVP_PKEY_CTX_free);
        size_t len = 0;
        // The first EVP_PKEY_sign call, with a null output, reports the largest DER size. The
        // second call signs and sets len to the actual size, which can be smaller.
        if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
            EVP_PKEY_sign(ctx.get(), nullptr, &len, digest.data(), digest.size()) <= 0)
            return keystatus::badData;
        std::vector<unsigned char> der(len);
        if (EVP_PKEY_sign(ctx.get(), der.data(), &len, digest.data(), digest.size()) <= 0)
            return keystatus::badData;
        // The DER signature is parsed back into its two integers to build the fixed 64-byte form.
        const unsigned char* p = der.data();
        std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &p, long(len)),
                                                                  ECDSA_SIG_free);
        if (!sig) return keystatus::badData;
        rs.assign(64, 0);
        put32(ECDSA_SIG_get0_r(sig.get()), rs.data());
        put32(ECDSA_SIG_get0_s(sig.get()), rs.data() + 32);
        return keystatus::ok;
    }

    // Frees the key and drops it from the map; handles of the same name then answer noKey, and a
    // second remove answers noKey.
    KeyStatus remove() override {
        std::lock_guard lock(owner_.mutex_);
        auto it = owner_.keys_.find(name_);
        if (it == owner_.keys_.end()) return keystatus::noKey;
        EVP_PKEY_free(it->second);
        owner_.keys_.erase(it);
        return keystatus::ok;
    }

  private:
    EVP_PKEY* find() const {
        auto it = owner_.keys_.find(name_);
        return it == owner_.keys_.end() ? nullptr : it->second;
    }
    SoftKeyProvider& owner_;
    std::u16string name_;
};

// Frees every key still held; SoftKey handles refer to the provider and must not be used after it
// is gone.
SoftKeyProvider::~SoftKeyProvider() {
    for (auto& [name, key] : keys_)
        EVP_PKEY_free(key);
}

KeyStatus SoftKeyProvider::open(const std::u16string& name, std::unique_ptr<ProviderKey>& key) {
    std::lock_guard lock(mutex_);
    // A forced status overrides everything, even for an existing name; otherwise an unknown name
    // is badKeyset.
    if (fail_) return *fail_;
    if (!keys_.count(name)) return keystatus::badKeyset;
    key = std::make_unique<SoftKey>(*this, name);
    return keystatus::ok;
}

KeyStatus SoftKeyProvider::create(const std::u16string& name, std::unique_ptr<ProviderKey>& key) {
    std::lock_guard lock(mutex_);
    if (fail_) return *fail_;
    // A duplicate name answers exists and keeps the old key; creates_ counts only keys actually
    // generated.
    if (keys_.count(name)) return keystatus::exists;
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    if (!pkey) return keystatus::noMemory;
    keys_[name] = pkey;
    ++creates_;
    key = std::make_unique<SoftKey>(*this, name);
    return keystatus::ok;
}

KeyStatus SoftKeyProvider::sha256(const std::vector<std::uint8_t>& data,
                                  std::array<std::uint8_t, 32>& digest) {
    unsigned int len = 0;
    if (!EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_sha256(), nullptr) || len != 32)
        return keystatus::badData;
    return keystatus::ok;
}

void SoftKeyProvider::failWith(std::optional<KeyStatus> status) {
    std::lock_guard lock(mutex_);
    fail_ = status;
}

void SoftKeyProvider::cutBlobs(std::optional<std::size_t> size) {
    std::lock_guard lock(mutex_);
    cut_ = size;
}

bool SoftKeyProvider::has(const std::u16string& name) const {
    std::lock_guard lock(mutex_);
    return keys_.count(name) != 0;
}

std::size_t SoftKeyProvider::keyCount() const {
    std::lock_guard lock(mutex_);
    return keys_.size();
}

int SoftKeyProvider::creates() const {
    std::lock_guard lock(mutex_);
    return creates_;
}
