// The link payload: the JSON form of the servers one device sends to another ({"v": 1, "from": …,
// "servers": […]}), the order in which a sender visits hosts, and the plan for merging received hosts into
// the saved ones, which the user reviews before anything is saved (app/state/linked_hosts.h applies it).
#pragma once

#include "app/core/hosts/host.h"

#include <QString>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <vector>

// One server object; passwords, keys, forwards, theme and login method are never sent.
nlohmann::ordered_json hostToLink(const Host& host);
// A new host (device-key login, a new id) from one server object. Throws DeviceLinkError(badPayload) for
// a bad fingerprint, port or address, and JsonFormatError for a value of the wrong type.
HostPtr hostFromLink(const nlohmann::ordered_json& server);

// What a payload delivers: the sender's cleaned name and the hosts, jump hosts pointing at new ids.
struct LinkDelivery {
    QString from;
    std::vector<HostPtr> hosts;
};
// Rejects the whole payload at the first bad entry with DeviceLinkError(badPayload).
LinkDelivery parseLinkPayload(const nlohmann::ordered_json& payload);

// Every host after its jump hosts (outermost first), none twice.
std::vector<HostPtr> linkSendOrder(const std::vector<HostPtr>& hosts,
                                   const std::function<std::vector<HostPtr>(const Host&)>& chainOf);

// One received host in the merge: added as new, or matched to a saved host (same fingerprint and user)
// that takes the received session id and templates only where it has none.
struct LinkMergeStep {
    HostPtr received;
    HostPtr saved; // null: the received host is added
    bool takesSession = false;
    bool takesTemplates = false;
    // The jump host of an added host: the saved match of its received jump host, or that host itself.
    std::optional<QString> jumpHostId;
    // It goes through a jump host that is neither received nor saved: it cannot be reached as sent.
    bool jumpMissing = false;
    bool changesSaved() const { return saved && (takesSession || takesTemplates); }
};
// The steps in the order received; a jump host that is not among `received` is marked missing. Changes
// nothing.
std::vector<LinkMergeStep> planLinkedHosts(const std::vector<HostPtr>& saved,
                                           const std::vector<HostPtr>& received);
// The host to open after the merge: the first one in agent mode with a last session id.
HostPtr firstHostToOpen(const std::vector<LinkMergeStep>& steps);
