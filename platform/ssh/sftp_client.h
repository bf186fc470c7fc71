// An SFTP version 3 client over the "sftp" subsystem channel of one SshClient, on the UI thread. Requests
// are multiplexed by id, so many can be in flight at once; SftpFileReader and SftpFileWriter keep a whole
// pipeline of reads or writes going (like OpenSSH's sftp -R 64), each with its own offset, and can stop.
#pragma once

#include "platform/async/result.h"
#include "platform/ssh/sftp_protocol.h"
#include "platform/ssh/ssh_errors.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class SshChannel;
class SshClient;

// A status other than OK from the server; code() is the SFTP status code (2: no such file).
class SftpError : public SshError {
  public:
    SftpError(uint32_t code, const std::string& what) : SshError(SshErrorKind::sftp, what), code_(code) {}
    uint32_t code() const { return code_; }
    bool noSuchFile() const { return code_ == sftp::noSuchFile; }

  private:
    uint32_t code_;
};

class SftpClient : public QObject {
  public:
    // Opens the "sftp" subsystem on client and agrees on version 3. The SftpClient must not outlive
    // the SshClient's connection in use; when the connection ends, every request fails with SshError.
    static QCoro::Task<std::unique_ptr<SftpClient>> open(SshClient& client);
    ~SftpClient() override;
    // Another session over the same connection (a channel and a server process of its own), owned by this
    // one: it goes when this one goes, and takes this one's answer limit. Null when this one went while it
    // was being opened; throws SshError as open() does, or when the connection is gone.
    QCoro::Task<QPointer<SftpClient>> openSibling();

    QCoro::Task<QString> realpath(QString path);
    QCoro::Task<sftp::Attributes> stat(QString path);
    QCoro::Task<sftp::Attributes> lstat(QString path);
    QCoro::Task<void> setstat(QString path, sftp::Attributes attrs);
    // Every entry of a folder, "." and ".." included as the server sends them.
    QCoro::Task<std::vector<sftp::Name>> readdir(QString path);
    QCoro::Task<void> mkdir(QString path);
    QCoro::Task<void> rmdir(QString path);
    QCoro::Task<void> remove(QString path);
    QCoro::Task<void> rename(QString from, QString to);
    // Whether the server named this extension in its version message (for example
    // "posix-rename@openssh.com").
    bool hasExtension(QByteArrayView name) const;
    // Renames over an existing target in one step; only when hasExtension("posix-rename@openssh.com").
    QCoro::Task<void> posixRename(QString from, QString to);
    // A server that leaves requests unanswered this long while some are waiting is taken for dead: every
    // waiting request fails with SshError and the session closes. 30 s unless changed.
    void setAnswerTimeout(std::chrono::milliseconds limit);

    // Handles. flags are sftp::OpenFlags (read; or write | create | truncate).
    QCoro::Task<QByteArray> openFile(QString path, uint32_t flags, sftp::Attributes attrs = {});
    QCoro::Task<void> closeFile(QByteArray handle);
    // Up to length bytes at offset; an empty result at the end of the file.
    QCoro::Task<QByteArray> read(QByteArray handle, uint64_t offset, uint32_t length);
    QCoro::Task<void> write(QByteArray handle, uint64_t offset, QByteArray data);

    bool isOpen() const { return channel_ != nullptr && !failed_; }
    void shutdown();
    // Waits until every request sent so far has been answered (or has failed), at most `limit`; true when
    // none is left waiting. A session about to close lets what it sent last, such as the removal of a
    // cancelled copy's temporary file, reach the server and be done.
    QCoro::Task<bool> settle(std::chrono::milliseconds limit);

    // Sends one request and returns the pending answer without waiting for it (used by the pipelines).
    nuvrel::async::Promise<sftp::Response> send(uint8_t type, QByteArray fields);
    // A WRITE of data at offset, the same way; the data is copied once, into the request.
    nuvrel::async::Promise<sftp::Response> sendWrite(const QByteArray& handle, uint64_t offset,
                                                     QByteArrayView data);

  private:
    explicit SftpClient(std::unique_ptr<SshChannel> channel);
    void onData(const QByteArray& bytes);
    nuvrel::async::Promise<sftp::Response> enqueue(uint32_t id, QByteArray frame);
    void failAll(const QString& why);
    QCoro::Task<sftp::Response> request(uint8_t type, QByteArray fields);

    std::unique_ptr<SshChannel> channel_;
    QPointer<SshClient> connection_;
    sftp::ResponseStream stream_;
    uint32_t nextId_ = 1;
    std::unordered_map<uint32_t, nuvrel::async::Promise<sftp::Response>> waiting_;
    nuvrel::async::Promise<sftp::Response> version_;
    bool failed_ = false;
    QString failure_;
    std::vector<std::pair<QByteArray, QByteArray>> extensions_;
    // The last time an answer came, or a request was sent while none was waiting.
    qint64 lastAnswerMs_ = 0;
    std::chrono::milliseconds answerTimeout_{30000};
    QTimer* answerWatch_ = nullptr;
    void checkAnswers();
    struct Settle;
    std::vector<std::weak_ptr<Settle>> settles_;
    void wakeSettled();
};

// Reads one open file from its start to its end in order, with up to `depth` reads of `chunk` bytes in
// flight; short reads are continued where they stopped.
class SftpFileReader {
  public:
    SftpFileReader(SftpClient& client, QByteArray handle, uint32_t chunk = 32768, int depth = 64);
    // The next bytes in file order; nullopt at the end of the file.
    QCoro::Task<std::optional<QByteArray>> next();
    // Stops issuing reads; answers still on their way are dropped.
    void cancel();

  private:
    struct Slot {
        uint64_t offset;
        uint32_t length;
        nuvrel::async::Promise<sftp::Response> answer;
    };
    void fill();
    SftpClient& client_;
    QByteArray handle_;
    uint32_t chunk_;
    int depth_;
    uint64_t nextOffset_ = 0;
    bool eof_ = false;
    bool cancelled_ = false;
    std::deque<Slot> slots_;
};

// Writes one open file from offset 0 on, with up to `depth` writes of at most `chunk` bytes in flight.
class SftpFileWriter {
  public:
    SftpFileWriter(SftpClient& client, QByteArray handle, uint32_t chunk = 32768, int depth = 64);
    // Queues data at the current offset; waits only while `depth` writes are unanswered. Throws the first
    // refusal of the server.
    QCoro::Task<void> write(QByteArray data);
    // Waits for every write to be answered.
    QCoro::Task<void> finish();
    void cancel();
    uint64_t offset() const { return offset_; }

  private:
    QCoro::Task<void> awaitOldest();
    SftpClient& client_;
    QByteArray handle_;
    uint32_t chunk_;
    int depth_;
    uint64_t offset_ = 0;
    bool cancelled_ = false;
    std::deque<nuvrel::async::Promise<sftp::Response>> inFlight_;
};
