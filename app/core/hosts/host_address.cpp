/*
 * Accepts a text as a server address when it passes the IPv4, the IPv6 or the host-name check,
 * tried in that order. The name check allows only letters, digits, "-" and "_" in dot-separated
 * labels, so blanks, "@" and shell characters fail it.
 */
#include "app/core/hosts/host_address.h"

#include <QHostAddress>
#include <QStringList>

namespace {

constexpr qsizetype maxNameLength = 253;
constexpr qsizetype maxLabelLength = 63;

bool isIpv4(const QString& text) {
    QHostAddress a;
    return a.setAddress(text) && a.protocol() == QHostAddress::IPv4Protocol &&
           text.split(QLatin1Char('.')).size() == 4; // "10.1" would pass QHostAddress as 10.0.0.1
}

bool isIpv6(QString text) {
    // A bracket on one side only fails; "[fe80::1]" is checked as "fe80::1".
    if (text.startsWith(QLatin1Char('[')) != text.endsWith(QLatin1Char(']'))) return false;
    if (text.startsWith(QLatin1Char('['))) text = text.mid(1, text.size() - 2);
    // A text without a colon is never taken as IPv6.
    if (!text.contains(QLatin1Char(':'))) return false;
    QHostAddress a;
    return a.setAddress(text) && a.protocol() == QHostAddress::IPv6Protocol;
}

bool isName(QString text) {
    if (text.endsWith(QLatin1Char('.'))) text.chop(1); // the root's dot
    // The 253-character name limit and 63-character label limit are counted after the trailing dot
    // is dropped.
    if (text.isEmpty() || text.size() > maxNameLength) return false;
    bool allDigits = true;
    for (const QString& label : text.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > maxLabelLength) return false;
        if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-'))) return false;
        for (QChar c : label) {
            // isLetterOrNumber is not ASCII-only, so letters from other scripts pass as well.
            if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))) return false;
            if (!c.isDigit()) allDigits = false;
        }
    }
    // "1.2.3.4.5" fails isIpv4 with five parts and, being digits and dots only, fails here too.
    return !allDigits; // digits and dots only is an IPv4 address or nothing
}

} // namespace

bool isHostAddress(const QString& text) {
    return isIpv4(text) || isIpv6(text) || isName(text);
}
