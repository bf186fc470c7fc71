// Path and name rules of the two kinds of file system: the server's (slash-separated, any byte but "/" and
// NUL in a name) and the Windows disk's (backslash, drive roots, names Windows cannot hold). Pure functions
// of the kind, so both sides are tested on any machine.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

enum class PathKind { posix, windows };

// The kind of this machine's own disk.
PathKind localPathKind();

namespace fspath {

QChar separator(PathKind kind);
QString basename(PathKind kind, const QString& path);
QString join(PathKind kind, const QString& folder, const QString& name);
QString parent(PathKind kind, const QString& path);

enum class NameProblem {
    none,
    empty,
    dotName,   // "." or ".."
    separator, // a slash (both kinds) or a backslash (Windows)
    nul,
    colon,          // Windows: a drive or stream marker
    reservedDevice, // Windows: CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case, with any extension
    trailingDotOrBlank,
    forbiddenChar, // Windows: < > " | ? *
    controlChar,   // Windows: U+0001 to U+001F
};
NameProblem nameProblem(PathKind kind, const QString& name);
inline bool isSafeName(PathKind kind, const QString& name) {
    return nameProblem(kind, name) == NameProblem::none;
}
// Pairs of names that one folder on a disk that ignores case cannot hold side by side (Windows only).
std::vector<std::pair<QString, QString>> caseTwins(PathKind kind, const QStringList& names);

// A name or path as the user reads it: the stand-ins of bytes that were no text (see sftp::decodePath)
// shown as U+FFFD.
QString displayName(const QString& path);

// "512 B", "1.5 KB", "1.0 MB", ... up to TB.
QString formatSize(int64_t bytes);

// The permission bits a panel shows (rwx of owner, group, others) out of the twelve an entry keeps.
inline uint32_t shownMode(uint32_t mode) {
    return mode & 0777;
}

} // namespace fspath
