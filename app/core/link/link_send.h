// Sending chosen hosts to a new device: which hosts can go (a pinned host key on them and on every jump
// host of the way), ticking and unticking along jump chains, and the run that adds the new device's key on
// each host in turn (jump hosts first) and then seals the hosts that took it to the device through the
// relay. Screens draw the per-host marks and the result; everything outside goes through LinkSendWork.
#pragma once

#include "app/core/hosts/host.h"
#include "app/core/link/device_offer.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/link_status.h"
#include "app/core/link/relay_access.h"
#include "platform/async/owner.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class SshClient;
enum class KeyInstallOutcome; // app/core/link/key_install.h

using JumpChainOf = std::function<std::vector<HostPtr>(const Host&)>;

bool isLinkUsable(const Host& host, const JumpChainOf& chainOf);
// With `external` nothing; otherwise every usable host.
std::set<QString> initialLinkChoice(const std::vector<HostPtr>& hosts, bool external,
                                    const JumpChainOf& chainOf);
// Ticking takes the host's jump chain along; unticking drops every chosen host whose way passes through it.
void tickLinkHost(std::set<QString>& chosen, const Host& host, const JumpChainOf& chainOf);
void untickLinkHost(std::set<QString>& chosen, const Host& host, const std::vector<HostPtr>& hosts,
                    const JumpChainOf& chainOf);

// The SHA-256 fingerprint of an offer's key ("SHA256:" + unpadded base64), for the user to compare.
QString offerKeyFingerprint(const DeviceOffer& offer);

// What one host's row shows after the run reached it.
struct LinkHostState {
    LinkStatus status = LinkStatus::idle;
    std::exception_ptr error;            // failed: why the key was not added
    std::optional<QString> jumpHostName; // failed because this jump host has not taken the key
    bool restricted = false;             // ok: the key was there already, limited by the server's options
};

struct LinkSendResult {
    enum class Kind { sent, expired, nothingAccepted, deliveryFailed } kind = Kind::nothingAccepted;
    int count = 0;            // hosts sent
    std::exception_ptr error; // deliveryFailed
};

struct LinkSendWork {
    // A connection for the host (its jump hosts on the way), closed by the run.
    std::function<QCoro::Task<std::unique_ptr<SshClient>>(HostPtr host)> openClient;
    std::function<QCoro::Task<KeyInstallOutcome>(SshClient& client, const Host& host,
                                                 const DeviceOffer& offer)>
        install;
    // Seals the payload to the offer and puts it in the mailbox.
    std::function<QCoro::Task<void>(const DeviceOffer& offer, const LinkSecrets& secrets,
                                    nlohmann::ordered_json payload)>
        deliver;
    std::function<qint64()> now = &linkNowSecs;
    QString from; // this device's label
};

// The run over the chosen hosts in `hosts` order; `changed` is called after each mark changes. Once `stop`
// is requested the run ends before its next host and sends nothing.
QCoro::Task<LinkSendResult> sendToDevice(std::vector<HostPtr> hosts, std::set<QString> chosen,
                                         JumpChainOf chainOf, DeviceOffer offer, LinkSecrets secrets,
                                         LinkSendWork work,
                                         std::shared_ptr<std::map<QString, LinkHostState>> marks,
                                         std::function<void()> changed, nuvrel::async::Stop stop = {});

// The standard work: AppState's connections and relay are handed in; keys through installDeviceKey,
// delivery over the relay.
LinkSendWork standardLinkSendWork(std::function<QCoro::Task<std::unique_ptr<SshClient>>(HostPtr)> openClient,
                                  RelayAccess relay);
