// Reads a small file whole the OS way, for the fallback secrets file of app/core/secrets: nothing of its
// content is left in scratch memory, and a file that others may read is narrowed to its owner on the way.
// The POSIX build is file_read_posix.cpp.
#pragma once

#include <QByteArray>
#include <QString>

namespace nuvrel::net {

struct FileRead {
    enum class Status { read, missing, failed };
    Status status = Status::read;
    int code = 0; // errno when failed
};

struct FileReadOptions {
    // A file with any group or other mode bits is made 0600.
    bool narrowToOwner = false;
};

// The file's bytes go into `out`; on a failure `out` is wiped and left empty.
FileRead readWholeFile(const QString& path, QByteArray& out, const FileReadOptions& options = {});

} // namespace nuvrel::net
