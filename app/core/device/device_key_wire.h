// The SSH wire encodings that the device keys need (RFC 4251): length-prefixed strings and mpints.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace sshwire {

inline void appendUint32(QByteArray& out, uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

inline void appendString(QByteArray& out, const QByteArray& s) {
    appendUint32(out, static_cast<uint32_t>(s.size()));
    out.append(s);
}

// `magnitude`: an unsigned big-endian number; written without leading zeros and with a 0x00 in front when
// the top bit is set, so that it reads as positive.
inline void appendMpint(QByteArray& out, const QByteArray& magnitude) {
    qsizetype start = 0;
    while (start < magnitude.size() && magnitude[start] == '\0')
        ++start;
    QByteArray v = magnitude.mid(start);
    if (!v.isEmpty() && (static_cast<unsigned char>(v[0]) & 0x80)) v.prepend('\0');
    appendString(out, v);
}

} // namespace sshwire
