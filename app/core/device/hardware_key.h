// The device key held by the host program's hardware (a TPM on Windows): an ECDSA P-256 key whose
// private half never leaves it, reached over the method channel "nuvrelid/hwkey" ("load", "create",
// "sign", "delete", always for the alias "device"). A channel nobody answers, "not implemented" or the
// error "unavailable" (no usable TPM) mean that this installation has no hardware key and uses an Ed25519
// key instead; the error "busy" (a TPM that cannot answer now) and any other error are failures, since
// the key servers trust may well exist.
#pragma once

#include "app/core/device/device_key.h"

#include <QPointer>

namespace nuvrel::engine {
class MethodChannel;
}

class HardwareKeyError : public AppError {
  public:
    explicit HardwareKeyError(const QString& text) : AppError(AppErrorCode::hardwareKey, text) {}
};

// The TPM is there but cannot answer now (busy, locked out, its service starting): worth another try.
class HardwareKeyBusy : public HardwareKeyError {
  public:
    using HardwareKeyError::HardwareKeyError;
};

// An ECDSA signature as r and s: unsigned big-endian numbers without leading zero bytes.
struct DerSignature {
    QByteArray r;
    QByteArray s;
};

// Reads the DER SEQUENCE { INTEGER r, INTEGER s } that the hardware answers. Throws HardwareKeyError
// ("DER: expected SEQUENCE", "DER: expected INTEGER", "DER: truncated").
DerSignature parseDerSignature(const QByteArray& der);

class HardwareKey final : public DeviceKey {
  public:
    static constexpr const char* channelName = "nuvrelid/hwkey";
    static constexpr const char* alias = "device";

    // Answers the DER signature over SHA-256 of the data.
    using Signer = std::function<QCoro::Task<QByteArray>(QByteArray data)>;

    // `pub`: 0x04 followed by the 32-byte X and Y coordinates.
    HardwareKey(QByteArray pub, KeyStorage storage, Signer signer);

    // "load", then "create" when there is none. Null when the channel is missing, answers not implemented
    // or "unavailable", or makes no key; HardwareKeyBusy for "busy"; HardwareKeyError for any other error
    // and for an answer that is malformed.
    static QCoro::Task<std::unique_ptr<HardwareKey>> loadOrCreate(nuvrel::engine::MethodChannel* channel);
    // "load" alone: the key made before, never a new one. Answers as loadOrCreate does.
    static QCoro::Task<std::unique_ptr<HardwareKey>> load(nuvrel::engine::MethodChannel* channel);
    // "delete". Not implemented or "unavailable" (no hardware key here) is no error; any other error is a
    // HardwareKeyError.
    static QCoro::Task<void> remove(nuvrel::engine::MethodChannel* channel);

    const QByteArray& pub() const { return pub_; }

    QString keyType() const override { return QStringLiteral("ecdsa-sha2-nistp256"); }
    QByteArray publicKeyBlob() const override;
    KeyStorage storage() const override { return storage_; }
    DeviceIdentity identity(const QString& comment = defaultComment) const override;

    // The signer that calls "sign" on `channel`.
    static Signer channelSigner(nuvrel::engine::MethodChannel* channel);

  private:
    QByteArray pub_;
    KeyStorage storage_;
    Signer signer_;
};
