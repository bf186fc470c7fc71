/*
 * Turns the host program's hardware-key channel into a P-256 DeviceKey. fetchKey calls "load" and,
 * if allowed, "create"; keyFrom checks the answer and builds a HardwareKey whose signer calls
 * "sign" through a QPointer to the channel. Each signature comes back DER-encoded:
 * parseDerSignature pulls r and s out of it, and ecdsaSshSignature re-encodes them as SSH mpints
 * inside an "ecdsa-sha2-nistp256" blob. Channel answers are sorted so that "not implemented" or
 * "unavailable" means no hardware key, "busy" raises HardwareKeyBusy for a retry, and any other
 * error raises HardwareKeyError.
 */
#include "app/core/device/hardware_key.h"

#include "app/core/base/diag.h"
#include "platform/engine/method_channel.h"
#include "platform/ssh/wire.h"

#include <vector>

using nuvrel::engine::MethodChannel;
using nuvrel::engine::MethodResult;
using nuvrel::engine::Value;
using nuvrel::engine::ValueMap;

// ---- DER ----

namespace {

// A small reader over DER bytes. It keeps a cursor into a borrowed array, which must outlive the
// reader, and throws HardwareKeyError rather than read past the end.
class DerReader {
  public:
    explicit DerReader(const QByteArray& b) : bytes_(b) {}

    unsigned char byte() {
        if (at_ >= bytes_.size()) throw HardwareKeyError(QStringLiteral("DER: truncated"));
        return static_cast<unsigned char>(bytes_[at_++]);
    }
    // Short form: a first byte below 0x80 is itself the length. Long form: the low 7 bits count
    // the big-endian length bytes that follow, so 0x81 0x48 gives 72. More than 4 length bytes are
    // refused.
    qsizetype length() {
        const unsigned char first = byte();
        if (!(first & 0x80)) return first;
        const int count = first & 0x7f;
        if (count > 4) throw HardwareKeyError(QStringLiteral("DER: length too long"));
        qsizetype len = 0;
        for (int i = 0; i < count; ++i)
            len = (len << 8) | byte();
        return len;
    }
    // Compares n with the bytes that remain rather than adding n to the cursor, so a large n
    // cannot make the sum overflow.
    QByteArray take(qsizetype n) {
        if (n > bytes_.size() - at_) throw HardwareKeyError(QStringLiteral("DER: truncated"));
        QByteArray out = bytes_.mid(at_, n);
        at_ += n;
        return out;
    }
    // Strips every leading zero byte, including the 0x00 that DER puts in front of a value whose
    // top bit is set: 00 80 01 becomes 80 01, the plain magnitude.
    QByteArray integer() {
        if (byte() != 0x02) throw HardwareKeyError(QStringLiteral("DER: expected INTEGER"));
        QByteArray v = take(length());
        qsizetype zeros = 0;
        while (zeros < v.size() && v[zeros] == '\0')
            ++zeros;
        return v.mid(zeros);
    }

  private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

} // namespace

// Expects SEQUENCE { INTEGER r, INTEGER s }. The outer length is read only to step past it, and
// any bytes after s are ignored.
DerSignature parseDerSignature(const QByteArray& der) {
    DerReader in(der);
    if (in.byte() != 0x30) throw HardwareKeyError(QStringLiteral("DER: expected SEQUENCE"));
    in.length(); // the integers say how long they are
    DerSignature sig;
    sig.r = in.integer();
    sig.s = in.integer();
    return sig;
}

// ---- Channel ----

namespace {

// Every call names the same key, HardwareKey::alias.
Value aliasArgs() {
    return Value(ValueMap{{QStringLiteral("alias"), Value(HardwareKey::alias)}});
}

// Text for logs and errors: either "not implemented" or the channel's error code and message
// joined by ": ".
QString describe(const MethodResult& r) {
    if (r.isNotImplemented()) return QStringLiteral("not implemented");
    return r.error().code + QStringLiteral(": ") + r.error().message;
}

// Needs a map whose "storage" is a KeyStorage name and whose "pub" is a 65-byte uncompressed point
// (0x04 followed by X and Y). Anything else throws instead of falling back to a software key.
std::unique_ptr<HardwareKey> keyFrom(const Value& answer, MethodChannel* channel) {
    const auto storageName = answer.stringAt(QStringLiteral("storage"));
    const auto pub = answer.bytesAt(QStringLiteral("pub"));
    if (!answer.isMap() || !storageName || !pub)
        throw HardwareKeyError(QStringLiteral("the hardware key answer lacks \"storage\" or \"pub\""));
    const auto storage = keyStorageByName(*storageName);
    if (!storage) throw HardwareKeyError(QStringLiteral("unknown key storage \"%1\"").arg(*storageName));
    if (pub->size() != 65 || pub->at(0) != '\x04')
        throw HardwareKeyError(QStringLiteral("the hardware public key is not an uncompressed P-256 point"));
    return std::make_unique<HardwareKey>(*pub, *storage, HardwareKey::channelSigner(channel));
}

// The channel is checked when the task runs, so a channel destroyed between identity() and the
// signing gives HardwareKeyError rather than a call through a dead pointer. A failed call, a null
// answer and an answer that is not bytes each give their own error text.
QCoro::Task<QByteArray> signOverChannel(QPointer<MethodChannel> channel, QByteArray data) {
    if (!channel) throw HardwareKeyError(QStringLiteral("sign: the hardware key channel is gone"));
    // Literals stay out of the co_await expression (GCC 12 miscompiles them there).
    const QString method = QStringLiteral("sign");
    Value args(ValueMap{{QStringLiteral("alias"), Value(HardwareKey::alias)},
                        {QStringLiteral("data"), Value(data)}});
    const MethodResult r = co_await channel->invoke(method, std::move(args));
    if (!r.isSuccess()) throw HardwareKeyError(QStringLiteral("sign: ") + describe(r));
    if (r.value().isNull()) throw HardwareKeyError(QStringLiteral("sign: no signature"));
    if (!r.value().isBytes()) throw HardwareKeyError(QStringLiteral("sign: the signature is not bytes"));
    co_return r.value().toBytes();
}

// The host answers in DER, while SSH wants the string "ecdsa-sha2-nistp256" followed by a string
// holding mpint r and mpint s.
QCoro::Task<QByteArray> ecdsaSshSignature(HardwareKey::Signer signer, QByteArray data) {
    const DerSignature sig = parseDerSignature(co_await signer(std::move(data)));
    ssh_wire::WireWriter inner;
    inner.mpint(sig.r).mpint(sig.s);
    ssh_wire::WireWriter blob;
    blob.string("ecdsa-sha2-nistp256").string(inner.data());
    co_return blob.take();
}

} // namespace

HardwareKey::HardwareKey(QByteArray pub, KeyStorage storage, Signer signer)
    : pub_(std::move(pub)), storage_(storage), signer_(std::move(signer)) {}

// The QPointer lets each sign call notice that the channel has gone.
HardwareKey::Signer HardwareKey::channelSigner(MethodChannel* channel) {
    QPointer<MethodChannel> ch(channel);
    return [ch](QByteArray data) { return signOverChannel(ch, std::move(data)); };
}

namespace {

// The methods in turn, until one answers a key.
QCoro::Task<std::unique_ptr<HardwareKey>> fetchKey(MethodChannel* channel, std::vector<const char*> methods) {
    // No channel means no hardware key, the same outcome as "unavailable".
    if (!channel) co_return std::unique_ptr<HardwareKey>();
    QPointer<MethodChannel> ch(channel);
    for (const char* method : methods) {
        const MethodResult r = co_await ch->invoke(QString::fromLatin1(method), aliasArgs());
        const QString what = QStringLiteral("%1: %2").arg(QLatin1String(method), describe(r));
        // Only a definite "there is none here" lets the software key take over.
        if (r.isNotImplemented() || (r.isError() && r.error().code == QLatin1String("unavailable"))) {
            Diag::log(QStringLiteral("hardware key unavailable: ") + what);
            co_return std::unique_ptr<HardwareKey>();
        }
        // A busy key is not a definite absence, so it throws HardwareKeyBusy, which
        // hardwareKeyRetried answers by trying again instead of falling back.
        if (r.isError() && r.error().code == QLatin1String("busy")) throw HardwareKeyBusy(what);
        if (r.isError()) throw HardwareKeyError(what);
        // A null answer means this method found no key, so the next method is tried; in
        // loadOrCreate, "load" answering null leads to "create". If the channel has vanished in
        // the meantime, the result is none.
        if (!r.value().isNull()) co_return keyFrom(r.value(), ch);
        if (!ch) co_return std::unique_ptr<HardwareKey>();
    }
    // Every method answered null, so there is no hardware key.
    co_return std::unique_ptr<HardwareKey>();
}

} // namespace

QCoro::Task<std::unique_ptr<HardwareKey>> HardwareKey::loadOrCreate(MethodChannel* channel) {
    // "load" comes first so that an existing key is kept; "create" is only called when "load"
    // answers null.
    return fetchKey(channel, {"load", "create"});
}

QCoro::Task<std::unique_ptr<HardwareKey>> HardwareKey::load(MethodChannel* channel) {
    return fetchKey(channel, {"load"});
}

QCoro::Task<void> HardwareKey::remove(MethodChannel* channel) {
    if (!channel) co_return;
    const QString method = QStringLiteral("delete");
    const MethodResult r = co_await channel->invoke(method, aliasArgs());
    // No hardware key here: nothing to delete. Anything else may have left the key that servers trust.
    if (r.isNotImplemented() || (r.isError() && r.error().code == QLatin1String("unavailable"))) co_return;
    if (r.isError()) throw HardwareKeyError(QStringLiteral("delete: ") + describe(r));
}

// The SSH public blob for ECDSA P-256: the key type, the curve name "nistp256", then the 65-byte
// point exactly as the host gave it.
QByteArray HardwareKey::publicKeyBlob() const {
    ssh_wire::WireWriter blob;
    blob.string("ecdsa-sha2-nistp256").string("nistp256").string(pub_);
    return blob.take();
}

// Copies the signer, so the identity keeps working after this HardwareKey is destroyed; the signer
// itself holds only a QPointer to the channel.
DeviceIdentity HardwareKey::identity(const QString& comment) const {
    auto signer = signer_;
    return DeviceIdentity{keyType(), publicKeyBlob(), comment,
                          [signer](QByteArray data) { return ecdsaSshSignature(signer, std::move(data)); }};
}
