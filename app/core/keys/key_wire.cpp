#include "app/core/keys/key_wire.h"

#include "app/core/keys/key_errors.h"

#include <openssl/bn.h>

void BignumDeleter::operator()(BIGNUM* bn) const noexcept {
    BN_clear_free(bn);
}

namespace key_wire {

WireReader::WireReader(ByteView data, QString truncatedDetail)
    : data_(data), detail_(std::move(truncatedDetail)) {}

void WireReader::truncated() const {
    throw KeyFormatError(detail_);
}

uint8_t WireReader::u8() {
    if (remaining() < 1) truncated();
    return data_[pos_++];
}

uint32_t WireReader::u32() {
    const ByteView b = bytes(4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

ByteView WireReader::bytes(size_t n) {
    if (n > remaining()) truncated();
    const ByteView out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
}

ByteView WireReader::string() {
    const uint32_t n = u32();
    return bytes(n);
}

BignumPtr WireReader::mpint(size_t maxBytes) {
    ByteView b = string();
    while (!b.empty() && b.front() == 0)
        b = b.subspan(1);
    if (b.size() > maxBytes) throw KeyFormatError(QStringLiteral("number too large"));
    BignumPtr bn(BN_secure_new());
    if (!bn || !BN_bin2bn(b.data(), static_cast<int>(b.size()), bn.get())) throw std::bad_alloc();
    return bn;
}

void WireWriter::u32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    bytes(b);
}

void WireWriter::string(ByteView b) {
    u32(static_cast<uint32_t>(b.size()));
    bytes(b);
}

void WireWriter::mpint(const BIGNUM* bn) {
    const int n = BN_num_bytes(bn);
    SecureBytes buf(static_cast<size_t>(n) + 1, 0);
    BN_bn2bin(bn, buf.data() + 1);
    // The extra zero byte stays only when the top bit of the first byte is set (zero is the empty string).
    const bool keepZero = n > 0 && (buf[1] & 0x80);
    string(ByteView(buf).subspan(keepZero ? 0 : 1));
}

} // namespace key_wire

QString printableName(std::string_view name) {
    if (name.empty() || name.size() > 40) return QStringLiteral("(unreadable)");
    for (char c : name)
        if (c < 0x21 || c > 0x7e) return QStringLiteral("(unreadable)");
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}
