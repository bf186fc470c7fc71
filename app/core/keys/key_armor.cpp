/*
 * Parses and writes the BEGIN/END text armour of key files. findArmor splits the text into trimmed
 * lines and finds the first BEGIN line of a wanted label. It takes the colon lines right after it
 * as headers, gathers the remaining lines up to the END line into one base64 string, and decodes
 * that with decodeBase64, which the other key formats use too. The gathered base64 text is wiped
 * once it is decoded, and writeArmor wipes its encoded buffer the same way.
 */
#include "app/core/keys/key_armor.h"

#include "app/core/keys/key_errors.h"

#include <QByteArray>

namespace {

// Index in the standard base64 alphabet, or -1 for any other character, "=" included.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The lines of the text, trimmed on both sides, as views into it.
std::vector<QStringView> trimmedLines(QStringView text) {
    std::vector<QStringView> lines;
    qsizetype start = 0;
    // Both LF and CR end a line. The loop runs one past the end so that a last line without a line
    // break is kept too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
            lines.push_back(text.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    return lines;
}

bool isBeginOf(QStringView line, std::string_view label) {
    const QString want = QStringLiteral("-----BEGIN ") +
                         QString::fromLatin1(label.data(), qsizetype(label.size())) + QStringLiteral("-----");
    return line == want;
}

} // namespace

std::optional<QString> ArmorBlock::header(const QString& name) const {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

bool decodeBase64(std::string_view in, SecureBytes& out) {
    out.clear();
    // Only whole groups of four characters are accepted; an empty input decodes to nothing and
    // succeeds.
    if (in.size() % 4 != 0) return false;
    out.reserve(in.size() / 4 * 3);
    for (size_t i = 0; i < in.size(); i += 4) {
        const bool last = i + 4 == in.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = in[i + k];
            // Padding is accepted only in the last group, in its third and fourth places. So
            // "TQ==" gives the single byte 0x4D, while "T===" and "TQ=A" fail.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
            } else {
                if (pad) return false; // data after padding
                v[k] = base64Value(c);
                if (v[k] < 0) return false;
            }
        }
        // Four 6-bit values make 24 bits. One "=" drops the last byte and two drop the last two.
        const uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out.push_back(uint8_t(w >> 16));
        if (pad < 2) out.push_back(uint8_t(w >> 8));
        if (pad < 1) out.push_back(uint8_t(w));
        wipeKeyBytes(v, sizeof v);
    }
    return true;
}

bool hasArmor(QStringView text, std::string_view label) {
    for (QStringView line : trimmedLines(text))
        if (isBeginOf(line, label)) return true;
    return false;
}

std::optional<ArmorBlock> findArmor(QStringView text, std::initializer_list<std::string_view> labels) {
    const std::vector<QStringView> lines = trimmedLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        for (std::string_view label : labels) {
            if (!isBeginOf(lines[i], label)) continue;
            ArmorBlock block;
            block.label = QString::fromLatin1(label.data(), qsizetype(label.size()));
            const QString end = QStringLiteral("-----END ") + block.label + QStringLiteral("-----");
            size_t j = i + 1;
            // Headers: "Name: value" lines before the body (base64 has no colon).
            for (; j < lines.size() && lines[j].contains(u':'); ++j) {
                // Only the first colon splits the name from the value, so a value keeps any later
                // colons.
                const qsizetype colon = lines[j].indexOf(u':');
                block.headers.emplace_back(lines[j].left(colon).trimmed().toString(),
                                           lines[j].mid(colon + 1).trimmed().toString());
            }
            std::string body;
            for (; j < lines.size() && lines[j] != end; ++j) {
                for (QChar c : lines[j]) {
                    // Anything above printable ASCII marks the file as damaged, and the partial
                    // body is wiped before the throw.
                    if (c.unicode() > 0x7e) {
                        wipeKeyBytes(body.data(), body.size());
                        throw KeyFormatError(QStringLiteral("damaged file"));
                    }
                    if (!c.isSpace()) body.push_back(char(c.unicode()));
                }
            }
            // Running out of lines before the END line counts as damage, as does bad base64.
            const bool ok = j < lines.size() && decodeBase64(body, block.data);
            wipeKeyBytes(body.data(), body.size());
            if (!ok) throw KeyFormatError(QStringLiteral("damaged file"));
            return block;
        }
    }
    return std::nullopt;
}

QString writeArmor(std::string_view label, ByteView data) {
    const QString name = QString::fromLatin1(label.data(), qsizetype(label.size()));
    QByteArray b64 =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()))
            .toBase64();
    QString out = QStringLiteral("-----BEGIN ") + name + QStringLiteral("-----\n");
    for (qsizetype i = 0; i < b64.size(); i += 70) {
        out += QString::fromLatin1(b64.mid(i, 70));
        out += QLatin1Char('\n');
    }
    out += QStringLiteral("-----END ") + name + QStringLiteral("-----\n");
    wipeKeyBytes(b64.data(), size_t(b64.size()));
    return out;
}
