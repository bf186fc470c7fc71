/*
 * Builds ConnectOptions for a saved host and recurses through its jump host chain, giving each hop
 * options of its own in `via`. For each hop it reads the password or login identity from the given
 * sources. A shared set of visited host ids and a countdown that starts at maxJumpHosts stop loops
 * and overly long chains. When the user accepts the first key of an unpinned jump host, its
 * fingerprint is stored and the hosts are persisted.
 */
#include "app/core/connect/connect_options.h"

#include "app/core/device/device_key.h"
#include "app/core/keys/key_identity.h"
#include "app/core/keys/key_store.h"
#include "app/core/secrets/secret_store.h"
#include "platform/ssh/ssh_identity.h"

#include <memory>
#include <set>

namespace {

// The device key as an identity of the SSH layer.
class DeviceKeyIdentity final : public SshIdentity {
  public:
    // Holds a DeviceIdentity by value; sign ignores its second argument and signs with the device
    // key.
    explicit DeviceKeyIdentity(DeviceIdentity id) : id_(std::move(id)) {}
    QByteArray publicKeyBlob() const override { return id_.publicKeyBlob; }
    QString comment() const override { return id_.comment; }
    QCoro::Task<QByteArray> sign(QByteArray data, quint32) override { return id_.sign(std::move(data)); }

  private:
    DeviceIdentity id_;
};

QCoro::Task<ConnectOptions> optionsForVisited(ConnectSources sources, HostPtr host, HostTrustPrompt onTrust,
                                              HostPasswordPrompt onPassword,
                                              std::shared_ptr<std::set<QString>> visited, int jumpsLeft) {
    std::optional<QString> password;
    // The password is read under "pw_" plus the host id. Without a secret store it stays none, and
    // askPassword below may still prompt.
    if (host->auth == AuthMethod::password && sources.secrets)
        password = co_await sources.secrets->read(QStringLiteral("pw_") + host->id);
    std::optional<std::vector<std::shared_ptr<SshIdentity>>> identities;
    if (host->auth == AuthMethod::deviceKey && sources.deviceKey) {
        identities = std::vector<std::shared_ptr<SshIdentity>>{
            std::make_shared<DeviceKeyIdentity>(sources.deviceKey->identity())};
    } else if (host->auth == AuthMethod::key && host->keyId && sources.keys) {
        // A key id that the key store does not resolve leaves identities as none, not an empty
        // list.
        if (auto pair = co_await sources.keys->identity(*host->keyId))
            identities = std::vector<std::shared_ptr<SshIdentity>>{sshIdentity(std::move(*pair))};
    }
    ConnectOptions o;
    HostPtr jump = sources.hostById ? sources.hostById(host->jumpHostId) : nullptr;
    // A jump host already seen (A via B via A), or one past the countdown, is dropped without
    // error, and the current hop then connects directly.
    if (jump && jumpsLeft > 0 && !visited->count(jump->id)) {
        visited->insert(jump->id);
        HostTrustPrompt jumpTrust;
        if (onTrust) {
            // The jump host is pinned on its own answer only: a question of another hop does not count.
            jumpTrust = [onTrust, jump, persist = sources.persist, owner = sources.owner](
                            QString type, QString text, std::optional<QString> label, QString endpoint,
                            std::optional<QString> hop) -> QCoro::Task<std::optional<bool>> {
                auto answer = co_await onTrust(type, text, label, endpoint, hop);
                // Pinning needs four things: a yes, a question about this jump host by hop id, no
                // pin on it yet, and an owner still alive. persist then saves the hosts.
                if (answer.value_or(false) && hop == jump->id && !jump->fingerprint && owner) {
                    jump->fingerprint = text;
                    if (persist) co_await persist();
                }
                co_return answer;
            };
        }
        o.via = std::make_shared<ConnectOptions>(
            co_await optionsForVisited(sources, jump, jumpTrust, onPassword, visited, jumpsLeft - 1));
    }
    o.addresses = host->addresses;
    o.port = host->port;
    o.username = host->user;
    o.identities = std::move(identities);
    o.password = password;
    o.hostKey = host->fingerprint;
    o.onTrust = onTrust;
    o.label = host->name;
    o.hopId = host->id;
    if (onPassword && host->auth == AuthMethod::password)
        o.askPassword = [onPassword, host, password]() { return onPassword(host, password); };
    co_return o;
}

} // namespace

QCoro::Task<ConnectOptions> connectOptionsFor(ConnectSources sources, HostPtr host, HostTrustPrompt onTrust,
                                              HostPasswordPrompt onPassword) {
    auto visited = std::make_shared<std::set<QString>>();
    visited->insert(host->id);
    co_return co_await optionsForVisited(std::move(sources), host, std::move(onTrust), std::move(onPassword),
                                         visited, maxJumpHosts);
}
