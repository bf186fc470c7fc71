/*
 * Converts hosts to and from the server objects of a link payload, and plans how received hosts
 * join the saved ones. hostToLink writes a host with its own id and its jump host's id.
 * parseLinkPayload rebuilds each entry with hostFromLink, then rewrites jump references from
 * sender ids to the new hosts' ids. linkSendOrder lists hosts so that jump hosts come first,
 * planLinkedHosts matches received hosts to saved ones without changing either, and
 * firstHostToOpen picks the host to open from that plan.
 */
#include "app/core/link/link_payload.h"

#include "app/core/base/json_read.h"
#include "app/core/hosts/host_address.h"
#include "app/core/link/device_offer.h"
#include "app/core/link/link_crypto.h"

#include <QHash>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

std::string str(const QString& s) {
    return s.toStdString();
}

[[noreturn]] void badPayload() {
    throw DeviceLinkError(DeviceLinkProblem::badPayload);
}

} // namespace

// The sender's own id is sent as "id" so the receiver can resolve "jump" references to it.
// Optional fields are omitted rather than written as null, except "fp", which is an empty string
// when unset.
json hostToLink(const Host& host) {
    json s = json::object();
    s["id"] = str(host.id);
    if (host.jumpHostId) s["jump"] = str(*host.jumpHostId);
    s["name"] = str(host.name);
    json addresses = json::array();
    for (const QString& a : host.addresses)
        addresses.push_back(str(a));
    s["addresses"] = addresses;
    s["port"] = host.port;
    s["user"] = str(host.user);
    s["fp"] = host.fingerprint ? str(*host.fingerprint) : std::string();
    s["mode"] = str(sessionModeName(host.mode));
    s["tmux"] = host.tmux;
    if (host.lastSessionId) s["session"] = str(*host.lastSessionId);
    if (!host.templates.empty()) {
        json templates = json::array();
        for (const SessionTemplate& t : host.templates)
            templates.push_back(t.toJson());
        s["templates"] = templates;
    }
    return s;
}

// Addresses are checked one by one before the other fields, so a bad address is reported as a bad
// payload even when other fields are missing.
HostPtr hostFromLink(const json& server) {
    using namespace jsonread;
    object(server, "server");
    const json* fp = find(server, "fp");
    const json* addresses = find(server, "addresses");
    const json* port = find(server, "port");
    if (!addresses || !addresses->is_array()) throw JsonFormatError("\"addresses\" must be a list");
    QStringList list;
    for (const json& a : *addresses) {
        if (!a.is_string()) throw JsonFormatError("\"addresses\" must hold strings");
        const QString address = QString::fromStdString(a.get<std::string>());
        // An address reaches the SSH layer: no blanks, "user@" or leading "-".
        if (!isHostAddress(address)) badPayload();
        list << address;
    }
    // The fingerprint must be a string starting with "SHA256:", at least one address must remain,
    // and the port must be an integer from 1 to 65535, so 0 or 70000 is rejected.
    if (!fp || !fp->is_string() || !fp->get<std::string>().starts_with("SHA256:") || list.isEmpty() ||
        !port || !port->is_number_integer() || port->get<int64_t>() < 1 || port->get<int64_t>() > 65535)
        badPayload();
    auto host = std::make_shared<Host>(list, requireString(server, "name"), requireString(server, "user"));
    host->port = int(port->get<int64_t>());
    host->fingerprint = QString::fromStdString(fp->get<std::string>());
    const json* mode = find(server, "mode");
    // An absent, non-string or unknown mode falls back to plain rather than failing.
    host->mode =
        (mode && mode->is_string())
            ? sessionModeByName(QString::fromStdString(mode->get<std::string>())).value_or(SessionMode::plain)
            : SessionMode::plain;
    const json* tmux = find(server, "tmux");
    // Only a JSON true enables tmux; a string or number reads as false.
    host->tmux = tmux && tmux->is_boolean() && tmux->get<bool>();
    host->lastSessionId = optString(server, "session");
    // A null "templates" is treated like an absent one.
    if (const json* templates = find(server, "templates"); templates && !templates->is_null()) {
        if (!templates->is_array()) throw JsonFormatError("\"templates\" must be a list");
        for (const json& t : *templates)
            host->templates.push_back(SessionTemplate::fromJson(t));
    }
    // This is set unconditionally, so every received host logs in by device key regardless of the
    // payload.
    host->auth = AuthMethod::deviceKey;
    return host;
}

LinkDelivery parseLinkPayload(const json& payload) {
    try {
        const auto servers = payload.find("servers");
        // Every entry is checked to be an object before any host is built, so a bad entry late in
        // the list still rejects the whole payload.
        if (servers == payload.end() || !servers->is_array()) badPayload();
        for (const json& entry : *servers)
            if (!entry.is_object()) badPayload();
        LinkDelivery out;
        for (const json& entry : *servers)
            out.hosts.push_back(hostFromLink(entry));
        // Sender ids map to the newly built hosts. If an id repeats, the later host wins, because
        // QHash::insert replaces.
        QHash<QString, HostPtr> bySenderId;
        for (size_t i = 0; i < out.hosts.size(); ++i) {
            const json& entry = (*servers)[i];
            if (const json* id = jsonread::find(entry, "id"); id && id->is_string())
                bySenderId.insert(QString::fromStdString(id->get<std::string>()), out.hosts[i]);
        }
        // This second pass runs after all ids are known, so a jump to a later entry resolves. A
        // jump to an unknown id, or to the host itself, is dropped and leaves no jump host.
        for (size_t i = 0; i < out.hosts.size(); ++i) {
            const json* jump = jsonread::find((*servers)[i], "jump");
            if (!jump || !jump->is_string()) continue;
            const HostPtr target = bySenderId.value(QString::fromStdString(jump->get<std::string>()));
            if (target && target != out.hosts[i]) out.hosts[i]->jumpHostId = target->id;
        }
        // A non-string "from" is kept as its JSON text and then cleaned like any name.
        const auto from = payload.find("from");
        QString fromText;
        if (from != payload.end() && !from->is_null())
            fromText = from->is_string() ? QString::fromStdString(from->get<std::string>())
                                         : QString::fromStdString(from->dump());
        out.from = cleanDeviceName(fromText);
        return out;
    } catch (const JsonFormatError&) {
        badPayload();
    } catch (const nlohmann::json::exception&) {
        badPayload();
    }
}

// For each host, its chain is added in reverse order, then the host itself; nulls and pointers
// already listed are skipped. With hosts [C, B], chainOf(C) = [B, A] and chainOf(B) = [A], the
// result is A, B, C.
std::vector<HostPtr> linkSendOrder(const std::vector<HostPtr>& hosts,
                                   const std::function<std::vector<HostPtr>(const Host&)>& chainOf) {
    std::vector<HostPtr> out;
    auto add = [&out](const HostPtr& h) {
        if (h && std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
    };
    for (const HostPtr& h : hosts) {
        std::vector<HostPtr> chain = chainOf(*h);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            add(*it);
        add(h);
    }
    return out;
}

// The first pass matches each received host to the first saved host with the same fingerprint and
// user; hosts lacking a fingerprint never match. It also records, under the received id, which
// host will stand for it after the merge.
std::vector<LinkMergeStep> planLinkedHosts(const std::vector<HostPtr>& saved,
                                           const std::vector<HostPtr>& received) {
    std::vector<LinkMergeStep> steps;
    QHash<QString, HostPtr> recorded;
    for (const HostPtr& r : received) {
        LinkMergeStep step{r, nullptr};
        for (const HostPtr& s : saved)
            if (s->fingerprint && r->fingerprint && *s->fingerprint == *r->fingerprint &&
                s->user == r->user) {
                step.saved = s;
                break;
            }
        recorded.insert(r->id, step.saved ? step.saved : r);
        steps.push_back(step);
    }
    // The second pass runs once every host is recorded, so a jump to a later entry is found. The
    // jump points at the saved match's id when there is one.
    for (LinkMergeStep& step : steps) {
        const HostPtr& r = step.received;
        if (r->jumpHostId) {
            if (const HostPtr target = recorded.value(*r->jumpHostId))
                step.jumpHostId = target->id;
            else
                step.jumpMissing = true;
        }
        if (!step.saved) continue;
        const Host& s = *step.saved;
        // A saved host takes the received session only when it has none and both use the same
        // mode. It takes templates only when it has none. For example, a saved plain host never
        // takes an agent host's session.
        step.takesSession = !s.lastSessionId && r->lastSessionId && s.mode == r->mode;
        step.takesTemplates = s.templates.empty() && !r->templates.empty();
    }
    return steps;
}

// Each host is judged as it will be after the merge, meaning the saved match where there is one.
HostPtr firstHostToOpen(const std::vector<LinkMergeStep>& steps) {
    for (const LinkMergeStep& step : steps) {
        const Host& h = step.saved ? *step.saved : *step.received;
        // A saved host opens with the session it takes.
        const bool session = step.saved ? (h.lastSessionId || step.takesSession) : bool(h.lastSessionId);
        if (h.mode == SessionMode::agent && session) return step.saved ? step.saved : step.received;
    }
    return nullptr;
}
