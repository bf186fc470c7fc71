// The stage of the SSH benchmarks: the test sshd on 127.0.0.1 with a freshly made Ed25519 key authorized,
// our connection parameters for it, and the OpenSSH client arguments that reach it with the same key, the
// same cipher and its host key pinned, so that both sides of a comparison meet the same server.
#pragma once

#include "platform/ssh/ssh_client.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_fixture.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <sys/resource.h>

// A bench's task runs to its end within a quarter of an hour: a gibibyte at a distant server's pace.
template <typename T> T wait(QCoro::Task<T> task) {
    return nuvrel::test::wait(std::move(task), 900000);
}

class EvpIdentity;

class BenchStage {
  public:
    explicit BenchStage(QString cipher);
    // False (with the reason on stderr) when the server or the key could not be set up.
    bool prepare();

    SshdFixture& sshd() { return sshd_; }
    // Our parameters: key, cipher and the pinned host key.
    SshConnectParams params() const;
    // "-F /dev/null -i <key> ... -o Ciphers=<cipher>", without the port option (ssh and sftp spell it apart).
    QStringList opensshArgs() const;
    // user@127.0.0.1
    QString target() const;
    // The generated private key (OpenSSH format, no passphrase).
    const QString& keyPath() const { return keyPath_; }
    // Seconds for OpenSSH's sftp to run one batch against the server, its set-up included; negative on
    // failure (the reason on stderr). With `viaPort`, through a proxy listening there in front of it.
    double sftpBatch(const QString& batch, int viaPort = 0);

  private:
    QString cipher_;
    SshdFixture sshd_;
    QTemporaryDir tmp_;
    QString keyPath_;
    QString knownHosts_;
    std::shared_ptr<EvpIdentity> identity_;
};

// Processor time (user and system, milliseconds) of this process's threads (RUSAGE_SELF) or of its
// waited-for children (RUSAGE_CHILDREN).
double processorMs(int who);
