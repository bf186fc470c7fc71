// One server's files as an Fs, through an SftpClient that the file manager screen owns and closes: when it is
// gone, every operation fails with FsError::connectionLost instead of touching it.
#pragma once

#include "app/core/files/fs.h"

#include <QPointer>

class SftpClient;

class SftpFs : public Fs {
  public:
    // Pipelining of file content: `depth` writes or `readDepth` reads of `chunk` bytes in flight at most.
    // Reads keep more in flight: a link with latency needs the bandwidth-delay product asked for ahead, and
    // what comes back is bounded by the SSH channel's window anyway.
    struct Window {
        uint32_t chunk = 64 * 1024;
        int depth = 32;
        int readDepth = 128;
    };
    explicit SftpFs(SftpClient& client) : SftpFs(client, Window()) {}
    SftpFs(SftpClient& client, Window window);

    PathKind kind() const override { return PathKind::posix; }
    bool keepsModes() const override { return true; }
    NUVREL_FS_OPERATIONS;

    // Names the server ("user@host:port"). Temporary files that a dead link kept from being removed are
    // then remembered for the rest of the run, and sweepLeftovers() of a later session to the same server
    // removes them.
    void setOrigin(QString origin) { origin_ = std::move(origin); }
    QCoro::Task<void> sweepLeftovers();

  private:
    SftpClient& client(const QString& path) const;
    QPointer<SftpClient> client_;
    Window window_;
    QString origin_;
};
