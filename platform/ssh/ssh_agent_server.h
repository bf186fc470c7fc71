// The in-process SSH agent: serves a list of identities on one end of a socket pair whose other end libssh
// uses as its agent (ssh_set_agent_socket). Runs on the UI thread; a sign request awaits the identity's
// asynchronous signer, so a signature may come from a prompt or a hardware key seconds later.
#pragma once

#include "platform/net/unique_fd.h"

#include <QByteArray>
#include <QObject>
#include <memory>
#include <vector>

class QSocketNotifier;
class SshIdentity;

class SshAgentServer : public QObject {
    Q_OBJECT
  public:
    SshAgentServer(UniqueFd fd, std::vector<std::shared_ptr<SshIdentity>> identities,
                   QObject* parent = nullptr);
    ~SshAgentServer() override;

    int signaturesServed() const { return signed_; }

  private:
    void onReadable();
    void processNext();
    void send(const QByteArray& frame);
    void flush();
    void shutdown();

    UniqueFd fd_;
    std::vector<std::shared_ptr<SshIdentity>> identities_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QByteArray in_;
    QByteArray out_;
    bool busy_ = false;
    int signed_ = 0;
};
