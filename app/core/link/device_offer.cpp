#include "app/core/link/device_offer.h"

#include "app/core/base/json_text.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/link_labels.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

// Caps the length prefix read from a key blob before the type name is sliced out of it.
constexpr int maxKeyTypeLength = 64;
constexpr int maxNameCodePoints = 64;

// sshKeyFromBlob accepts a blob only when its type name is byte-for-byte equal to one of these.
const char* const acceptedKeyTypes[] = {
    "ecdsa-sha2-nistp256",
    "ssh-ed25519",
    "sk-ssh-ed25519@openssh.com",
    "sk-ecdsa-sha2-nistp256@openssh.com",
};

// The optional text names the field or detail that failed, for example "x" or "key type ...".
[[noreturn]] void corrupted(std::optional<QString> what = std::nullopt) {
    throw DeviceLinkError(DeviceLinkProblem::corrupted, std::move(what));
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Escapes the UTF-8 bytes, not the characters: "é" (C3 A9) becomes "%C3%A9" and "a b" becomes
// "a+b". A literal "+" is not unreserved, so it becomes "%2B" and can never be read back as a
// blank.
QString encodeComponent(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (unsigned char c : text.toUtf8()) {
        if (unreserved(c))
            out += QLatin1Char(char(c));
        else if (c == ' ')
            out += QLatin1Char('+');
        else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 15]);
        }
    }
    return out;
}

// Accepts both letter cases; -1 marks a non-hex character, and decodeComponent treats that as a
// malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Collects raw bytes first and decodes UTF-8 once at the end, so a character escaped as several
// "%XX" groups comes back whole.
QString decodeComponent(const QByteArray& text) {
    QByteArray raw;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            raw += ' ';
        } else if (c == '%') {
            // The i + 2 test makes sure two characters follow the "%". "%4" at the end gives hi =
            // -1 and "%4G" gives lo = -1, and both throw; when hi is -1, lo is -1 as well, so one
            // test covers both.
            const int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
            const int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
            if (lo < 0) throw std::invalid_argument("bad percent escape");
            raw += char(hi * 16 + lo);
            // Skips the two hex digits; the loop's ++i then moves past the escape.
            i += 2;
        } else {
            raw += c;
        }
    }
    // A stateless decoder reports invalid sequences through hasError instead of carrying state, so
    // bad bytes throw rather than turn silently into replacement characters.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder(raw);
    if (decoder.hasError()) throw std::invalid_argument("not UTF-8");
    return out;
}

// Seal and open use the same label as associated data, so both sides must agree on it.
QByteArray offerAad() {
    return QByteArray(linklabel::offer);
}

// ordered_json keeps the insertion order k, x, n, p, e, which fixes the order of the link's
// parameters and of the sealed JSON text. Every value is a string, the expiry included.
nlohmann::ordered_json fieldMap(const DeviceOffer& offer) {
    // Takes the second blank-separated word of "type base64", the standard-base64 blob, which is
    // re-encoded as base64url. The blob repeats the type, and sshKeyFromBlob reads it back from
    // there.
    const QString blob = offer.key.section(QLatin1Char(' '), 1, 1);
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    m["k"] = b64url(QByteArray::fromBase64(blob.toLatin1())).toStdString();
    m["x"] = b64url(offer.x).toStdString();
    m["n"] = offer.name.toStdString();
    m["p"] = offer.platform.toStdString();
    m["e"] = std::to_string(offer.expires);
    return m;
}

} // namespace

qint64 linkNowSecs() {
    return QDateTime::currentSecsSinceEpoch();
}

QString formEncode(const std::vector<std::pair<QString, QString>>& pairs) {
    QStringList parts;
    for (const auto& [k, v] : pairs)
        parts << encodeComponent(k) + QLatin1Char('=') + encodeComponent(v);
    return parts.join(QLatin1Char('&'));
}

// Skips empty parts, so "a=1&&b=2" yields two pairs. A part without "=" gets an empty value, and
// only the first "=" splits, so "a=b=c" gives the value "b=c". Duplicates are kept in order, and
// decodeComponent's std::invalid_argument passes up to the caller.
std::vector<std::pair<QString, QString>> formDecode(const QString& query) {
    std::vector<std::pair<QString, QString>> out;
    if (query.isEmpty()) return out;
    for (const QByteArray& part : query.toUtf8().split('&')) {
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf('=');
        out.emplace_back(decodeComponent(eq < 0 ? part : part.left(eq)),
                         eq < 0 ? QString() : decodeComponent(part.mid(eq + 1)));
    }
    return out;
}

QString DeviceOffer::toUrl() const {
    std::vector<std::pair<QString, QString>> pairs{{QStringLiteral("v"), QStringLiteral("1")},
                                                   {QStringLiteral("c"), code}};
    const auto m = fieldMap(*this);
    for (const auto& [k, v] : m.items())
        pairs.emplace_back(QString::fromStdString(k), QString::fromStdString(v.get<std::string>()));
    return QStringLiteral("nuvrel://device?") + formEncode(pairs);
}

// The code is not inside the sealed text; open takes it from the secrets instead.
QString DeviceOffer::seal(const LinkSecrets& secrets) const {
    const QByteArray text = QByteArray::fromStdString(jsontext::dump(fieldMap(*this)));
    return b64url(linkcrypto::seal(secrets.offerKey, text, offerAad()));
}

// The order of the checks decides which problem is reported: a wrong scheme, host or path, or a
// bad escape, gives notDevice; then come the version, the code, the fields and finally the expiry.
DeviceOffer DeviceOffer::parseUrl(const QString& text, qint64 nowSecs) {
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("nuvrel") || url.host() != QLatin1String("device") ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        throw DeviceLinkError(DeviceLinkProblem::notDevice);
    // The raw query, read by our own codec: QUrl's decoding keeps "+".
    qsizetype q = trimmed.indexOf(QLatin1Char('?'));
    QString query = q < 0 ? QString() : trimmed.mid(q + 1);
    query = query.section(QLatin1Char('#'), 0, 0);
    QMap<QString, QString> params;
    try {
        // The first occurrence of a key wins: "v=1&v=2" reads v as "1".
        for (auto& [k, v] : formDecode(query))
            if (!params.contains(k)) params.insert(k, v);
    } catch (const std::invalid_argument&) {
        throw DeviceLinkError(DeviceLinkProblem::notDevice);
    }
    // A missing "v" reads as an empty string, so it reports unsupportedVersion.
    if (params.value(QStringLiteral("v")) != QLatin1String("1"))
        throw DeviceLinkError(DeviceLinkProblem::unsupportedVersion);
    const auto code = normalizeLinkCode(params.value(QStringLiteral("c")));
    if (!code) throw DeviceLinkError(DeviceLinkProblem::badCode);
    DeviceOffer offer = fromFields(*code, params);
    if (offer.expired(nowSecs)) throw DeviceLinkError(DeviceLinkProblem::expired);
    return offer;
}

// Only base64 and JSON errors are mapped to badPayload here; anything else thrown by
// linkcrypto::open passes up unchanged.
DeviceOffer DeviceOffer::open(const LinkSecrets& secrets, const QString& sealed, qint64 nowSecs) {
    nlohmann::ordered_json value;
    try {
        const QByteArray plain = linkcrypto::open(secrets.offerKey, unb64url(sealed), offerAad());
        value = jsontext::parse(jsontext::view(plain));
    } catch (const Base64FormatError&) {
        throw DeviceLinkError(DeviceLinkProblem::badPayload);
    } catch (const nlohmann::json::exception&) {
        throw DeviceLinkError(DeviceLinkProblem::badPayload);
    }
    // Authentic but not an object: only a peer with the code could make it, so it counts as damaged.
    if (!value.is_object()) corrupted();
    QMap<QString, QString> fields;
    // Turns each value into the same text form the link would carry: 1700000000 becomes
    // "1700000000", true becomes "true" and null becomes "null". An array or object is rejected,
    // naming its key.
    for (const auto& [k, v] : value.items()) {
        QString text;
        if (v.is_string())
            text = QString::fromStdString(v.get<std::string>());
        else if (v.is_null())
            text = QStringLiteral("null");
        else if (v.is_number() || v.is_boolean())
            text = QString::fromStdString(jsontext::dump(v));
        else
            corrupted(QString::fromStdString(k));
        fields.insert(QString::fromStdString(k), text);
    }
    // The code comes from the secrets, because the sealed text does not carry it.
    DeviceOffer offer = fromFields(secrets.code, fields);
    if (offer.expired(nowSecs)) throw DeviceLinkError(DeviceLinkProblem::expired);
    return offer;
}

// A missing "p" is allowed: cleanDeviceName turns the empty text into "device", so the platform
// becomes "device".
DeviceOffer DeviceOffer::fromFields(const QString& code, const QMap<QString, QString>& f) {
    DeviceOffer offer;
    offer.code = code;
    const QString x = f.value(QStringLiteral("x"));
    if (x.isEmpty()) corrupted(QStringLiteral("x"));
    try {
        offer.x = unb64url(x);
    } catch (const Base64FormatError&) {
        corrupted();
    }
    const QString e = f.value(QStringLiteral("e"));
    if (e.isEmpty()) corrupted(QStringLiteral("e"));
    bool ok = false;
    // ok is false for non-numbers and for values that overflow qint64.
    offer.expires = e.toLongLong(&ok, 10);
    // Digits only, with an optional minus: no blanks or "+" that toLongLong would let through.
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]+")));
    // "-5" passes this check; the callers then reject it as expired.
    if (!ok || !decimal.match(e).hasMatch()) corrupted();
    // An X25519 public key is exactly 32 bytes.
    if (offer.x.size() != 32) corrupted(QStringLiteral("x"));
    const QString k = f.value(QStringLiteral("k"));
    if (k.isEmpty()) corrupted(QStringLiteral("k"));
    QByteArray blob;
    try {
        blob = unb64url(k);
    } catch (const Base64FormatError&) {
        corrupted();
    }
    offer.key = sshKeyFromBlob(blob);
    const QString n = f.value(QStringLiteral("n"));
    if (n.isEmpty()) corrupted(QStringLiteral("n"));
    offer.name = cleanDeviceName(n);
    offer.platform = cleanDeviceName(f.value(QStringLiteral("p"))).toLower();
    return offer;
}

// An exact comparison is enough, because fromFields already lower-cased the platform.
bool isWebOffer(const DeviceOffer& offer) {
    return offer.platform == QLatin1String("web");
}

// Reads the SSH wire string at the start of the blob, a big-endian 4-byte length followed by the
// type name. For example, 00 00 00 0B "ssh-ed25519" gives typeLength 11. Nothing after the type is
// parsed, and the whole blob is re-encoded as standard base64.
QString sshKeyFromBlob(const QByteArray& blob) {
    if (blob.size() < 4) corrupted(QStringLiteral("k"));
    const auto* p = reinterpret_cast<const unsigned char*>(blob.constData());
    const quint32 typeLength = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    // Rejects a length over 64 or one that runs past the end of the blob before mid slices it.
    if (typeLength > maxKeyTypeLength || blob.size() < 4 + qsizetype(typeLength))
        corrupted(QStringLiteral("k"));
    const QByteArray type = blob.mid(4, typeLength);
    for (const char* accepted : acceptedKeyTypes)
        if (type == accepted)
            return QString::fromLatin1(type) + QLatin1Char(' ') + QString::fromLatin1(blob.toBase64());
    QString shown;
    // The type goes into a message: printable ASCII only.
    for (char c : type)
        shown += (c >= 0x20 && c < 0x7f) ? QLatin1Char(c) : QLatin1Char('?');
    // corrupted is [[noreturn]], so the function needs no return after it.
    corrupted(QStringLiteral("key type ") + shown);
}

// Counts code points, so a surrogate pair counts once. Dropped characters do not count toward the
// 64, and trimming happens after the cut, so the result can be shorter than 64.
QString cleanDeviceName(const QString& text) {
    QString kept;
    int count = 0;
    for (char32_t c : text.toUcs4()) {
        if (c <= 31 || c == 127 || c == U'"' || c == U'\'' || c == U'\\' || c == U'`') continue;
        if (count == maxNameCodePoints) break;
        kept += QString::fromUcs4(&c, 1);
        ++count;
    }
    kept = kept.trimmed();
    return kept.isEmpty() ? QStringLiteral("device") : kept;
}
