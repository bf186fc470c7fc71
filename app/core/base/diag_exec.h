// One remote command on an open SSH connection, as the diagnostics shipment uses it. The SSH layer
// adapts its exec channels to this; tests use fakes.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class RemoteCommand {
  public:
    virtual ~RemoteCommand() = default; // closes the channel if it is still open
    // Writes `input` to the command's standard input, closes it and waits until the close went out.
    virtual QCoro::Task<void> send(QByteArray input) = 0;
    // Waits for the channel to end; the exit status when the server sent one.
    virtual QCoro::Task<std::optional<int>> finished() = 0;
    // Gives up on the command: closes its channel without waiting.
    virtual void abort() = 0;
};

class RemoteExec {
  public:
    virtual ~RemoteExec() = default;
    // Starts `command` on a new exec channel; completes once the channel is open.
    virtual QCoro::Task<std::unique_ptr<RemoteCommand>> start(QString command) = 0;
};
