// The SSH wire encoding (RFC 4251: byte, uint32, uint64, string, mpint), the one codec of the tree: the
// agent and SFTP messages here, the key files and key blobs of app/core/keys and the device keys' blobs and
// signatures of app/core/device. A bounds-checked reader whose failure is checked once at the end, and a
// writer into a QByteArray or, for key material, into any byte vector (a wiping one).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <type_traits>

namespace ssh_wire {

class WireReader {
  public:
    explicit WireReader(QByteArrayView data) : d_(data) {}

    uint8_t u8() {
        if (!need(1)) return 0;
        return static_cast<uint8_t>(d_[pos_++]);
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<uint8_t>(d_[pos_++]);
        return v;
    }
    uint64_t u64() {
        uint64_t hi = u32();
        return (hi << 32) | u32();
    }
    // The next `n` bytes in place; empty once the reader has failed.
    QByteArrayView bytes(qsizetype n) {
        if (!need(n)) return {};
        const QByteArrayView s = d_.sliced(pos_, n);
        pos_ += n;
        return s;
    }
    // A string in place, not copied.
    QByteArrayView stringView() {
        const uint32_t n = u32();
        if (!ok_ || n > uint32_t(d_.size() - pos_)) {
            ok_ = false;
            return {};
        }
        return bytes(qsizetype(n));
    }
    QByteArray string() { return stringView().toByteArray(); }
    // Passes over a string nobody reads, without copying it.
    void skipString() { stringView(); }
    QByteArrayView rest() const { return ok_ ? d_.sliced(pos_) : QByteArrayView(); }
    qsizetype remaining() const { return ok_ ? d_.size() - pos_ : 0; }
    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && pos_ == d_.size(); }

  private:
    bool need(qsizetype n) {
        if (!ok_ || n < 0 || d_.size() - pos_ < n) {
            ok_ = false;
            return false;
        }
        return true;
    }
    QByteArrayView d_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

// `Buffer`: QByteArray, or a std::vector of bytes (key material keeps its wiping allocator).
template <typename Buffer> class BasicWireWriter {
  public:
    BasicWireWriter& u8(uint8_t v) {
        const char c = static_cast<char>(v);
        return raw(QByteArrayView(&c, 1));
    }
    BasicWireWriter& u32(uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return raw(QByteArrayView(b, 4));
    }
    BasicWireWriter& u64(uint64_t v) { return u32(uint32_t(v >> 32)).u32(uint32_t(v)); }
    BasicWireWriter& string(QByteArrayView s) {
        u32(static_cast<uint32_t>(s.size()));
        return raw(s);
    }
    // `magnitude`: an unsigned big-endian number; written without leading zeros and with a 0x00 in front
    // when the top bit is set, so that it reads as positive (zero is the empty string).
    BasicWireWriter& mpint(QByteArrayView magnitude) {
        qsizetype start = 0;
        while (start < magnitude.size() && magnitude[start] == '\0')
            ++start;
        const QByteArrayView v = magnitude.sliced(start);
        const bool pad = !v.isEmpty() && (static_cast<uint8_t>(v[0]) & 0x80);
        u32(static_cast<uint32_t>(v.size() + (pad ? 1 : 0)));
        if (pad) u8(0);
        return raw(v);
    }
    BasicWireWriter& raw(QByteArrayView s) {
        if constexpr (std::is_same_v<Buffer, QByteArray>)
            d_.append(s.data(), s.size());
        else
            d_.insert(d_.end(), reinterpret_cast<const uint8_t*>(s.data()),
                      reinterpret_cast<const uint8_t*>(s.data()) + s.size());
        return *this;
    }
    const Buffer& data() const { return d_; }
    Buffer take() { return std::move(d_); }
    // The data with its uint32 length in front (agent and SFTP framing).
    Buffer framed() const {
        BasicWireWriter w;
        w.string(QByteArrayView(reinterpret_cast<const char*>(d_.data()), qsizetype(d_.size())));
        return std::move(w.d_);
    }

  private:
    Buffer d_;
};

using WireWriter = BasicWireWriter<QByteArray>;

} // namespace ssh_wire
