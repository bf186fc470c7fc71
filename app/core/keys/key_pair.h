// One private key read from a key file or the key store: an OpenSSL EVP_PKEY of a type that SSH logins use
// (Ed25519, RSA, ECDSA on P-256/384/521), its SSH public-key blob and comment, and SSH signing with it.
// Every constructor checks that the private and public halves belong together (KeyFormatError otherwise).
#pragma once

#include "app/core/keys/key_bytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <openssl/types.h>
#include <optional>
#include <string_view>

struct EvpPkeyDeleter {
    void operator()(EVP_PKEY* key) const noexcept;
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;

enum class KeyKind { ed25519, rsa, ecdsaP256, ecdsaP384, ecdsaP521 };

class KeyPair {
  public:
    static constexpr int minRsaBits = 1024;
    static constexpr int maxRsaBits = 16384;

    // Takes any OpenSSL private key of a supported type (RSA components are checked as below).
    static KeyPair fromPkey(EvpPkeyPtr key, QString comment = {});
    static KeyPair ed25519FromSeed(ByteView seed, QString comment = {});
    // p, q, iqmp as OpenSSH and PuTTY store them (iqmp = q^-1 mod p); n = p*q and e*d = 1 mod p-1, q-1.
    static KeyPair rsaFromComponents(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, const BIGNUM* p,
                                     const BIGNUM* q, const BIGNUM* iqmp, QString comment = {});
    // point: the encoded public point as in the SSH blob; d: the private scalar.
    static KeyPair ecdsaFromComponents(KeyKind kind, ByteView point, const BIGNUM* d, QString comment = {});

    KeyPair(const KeyPair& other);
    KeyPair& operator=(const KeyPair& other);
    KeyPair(KeyPair&&) noexcept = default;
    KeyPair& operator=(KeyPair&&) noexcept = default;
    ~KeyPair();

    KeyKind kind() const { return kind_; }
    QString sshType() const; // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
    const QByteArray& publicBlob() const { return blob_; }
    QString publicKeyLine() const; // the type, a blank, the standard base64 of the blob
    QString fingerprint() const;   // "SHA256:" + unpadded base64 of SHA-256(blob)
    const QString& comment() const { return comment_; }
    void setComment(QString comment) { comment_ = std::move(comment); }
    int bits() const;

    EVP_PKEY* pkey() const { return key_.get(); }
    EvpPkeyPtr sharePkey() const; // another reference to the same immutable key

    // The SSH signature blob (string algorithm, string signature) over data. algorithm: empty for the
    // key's default ("rsa-sha2-512" for RSA), else "ssh-ed25519", "ecdsa-sha2-nistp*", "rsa-sha2-256",
    // "rsa-sha2-512" or "ssh-rsa" fitting the key; anything else throws std::invalid_argument.
    QByteArray sign(QByteArrayView data, QByteArrayView algorithm = {}) const;

    // The key's fields as OpenSSH's private section holds them, starting with the type string and
    // without the comment.
    SecureBytes opensshPrivateFields() const;

  private:
    KeyPair(EvpPkeyPtr key, KeyKind kind, QString comment);
    EvpPkeyPtr key_;
    KeyKind kind_;
    QByteArray blob_;
    QString comment_;
};

const char* sshKeyType(KeyKind kind);
const char* ecdsaCurveName(KeyKind kind); // "nistp256", "nistp384", "nistp521"; nullptr for others
// The key kind named by an SSH type, or nothing for an unsupported one.
std::optional<KeyKind> keyKindFromSshType(std::string_view type);
