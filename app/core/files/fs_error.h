// The failures of the file-system layer and the transfer queue, told apart by a code so that the file
// manager's screens can name them in the user's language; what() keeps the path and the system's own detail.
#pragma once

#include "app/core/base/errors.h"

#include <QString>

class FsError : public AppError {
  public:
    enum class Code {
        notFound,
        permissionDenied,
        exists,         // the target of a rename or a new folder is there already
        notAFolder,     // a file stands where a folder has to be made
        isAFolder,      // a folder stands where a file has to be written
        unsafeName,     // the destination cannot hold this name
        caseTwins,      // two names of one folder differ only in case on a destination that ignores case
        emptyTarget,    // no destination folder was given
        sizeMismatch,   // fewer or more bytes arrived than were sent
        damaged,        // writing a whole new content over a file in place stopped part-way
        connectionLost, // the server's session ended or stopped answering
        cancelled,      // outstanding requests were abandoned by a cancel
        io,             // any other refusal of the system or the server
    };

    FsError(Code code, QString path, QString detail = {});
    Code code() const { return code_; }
    const QString& path() const { return path_; }
    const QString& detail() const { return detail_; }

  private:
    Code code_;
    QString path_;
    QString detail_;
};

// Thrown inside a job to stop it; a job that ends with it is cancelled, not failed.
struct TransferCancelled {};
