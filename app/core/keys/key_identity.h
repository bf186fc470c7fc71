// An imported key as a login identity of the SSH layer: the key pair behind SshIdentity, signing on the
// calling thread (the in-process agent calls it on the UI thread; a signature takes milliseconds).
#pragma once

#include "app/core/keys/key_pair.h"
#include "platform/ssh/ssh_identity.h"

#include <memory>

class KeyPairIdentity final : public SshIdentity {
  public:
    explicit KeyPairIdentity(KeyPair key) : key_(std::move(key)) {}

    QByteArray publicKeyBlob() const override { return key_.publicBlob(); }
    QString comment() const override { return key_.comment(); }
    // RSA: "rsa-sha2-512" or "rsa-sha2-256" as the agent's flags ask, plain "ssh-rsa" without them; the other
    // types ignore the flags.
    QCoro::Task<QByteArray> sign(QByteArray data, quint32 flags) override;
    const KeyPair& key() const { return key_; }

  private:
    KeyPair key_;
};

inline std::shared_ptr<SshIdentity> sshIdentity(KeyPair key) {
    return std::make_shared<KeyPairIdentity>(std::move(key));
}
