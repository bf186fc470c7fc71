/*
 * Turns browser grants into JSON and back, and builds the stream targets and plain payload handed
 * to a browser. toJson and fromJson work on one grant, and fromJson throws std::invalid_argument
 * through bad() when a required field is missing or has the wrong type. decodeAll uses fromJson on
 * every entry of a stored list and keeps the entries that fail as raw JSON, so the store can write
 * them back beside encodeAll's output. webRelayTargets and webTargets flatten hosts into one
 * target array with per-host indexes, and webPayload attaches those indexes to each host's link
 * JSON.
 */
#include "app/core/link/web_grant.h"

#include "app/core/base/json_text.h"
#include "app/core/hosts/host.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/link_payload.h"

#include <stdexcept>

namespace {

using json = nlohmann::ordered_json;

QString text(const json& v) {
    return QString::fromStdString(v.get<std::string>());
}

[[noreturn]] void bad(const char* what) {
    throw std::invalid_argument(what);
}

} // namespace

QString webTransportName(WebTransport transport) {
    return transport == WebTransport::phone ? QStringLiteral("phone") : QStringLiteral("relay");
}

WebTransport webTransportFromName(const QString& name) {
    return name == QLatin1String("phone") ? WebTransport::phone : WebTransport::relay;
}

json WebGrant::toJson() const {
    json o = json::object();
    o["box"] = box.toStdString();
    o["auth"] = auth.toStdString();
    o["name"] = name.toStdString();
    o["until"] = until;
    o["transport"] = webTransportName(transport).toStdString();
    if (view) o["view"] = true;
    json s = json::object();
    for (const auto& [host, device] : servers)
        s[host.toStdString()] = device.toStdString();
    o["servers"] = s;
    // Targets are written only for the phone transport, so a relay grant's targets are lost on a
    // save and load.
    if (transport == WebTransport::phone) {
        json t = json::array();
        for (const json& target : targets)
            t.push_back(json{{"h", target.at("h")}, {"p", target.at("p")}});
        o["targets"] = t;
    }
    return o;
}

WebGrant WebGrant::fromJson(const json& v) {
    if (!v.is_object()) bad("grant");
    WebGrant g;
    // A missing optional key gives an empty QString, but a key that is present and not a string
    // throws even when it is optional, as "name" is.
    const auto str = [&](const char* key, bool required) {
        auto it = v.find(key);
        if (it == v.end()) {
            if (required) bad(key);
            return QString();
        }
        if (!it->is_string()) bad(key);
        return text(*it);
    };
    g.box = str("box", true);
    g.auth = str("auth", true);
    g.name = str("name", false);
    auto until = v.find("until");
    // The end time must be a JSON integer; a value such as 22.0 is rejected.
    if (until == v.end() || !until->is_number_integer()) bad("until");
    g.until = until->get<qint64>();
    auto transport = v.find("transport");
    // A missing or non-string transport falls back to relay instead of failing the grant, and view
    // is true only for a real boolean true.
    g.transport = transport != v.end() && transport->is_string() ? webTransportFromName(text(*transport))
                                                                 : WebTransport::relay;
    auto view = v.find("view");
    g.view = view != v.end() && view->is_boolean() && view->get<bool>();
    if (auto servers = v.find("servers"); servers != v.end()) {
        if (!servers->is_object()) bad("servers");
        for (const auto& [host, device] : servers->items()) {
            if (!device.is_string()) bad("servers");
            g.servers.emplace_back(QString::fromStdString(host), text(device));
        }
    }
    if (auto targets = v.find("targets"); targets != v.end()) {
        if (!targets->is_array()) bad("targets");
        for (const json& t : *targets) {
            if (!t.is_object() || !t.contains("h") || !t["h"].is_string() || !t.contains("p") ||
                !t["p"].is_number_integer())
                bad("targets");
            // Only "h" and "p" are copied, so any other key on a target (such as "c") is dropped.
            g.targets.push_back(json{{"h", t["h"]}, {"p", t["p"]}});
        }
    }
    return g;
}

QString WebGrant::encodeAll(const std::vector<WebGrant>& grants) {
    json list = json::array();
    for (const WebGrant& g : grants)
        list.push_back(g.toJson());
    return QString::fromStdString(jsontext::dump(list));
}

WebGrant::Decoded WebGrant::decodeAll(const QString& text) {
    Decoded d;
    // Empty text means no grants and is not counted as damaged.
    if (text.isEmpty()) return d;
    json list = jsontext::parseOrDiscard(text.toStdString());
    if (list.is_discarded() || !list.is_array()) {
        d.damaged = true;
        return d;
    }
    // Entries are walked by reference so that an unreadable one can be moved into the result
    // without a copy.
    for (json& entry : list) {
        try {
            d.grants.push_back(fromJson(entry));
        } catch (const std::exception&) {
            d.unreadable.push_back(std::move(entry));
        }
    }
    return d;
}

WebTargets webRelayTargets(const std::vector<const Host*>& hosts,
                           const std::vector<QString>& confirmSecrets) {
    WebTargets t;
    for (size_t i = 0; i < hosts.size(); ++i) {
        const Host& h = *hosts[i];
        // A host without a matching secret has an empty secret hashed, and a host without
        // addresses gets an empty "h" from value(0); each host owns exactly its own index, so the
        // third host gets [2].
        const QString secret = i < confirmSecrets.size() ? confirmSecrets[i] : QString();
        t.indexes.push_back({int(i)});
        t.targets.push_back(json{{"h", h.addresses.value(0).toStdString()},
                                 {"p", h.port},
                                 {"c", b64url(sha256Bytes(secret.toUtf8())).toStdString()}});
    }
    return t;
}

// Targets are numbered across all hosts: host A with two addresses and host B with one give
// targets [A0, A1, B0] and indexes [[0, 1], [2]]. A host with no addresses gets an empty index
// list.
WebTargets webTargets(const std::vector<const Host*>& hosts) {
    WebTargets t;
    for (const Host* h : hosts) {
        std::vector<int> mine;
        for (const QString& address : h->addresses) {
            mine.push_back(int(t.targets.size()));
            t.targets.push_back(json{{"h", address.toStdString()}, {"p", h->port}});
        }
        t.indexes.push_back(std::move(mine));
    }
    return t;
}

json webPayload(const QString& from, bool view, qint64 until, const std::vector<const Host*>& hosts,
                const WebTargets& targets) {
    json servers = json::array();
    for (size_t i = 0; i < hosts.size(); ++i) {
        json s = hostToLink(*hosts[i]);
        // The jump host is removed from each server. A host beyond the end of targets.indexes gets
        // an empty target list instead of an out-of-range read.
        s.erase("jump");
        s["targets"] = i < targets.indexes.size() ? json(targets.indexes[i]) : json::array();
        servers.push_back(std::move(s));
    }
    return json{
        {"v", 1}, {"from", from.toStdString()}, {"view", view}, {"until", until}, {"servers", servers}};
}
