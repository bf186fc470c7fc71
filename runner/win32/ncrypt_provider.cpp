/*
 * Implements the key provider on the platform crypto provider. Each open or create opens its own
 * storage-provider handle; on success it hands that handle and the key's handle to an NcryptKey,
 * which then owns both and frees them on destruction. The Handle wrapper frees whatever it still
 * holds on an early return, and release() passes ownership on. Hashing opens and closes a BCrypt
 * SHA-256 object within the one call.
 */
#include "runner/win32/ncrypt_provider.h"

#include "runner/win32/win32_shim.h"

#include <bcrypt.h>
#include <ncrypt.h>

namespace nuvrel::win32 {

using runner::KeyStatus;
using runner::ProviderKey;

namespace {

// Owns one NCrypt handle; zero means none.
struct Handle {
    NCRYPT_HANDLE h = 0;
    Handle() = default;
    explicit Handle(NCRYPT_HANDLE v) : h(v) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h) NCryptFreeObject(h);
    }
    NCRYPT_HANDLE release() {
        NCRYPT_HANDLE v = h;
        h = 0;
        return v;
    }
};

const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

class NcryptKey final : public ProviderKey {
  public:
    NcryptKey(NCRYPT_PROV_HANDLE provider, NCRYPT_KEY_HANDLE key) : provider_(provider), key_(key) {}

    KeyStatus exportPublic(std::vector<std::uint8_t>& blob) override {
        DWORD size = 0;
        // The first call, with no buffer, asks only for the size. The second fills a buffer of
        // that size, and the resize trims it to what was written.
        SECURITY_STATUS s = NCryptExportKey(key_.h, 0, eccPublicBlob, nullptr, nullptr, 0, &size, 0);
        if (s != ERROR_SUCCESS) return KeyStatus(s);
        blob.assign(size, 0);
        s = NCryptExportKey(key_.h, 0, eccPublicBlob, nullptr, blob.data(), size, &size, 0);
        blob.resize(size);
        return KeyStatus(s);
    }

    KeyStatus signDigest(const std::array<std::uint8_t, 32>& digest, std::vector<std::uint8_t>& rs) override {
        // 64 bytes holds r and s of a P-256 signature, 32 each. The resize to written shrinks the
        // vector when fewer bytes come back, and empties it when the call fails.
        rs.assign(64, 0);
        DWORD written = 0;
        const SECURITY_STATUS s = NCryptSignHash(key_.h, nullptr, const_cast<PBYTE>(digest.data()), 32,
                                                 rs.data(), 64, &written, ncryptSilentFlag);
        rs.resize(written);
        return KeyStatus(s);
    }

    // Afterwards key_ holds zero, so the destructor does not free the deleted key again; the
    // provider handle is still freed.
    KeyStatus remove() override {
        // A key handed to NCryptDeleteKey is freed by it.
        return KeyStatus(NCryptDeleteKey(key_.release(), 0));
    }

  private:
    Handle provider_;
    Handle key_;
};

KeyStatus openProvider(Handle& provider) {
    NCRYPT_PROV_HANDLE h = 0;
    const SECURITY_STATUS s = NCryptOpenStorageProvider(&h, platformCryptoProvider, 0);
    // The handle is stored even on failure; a nonzero one is then freed by the Handle's
    // destructor.
    provider.h = h;
    return KeyStatus(s);
}

} // namespace

KeyStatus NcryptProvider::open(const std::u16string& name, std::unique_ptr<ProviderKey>& key) {
    Handle provider;
    // A failing status tests true here and is returned as it is.
    if (const KeyStatus s = openProvider(provider)) return s;
    NCRYPT_KEY_HANDLE k = 0;
    const SECURITY_STATUS s = NCryptOpenKey(provider.h, &k, wide(name), 0, ncryptSilentFlag);
    if (s != ERROR_SUCCESS) return KeyStatus(s);
    // Ownership of both handles moves to the key only after every call has succeeded.
    key = std::make_unique<NcryptKey>(provider.release(), k);
    return 0;
}

KeyStatus NcryptProvider::create(const std::u16string& name, std::unique_ptr<ProviderKey>& key) {
    Handle provider;
    if (const KeyStatus s = openProvider(provider)) return s;
    NCRYPT_KEY_HANDLE k = 0;
    // No overwrite flag: a key of that name answers NTE_EXISTS and is kept.
    SECURITY_STATUS s = NCryptCreatePersistedKey(provider.h, &k, L"ECDSA_P256", wide(name), 0, 0);
    if (s != ERROR_SUCCESS) return KeyStatus(s);
    // From here on the new key handle is freed if finalizing fails.
    Handle created(k);
    // Export policy 0 allows no export, and the usage allows signing only. Both properties are
    // persisted with the key.
    DWORD exportPolicy = 0;
    DWORD usage = NCRYPT_ALLOW_SIGNING_FLAG;
    NCryptSetProperty(k, L"Export Policy", reinterpret_cast<PBYTE>(&exportPolicy), sizeof exportPolicy,
                      NCRYPT_PERSIST_FLAG);
    NCryptSetProperty(k, L"Key Usage", reinterpret_cast<PBYTE>(&usage), sizeof usage, NCRYPT_PERSIST_FLAG);
    s = NCryptFinalizeKey(k, ncryptSilentFlag);
    if (s != ERROR_SUCCESS) return KeyStatus(s);
    key = std::make_unique<NcryptKey>(provider.release(), created.release());
    return 0;
}

KeyStatus NcryptProvider::sha256(const std::vector<std::uint8_t>& data,
                                 std::array<std::uint8_t, 32>& digest) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Each step runs only while the status is non-negative, which is NTSTATUS's success range.
    // Whatever was opened is closed on every path.
    NTSTATUS s = BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (s >= 0) s = BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0);
    if (s >= 0) s = BCryptHashData(hash, const_cast<PUCHAR>(data.data()), ULONG(data.size()), 0);
    if (s >= 0) s = BCryptFinishHash(hash, digest.data(), 32, 0);
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
    return s >= 0 ? 0 : KeyStatus(s);
}

} // namespace nuvrel::win32
