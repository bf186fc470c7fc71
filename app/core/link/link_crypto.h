// The cryptography of device linking: link codes and what they yield (mailbox id, auth token, offer key),
// AES-256-GCM sealing, X25519 keys and the payload that an existing device seals to a new one. Used by the
// offers (device_offer.h), the relay client, the link window and the sending side.
#pragma once

#include "app/core/base/errors.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>

struct DeviceOffer;

enum class DeviceLinkProblem {
    notDevice,
    unsupportedVersion,
    corrupted,
    badCode,
    expired,
    badPayload,
    relay,
    gone
};

QString deviceLinkProblemName(DeviceLinkProblem problem);

// Prints as "DeviceLinkError(problem)" or "DeviceLinkError(problem: message)".
class DeviceLinkError : public FamilyError {
  public:
    explicit DeviceLinkError(DeviceLinkProblem problem, std::optional<QString> message = std::nullopt);
    DeviceLinkProblem problem() const { return problem_; }
    const std::optional<QString>& message() const { return detail(); }

  private:
    DeviceLinkProblem problem_;
};

// Text that is not base64url (or standard base64 with "=").
class Base64FormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The 32 symbols of a link code.
inline constexpr char linkCodeAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr int linkCodeLength = 12;

QString newLinkCode();
// Upper case, blanks and "-" dropped, O→0, I/L→1; null unless 12 symbols of the alphabet remain.
std::optional<QString> normalizeLinkCode(const QString& text);
// The first character that no code has (after the same mapping), or none.
std::optional<QChar> foreignLinkCodeChar(const QString& text);
// Groups of four joined by "-".
QString formatLinkCode(const QString& code);

QByteArray randomBytes(int n);
QByteArray sha256Bytes(const QByteArray& bytes);
// base64url without "="; the reader takes the text with or without "=" and refuses anything else,
// including a length of 1 modulo 4.
QString b64url(const QByteArray& bytes);
QByteArray unb64url(const QString& text);

// What one link code yields; both sides rebuild it from the same normalised code.
struct LinkSecrets {
    explicit LinkSecrets(const QString& code);
    QString code;
    QString id;          // mailbox id, 22 characters
    QString auth;        // mailbox auth token, 43 characters
    QByteArray offerKey; // 32 bytes
    // SHA-256 of the auth token's UTF-8 bytes, base64url.
    QString authHash() const;
};

// An X25519 key pair.
struct LinkKeyPair {
    QByteArray privateKey;
    QByteArray publicKey;
    static LinkKeyPair generate();
    static LinkKeyPair fromPrivate(const QByteArray& privateKey);
};

// Seals `payload` (a JSON object) to the offer's X25519 key; the result is base64url text.
QString encryptForDevice(const DeviceOffer& offer, const LinkSecrets& secrets,
                         const nlohmann::ordered_json& payload);
// Opens a payload sealed to `keys`: an object whose "v" is the number 1 and whose "servers" is a list.
nlohmann::ordered_json decryptFromPhone(const LinkKeyPair& keys, const LinkSecrets& secrets,
                                        const QString& text);

// The steps under the functions above, for their known-answer tests and for the offer's sealing.
namespace linkcrypto {
QByteArray hkdf(const QByteArray& ikm, const QByteArray& salt, const QByteArray& info, int length);
// nonce, ciphertext, tag; `nonce` is drawn when empty.
QByteArray seal(const QByteArray& key, const QByteArray& plaintext, const QByteArray& aad,
                const QByteArray& nonce = {});
QByteArray open(const QByteArray& key, const QByteArray& sealed, const QByteArray& aad);
QByteArray scalarBase(const QByteArray& privateKey);
// Throws DeviceLinkError(corrupted) for an all-zero result.
QByteArray shared(const QByteArray& privateKey, const QByteArray& peerPublic);
QByteArray payloadAad(const LinkSecrets& secrets);
// encryptForDevice with a given ephemeral key and nonce.
QString encryptWith(const LinkKeyPair& ephemeral, const QByteArray& nonce, const QByteArray& receiverPublic,
                    const LinkSecrets& secrets, const nlohmann::ordered_json& payload);
} // namespace linkcrypto
