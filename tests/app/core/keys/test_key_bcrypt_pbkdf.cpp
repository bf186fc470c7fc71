// bcrypt_pbkdf and its Blowfish: the published Blowfish vectors, agreement with OpenSSL's own Blowfish where
// its legacy provider is available, and the known answer of a key file that ssh-keygen encrypted.
#include "app/core/keys/bcrypt_pbkdf.h"
#include "app/core/keys/bcrypt_pbkdf_blowfish.h"
#include "tests/app/fixtures/keys/key_test_support.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

using namespace keytest;

namespace {

// Wraps the bytes of b as a ByteView without copying, so b must stay alive and unchanged for as
// long as the view is used.
ByteView view(const QByteArray& b) {
    return ByteView(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
}

// Reads the four bytes starting at offset at as one big-endian 32-bit value, and the caller must
// keep at + 3 inside b. Each byte passes through uint8_t first so that a byte above 0x7f is not
// sign-extended into the upper bits; for example, the bytes 00 00 01 02 give 258.
uint32_t word(const QByteArray& b, int at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

// Runs plain Blowfish on one 8-byte block. A fresh EksBlowfish is keyed once, the block is split
// into a big-endian left and right half, both halves are enciphered in place, and they are written
// back in the same order.
QByteArray encryptBlock(const QByteArray& key, const QByteArray& block) {
    EksBlowfish bf;
    bf.expand0(view(key)); // on the initial state: Blowfish's ordinary key schedule
    uint32_t l = word(block, 0), r = word(block, 4);
    bf.encipher(l, r);
    QByteArray out(8, 0);
    // Byte i of each half takes bits 31-8i down to 24-8i, so out holds l and then r in big-endian
    // order, which is the inverse of word().
    for (int i = 0; i < 4; ++i) {
        out[i] = char(l >> (24 - 8 * i));
        out[4 + i] = char(r >> (24 - 8 * i));
    }
    return out;
}

// Each entry gives the key, the plaintext and the expected ciphertext as hex. A match shows that
// the key schedule, the encipher rounds and the byte order of encryptBlock agree with those known
// answers.
TEST(Blowfish, PublishedVectors) {
    struct Vector {
        const char *key, *plain, *cipher;
    };
    for (const Vector& v : {Vector{"0000000000000000", "0000000000000000", "4ef997456198dd78"},
                            Vector{"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
                            Vector{"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
                            Vector{"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
                            Vector{"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
                            Vector{"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"}}) {
        // The trace tags any mismatch with its key, so a failure shows which entry broke.
        SCOPED_TRACE(v.key);
        EXPECT_EQ(encryptBlock(QByteArray::fromHex(v.key), QByteArray::fromHex(v.plain)).toHex(), v.cipher);
    }
}

// Compares encryptBlock with OpenSSL's BF-ECB on random keys and random blocks. The test is
// skipped when the legacy provider cannot be loaded or does not offer BF-ECB in the private
// context.
TEST(Blowfish, AgreesWithOpenSslLegacyBlowfish) {
    // A library context of its own, so the process's default providers stay as they are.
    OSSL_LIB_CTX* lib = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(lib, "legacy");
    // The cipher is fetched from lib and not from the default context, so it can only come from
    // the provider loaded into lib just above.
    EVP_CIPHER* bf = legacy ? EVP_CIPHER_fetch(lib, "BF-ECB", nullptr) : nullptr;
    if (!bf) {
        OSSL_LIB_CTX_free(lib);
        GTEST_SKIP() << "OpenSSL legacy provider not available";
    }
    // The key lengths 4, 16 and 56 bytes cover a short key, a common length and Blowfish's longest
    // key of 448 bits, so keys of different lengths all go through the key schedule.
    for (int keyLen : {4, 16, 56}) {
        for (int i = 0; i < 8; ++i) {
            QByteArray key(keyLen, 0), block(8, 0);
            RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), keyLen);
            RAND_bytes(reinterpret_cast<unsigned char*>(block.data()), 8);
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            const OSSL_PARAM params[] = {OSSL_PARAM_construct_end()};
            unsigned char out[16];
            int len = 0;
            // The first init fixes the cipher with its default key length, set_key_length changes
            // that length, and only the second init supplies the key. Giving the key in the first
            // call would key the cipher at the default length.
            ASSERT_EQ(EVP_EncryptInit_ex2(ctx, bf, nullptr, nullptr, params), 1);
            ASSERT_EQ(EVP_CIPHER_CTX_set_key_length(ctx, keyLen), 1);
            ASSERT_EQ(EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<unsigned char*>(key.data()), nullptr,
                                          nullptr),
                      1);
            // Padding is off, so the 8-byte input enciphers to exactly one 8-byte block with no
            // padding block added.
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            ASSERT_EQ(EVP_EncryptUpdate(ctx, out, &len, reinterpret_cast<unsigned char*>(block.data()), 8),
                      1);
            EVP_CIPHER_CTX_free(ctx);
            EXPECT_EQ(encryptBlock(key, block), QByteArray(reinterpret_cast<char*>(out), 8)) << keyLen;
        }
    }
    // The cipher, the provider and the context are released in the reverse order of acquisition.
    EVP_CIPHER_free(bf);
    OSSL_PROVIDER_unload(legacy);
    OSSL_LIB_CTX_free(lib);
}

// ssh-keygen encrypted the committed key with aes256-ctr and bcrypt_pbkdf (16 rounds): the 48 derived bytes
// are key and IV, and only the right ones make the two check values of the private section equal.
TEST(BcryptPbkdf, KnownAnswerFromSshKeygen) {
    QByteArray b64;
    for (const QByteArray& line : readFile(fixturePath("ed25519_enc.key")).split('\n'))
        if (!line.startsWith("-----")) b64 += line.trimmed();
    const QByteArray blob = QByteArray::fromBase64(b64);
    // Parsing starts 15 bytes into the decoded blob, past the leading bytes that precede the
    // cipher name.
    qsizetype at = 15;
    // Each call reads one 4-byte length and that many bytes at at, then moves at past both. The
    // calls must therefore follow the order of the fields in the file.
    const auto str = [&] {
        const uint32_t n = word(blob, int(at));
        const QByteArray s = blob.mid(at + 4, n);
        at += 4 + n;
        return s;
    };
    ASSERT_EQ(str(), "aes256-ctr");
    ASSERT_EQ(str(), "bcrypt");
    // The options are themselves a length-prefixed salt followed by a bare 32-bit round count. The
    // salt length is the first word, and the rounds start right after the salt.
    const QByteArray options = str();
    const QByteArray salt = options.mid(4, word(options, 0));
    const uint32_t rounds = word(options, 4 + int(salt.size()));
    EXPECT_EQ(rounds, 16u);
    // The key count is a bare 32-bit word rather than a string, so it is skipped by advancing at
    // instead of calling str.
    at += 4; // key count
    str();   // public key
    const QByteArray encrypted = str();

    // The first 32 derived bytes become the AES-256 key and the next 16 become the CTR IV, as the
    // decrypt call below takes them.
    SecureBytes keyIv(48);
    bcryptPbkdf(view(QByteArray("fixture pass")), view(salt), rounds, keyIv);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    unsigned char plain[16];
    int len = 0;
    // Only the first 16 ciphertext bytes are decrypted, which is enough for the two check words
    // and the start of the first key type. CTR needs no padding, so 16 bytes in give 16 bytes out.
    ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, keyIv.data(), keyIv.data() + 32), 1);
    ASSERT_EQ(EVP_DecryptUpdate(ctx, plain, &len,
                                reinterpret_cast<const unsigned char*>(encrypted.constData()), 16),
              1);
    EVP_CIPHER_CTX_free(ctx);
    const QByteArray p(reinterpret_cast<char*>(plain), 16);
    // The two check words come out equal only when the derived key and IV are right; a wrong key
    // turns them into unrelated words.
    EXPECT_EQ(word(p, 0), word(p, 4));
    // ... then the key type of the first key.
    EXPECT_EQ(p.mid(8, 8), QByteArray::fromHex("0000000b") + "ssh-");

    // Every output byte depends on the rounds and the passphrase.
    SecureBytes other(48);
    // Both one more round and a passphrase with a single changed letter must each give a different
    // 48-byte output.
    bcryptPbkdf(view(QByteArray("fixture pass")), view(salt), rounds + 1, other);
    EXPECT_NE(other, keyIv);
    bcryptPbkdf(view(QByteArray("fixture pasS")), view(salt), rounds, other);
    EXPECT_NE(other, keyIv);
}

// An empty password, an empty salt, zero rounds and a 1025-byte output must each be rejected with
// std::invalid_argument before any derivation runs.
TEST(BcryptPbkdf, RefusesParametersOutsideItsDomain) {
    SecureBytes out(32);
    const QByteArray salt = "saltsalt", pw = "pw";
    // The {} argument is an empty ByteView.
    EXPECT_THROW(bcryptPbkdf({}, view(salt), 1, out), std::invalid_argument);
    EXPECT_THROW(bcryptPbkdf(view(pw), {}, 1, out), std::invalid_argument);
    EXPECT_THROW(bcryptPbkdf(view(pw), view(salt), 0, out), std::invalid_argument);
    SecureBytes tooLong(1025);
    EXPECT_THROW(bcryptPbkdf(view(pw), view(salt), 1, tooLong), std::invalid_argument);
}

} // namespace
