// Test identities made with OpenSSL EVP: Ed25519 and RSA keys that sign for the in-process agent, with an
// optional delay or failure so tests can stand in for a slow hardware key or a refused prompt.
#pragma once

#include "platform/ssh/ssh_identity.h"

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

class EvpIdentity : public SshIdentity {
  public:
    static std::shared_ptr<EvpIdentity> ed25519();
    static std::shared_ptr<EvpIdentity> rsa(int bits = 2048);
    // An unencrypted Ed25519 key file as ssh-keygen writes it ("openssh-key-v1"); null when it is not one.
    static std::shared_ptr<EvpIdentity> fromOpenSshEd25519(const QByteArray& fileText);
    ~EvpIdentity() override;

    QByteArray publicKeyBlob() const override { return blob_; }
    QString comment() const override { return comment_; }
    QCoro::Task<QByteArray> sign(QByteArray data, quint32 flags) override;

    // "ssh-ed25519 AAAA... comment", for authorized_keys.
    QByteArray authorizedKey() const;
    // Waits this long before signing (the UI event loop keeps running).
    std::chrono::milliseconds delay{0};
    // A signer that does not answer by itself: a sign waits until release().
    bool held = false;
    void release();
    // Runs just before signing; may throw to refuse.
    std::function<void()> beforeSign;
    int signatures = 0;
    quint32 lastFlags = 0;

  private:
    EvpIdentity(EVP_PKEY* key, QByteArray type);
    EVP_PKEY* key_;
    QByteArray type_;
    QByteArray blob_;
    QString comment_;
    std::coroutine_handle<> heldSign_;
};
