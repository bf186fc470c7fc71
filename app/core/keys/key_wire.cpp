#include "app/core/keys/key_wire.h"

#include "app/core/keys/key_errors.h"

#include <openssl/bn.h>

void BignumDeleter::operator()(BIGNUM* bn) const noexcept {
    BN_clear_free(bn);
}

namespace key_wire {

namespace {

QByteArrayView asView(ByteView b) {
    return QByteArrayView(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

} // namespace

WireReader::WireReader(ByteView data, QString truncatedDetail)
    : in_(asView(data)), detail_(std::move(truncatedDetail)) {}

void WireReader::truncated() const {
    throw KeyFormatError(detail_);
}

ByteView WireReader::checked(QByteArrayView got) const {
    if (!in_.ok()) truncated();
    return ByteView(reinterpret_cast<const uint8_t*>(got.data()), size_t(got.size()));
}

ByteView WireReader::rest() const {
    return checked(in_.rest());
}

uint8_t WireReader::u8() {
    const uint8_t v = in_.u8();
    if (!in_.ok()) truncated();
    return v;
}

uint32_t WireReader::u32() {
    const uint32_t v = in_.u32();
    if (!in_.ok()) truncated();
    return v;
}

ByteView WireReader::bytes(size_t n) {
    if (n > remaining()) truncated();
    return checked(in_.bytes(qsizetype(n)));
}

ByteView WireReader::string() {
    return checked(in_.stringView());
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

void WireWriter::u8(uint8_t v) {
    out_.u8(v);
}
void WireWriter::u32(uint32_t v) {
    out_.u32(v);
}
void WireWriter::bytes(ByteView b) {
    out_.raw(view(b));
}
void WireWriter::string(ByteView b) {
    out_.string(view(b));
}
void WireWriter::string(std::string_view s) {
    out_.string(QByteArrayView(s.data(), qsizetype(s.size())));
}

void WireWriter::mpint(const BIGNUM* bn) {
    const int n = BN_num_bytes(bn);
    SecureBytes buf(static_cast<size_t>(n) + 1, 0); // never empty: a zero has no bytes
    BN_bn2bin(bn, buf.data());
    out_.mpint(view(ByteView(buf).first(static_cast<size_t>(n))));
}

} // namespace key_wire

QString printableName(std::string_view name) {
    if (name.empty() || name.size() > 40) return QStringLiteral("(unreadable)");
    for (char c : name)
        if (c < 0x21 || c > 0x7e) return QStringLiteral("(unreadable)");
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}
