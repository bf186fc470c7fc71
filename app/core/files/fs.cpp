/*
 * Builds the hidden names that a write in progress and an old file set aside take beside their
 * target, and recognizes them again; also holds the order in which listings are sorted. A name's
 * length is measured in the units its file system limits, so a shortened sibling still fits in one
 * name.
 */
#include "app/core/files/fs.h"

#include "platform/ssh/sftp_protocol.h"

#include <QRandomGenerator>

namespace {
const QLatin1String tempMark(".nvpart-");
const QLatin1String asideMark(".nvold-");

// Windows names are counted in UTF-16 units, server names by the length of their encoded form from
// sftp::encodePath.
qsizetype unitsOf(PathKind kind, QStringView name) {
    return kind == PathKind::windows ? name.size() : sftp::encodePath(name.toString()).size();
}

// "." + name + mark + a random suffix, with the name cut (never inside a character) so that the whole stays
// within one name's limit.
QString hiddenSibling(PathKind kind, const QString& target, QLatin1String mark) {
    const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
    const QString tail = mark + suffix;
    QString name = fspath::basename(kind, target);
    // One unit goes to the leading dot. The tail is the 8-character mark plus at most 13 base-36
    // digits of a 64-bit number, so at most 21 units, which leaves the name at least 233.
    const qsizetype room = maxNameUnits - 1 - unitsOf(kind, tail);
    while (!name.isEmpty() && unitsOf(kind, name) > room) {
        qsizetype cut = name.size() - 1;
        // When the last unit is the low half of a surrogate pair, the cut also drops the high
        // half, so a character is never split.
        if (cut > 0 && name[cut].isLowSurrogate() && name[cut - 1].isHighSurrogate()) --cut;
        name.truncate(cut);
    }
    return fspath::join(kind, fspath::parent(kind, target), QLatin1Char('.') + name + tail);
}

} // namespace

bool fsOrder(const FsEntry& a, const FsEntry& b) {
    // A folder always comes before a file, whatever their names.
    if (a.isDir != b.isDir) return a.isDir;
    return a.name.toLower() < b.name.toLower();
}

QString temporarySibling(PathKind kind, const QString& target) {
    return hiddenSibling(kind, target, tempMark);
}

QString asideSibling(PathKind kind, const QString& target) {
    return hiddenSibling(kind, target, asideMark);
}

bool isTemporarySibling(const QString& name) {
    // The marks may stand anywhere after the leading dot, so any dotted name that contains one
    // counts.
    return name.startsWith(QLatin1Char('.')) && (name.contains(tempMark) || name.contains(asideMark));
}
