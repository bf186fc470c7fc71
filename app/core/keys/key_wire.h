// The SSH wire encoding inside key files and key blobs, over the one codec of platform/ssh/wire.h: what
// is read comes back in place as byte spans, what is written stays in wiping memory, and mpints are
// OpenSSL numbers. Running past the end throws KeyFormatError with the reader's detail ("truncated" unless
// told otherwise).
#pragma once

#include "app/core/keys/key_bytes.h"
#include "platform/ssh/wire.h"

#include <QString>
#include <memory>
#include <openssl/types.h>
#include <string_view>

struct BignumDeleter {
    void operator()(BIGNUM* bn) const noexcept;
};
using BignumPtr = std::unique_ptr<BIGNUM, BignumDeleter>;

// Namespaced: the names of the codec underneath are the same.
namespace key_wire {

class WireReader {
  public:
    explicit WireReader(ByteView data, QString truncatedDetail = QStringLiteral("truncated"));

    uint8_t u8();
    uint32_t u32();
    ByteView bytes(size_t n);
    ByteView string();
    std::string_view text() {
        const ByteView s = string();
        return {reinterpret_cast<const char*>(s.data()), s.size()};
    }
    // An mpint read as an unsigned big-endian number of at most maxBytes bytes (leading zeros not counted).
    BignumPtr mpint(size_t maxBytes);
    size_t remaining() const { return size_t(in_.remaining()); }
    ByteView rest() const;

  private:
    ByteView checked(QByteArrayView got) const;
    [[noreturn]] void truncated() const;
    ssh_wire::WireReader in_;
    QString detail_;
};

class WireWriter {
  public:
    // Out of line: inlined into a writer's callers, GCC 12 at -O3 mixes up the buffers of two writers and
    // warns of a write past the end of one of them (-Wstringop-overflow).
    void u8(uint8_t v);
    void u32(uint32_t v);
    void bytes(ByteView b);
    void string(ByteView b);
    void string(std::string_view s);
    void mpint(const BIGNUM* bn); // SSH mpint: positive, a leading zero byte when the top bit is set
    const SecureBytes& data() const { return out_.data(); }
    SecureBytes take() { return out_.take(); }

  private:
    static QByteArrayView view(ByteView b) {
        return QByteArrayView(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    }
    ssh_wire::BasicWireWriter<SecureBytes> out_;
};

} // namespace key_wire

// Printable ASCII of at most 40 characters, else "(unreadable)": a type or cipher name from a file, shown
// only through such a filter.
QString printableName(std::string_view name);
