/*
 * Builds the message that FsError carries out of its code, path and detail, in a fixed English
 * wording; the code, path and detail stay available separately.
 */
#include "app/core/files/fs_error.h"

namespace {

const char* codeText(FsError::Code c) {
    switch (c) {
    case FsError::Code::notFound:
        return "not found";
    case FsError::Code::permissionDenied:
        return "permission denied";
    case FsError::Code::exists:
        return "already exists";
    case FsError::Code::notAFolder:
        return "not a folder";
    case FsError::Code::isAFolder:
        return "is a folder";
    case FsError::Code::unsafeName:
        return "unsafe file name";
    case FsError::Code::caseTwins:
        return "names differ only in case";
    case FsError::Code::emptyTarget:
        return "no destination folder";
    case FsError::Code::sizeMismatch:
        return "size mismatch";
    case FsError::Code::damaged:
        return "damaged, written over in place only in part";
    case FsError::Code::connectionLost:
        return "connection lost";
    case FsError::Code::cancelled:
        return "cancelled";
    // io shares the text after the switch, which any value outside the listed codes also reaches.
    case FsError::Code::io:
        break;
    }
    return "input/output error";
}

// For example, notFound with "/a" and "No such file" gives "not found: /a (No such file)"; an
// empty path or detail leaves its part out.
QString compose(FsError::Code c, const QString& path, const QString& detail) {
    QString t = QString::fromLatin1(codeText(c));
    if (!path.isEmpty()) t += QStringLiteral(": ") + path;
    if (!detail.isEmpty()) t += QStringLiteral(" (") + detail + QLatin1Char(')');
    return t;
}

} // namespace

// The base is built first, so compose reads path and detail before the members move them away.
FsError::FsError(Code code, QString path, QString detail)
    : AppError(AppErrorCode::files, compose(code, path, detail)), code_(code), path_(std::move(path)),
      detail_(std::move(detail)) {}
