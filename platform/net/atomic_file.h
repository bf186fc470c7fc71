// Replaces a file whole or not at all: a temporary sibling "<target>.<hex>.tmp" is written, flushed to disk
// and renamed over the target, and the folder is flushed so that a power cut cannot bring back the old file;
// a failure removes the temporary file and leaves the target as it was. The
// JSON writer (app/core/base/json_file) and the fallback secrets file (app/core/secrets) call it. The POSIX
// build is atomic_file_posix.cpp; on Windows the rename is MoveFileExW(MOVEFILE_REPLACE_EXISTING).
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace nuvrel::net {

// Picks the number in a temporary file's name.
using TempSuffixSource = std::function<uint32_t()>;

struct AtomicReplaceOptions {
    // Mode 0600 from the temporary file's creation on. Otherwise the replaced file's mode is kept, and a
    // new file gets 0644, whatever the umask.
    bool ownerOnly = false;
    // Random numbers when empty.
    TempSuffixSource suffix;
};

struct AtomicReplaceFailure {
    enum class Step {
        folder,  // the target's folder could not be made
        create,  // the temporary file could not be created
        write,   // writing, flushing or closing the temporary file failed
        replace, // the rename over the target failed
    };
    Step step;
    int code;          // errno
    QString temporary; // the temporary file's path; empty at the folder step
};

// Makes the target's folder when it is missing. Nothing is thrown: a failure says which step failed, and
// the callers give it their own error types.
[[nodiscard]] std::optional<AtomicReplaceFailure> atomicReplace(const QString& path, QByteArrayView bytes,
                                                                const AtomicReplaceOptions& options = {});

// Removes what replaces of `path` killed half-way left beside it: regular files named "<file name>.<hex>.tmp"
// with the hex part as a replace makes it (lower case, no leading zero, at most 8 digits). Links, folders and
// other names are left alone. Returns how many were removed.
int removeReplaceLeftovers(const QString& path);

} // namespace nuvrel::net
