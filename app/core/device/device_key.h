// The device key: this installation's own SSH identity, used to log in to hosts set to "device key" and
// handed to servers and other devices. Either an Ed25519 key whose seed is kept in the secret store
// (Ed25519Key) or a P-256 key held by the host program's hardware (HardwareKey, hardware_key.h).
#pragma once

#include "app/core/base/errors.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Where a device key's private half lives.
enum class KeyStorage { secureEnclave, strongBox, tee, tpm, software };

QString keyStorageName(KeyStorage storage);
std::optional<KeyStorage> keyStorageByName(const QString& name);

// What the SSH layer needs of a key it logs in with: the public half and a signer whose answer may come
// later. `sign` answers an SSH signature blob (string key type, string signature); it keeps what it needs
// alive by itself, so the identity may outlive the key object.
struct DeviceIdentity {
    QString keyType;
    QByteArray publicKeyBlob;
    QString comment;
    std::function<QCoro::Task<QByteArray>(QByteArray data)> sign;
};

class DeviceKeyError : public AppError {
  public:
    explicit DeviceKeyError(const QString& text) : AppError(AppErrorCode::deviceKey, text) {}
};

class DeviceKey {
  public:
    static inline const QString defaultComment = QStringLiteral("nuvrel-ssh");

    virtual ~DeviceKey();

    virtual QString keyType() const = 0;          // "ssh-ed25519" or "ecdsa-sha2-nistp256"
    virtual QByteArray publicKeyBlob() const = 0; // the SSH wire encoding of the public key
    virtual KeyStorage storage() const = 0;
    virtual DeviceIdentity identity(const QString& comment = defaultComment) const = 0;

    // One authorized_keys line: type, base64 of the blob, comment.
    QString authorizedKey(const QString& comment = defaultComment) const;
    // The SSH signature blob over `data`.
    QCoro::Task<QByteArray> sign(QByteArray data) const;
};

struct evp_pkey_st;

class Ed25519Key final : public DeviceKey {
  public:
    static constexpr int seedSize = 32;

    // A new key from 32 bytes of the system's secure random source.
    static Ed25519Key generate();
    // The key of a 32-byte seed; DeviceKeyError for any other length.
    static Ed25519Key fromSeed(const QByteArray& seed);

    QByteArray seed() const;      // secret: wipe copies when done
    QByteArray publicKey() const; // 32 bytes
    // The plain 64-byte Ed25519 signature.
    QByteArray signRaw(const QByteArray& data) const;

    QString keyType() const override { return QStringLiteral("ssh-ed25519"); }
    QByteArray publicKeyBlob() const override;
    KeyStorage storage() const override { return KeyStorage::software; }
    DeviceIdentity identity(const QString& comment = defaultComment) const override;

  private:
    explicit Ed25519Key(std::shared_ptr<evp_pkey_st> key);
    std::shared_ptr<evp_pkey_st> key_;
};
