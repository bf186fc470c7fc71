// One server's files as an Fs, through an SftpClient that the file manager screen owns and closes: when it is
// gone, every operation fails with FsError::connectionLost instead of touching it.
#pragma once

#include "app/core/files/fs.h"
#include "app/core/files/partial_files.h"

#include <QPointer>
#include <map>
#include <memory>

class SftpClient;

class SftpFs : public Fs {
  public:
    // Pipelining of file content: `depth` writes or `readDepth` reads of `chunk` bytes in flight at most
    // (a file being written keeps fewer on their way where the round trip needs fewer; see WritePace).
    // Both keep more in flight than the SSH channel's window, so that the window alone bounds what is on
    // the link: a write is answered only once the server has worked through what it has queued, while the
    // window opens as soon as it has taken the bytes in. A link with latency needs the bandwidth-delay
    // product asked for ahead, and what comes back is bounded by the window anyway.
    // A server that tells its limits ("limits@openssh.com") gets requests as large as it takes, as many
    // fewer as keeps the bytes in flight the same.
    // On a distant server a file's writes are held back by the server's window for the channel (OpenSSH
    // gives 2 MiB), not by the link: one round trip then holds most of a window at the speed seen, where
    // over loopback it holds well under half a megabyte. From `spreadAt` bytes a round trip, with at least
    // `spreadLeast` bytes still to come, a file spreads its writes over up to `sessions` SFTP sessions of
    // the same connection, each with a window and a handle of the file of its own. The further sessions
    // are opened when a file first needs them and kept for later files.
    struct Window {
        uint32_t chunk = 64 * 1024;
        int depth = 64;
        uint32_t readChunk = 64 * 1024;
        int readDepth = 128;
        int sessions = 2;
        uint64_t spreadAt = 768 * 1024;
        uint64_t spreadLeast = 16 * 1024 * 1024;
    };
    // The further sessions, shared with the writers that use them.
    struct Spares;
    explicit SftpFs(SftpClient& client) : SftpFs(client, Window()) {}
    SftpFs(SftpClient& client, Window window);
    ~SftpFs() override;

    PathKind kind() const override { return PathKind::posix; }
    bool keepsModes() const override { return true; }
    NUVREL_FS_OPERATIONS;

    // Names the server ("user@host:port") and the book of this device's hidden files on servers (see
    // PartialFiles): each temporary file is noted there before it is made, and sweepLeftovers() of a later
    // session to the same server removes what an earlier one left.
    void setOrigin(QString origin, QString bookFile);
    QCoro::Task<void> sweepLeftovers();

  private:
    SftpClient& client(const QString& path) const;
    // Once per session, before the first file is opened: the window sized to what the server takes.
    QCoro::Task<void> fitWindow(QString path);
    // A file's link count, from its folder's listing (the attributes carry none); listings are kept a
    // moment, so that a folder of files written over is not listed once per file.
    QCoro::Task<std::optional<uint32_t>> linkCount(QString path);
    // Gives a new file the old one's owner and group where the server allows it.
    QCoro::Task<InPlaceReason> keepOwner(QByteArray handle, QString target);

    static constexpr qint64 linkCountLifeMs = 2000;
    struct LinkCounts {
        qint64 listedMs = 0;
        std::map<QByteArray, uint32_t> byName;
    };
    QPointer<SftpClient> client_;
    Window window_;
    std::shared_ptr<Spares> spares_;
    bool fitted_ = false;
    QString origin_;
    QString session_;
    PartialFiles book_;
    std::map<QString, LinkCounts> linkCounts_;
};
