/*
 * Turns the text of a PuTTY registry export into ImportedServers in two passes. parsePuttyReg
 * first splits the text into lines and gathers each Sessions key's values, either dword integers
 * or quoted strings, into a Session. serverOf then maps each gathered session to a server. The
 * lookups text() and integer() throw WrongType when a value has the other type, and parsePuttyReg
 * catches that for each session separately. decodeRegFile turns the raw bytes into text
 * beforehand, and parsePuttyForwards builds forward objects from the PortForwardings value through
 * forwardtext.
 */
#include "app/core/import/putty_reg.h"

#include "app/core/hosts/forward_text.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <limits>
#include <variant>

namespace {

using Value = std::variant<qint64, QString>;
using Values = QHash<QString, Value>;

// One key under Sessions: its decoded name and the values it set, keyed by the value name as
// captured between the quotes. A later line with the same value name replaces the earlier one,
// because QHash::insert overwrites.
struct Session {
    QString name;
    Values values;
};

// A value of the wrong type for what the session needs: that session is left out.
struct WrongType {};

// Gives the value of one hexadecimal digit in either case, or -1 for any other character, which
// callers read as "not a number".
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// "%" and two hexadecimal digits stand for one character; nothing else is decoded.
QString sessionName(QStringView raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // Decoding needs two more characters after the "%", so "a%4" keeps its trailing "%4" as
        // written. For example, "My%20Host" becomes "My Host".
        if (raw[i] == u'%' && i + 2 < raw.size()) {
            const int hi = hexDigit(raw[i + 1]), lo = hexDigit(raw[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += QChar(char16_t(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        // Reached for plain characters and for a "%" whose next two characters are not both
        // hexadecimal, so "%zz" stays as three characters.
        out += raw[i];
    }
    return out;
}

// A registry dword: up to eight hexadecimal digits; anything else reads as 0.
qint64 dword(QStringView digits) {
    // No digits or more than eight digits give 0 rather than an error, so a malformed dword still
    // yields an integer value. Results span 0 to 0xFFFFFFFF, which can exceed int; portOf deals
    // with that.
    if (digits.isEmpty() || digits.size() > 8) return 0;
    qint64 n = 0;
    for (const QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0) return 0;
        n = n * 16 + d;
    }
    return n;
}

// Types the data after "=". "dword:" plus hex becomes an integer. A quoted string is unescaped by
// dropping each backslash and keeping the character after it, so a doubled backslash becomes one
// and an escaped quote becomes a quote. Any other form yields nothing, and nothing is stored.
std::optional<Value> valueData(const QString& data) {
    if (data.startsWith(QLatin1String("dword:"))) {
        return Value(dword(QStringView(data).mid(6)));
    }
    if (data.size() >= 2 && data.startsWith(u'"') && data.endsWith(u'"')) {
        QString text;
        const QStringView inner = QStringView(data).mid(1, data.size() - 2);
        for (qsizetype i = 0; i < inner.size(); ++i) {
            // A backslash at the very end has nothing after it and is kept as it is.
            if (inner[i] == u'\\' && i + 1 < inner.size()) ++i;
            text += inner[i];
        }
        return Value(text);
    }
    return std::nullopt; // hex forms and deletions
}

// Returns the string value of `name`, or nothing when it is absent. Throws WrongType when the
// value is stored as an integer, which makes parsePuttyReg drop the whole session.
std::optional<QString> text(const Values& v, const QString& name) {
    const auto it = v.constFind(name);
    if (it == v.constEnd()) return std::nullopt;
    if (const QString* s = std::get_if<QString>(&*it)) return *s;
    throw WrongType{};
}

// Returns the integer value of `name`, or nothing when it is absent. Throws WrongType when the
// value is a string, with the same effect on the session as text().
std::optional<qint64> integer(const Values& v, const QString& name) {
    const auto it = v.constFind(name);
    if (it == v.constEnd()) return std::nullopt;
    if (const qint64* n = std::get_if<qint64>(&*it)) return *n;
    throw WrongType{};
}

// Unlike integer(), a missing value or a string value here is simply false and never throws, so a
// flag of the wrong type reads as unset.
bool isInteger(const Values& v, const QString& name, qint64 n) {
    const auto it = v.constFind(name);
    const qint64* got = it == v.constEnd() ? nullptr : std::get_if<qint64>(&*it);
    return got && *got == n;
}

// Narrows to int and falls back to 22 outside int's range. For example, dword:ffffffff reads as
// 4294967295 and becomes port 22. Values inside the range, negative ones included, pass through
// unchanged.
int portOf(qint64 n) {
    return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? int(n) : 22;
}

// Returns nothing for the defaults entry, for a protocol other than SSH, or when no host remains
// after splitting. Can throw WrongType through text() and integer().
std::optional<ImportedServer> serverOf(const Session& s) {
    const Values& v = s.values;
    if (s.name == QLatin1String("Default Settings")) return std::nullopt;
    const auto protocol = v.constFind(QStringLiteral("Protocol"));
    // A missing Protocol counts as SSH. A present Protocol must be the string "ssh"; an integer
    // Protocol skips the session here instead of throwing.
    if (protocol != v.constEnd()) {
        const QString* p = std::get_if<QString>(&*protocol);
        if (!p || *p != QLatin1String("ssh")) return std::nullopt;
    }
    QString host = text(v, QStringLiteral("HostName")).value_or(QString()).trimmed();
    if (host.isEmpty()) return std::nullopt;
    QString user = text(v, QStringLiteral("UserName")).value_or(QString()).trimmed();
    // A user written into HostName overrides UserName. The split is at the last "@", so "a@b@host"
    // gives user "a@b" and host "host". An "@" at position 0 ("@host") is not split, and the whole
    // text stays the host.
    if (const qsizetype at = host.lastIndexOf(u'@'); at > 0) {
        user = host.left(at);
        host = host.mid(at + 1);
        if (host.isEmpty()) return std::nullopt; // "admin@" names no server
    }
    ImportedServer out;
    out.alias = s.name;
    out.hostName = host;
    const QString key = text(v, QStringLiteral("PublicKeyFile")).value_or(QString()).trimmed();
    if (!key.isEmpty()) out.identityFile = key;
    const QString proxyHost = text(v, QStringLiteral("ProxyHost")).value_or(QString()).trimmed();
    // A jump host is built only when ProxyMethod is the integer 6 and ProxyHost is non-empty. For
    // example, user "ops", host "gw" and port 2200 give "ops@gw:2200".
    if (isInteger(v, QStringLiteral("ProxyMethod"), 6) && !proxyHost.isEmpty()) {
        QString jump;
        const QString proxyUser = text(v, QStringLiteral("ProxyUsername")).value_or(QString()).trimmed();
        if (!proxyUser.isEmpty()) jump = proxyUser + u'@';
        const int proxyPort = portOf(integer(v, QStringLiteral("ProxyPort")).value_or(22));
        // An IPv6 address needs its brackets before a port, or the port reads as part of the address.
        const bool bracket = proxyPort != 22 && proxyHost.contains(u':') && !proxyHost.startsWith(u'[');
        // For example, "fe80::1" with port 2222 becomes "[fe80::1]:2222". At port 22 no port is
        // written, so no brackets are added either.
        jump += bracket ? u'[' + proxyHost + u']' : proxyHost;
        if (proxyPort != 22) jump += u':' + QString::number(proxyPort);
        out.proxyJump = jump;
    }
    // An out-of-range PortNumber falls back to 22 through portOf, just as ProxyPort does.
    out.port = portOf(integer(v, QStringLiteral("PortNumber")).value_or(22));
    if (!user.isEmpty()) out.user = user;
    // LocalPortAcceptAll counts only when it is the integer 1; a missing or string value leaves
    // the forwards bound as written.
    out.forwards = parsePuttyForwards(text(v, QStringLiteral("PortForwardings")).value_or(QString()),
                                      isInteger(v, QStringLiteral("LocalPortAcceptAll"), 1));
    return out;
}

} // namespace

QString decodeRegFile(const QByteArray& bytes) {
    // Each pair of bytes after the mark is one UTF-16 unit, low byte first. An odd trailing byte
    // is dropped by the integer division: 7 bytes give (7-2)/2 = 2 units.
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
        const qsizetype units = (bytes.size() - 2) / 2;
        QString out(units, Qt::Uninitialized);
        for (qsizetype i = 0; i < units; ++i)
            out[i] = QChar(char16_t(uchar(bytes[2 + 2 * i]) | (uchar(bytes[3 + 2 * i]) << 8)));
        return out;
    }
    QByteArrayView rest(bytes);
    // The UTF-8 mark is stripped so it does not show up as a character at the start of the first
    // line.
    if (rest.size() >= 3 && uchar(rest[0]) == 0xEF && uchar(rest[1]) == 0xBB && uchar(rest[2]) == 0xBF)
        rest = rest.sliced(3);
    // The whole text is decoded in one call, so no partial sequence is carried over to a later
    // call.
    QStringDecoder decode(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    return decode(rest);
}

std::vector<ImportedServer> parsePuttyReg(const QString& text) {
    // A header matches only when the whole trimmed line is a bracketed key path ending in the
    // PuTTY Sessions key plus exactly one more component, compared case-insensitively. That
    // component cannot contain a backslash or "]", so deeper subkeys fail to match.
    static const QRegularExpression header(
        QStringLiteral("\\A\\[(.*)\\\\SimonTatham\\\\PuTTY\\\\Sessions\\\\([^\\\\\\]]+)\\]\\z"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // A value line is a quoted name, which may contain backslash escapes, then "=" and the data.
    // The name is kept exactly as captured, escapes included.
    static const QRegularExpression value(QStringLiteral("\\A\"((?:[^\"\\\\]|\\\\.)*)\"=(.*)\\z"),
                                          QRegularExpression::DotMatchesEverythingOption);
    std::vector<Session> sessions;
    // Maps a decoded name to its index in sessions, which keeps first-appearance order even when a
    // name repeats.
    QHash<QString, size_t> byName;
    // Null outside a usable session, so value lines there are ignored. It is re-pointed after
    // every push_back, so growth of sessions never leaves it pointing at old storage.
    Session* current = nullptr;
    qsizetype start = 0;
    // The "<=" makes a final line without a line break count. Text that ends in a break yields one
    // extra empty line, which matches nothing.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QString line = text.mid(start, end - start).trimmed();
        // CRLF counts as one break. A lone CR or LF also ends a line, so "a\r\rb" has an empty
        // line between "a" and "b".
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
        start = end + 1;
        if (line.startsWith(u'[')) {
            // Every bracketed line closes the current session first, so values under a
            // non-Sessions key never leak into the previous session.
            current = nullptr;
            const auto m = header.match(line);
            if (!m.hasMatch()) continue;
            // Raw names that decode to the same text, such as "My%20Host" and "My Host", are
            // treated as one session.
            const QString name = sessionName(m.captured(2));
            const auto it = byName.constFind(name);
            if (it == byName.constEnd()) {
                byName.insert(name, sessions.size());
                sessions.push_back({name, {}});
                current = &sessions.back();
            } else {
                current = &sessions[*it];
                current->values.clear(); // a repeated name starts again where it first stood
            }
            continue;
        }
        if (!current) continue;
        const auto m = value.match(line);
        if (!m.hasMatch()) continue;
        // Hex and deletion data are dropped by valueData, and any earlier value of the same name
        // stays in place.
        if (auto data = valueData(m.captured(2))) current->values.insert(m.captured(1), std::move(*data));
    }
    std::vector<ImportedServer> out;
    // Conversion runs only after all lines are read, so a repeated header's values are the final
    // ones.
    for (const Session& s : sessions) {
        try {
            if (auto server = serverOf(s)) out.push_back(std::move(*server));
        } catch (const WrongType&) {
            // Only this session is unusable; the others stand.
        }
    }
    return out;
}

// Trace of "4L8080=localhost:80": the "4" is dropped, "L" selects local, the listen part is "8080"
// and the target is "localhost:80".
std::vector<PortForwardPtr> parsePuttyForwards(const QString& value, bool acceptAll) {
    std::vector<PortForwardPtr> out;
    for (const QString& raw : value.split(u',')) {
        QString piece = raw.trimmed();
        // The leading 4 or 6 is removed, so both address families import as the same kind of
        // forward.
        if (piece.startsWith(u'4') || piece.startsWith(u'6')) piece.remove(0, 1);
        if (piece.isEmpty()) continue;
        ForwardKind kind;
        if (piece[0] == u'L')
            kind = ForwardKind::local;
        else if (piece[0] == u'R')
            kind = ForwardKind::remote;
        else if (piece[0] == u'D')
            kind = ForwardKind::dynamic;
        else
            continue;
        const QString forward = piece.mid(1);
        // The split is at the first "=", so a target that contains "=" keeps it. No "=" means no
        // target, as in "D1080".
        const qsizetype eq = forward.indexOf(u'=');
        const QString listen = eq < 0 ? forward : forward.left(eq);
        const std::optional<QString> target =
            eq < 0 ? std::nullopt : std::optional<QString>(forward.mid(eq + 1));
        PortForwardPtr f = forwardtext::forward(kind, listen, target);
        // A piece that forwardtext::forward rejects is skipped on its own; the rest of the list
        // still imports.
        if (!f) continue;
        // A listen text with ":" names its own bind address and keeps it. Remote forwards are
        // never widened by acceptAll.
        if (acceptAll && kind != ForwardKind::remote && !listen.contains(u':')) f->all = true;
        out.push_back(std::move(f));
    }
    return out;
}
