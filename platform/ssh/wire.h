// SSH wire encoding (RFC 4251 uint32, string, byte) for the agent and SFTP messages: a bounds-checked
// reader whose failure is checked once at the end, and a writer.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

// Namespaced: the key-file reader of the application has classes of the same names.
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
    QByteArray string() {
        uint32_t n = u32();
        if (!need(n)) return {};
        QByteArray s = d_.sliced(pos_, n).toByteArray();
        pos_ += n;
        return s;
    }
    // Passes over a string nobody reads, without copying it.
    void skipString() {
        uint32_t n = u32();
        if (need(n)) pos_ += n;
    }
    QByteArrayView rest() const { return ok_ ? d_.sliced(pos_) : QByteArrayView(); }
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

class WireWriter {
  public:
    WireWriter& u8(uint8_t v) {
        d_.append(static_cast<char>(v));
        return *this;
    }
    WireWriter& u32(uint32_t v) {
        char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        d_.append(b, 4);
        return *this;
    }
    WireWriter& u64(uint64_t v) { return u32(uint32_t(v >> 32)).u32(uint32_t(v)); }
    WireWriter& string(QByteArrayView s) {
        u32(static_cast<uint32_t>(s.size()));
        d_.append(s.data(), s.size());
        return *this;
    }
    WireWriter& raw(QByteArrayView s) {
        d_.append(s.data(), s.size());
        return *this;
    }
    const QByteArray& data() const { return d_; }
    // The data with its uint32 length in front (agent and SFTP framing).
    QByteArray framed() const {
        WireWriter w;
        w.string(d_);
        return w.d_;
    }

  private:
    QByteArray d_;
};

} // namespace ssh_wire
