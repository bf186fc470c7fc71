// Byte buffers for key material and passphrases: wiped with OPENSSL_cleanse whenever their memory is freed
// (also on reallocation), so no copy of a secret is left behind in freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

void wipeKeyBytes(void* data, size_t size) noexcept;

template <typename T> struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U> WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept {
        wipeKeyBytes(p, n * sizeof(T));
        ::operator delete(p);
    }
    template <typename U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

using SecureBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;
using ByteView = std::span<const uint8_t>;

inline SecureBytes secureBytes(ByteView v) {
    return SecureBytes(v.begin(), v.end());
}
