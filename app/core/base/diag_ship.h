// The diagnostics shipment over a real SSH connection: exec channels adapted to Diag's RemoteExec, and one
// shipment of the log's new lines to the agent's "applog". An agent session's loop calls it every 3 s while
// connected; it borrows the connection and never closes it.
#pragma once

#include "app/core/base/diag.h"
#include "app/core/base/diag_exec.h"

#include <QCoro/QCoroTask>
#include <memory>

class SshClient;

class SshRemoteExec : public RemoteExec {
  public:
    explicit SshRemoteExec(std::shared_ptr<SshClient> client);
    // The command keeps the connection alive for as long as it is held.
    QCoro::Task<std::unique_ptr<RemoteCommand>> start(QString command) override;

  private:
    std::shared_ptr<SshClient> client_;
};

// `command` is the agent's "applog"; `scope` is the host the connection leads to: only its own lines and the
// unscoped ones are sent.
QCoro::Task<Diag::ShipResult> shipDiagnostics(std::shared_ptr<SshClient> client, QString command,
                                              QString scope, Diag& diag = Diag::instance());
