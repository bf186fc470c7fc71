/*
 * Grants and ends browser access to agent hosts. grantWebAccess installs a time-limited key on
 * each usable host over the state's connections, registers the collected targets at the relay,
 * puts the encrypted payload in the relay box and records the grant in the store; a failure after
 * keys went in closes the relay registration and removes the keys again. Key removals that fail
 * are kept in the store as pending and retried by retryPendingRevokes, which sweepWebGrants runs
 * before ending each grant the relay reports as no longer alive. endGrant shares one run per store
 * and box among concurrent callers.
 */
#include "app/state/web_access.h"

#include "app/core/base/device_label.h"
#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/core/link/key_install.h"
#include "app/core/link/web_grant_store.h"
#include "app/state/app_state.h"
#include "platform/async/wake.h"
#include "platform/ssh/ssh_client.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

// Only the key, name and platform of the device offer go to the servers.
KeyOffer keyOffer(const DeviceOffer& offer) {
    return KeyOffer{offer.key, offer.name, offer.platform};
}

// Closes the connection whatever happened; errors of the close change nothing.
QCoro::Task<void> closeQuietly(std::unique_ptr<SshClient>& client) {
    if (!client) co_return;
    try {
        co_await client->close();
    } catch (const std::exception&) {
    }
    // Reset so a second closeQuietly on the same pointer does nothing.
    client.reset();
}

// Keeps removals that failed for the next sweep, each once.
QCoro::Task<void> keepPending(AppState& state, std::vector<PendingRevoke> failed) {
    // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
    WebGrantStore::RevokeChange keep = [failed](std::vector<PendingRevoke>& pending) {
        // A failed removal replaces any entry for the same host and device, so repeated failures
        // do not pile up copies.
        for (const PendingRevoke& f : failed) {
            std::erase_if(pending,
                          [&](const PendingRevoke& p) { return p.host == f.host && p.device == f.device; });
            pending.push_back(f);
        }
    };
    co_await state.webGrantStore().updateRevokes(std::move(keep));
}

// Removes one key; false when the host could not be reached, the command not run or the agent refused.
QCoro::Task<bool> revokeOne(AppState& state, QString hostId, QString deviceId) {
    HostPtr host = state.hostById(hostId);
    if (!host) co_return true; // nothing left to remove it from
    std::unique_ptr<SshClient> client;
    bool done = false;
    try {
        client = co_await state.openClient(host);
        done = co_await revokeWebKey(*client, deviceId); // an id the agent cannot take stays on the server
    } catch (const std::exception& e) {
        Diag::log(QStringLiteral("web access: key not removed from ") + hostId + QStringLiteral(": ") +
                  QString::fromUtf8(e.what()));
    }
    co_await closeQuietly(client);
    co_return done;
}

} // namespace

// Example: an agent host reached through a jump host, or one with an empty fingerprint, is left
// out of web access.
bool webUsable(const Host& host) {
    return host.mode == SessionMode::agent && host.fingerprint && !host.fingerprint->isEmpty() &&
           !host.jumpHostId;
}

std::vector<HostPtr> webUsableHosts(const AppState& state) {
    std::vector<HostPtr> out;
    for (const HostPtr& h : state.hosts)
        if (webUsable(*h)) out.push_back(h);
    return out;
}

QCoro::Task<WebGrantOutcome> grantWebAccess(AppState& state, WebGrantRequest request,
                                            std::function<void(const WebHostReport&)> onHost,
                                            WebAccessDeps deps) {
    // deps can replace the clock and the relay; otherwise the link clock and the state's relay are
    // used.
    const auto now = deps.now ? deps.now : std::function<qint64()>([] { return linkNowSecs(); });
    const RelayAccess relay = deps.relay ? *deps.relay : state.relay();
    const auto report = [&](WebHostReport r) {
        if (onHost) onHost(r);
    };
    // Example: 2 hours gives until = now + 7200 seconds, the same expiry for every host's key and
    // for the grant.
    const qint64 until = now() + qint64(request.hours) * 3600;
    const bool relayMode = request.transport == WebTransport::relay;
    std::vector<std::pair<QString, QString>> servers;
    std::vector<const Host*> took;
    std::vector<HostPtr> keep; // the hosts stay alive while their pointers are used
    std::vector<QString> confirmSecrets;
    for (const HostPtr& host : request.hosts) {
        if (!webUsable(*host)) continue;
        // Once the device's offer has expired no further host is tried; the hosts already done
        // stay in the grant.
        if (request.offer.expired(now())) break;
        report({host->id, LinkStatus::working, {}, false});
        std::unique_ptr<SshClient> client;
        std::exception_ptr failure;
        try {
            client = co_await state.openClient(host);
            // In relay mode each host gets its own random 32-byte secret, passed to the agent as
            // the box id, a dot and that secret.
            const QString secret = relayMode ? b64url(randomBytes(32)) : QString();
            const QString confirm = relayMode ? request.secrets.id + QLatin1Char('.') + secret : QString();
            const WebKeyResult answer =
                co_await installWebKey(*client, keyOffer(request.offer), until, confirm, request.view);
            // A relay key the agent did not confirm is removed at once, or kept pending when that
            // removal fails, and the host is reported as failed.
            if (relayMode && !answer.confirmed) {
                bool removed = false;
                try {
                    removed = co_await revokeWebKey(*client, answer.deviceId);
                } catch (const std::exception& e) {
                    Diag::log(QStringLiteral("web access: unvouched key not removed from ") + host->id +
                              QStringLiteral(": ") + QString::fromUtf8(e.what()));
                }
                co_await closeQuietly(client);
                if (!removed) {
                    std::vector<PendingRevoke> left{{host->id, answer.deviceId, until}};
                    co_await keepPending(state, std::move(left));
                }
                report({host->id, LinkStatus::failed, {}, true});
                continue;
            }
            co_await closeQuietly(client);
            // In relay mode servers, confirmSecrets and took grow in the same host order.
            servers.emplace_back(host->id, answer.deviceId);
            if (relayMode) confirmSecrets.push_back(secret);
            took.push_back(host.get());
            keep.push_back(host);
            report({host->id, LinkStatus::ok, {}, false});
            // Skips the failure path below, which only an exception reaches.
            continue;
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        co_await closeQuietly(client);
        report({host->id, LinkStatus::failed, failure, false});
    }
    WebGrantOutcome outcome;
    // No host accepted: expired if the offer ran out meanwhile, otherwise none accepted; nothing
    // was registered, so there is nothing to undo.
    if (took.empty()) {
        outcome.kind = request.offer.expired(now()) ? WebGrantOutcome::Kind::expired
                                                    : WebGrantOutcome::Kind::noneAccepted;
        co_return outcome;
    }
    const WebTargets targets = relayMode ? webRelayTargets(took, confirmSecrets) : webTargets(took);
    WebGrant grant;
    grant.box = request.secrets.id;
    grant.auth = request.secrets.auth;
    grant.name = request.offer.name;
    grant.until = until;
    grant.transport = request.transport;
    grant.view = request.view;
    grant.servers = servers;
    grant.targets = targets.targets;
    // Set once the relay holds the grant's targets, so a later failure knows to close it there.
    bool registered = false;
    try {
        co_await RelayWeb(relay).set(request.secrets, until, webTransportName(request.transport),
                                     targets.targets);
        registered = true;
        // The sender label falls back to this session's device label.
        const QString from = deps.from.isEmpty() ? sessionDeviceLabel() : deps.from;
        const json payload = webPayload(from, request.view, until, took, targets);
        co_await RelayBox(relay).put(request.secrets,
                                     encryptForDevice(request.offer, request.secrets, payload));
        WebGrantStore::Change append = [grant](std::vector<WebGrant>& list) { list.push_back(grant); };
        // The grant is stored only after the relay registration and the box both succeeded.
        co_await state.webGrantStore().update(std::move(append));
        outcome.kind = WebGrantOutcome::Kind::granted;
        outcome.count = int(took.size());
        outcome.grant = grant;
    } catch (const std::exception&) {
        outcome.kind = WebGrantOutcome::Kind::failed;
        outcome.error = std::current_exception();
    }
    if (outcome.kind == WebGrantOutcome::Kind::failed) {
        // No browser may keep a grant this device does not know, nor a key on a server.
        if (registered) {
            try {
                co_await RelayWeb(relay).close(grant.box, grant.auth);
            } catch (const std::exception& e) {
                Diag::log(QStringLiteral("web access: grant not closed at the relay: ") +
                          QString::fromUtf8(e.what()));
            }
        }
        // Keys are removed in the background; the outcome returns without waiting for them.
        spawn(revokeGrantKeys(state, servers, until));
    }
    co_return outcome;
}

// Removes keys one host at a time and answers how many could not be removed, those being kept
// pending with the grant's expiry.
QCoro::Task<int> revokeGrantKeys(AppState& state, std::vector<std::pair<QString, QString>> servers,
                                 qint64 until) {
    std::vector<PendingRevoke> failed;
    for (const auto& [hostId, deviceId] : servers)
        if (!co_await revokeOne(state, hostId, deviceId)) failed.push_back({hostId, deviceId, until});
    const int left = int(failed.size());
    if (left > 0) co_await keepPending(state, std::move(failed));
    co_return left;
}

QCoro::Task<int> retryPendingRevokes(AppState& state) {
    // Each pending removal is tried again; successes are collected and dropped from the store in
    // one update.
    const std::vector<PendingRevoke> pending = co_await state.webGrantStore().pendingRevokes();
    std::vector<PendingRevoke> done;
    for (const PendingRevoke& p : pending)
        if (co_await revokeOne(state, p.host, p.device)) done.push_back(p);
    int left = 0;
    // Entries match by host and device only; left counts what stays, including any added since the
    // read.
    WebGrantStore::RevokeChange drop = [&](std::vector<PendingRevoke>& list) {
        std::erase_if(list, [&](const PendingRevoke& p) {
            return std::any_of(done.begin(), done.end(), [&](const PendingRevoke& d) {
                return d.host == p.host && d.device == p.device;
            });
        });
        left = int(list.size());
    };
    co_await state.webGrantStore().updateRevokes(std::move(drop));
    co_return left;
}

namespace {

// One end of a grant: a second end of the same grant (the sweep and "Disconnect" at once, or a copy of the
// list from before) waits for it and takes its result instead of removing the keys again, which would fail
// on the servers and leave removals pending that nothing can carry out.
struct EndRun {
    // Fired when the run ends, successfully or not.
    nuvrel::async::Wake done;
    WebEndResult result;
};

// Process-wide map of ends in progress, keyed by store address and grant box; separate stores
// never share a run.
std::map<std::pair<const WebGrantStore*, QString>, std::shared_ptr<EndRun>>& endRuns() {
    static std::map<std::pair<const WebGrantStore*, QString>, std::shared_ptr<EndRun>> runs;
    return runs;
}

// A relay close that fails only leaves reached false; the keys are still removed and the grant
// still forgotten.
QCoro::Task<WebEndResult> runEnd(AppState& state, WebGrant grant, RelayAccess relay) {
    WebEndResult result;
    try {
        co_await RelayWeb(relay).close(grant.box, grant.auth);
        result.reached = true;
    } catch (const std::exception& e) {
        Diag::log(QStringLiteral("web access: relay not reached to end a grant: ") +
                  QString::fromUtf8(e.what()));
    }
    // keysLeft counts removals left pending, zero when every key went.
    result.keysLeft = co_await revokeGrantKeys(state, grant.servers, grant.until);
    WebGrantStore::Change forget = [box = grant.box](std::vector<WebGrant>& list) {
        std::erase_if(list, [&](const WebGrant& g) { return g.box == box; });
    };
    co_await state.webGrantStore().update(std::move(forget));
    co_return result;
}

} // namespace

QCoro::Task<WebEndResult> endGrant(AppState& state, WebGrant grant, std::optional<RelayAccess> relay) {
    const auto key = std::make_pair(&state.webGrantStore(), grant.box);
    // A second caller for the same key waits for the first and returns its result without touching
    // the relay or the servers.
    if (auto it = endRuns().find(key); it != endRuns().end()) {
        std::shared_ptr<EndRun> run = it->second;
        co_await run->done;
        co_return run->result;
    }
    auto run = std::make_shared<EndRun>();
    // A run that succeeds is never erased, so any later end of the same box returns this result
    // without running again.
    endRuns().emplace(key, run);
    // Named: GCC 12 frees a temporary of a co_await expression twice.
    RelayAccess access = relay ? std::move(*relay) : state.relay();
    try {
        run->result = co_await runEnd(state, std::move(grant), std::move(access));
    } catch (...) {
        endRuns().erase(key); // not ended: a later end tries again
        // Waiters are woken too and answer the run's result, still default here.
        run->done.fire();
        throw;
    }
    run->done.fire();
    co_return run->result;
}

QCoro::Task<std::vector<QString>> sweepWebGrants(AppState& state, std::vector<WebGrant> grants,
                                                 std::function<bool()> stillWanted,
                                                 std::function<void(const QString& box)> onEnding,
                                                 std::optional<RelayAccess> given) {
    // The given relay access is used for the checks and the ends alike.
    const RelayAccess relay = given ? std::move(*given) : state.relay();
    // Pending removals from earlier failures are retried before any check.
    co_await retryPendingRevokes(state);
    std::vector<QCoro::Task<std::optional<bool>>> asks;
    for (const WebGrant& g : grants)
        asks.push_back(RelayWeb(relay).alive(g.box, g.auth)); // all started at once
    std::vector<WebGrant> gone;
    for (size_t i = 0; i < asks.size(); ++i) {
        std::optional<bool> alive;
        try {
            // A failed or unknown answer leaves alive empty, so only a definite false ends a
            // grant.
            alive = co_await std::move(asks[i]);
        } catch (const std::exception&) {
        }
        if (alive == false) gone.push_back(grants[i]);
    }
    std::vector<QString> ended;
    for (const WebGrant& g : gone) {
        // stillWanted is asked before each end, so a sweep no longer wanted stops between grants;
        // grants already ended stay ended.
        if (stillWanted && !stillWanted()) break;
        if (onEnding) onEnding(g.box);
        co_await endGrant(state, g, relay);
        // The boxes ended are returned in the order the grants were given.
        ended.push_back(g.box);
    }
    co_return ended;
}
