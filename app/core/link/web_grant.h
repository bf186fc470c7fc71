// One browser's time-limited access made by this device, as stored in the secret "web_grants" (one JSON
// array) and read back; the stream targets the relay and the browser index; and the browser's payload.
#pragma once

#include "app/core/link/device_offer.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

class Host;

enum class WebTransport { relay, phone };
QString webTransportName(WebTransport transport);
// A missing or unknown name is relay.
WebTransport webTransportFromName(const QString& name);

struct WebGrant {
    QString box;  // the link's mailbox id, also the grant's id at the relay
    QString auth; // the link's auth token
    QString name;
    qint64 until = 0; // seconds since the Unix epoch
    WebTransport transport = WebTransport::relay;
    bool view = false;
    std::vector<std::pair<QString, QString>> servers; // host id -> the agent's device id, in order
    nlohmann::ordered_json targets = nlohmann::ordered_json::array(); // the phone's stream targets {"h", "p"}

    bool expired(qint64 nowSecs = linkNowSecs()) const { return nowSecs >= until; }
    nlohmann::ordered_json toJson() const;
    // Throws std::invalid_argument for an entry that is not a grant.
    static WebGrant fromJson(const nlohmann::ordered_json& value);

    static QString encodeAll(const std::vector<WebGrant>& grants);
    // Entries that cannot be read are kept as they stand, so that rewriting the list loses none of them.
    struct Decoded {
        std::vector<WebGrant> grants;
        std::vector<nlohmann::ordered_json> unreadable;
        bool damaged = false; // the text is no JSON list at all
    };
    static Decoded decodeAll(const QString& text);
};

// The stream targets and, per host, the indexes of its targets.
struct WebTargets {
    std::vector<std::vector<int>> indexes;
    nlohmann::ordered_json targets = nlohmann::ordered_json::array();
};
// One target per host: its first address, its port and the SHA-256 of its confirmation secret.
WebTargets webRelayTargets(const std::vector<const Host*>& hosts, const std::vector<QString>& confirmSecrets);
// One target per address of each host.
WebTargets webTargets(const std::vector<const Host*>& hosts);

// The sealed payload's plain form: who sends it, view only, the end and the servers with their targets.
nlohmann::ordered_json webPayload(const QString& from, bool view, qint64 until,
                                  const std::vector<const Host*>& hosts, const WebTargets& targets);
