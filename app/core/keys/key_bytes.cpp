/*
 * Wipes secret memory with OPENSSL_cleanse, skipping null or empty buffers.
 */
#include "app/core/keys/key_bytes.h"

#include <openssl/crypto.h>

void wipeKeyBytes(void* data, size_t size) noexcept {
    if (data && size) OPENSSL_cleanse(data, size);
}
