/*
 * Pure path helpers for both kinds of file system. They split, join and climb paths by the kind's
 * separator, judge whether a name can stand in a folder, and find names a case-blind disk would
 * merge. They also shape names and sizes for display. Nothing here touches a disk.
 */
#include "app/core/files/fs_path.h"

#include <QSet>

PathKind localPathKind() {
#ifdef Q_OS_WIN
    return PathKind::windows;
#else
    return PathKind::posix;
#endif
}

namespace fspath {

namespace {

// A lone separator stays, so "/" remains the root, while "a//" becomes "a".
QString trimSeparators(PathKind kind, QString path) {
    QChar sep = separator(kind);
    while (path.size() > 1 && path.endsWith(sep))
        path.chop(1);
    return path;
}

// Only the "C:" form, a letter and a colon with no separator.
bool isDriveOnly(const QString& p) {
    return p.size() == 2 && p[1] == QLatin1Char(':') && p[0].isLetter();
}

bool isReservedDevice(const QString& name) {
    // The device name counts with any extension ("nul.txt") and with trailing blanks before it.
    QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QSet<QString> fixed{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                     QStringLiteral("NUL")};
    if (fixed.contains(stem)) return true;
    // COM0 and LPT0 are not matched; only digits 1 to 9 are.
    return stem.size() == 4 &&
           (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
           stem[3] >= QLatin1Char('1') && stem[3] <= QLatin1Char('9');
}

} // namespace

QChar separator(PathKind kind) {
    return kind == PathKind::posix ? QLatin1Char('/') : QLatin1Char('\\');
}

QString basename(PathKind kind, const QString& path) {
    QString p = trimSeparators(kind, path);
    // The root has no name of its own.
    if (p == separator(kind)) return {};
    qsizetype at = p.lastIndexOf(separator(kind));
    return at < 0 ? p : p.mid(at + 1);
}

QString join(PathKind kind, const QString& folder, const QString& name) {
    QChar sep = separator(kind);
    // A folder that already ends in the separator gets none added, so the POSIX join of "/" and
    // "a" is "/a".
    return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

QString parent(PathKind kind, const QString& path) {
    QChar sep = separator(kind);
    QString p = trimSeparators(kind, path);
    qsizetype at = p.lastIndexOf(sep);
    // POSIX "/a/b" gives "/a", "/a" gives "/", and a path without a separator, such as "a", is
    // returned as it is.
    QString up = at < 0 ? p : at == 0 ? QString(sep) : p.left(at);
    // A drive letter alone is the drive's root: "C:\a" and "C:\" both go up to "C:\".
    if (kind == PathKind::windows && isDriveOnly(up)) up += sep;
    return up;
}

NameProblem nameProblem(PathKind kind, const QString& name) {
    if (name.isEmpty()) return NameProblem::empty;
    if (name == QLatin1String(".") || name == QLatin1String("..")) return NameProblem::dotName;
    // A slash is refused on Windows too, besides the backslash.
    if (name.contains(QLatin1Char('/')) || name.contains(separator(kind))) return NameProblem::separator;
    if (name.contains(QChar(0))) return NameProblem::nul;
    // A POSIX name only needs to avoid these few problems.
    if (kind == PathKind::posix) return NameProblem::none;
    for (QChar c : name) {
        if (c == QLatin1Char(':')) return NameProblem::colon;
        if (c.unicode() < 0x20) return NameProblem::controlChar;
        if (QStringLiteral("<>\"|?*").contains(c)) return NameProblem::forbiddenChar;
    }
    // Checked after the characters, so a name with a forbidden character reports that character
    // first.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return NameProblem::trailingDotOrBlank;
    if (isReservedDevice(name)) return NameProblem::reservedDevice;
    return NameProblem::none;
}

std::vector<std::pair<QString, QString>> caseTwins(PathKind kind, const QStringList& names) {
    std::vector<std::pair<QString, QString>> twins;
    if (kind != PathKind::windows) return twins;
    QHash<QString, QString> seen;
    for (const QString& n : names) {
        QString folded = n.toCaseFolded();
        auto it = seen.constFind(folded);
        if (it == seen.constEnd())
            seen.insert(folded, n);
        else if (*it != n)
            twins.emplace_back(*it, n);
    }
    return twins;
}

QString displayName(const QString& path) {
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        char16_t u = shown[i].unicode();
        bool paired = i > 0 && QChar::isHighSurrogate(shown[i - 1].unicode());
        // A unit in this range that follows a high surrogate is half of a real character and
        // stays; a lone one is shown as U+FFFD.
        if (u >= 0xDC80 && u <= 0xDCFF && !paired) shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QString formatSize(int64_t bytes) {
    static const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    double v = double(bytes);
    int unit = 0;
    // For example, 1536 bytes divide once to 1.5 KB; division stops at TB, so larger sizes show as
    // many TB.
    while (v >= 1024 && unit < 4) {
        v /= 1024;
        ++unit;
    }
    // Bytes are shown whole, every larger unit with one decimal: 512 gives "512 B", 1048576 gives
    // "1.0 MB".
    return QString::number(v, 'f', unit == 0 ? 0 : 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace fspath
