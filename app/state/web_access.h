// Letting a browser into agent sessions and ending that again: the grant procedure (browser keys on the
// chosen servers, the grant at the relay, the sealed payload, the stored grant; every step after the relay
// has the grant undone there if a later one fails), ending a grant (relay, keys, storage), removing a
// grant's keys with the failures kept for the next sweep, and the sweep itself.
#pragma once

#include "app/core/hosts/host.h"
#include "app/core/link/device_offer.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/link_status.h"
#include "app/core/link/relay_client.h"
#include "app/core/link/web_grant.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <optional>

class AppState;

// Agent hosts with a pinned key and no jump host: the relay or the bridge reaches them directly.
bool webUsable(const Host& host);
std::vector<HostPtr> webUsableHosts(const AppState& state);

// How one host fared: its mark and, when failed, why (an error, or the agent could not vouch).
struct WebHostReport {
    QString hostId;
    LinkStatus status = LinkStatus::idle;
    std::exception_ptr error;
    bool couldNotVouch = false;
};

struct WebGrantRequest {
    DeviceOffer offer;
    LinkSecrets secrets;
    std::vector<HostPtr> hosts; // the chosen usable hosts, in list order
    int hours = 4;
    bool view = false;
    WebTransport transport = WebTransport::relay;
};

struct WebGrantOutcome {
    enum class Kind { granted, failed, expired, noneAccepted };
    Kind kind = Kind::noneAccepted;
    int count = 0;
    std::exception_ptr error;      // for failed
    std::optional<WebGrant> grant; // for granted
};

struct WebAccessDeps {
    std::optional<RelayAccess> relay; // the state's when empty
    std::function<qint64()> now;      // seconds since the epoch; the system's when empty
    // The label the browser sees as the sender; sessionDeviceLabel when empty.
    QString from;
};

QCoro::Task<WebGrantOutcome> grantWebAccess(AppState& state, WebGrantRequest request,
                                            std::function<void(const WebHostReport&)> onHost,
                                            WebAccessDeps deps = {});

// What ending a grant did: whether the relay was reached, and the servers whose key is still there (they
// are retried at the next sweep).
struct WebEndResult {
    bool reached = false;
    int keysLeft = 0;
};
// `relay` is the state's when empty (so too for the sweep).
QCoro::Task<WebEndResult> endGrant(AppState& state, WebGrant grant, std::optional<RelayAccess> relay = {});

// Removes the keys named in `servers`; a host that cannot be reached keeps its removal pending until the
// key expires there (`until`). Answers the number left pending.
QCoro::Task<int> revokeGrantKeys(AppState& state, std::vector<std::pair<QString, QString>> servers,
                                 qint64 until);
// Retries the pending removals; answers how many are still pending.
QCoro::Task<int> retryPendingRevokes(AppState& state);

// The sweep: pending removals first, then every grant asked at the relay at once; those it no longer
// knows are ended one after another while `stillWanted` says so. Answers the boxes that were ended.
QCoro::Task<std::vector<QString>> sweepWebGrants(AppState& state, std::vector<WebGrant> grants,
                                                 std::function<bool()> stillWanted,
                                                 std::function<void(const QString& box)> onEnding = {},
                                                 std::optional<RelayAccess> relay = {});
