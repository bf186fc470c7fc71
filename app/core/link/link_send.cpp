/*
 * Decides which hosts may go to a new device and runs the send. isLinkUsable and initialLinkChoice
 * pick hosts whose own key and every jump host's key are pinned. tickLinkHost and untickLinkHost
 * keep a choice closed along jump chains. sendToDevice installs the offer's key host by host in
 * linkSendOrder's order, writes each row into the shared marks map and calls changed after each
 * write, then seals every host that took the key into one payload for deliver.
 */
#include "app/core/link/link_send.h"

#include "app/core/base/device_label.h"
#include "app/core/link/key_install.h"
#include "app/core/link/link_payload.h"
#include "app/core/link/relay_client.h"
#include "platform/ssh/ssh_client.h"

#include <QCryptographicHash>
#include <nlohmann/json.hpp>

// A host without a pinned fingerprint is refused, and so is a host with any jump host lacking one;
// an empty chain leaves only the host's own check.
bool isLinkUsable(const Host& host, const JumpChainOf& chainOf) {
    if (!host.fingerprint) return false;
    for (const HostPtr& jump : chainOf(host))
        if (!jump->fingerprint) return false;
    return true;
}

std::set<QString> initialLinkChoice(const std::vector<HostPtr>& hosts, bool external,
                                    const JumpChainOf& chainOf) {
    std::set<QString> chosen;
    if (external) return chosen;
    for (const HostPtr& h : hosts)
        if (isLinkUsable(*h, chainOf)) chosen.insert(h->id);
    return chosen;
}

void tickLinkHost(std::set<QString>& chosen, const Host& host, const JumpChainOf& chainOf) {
    chosen.insert(host.id);
    for (const HostPtr& jump : chainOf(host))
        chosen.insert(jump->id);
}

void untickLinkHost(std::set<QString>& chosen, const Host& host, const std::vector<HostPtr>& hosts,
                    const JumpChainOf& chainOf) {
    // Every chosen host whose jump chain lists the unticked host is dropped too; hosts not chosen
    // are skipped without asking for their chain.
    chosen.erase(host.id);
    for (const HostPtr& h : hosts) {
        if (!chosen.count(h->id)) continue;
        for (const HostPtr& jump : chainOf(*h))
            if (jump->id == host.id) chosen.erase(h->id);
    }
}

QString offerKeyFingerprint(const DeviceOffer& offer) {
    // The key line's second blank-separated field is the base64 key blob; the hash is taken over
    // its decoded bytes, so the type and comment fields never affect the fingerprint.
    const QByteArray blob = QByteArray::fromBase64(offer.key.section(QLatin1Char(' '), 1, 1).toLatin1());
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::OmitTrailingEquals));
}

QCoro::Task<LinkSendResult> sendToDevice(std::vector<HostPtr> hosts, std::set<QString> chosen,
                                         JumpChainOf chainOf, DeviceOffer offer, LinkSecrets secrets,
                                         LinkSendWork work,
                                         std::shared_ptr<std::map<QString, LinkHostState>> marks,
                                         std::function<void()> changed, nuvrel::async::Stop stop) {
    std::vector<HostPtr> picked;
    for (const HostPtr& h : hosts)
        if (chosen.count(h->id)) picked.push_back(h);
    // Ids of hosts that accepted the key in this run; a host is tried only when all its jump hosts
    // are in here.
    std::set<QString> took;
    std::vector<HostPtr> sent;
    for (const HostPtr& host : linkSendOrder(picked, chainOf)) {
        // A stop returns an empty result (nothingAccepted, count 0) at once, skipping the delivery
        // of hosts already done.
        if (stop.requested()) co_return LinkSendResult{};
        // Expiry only stops further hosts; the hosts already sent are still delivered below.
        if (offer.expired(work.now())) break;
        LinkHostState& mark = (*marks)[host->id];
        HostPtr blocking;
        // The first jump host not in took blocks the host; a jump host left out of the choice
        // never enters took, so it always blocks.
        for (const HostPtr& jump : chainOf(*host))
            if (!took.count(jump->id)) {
                blocking = jump;
                break;
            }
        if (blocking) {
            mark = LinkHostState{LinkStatus::failed, nullptr, blocking->name};
            changed();
            continue;
        }
        mark = LinkHostState{LinkStatus::working};
        changed();
        std::exception_ptr failure;
        KeyInstallOutcome outcome = KeyInstallOutcome::added;
        // The client is closed even when install throws; an open or close failure is kept only
        // when install did not fail, so the row shows the install's error first.
        try {
            std::unique_ptr<SshClient> client = co_await work.openClient(host);
            try {
                outcome = co_await work.install(*client, *host, offer);
            } catch (...) {
                failure = std::current_exception();
            }
            co_await client->close();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        LinkHostState& after = (*marks)[host->id];
        if (failure) {
            after = LinkHostState{LinkStatus::failed, failure};
        } else {
            after = LinkHostState{LinkStatus::ok};
            // A key that was already there limited by the server's options still counts as
            // accepted and is sent.
            after.restricted = outcome == KeyInstallOutcome::presentRestricted;
            took.insert(host->id);
            sent.push_back(host);
        }
        changed();
    }
    LinkSendResult result;
    if (stop.requested()) co_return result;
    // With nothing sent, the result is expired if the offer ran out, even during the last host's
    // install, and nothingAccepted otherwise.
    if (sent.empty()) {
        result.kind =
            offer.expired(work.now()) ? LinkSendResult::Kind::expired : LinkSendResult::Kind::nothingAccepted;
        co_return result;
    }
    nlohmann::ordered_json servers = nlohmann::ordered_json::array();
    for (const HostPtr& h : sent)
        servers.push_back(hostToLink(*h));
    nlohmann::ordered_json payload = {{"v", 1}, {"from", work.from.toStdString()}, {"servers", servers}};
    try {
        co_await work.deliver(offer, secrets, std::move(payload));
        result.kind = LinkSendResult::Kind::sent;
        result.count = int(sent.size());
    } catch (...) {
        // A failed delivery leaves count at 0 even though the keys were installed; the marks still
        // show every ok host.
        result.kind = LinkSendResult::Kind::deliveryFailed;
        result.error = std::current_exception();
    }
    co_return result;
}

LinkSendWork standardLinkSendWork(std::function<QCoro::Task<std::unique_ptr<SshClient>>(HostPtr)> openClient,
                                  RelayAccess relay) {
    LinkSendWork work;
    work.openClient = std::move(openClient);
    work.install = [](SshClient& client, const Host& host,
                      const DeviceOffer& offer) -> QCoro::Task<KeyInstallOutcome> {
        KeyOffer key{offer.key, offer.name, offer.platform}; // named: no temporary inside the co_await
        co_return co_await installDeviceKey(client, host, std::move(key));
    };
    work.deliver = [relay = std::move(relay)](const DeviceOffer& offer, const LinkSecrets& secrets,
                                              nlohmann::ordered_json payload) -> QCoro::Task<void> {
        const QString sealed = encryptForDevice(offer, secrets, payload);
        co_await RelayBox(relay).put(secrets, sealed);
    };
    work.from = sessionDeviceLabel();
    return work;
}
