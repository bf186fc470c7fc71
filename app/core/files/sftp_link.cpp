/*
 * Opens a server's SSH connection and SFTP session together, closes them in order, and counts file
 * manager closes still running. open asks `wanted` after each step, so a link no longer needed is
 * closed instead of returned. closeFileManager cancels the queue's jobs, waits for them, then
 * gives the link what is left of the same wait.
 */
#include "app/core/files/sftp_link.h"

#include "app/core/base/diag.h"
#include "app/core/files/transfer_queue.h"
#include "platform/ssh/sftp_client.h"
#include "platform/ssh/ssh_client.h"

#include <QElapsedTimer>

SftpLink::SftpLink(std::unique_ptr<SshClient> client, std::unique_ptr<SftpClient> sftp)
    : client_(std::move(client)), sftp_(std::move(sftp)), fs_(std::make_shared<SftpFs>(*sftp_)) {}

SftpLink::~SftpLink() = default;

QCoro::Task<std::unique_ptr<SftpLink>> SftpLink::open(OpenClient openClient, std::function<bool()> wanted) {
    std::unique_ptr<SshClient> client = co_await openClient();
    // The page may have gone during the connect; only the SSH connection exists yet.
    if (!wanted()) {
        co_await client->close();
        co_return std::unique_ptr<SftpLink>();
    }
    std::unique_ptr<SftpClient> sftp = co_await SftpClient::open(*client);
    std::unique_ptr<SftpLink> link(new SftpLink(std::move(client), std::move(sftp)));
    if (!wanted()) {
        co_await link->close();
        co_return std::unique_ptr<SftpLink>();
    }
    co_return link;
}

QCoro::Task<void> SftpLink::close(std::chrono::milliseconds settle) {
    if (sftp_ && settle.count() > 0) {
        const bool settled = co_await sftp_->settle(settle);
        if (!settled) Diag::log(QStringLiteral("files: the server left requests unanswered at close"));
    }
    if (sftp_) sftp_->shutdown();
    // The session is dropped before the connection it was opened on is closed.
    sftp_.reset();
    if (client_) co_await client_->close();
}

namespace {
int closing = 0;
}

int fileManagersClosing() {
    return closing;
}

QCoro::Task<void> closeFileManager(std::unique_ptr<TransferQueue> queue, std::unique_ptr<SftpLink> link,
                                   std::chrono::milliseconds wait) {
    ++closing;
    // Lowers the count on every way out of this coroutine, including a thrown await.
    struct Done {
        ~Done() { --closing; }
    } done;
    QElapsedTimer waited;
    waited.start();
    if (queue) {
        queue->cancelAll();
        // Kept out of the if's condition: GCC 12 mishandles a co_await there.
        const bool idle = co_await queue->waitIdle(wait);
        if (!idle) Diag::log(QStringLiteral("files: a transfer was still running at close"));
        queue.reset();
    }
    // With a wait of 3000 ms and a queue idle after 2200, the server gets 800 ms; past 3000 it is
    // clamped to 0 and close skips settling.
    const auto left = wait - std::chrono::milliseconds(waited.elapsed());
    if (link) co_await link->close(std::max(left, std::chrono::milliseconds(0)));
}
