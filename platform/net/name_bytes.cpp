#include "platform/net/name_bytes.h"

namespace nuvrel::net {

namespace {

// Length of the valid UTF-8 sequence at `at`, or 0 (overlong forms, surrogates and values past U+10FFFF
// are not valid).
int utf8Length(QByteArrayView b, qsizetype at, char32_t& cp) {
    const auto byte = [&](qsizetype i) { return uint8_t(b[i]); };
    uint8_t c = byte(at);
    int n;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (at + n > b.size()) return 0;
    for (int i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool isEscape(char16_t u) {
    return u >= 0xDC80 && u <= 0xDCFF;
}

} // namespace

QString nameFromBytes(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t cp = 0;
        int n = utf8Length(bytes, at, cp);
        if (n == 0) {
            out += QChar(char16_t(0xDC00 + uint8_t(bytes[at])));
            at += 1;
            continue;
        }
        out += QString::fromUcs4(&cp, 1);
        at += n;
    }
    return out;
}

QByteArray nameBytes(const QString& path) {
    QByteArray out;
    out.reserve(path.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        char16_t u = path[i].unicode();
        // A low surrogate right after a high one is half of a real character, not an escape.
        bool paired = i > 0 && QChar::isHighSurrogate(path[i - 1].unicode());
        if (!isEscape(u) || paired) continue;
        out += QStringView(path).sliced(runStart, i - runStart).toUtf8();
        out += char(u - 0xDC00);
        runStart = i + 1;
    }
    out += QStringView(path).sliced(runStart).toUtf8();
    return out;
}

} // namespace nuvrel::net
