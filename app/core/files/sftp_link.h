// The file manager's own connection to one server: an SSH connection and its SFTP session, opened together
// and closed in order (SFTP, then SSH). A page that goes while the link is being opened gets nothing: what
// was opened for it closes at once.
#pragma once

#include "app/core/files/sftp_fs.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

class SftpClient;
class SshClient;
class TransferQueue;

class SftpLink {
  public:
    using OpenClient = std::function<QCoro::Task<std::unique_ptr<SshClient>>()>;

    // Null when `wanted` answers false once the connection or the session is there (both closed by then).
    static QCoro::Task<std::unique_ptr<SftpLink>> open(OpenClient openClient, std::function<bool()> wanted);
    ~SftpLink();

    const std::shared_ptr<SftpFs>& fs() const { return fs_; }
    // Lets the requests still on their way be answered first, for at most `settle`.
    QCoro::Task<void> close(std::chrono::milliseconds settle = {});

  private:
    SftpLink(std::unique_ptr<SshClient> client, std::unique_ptr<SftpClient> sftp);
    std::unique_ptr<SshClient> client_;
    std::unique_ptr<SftpClient> sftp_;
    std::shared_ptr<SftpFs> fs_;
};

// Leaving the file manager: cancels every job, waits up to `wait` for the running one to end and for the
// server to answer what was sent last (a cancelled file's temporary file is removed while the server can
// still be reached), then closes the link (which may be null).
QCoro::Task<void> closeFileManager(std::unique_ptr<TransferQueue> queue, std::unique_ptr<SftpLink> link,
                                   std::chrono::milliseconds wait);
// How many of those closes are still running (the UI thread's count), so an exit can let them end.
int fileManagersClosing();
