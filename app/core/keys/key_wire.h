// The SSH wire encoding inside key files and key blobs: 4-byte big-endian lengths, strings, mpints.
// The reader checks every length against the bytes that remain before it reads anything; running past the
// end throws KeyFormatError with the reader's detail ("truncated" unless told otherwise).
#pragma once

#include "app/core/keys/key_bytes.h"

#include <QString>
#include <memory>
#include <openssl/types.h>
#include <string_view>

struct BignumDeleter {
    void operator()(BIGNUM* bn) const noexcept;
};
using BignumPtr = std::unique_ptr<BIGNUM, BignumDeleter>;

// Namespaced: the SSH layer has its own wire reader and writer of the same names.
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
    size_t remaining() const { return data_.size() - pos_; }
    ByteView rest() const { return data_.subspan(pos_); }

  private:
    [[noreturn]] void truncated() const;
    ByteView data_;
    size_t pos_ = 0;
    QString detail_;
};

class WireWriter {
  public:
    void u8(uint8_t v) { out_.push_back(v); }
    void u32(uint32_t v);
    void bytes(ByteView b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void string(ByteView b);
    void string(std::string_view s) {
        string(ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    }
    void mpint(const BIGNUM* bn); // SSH mpint: positive, a leading zero byte when the top bit is set
    const SecureBytes& data() const { return out_; }
    SecureBytes take() { return std::move(out_); }

  private:
    SecureBytes out_;
};

} // namespace key_wire

// Printable ASCII of at most 40 characters, else "(unreadable)": a type or cipher name from a file, shown
// only through such a filter.
QString printableName(std::string_view name);
