/*
 * Adapts SSH exec channels to the RemoteExec and RemoteCommand interfaces that Diag::ship drives.
 * start opens an exec channel. send writes the input and then sends EOF. finished waits for the
 * close and reads the exit status.
 */
#include "app/core/base/diag_ship.h"

#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_client.h"

namespace {

// Every coroutine here holds what it uses by value: Diag::ship may give up on a step and leave it running.
QCoro::Task<void> sendAll(std::shared_ptr<SshChannel> channel, QByteArray input) {
    co_await channel->write(std::move(input));
    co_await channel->sendEof();
}

// The status is read only after the close, and it is empty when the server sent none.
QCoro::Task<std::optional<int>> waitEnd(std::shared_ptr<SshChannel> channel) {
    co_await channel->waitClosed();
    co_return channel->exitStatus();
}

class SshRemoteCommand : public RemoteCommand {
  public:
    SshRemoteCommand(std::shared_ptr<SshClient> client, std::shared_ptr<SshChannel> channel)
        : client_(std::move(client)), channel_(std::move(channel)) {}
    // Closing on destruction means a command dropped mid-shipment does not leave its channel open.
    ~SshRemoteCommand() override { channel_->close(); }
    QCoro::Task<void> send(QByteArray input) override { return sendAll(channel_, std::move(input)); }
    QCoro::Task<std::optional<int>> finished() override { return waitEnd(channel_); }
    void abort() override { channel_->close(); }

  private:
    // Held so that the connection outlives the command's channel.
    std::shared_ptr<SshClient> client_;
    std::shared_ptr<SshChannel> channel_;
};

QCoro::Task<std::unique_ptr<RemoteCommand>> startOn(std::shared_ptr<SshClient> client, QString command) {
    std::shared_ptr<SshChannel> channel = co_await client->openExec(std::move(command));
    co_return std::make_unique<SshRemoteCommand>(std::move(client), std::move(channel));
}

} // namespace

SshRemoteExec::SshRemoteExec(std::shared_ptr<SshClient> client) : client_(std::move(client)) {}

QCoro::Task<std::unique_ptr<RemoteCommand>> SshRemoteExec::start(QString command) {
    return startOn(client_, std::move(command));
}

QCoro::Task<Diag::ShipResult> shipDiagnostics(std::shared_ptr<SshClient> client, QString command,
                                              QString scope, Diag& diag) {
    // The local shared pointer keeps the exec adapter alive until ship returns.
    auto exec = std::make_shared<SshRemoteExec>(std::move(client));
    co_return co_await diag.ship(*exec, std::move(command), std::move(scope));
}
