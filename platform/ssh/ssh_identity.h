// A key that can log in: its SSH public-key blob, a comment, and an asynchronous signer. The device key,
// imported keys and the hardware key all implement it; the private half never reaches libssh, which only
// talks to the in-process agent (ssh_agent_server.h) that calls sign() on the UI thread.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class SshIdentity {
  public:
    // Agent signature flags (the agent protocol's SSH_AGENT_RSA_SHA2_256 and _512).
    static constexpr quint32 rsaSha2_256 = 2;
    static constexpr quint32 rsaSha2_512 = 4;

    virtual ~SshIdentity() = default;
    // The public key in SSH wire form (string key type, then the key's fields).
    virtual QByteArray publicKeyBlob() const = 0;
    virtual QString comment() const = 0;
    // The SSH signature blob (string algorithm name, string signature) over data. May take long (a prompt,
    // a hardware key); a failure is thrown and makes the server see a refused signature.
    virtual QCoro::Task<QByteArray> sign(QByteArray data, quint32 flags) = 0;
};
