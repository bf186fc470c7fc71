/*
 * Derives key bytes from a passphrase and salt the way bcrypt_pbkdf does. The passphrase and each
 * counter-salted salt are hashed with SHA-512 and run through eksblowfish, and the blocks of all
 * rounds are XOR-ed together. The derived blocks are then interleaved across the output instead of
 * laid end to end.
 */
#include "app/core/keys/bcrypt_pbkdf.h"

#include "app/core/keys/bcrypt_pbkdf_blowfish.h"

#include <algorithm>
#include <openssl/evp.h>
#include <stdexcept>

namespace {

constexpr size_t hashSize = 32;
constexpr size_t sha512Size = 64;

void sha512(ByteView in, uint8_t out[sha512Size]) {
    unsigned int len = 0;
    if (EVP_Digest(in.data(), in.size(), out, &len, EVP_sha512(), nullptr) != 1 || len != sha512Size)
        throw std::runtime_error("crypto library failed");
}

void bcryptHash(const uint8_t* sha2pass, const uint8_t* sha2salt, uint8_t out[hashSize]) {
    const ByteView pass(sha2pass, sha512Size), salt(sha2salt, sha512Size);
    EksBlowfish state;
    state.expand(salt, pass);
    // After the salted expansion, 64 alternating plain expansions with salt and passphrase set the
    // cost of one hash.
    for (int i = 0; i < 64; ++i) {
        state.expand0(salt);
        state.expand0(pass);
    }
    static constexpr char magic[] = "OxychromaticBlowfishSwatDynamite";
    uint32_t words[8];
    // The 32 constant characters become eight big-endian words, which are enciphered 64 times in
    // pairs.
    for (int i = 0; i < 8; ++i)
        words[i] = uint32_t(uint8_t(magic[4 * i])) << 24 | uint32_t(uint8_t(magic[4 * i + 1])) << 16 |
                   uint32_t(uint8_t(magic[4 * i + 2])) << 8 | uint32_t(uint8_t(magic[4 * i + 3]));
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 8; j += 2)
            state.encipher(words[j], words[j + 1]);
    // Little-endian on output, as the reference writes it.
    for (int i = 0; i < 8; ++i) {
        out[4 * i + 3] = uint8_t(words[i] >> 24);
        out[4 * i + 2] = uint8_t(words[i] >> 16);
        out[4 * i + 1] = uint8_t(words[i] >> 8);
        out[4 * i + 0] = uint8_t(words[i]);
    }
    wipeKeyBytes(words, sizeof words);
}

} // namespace

void bcryptPbkdf(ByteView passphrase, ByteView salt, uint32_t rounds, std::span<uint8_t> out) {
    if (passphrase.empty() || salt.empty() || salt.size() > (1u << 20) || rounds < 1 || out.empty() ||
        out.size() > hashSize * hashSize)
        throw std::invalid_argument("bcrypt_pbkdf parameters");
    const size_t keyLen = out.size();
    // stride is the number of 32-byte blocks needed and amount is the bytes each block
    // contributes. For 48 bytes, stride is 2 and amount is 24, so block 1 fills offsets 0, 2, ...,
    // 46 and block 2 fills 1, 3, ..., 47.
    const size_t stride = (keyLen + hashSize - 1) / hashSize;
    size_t amount = (keyLen + stride - 1) / stride;

    SecureBytes sha2pass(sha512Size), sha2salt(sha512Size), block(hashSize), acc(hashSize);
    sha512(passphrase, sha2pass.data());
    SecureBytes countSalt(salt.begin(), salt.end());
    countSalt.resize(salt.size() + 4);

    size_t left = keyLen;
    for (uint32_t count = 1; left > 0; ++count) {
        // The block counter, starting at 1, is appended big-endian to the salt.
        countSalt[salt.size()] = uint8_t(count >> 24);
        countSalt[salt.size() + 1] = uint8_t(count >> 16);
        countSalt[salt.size() + 2] = uint8_t(count >> 8);
        countSalt[salt.size() + 3] = uint8_t(count);
        sha512(countSalt, sha2salt.data());
        bcryptHash(sha2pass.data(), sha2salt.data(), block.data());
        acc = block;
        for (uint32_t r = 1; r < rounds; ++r) {
            // Each further round feeds the hash of the previous block back in as the salt.
            sha512(block, sha2salt.data());
            bcryptHash(sha2pass.data(), sha2salt.data(), block.data());
            for (size_t j = 0; j < hashSize; ++j)
                acc[j] ^= block[j];
        }
        // The output is spread across the key with the block number as offset, so every block matters.
        amount = std::min(amount, left);
        size_t i = 0;
        for (; i < amount; ++i) {
            const size_t dest = i * stride + (count - 1);
            if (dest >= keyLen) break;
            out[dest] = acc[i];
        }
        left -= i;
    }
}
