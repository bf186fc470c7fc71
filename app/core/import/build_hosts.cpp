/*
 * Turns imported server entries into Host records and links them into jump chains. Builder::make
 * handles one server. It reuses the first saved or newly made host at the same address only when
 * its key and hop chain also match. Otherwise it creates a host and resolves each ProxyJump hop
 * through resolveJump, which can recurse back into make. table_ remembers the host chosen for each
 * alias, so an alias resolves to a single host and a hop cycle ends. matchSaved borrows a Builder
 * only for its route check, and importKeyPaths repeats the same depth-limited walk without
 * building anything.
 */
#include "app/core/import/build_hosts.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <functional>

namespace {

const ImportedServer* byAlias(const std::vector<ImportedServer>& all, const QString& alias) {
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const ImportedServer& s) { return s.alias == alias; });
    return it == all.end() ? nullptr : &*it;
}

class Builder {
  public:
    Builder(const std::vector<ImportedServer>& all, const QString& localUser,
            const std::vector<HostPtr>& existing, const QHash<QString, QString>& keyIdByPath)
        : all_(all), localUser_(localUser), existing_(existing), keyIdByPath_(keyIdByPath) {}

    // depth counts the hops below the chosen server. forHop marks a host made only from a bare hop
    // text with no alias behind it.
    HostPtr make(const ImportedServer& s, int depth = 0, bool forHop = false);
    // Whether `candidate` goes through the hops of `s` (or, like `s`, through none).
    bool sameRoute(const Host& candidate, const ImportedServer& s) const {
        return candidate.jumpHostId.has_value() == s.proxyJump.has_value() &&
               (!s.proxyJump || sameChain(candidate, jumpHops(*s.proxyJump)));
    }
    std::vector<HostPtr> made;

  private:
    // Where a hop leads, as (address, port, user), without making anything.
    struct Endpoint {
        QString address;
        int port = 22;
        QString user;
    };
    Endpoint endpoint(const QString& hop) const;
    HostPtr savedByName(const QString& name) const;
    HostPtr byId(const QString& id) const;
    bool sameChain(const Host& candidate, const QStringList& hops) const;
    HostPtr resolveJump(const QString& hop, int depth);
    // The saved hosts, then the new ones in the order made.
    std::array<const std::vector<HostPtr>*, 2> lists() const { return {&existing_, &made}; }

    const std::vector<ImportedServer>& all_;
    const QString& localUser_;
    const std::vector<HostPtr>& existing_;
    const QHash<QString, QString>& keyIdByPath_;
    // This maps an alias to the host made or reused for it. The entry is inserted before the hops
    // are resolved, so a hop that leads back to the same alias finds it.
    QHash<QString, HostPtr> table_;
    // These are hosts made from bare hop texts. When an imported alias later reuses one of them,
    // it takes that alias's name.
    QSet<const Host*> madeForHop_;
};

HostPtr Builder::savedByName(const QString& name) const {
    for (const HostPtr& h : existing_)
        if (h->name == name) return h;
    return nullptr;
}

HostPtr Builder::byId(const QString& id) const {
    for (const std::vector<HostPtr>* list : lists())
        for (const HostPtr& h : *list)
            if (h->id == id) return h;
    return nullptr;
}

Builder::Endpoint Builder::endpoint(const QString& hop) const {
    if (const ImportedServer* s = byAlias(all_, hop))
        return {s->hostName, s->port, s->user.value_or(localUser_)};
    // A saved host is matched by its name and contributes its first address.
    if (const HostPtr h = savedByName(hop)) return {h->addresses.value(0), h->port, h->user};
    const JumpSpec j = parseJumpSpec(hop);
    return {j.host, j.port, j.user.value_or(localUser_)};
}

// Whether the candidate already reaches the server through the same hops, nearest hop first.
bool Builder::sameChain(const Host& candidate, const QStringList& hops) const {
    const Host* at = &candidate;
    QSet<QString> seen{candidate.id};
    // The hops are compared from the nearest outward, following jumpHostId one step at a time. The
    // seen set ends the walk when the jump links form a loop.
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        if (!at->jumpHostId) return false;
        const HostPtr next = byId(*at->jumpHostId);
        if (!next || seen.contains(next->id)) return false;
        seen.insert(next->id);
        const Endpoint e = endpoint(hops[i]);
        if (!sameServer(*next, e.address, e.port, e.user)) return false;
        at = next.get();
    }
    return true;
}

HostPtr Builder::resolveJump(const QString& hop, int depth) {
    // The lookup order is an imported alias, then a saved host's name, then the text parsed as
    // [user@]host[:port].
    if (const ImportedServer* s = byAlias(all_, hop)) return make(*s, depth + 1);
    if (HostPtr h = savedByName(hop)) return h;
    const JumpSpec j = parseJumpSpec(hop);
    ImportedServer s;
    s.alias = hop;
    s.hostName = j.host;
    s.port = j.port;
    s.user = j.user;
    return make(s, depth + 1, true);
}

HostPtr Builder::make(const ImportedServer& s, int depth, bool forHop) {
    // An alias already handled returns the same host, even if it is reached again at another
    // depth.
    if (const auto it = table_.constFind(s.alias); it != table_.constEnd()) return *it;
    const QString user = s.user.value_or(localUser_);
    std::optional<QString> keyId;
    // The key is bound only when its file path was imported into keyIdByPath.
    if (s.identityFile)
        if (const auto it = keyIdByPath_.constFind(*s.identityFile); it != keyIdByPath_.constEnd())
            keyId = *it;
    const QStringList hops = s.proxyJump ? jumpHops(*s.proxyJump) : QStringList();

    // Only the first host at the same address, port and user is considered. If its key or route
    // differs, a new host is made even when a later host would match.
    HostPtr candidate;
    for (const std::vector<HostPtr>* list : lists())
        for (const HostPtr& h : *list)
            if (!candidate && sameServer(*h, s.hostName, s.port, user)) candidate = h;
    if (candidate && candidate->keyId == keyId &&
        candidate->jumpHostId.has_value() == s.proxyJump.has_value() &&
        (!s.proxyJump || sameChain(*candidate, hops))) {
        // The rename happens at most once, because remove() takes the host out of madeForHop_.
        if (!forHop && madeForHop_.remove(candidate.get())) candidate->name = s.alias;
        table_.insert(s.alias, candidate);
        return candidate;
    }

    auto host = std::make_shared<Host>(QStringList{s.hostName}, s.alias, user);
    host->port = s.port;
    host->auth = keyId ? AuthMethod::key : AuthMethod::password;
    host->keyId = keyId;
    // Each forward is copied, so the new host never shares a forward record with the server entry.
    for (const PortForwardPtr& f : s.forwards)
        host->forwards.push_back(std::make_shared<PortForward>(*f));
    table_.insert(s.alias, host);
    made.push_back(host);
    if (forHop) madeForHop_.insert(host.get());
    // The hops of hosts at depth 0 to 3 are resolved, while hop hosts created at depth 4 keep no
    // jump.
    if (!s.proxyJump || depth > kImportMaxJumpDepth) return host;

    HostPtr previous;
    // The hops run outermost first, and each later hop must itself jump through the one before it.
    // For example, with "a,b", b must reach the server through a, and the new host then jumps
    // through b.
    for (const QString& hop : hops) {
        const size_t before = made.size();
        HostPtr resolved = resolveJump(hop, depth);
        if (previous && resolved->jumpHostId != previous->id) {
            // Only a host made for this very hop may take the jump itself; any other (a saved host, an
            // imported alias, a host another server already uses) keeps its route and gets a copy.
            const auto at = std::find(made.begin(), made.end(), resolved);
            // A host made during this hop's resolution has an index of at least `before` in made.
            const bool ownHop = at != made.end() && size_t(at - made.begin()) >= before;
            if (!resolved->jumpHostId && ownHop && !byAlias(all_, hop)) {
                resolved->jumpHostId = previous->id;
            } else {
                auto copy = std::make_shared<Host>(
                    QStringList(resolved->addresses),
                    resolved->name + QStringLiteral(" (") + previous->name + u')', resolved->user);
                copy->port = resolved->port;
                copy->auth = resolved->auth;
                copy->keyId = resolved->keyId;
                copy->jumpHostId = previous->id;
                made.push_back(copy);
                resolved = copy;
            }
        }
        previous = resolved;
    }
    // The comparison keeps a hop that resolved back to this very host, through table_, from
    // becoming its own jump host.
    if (previous && previous != host) host->jumpHostId = previous->id;
    return host;
}

} // namespace

JumpSpec parseJumpSpec(const QString& text) {
    JumpSpec out;
    QString rest = text.trimmed();
    // Requiring at >= 1 means a leading "@" is not read as an empty user name. lastIndexOf lets a
    // user name contain "@".
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 1) {
        out.user = rest.left(at);
        rest = rest.mid(at + 1);
    }
    static const QRegularExpression bracketed(QStringLiteral("\\A\\[(.+)\\](?::(\\d+))?\\z"),
                                              QRegularExpression::DotMatchesEverythingOption);
    auto portOf = [](const QString& digits) {
        bool ok = false;
        const int n = digits.toInt(&ok);
        // A port that is not a number falls back to 22. For example "host:abc" gives port 22.
        return ok ? n : 22;
    };
    // For example "me@[::1]:2222" gives the user "me", the host "::1" and port 2222, and "[::1]"
    // alone keeps port 22.
    if (const auto m = bracketed.match(rest); m.hasMatch()) {
        out.host = m.captured(1);
        if (m.capturedStart(2) >= 0) out.port = portOf(m.captured(2));
        return out;
    }
    const qsizetype colon = rest.indexOf(u':');
    // Only a single colon splits off a port, so "fe80::1" stays whole as the host with port 22.
    if (colon >= 1 && rest.count(u':') == 1) {
        out.host = rest.left(colon);
        out.port = portOf(rest.mid(colon + 1));
        return out;
    }
    out.host = rest;
    return out;
}

QStringList jumpHops(const QString& proxyJump) {
    QStringList hops;
    for (const QString& piece : proxyJump.split(u','))
        if (const QString hop = piece.trimmed(); !hop.isEmpty()) hops.push_back(hop);
    return hops;
}

bool sameServer(const Host& host, const QString& address, int port, const QString& user) {
    if (host.port != port || host.user != user) return false;
    return std::any_of(host.addresses.begin(), host.addresses.end(),
                       [&](const QString& a) { return a.compare(address, Qt::CaseInsensitive) == 0; });
}

SavedMatch matchSaved(const ImportedServer& server, const std::vector<ImportedServer>& all,
                      const std::vector<HostPtr>& hosts, const QString& localUser,
                      const std::function<QString(const QString& keyId)>& keyFingerprint) {
    const QHash<QString, QString> noKeys;
    // The Builder is given no key table because sameRoute compares only addresses and hop chains.
    const Builder routes(all, localUser, hosts, noKeys);
    const QString user = server.user.value_or(localUser);
    SavedMatch found;
    for (const HostPtr& h : hosts) {
        if (!sameServer(*h, server.hostName, server.port, user)) continue;
        // A server with a key file matches only a key host whose saved key has the same
        // fingerprint. A server without a key file matches only a password host.
        const bool sameLogin = server.identityFile
                                   ? h->auth == AuthMethod::key && h->keyId && server.identityFingerprint &&
                                         keyFingerprint(*h->keyId) == *server.identityFingerprint
                                   : h->auth == AuthMethod::password;
        // The first host that matches the whole connection wins. Otherwise the first host that
        // shares only the address becomes a near match.
        if (sameLogin && routes.sameRoute(*h, server)) return {SavedMatch::Kind::same, h};
        if (!found.host) found = {SavedMatch::Kind::near, h};
    }
    return found;
}

QStringList importKeyPaths(const std::vector<ImportedServer>& all,
                           const std::vector<ImportedServer>& chosen) {
    // The same walk as buildHosts: depth first, chosen servers at depth 0, each hop one deeper, an alias
    // visited once, hops read only down to the depth at which buildHosts still resolves them.
    QSet<QString> names;
    std::function<void(const ImportedServer&, int)> visit = [&](const ImportedServer& s, int depth) {
        // Each alias is visited once, which also stops hop cycles.
        if (names.contains(s.alias)) return;
        names.insert(s.alias);
        if (!s.proxyJump || depth > kImportMaxJumpDepth) return;
        for (const QString& hop : jumpHops(*s.proxyJump))
            if (const ImportedServer* next = byAlias(all, hop)) visit(*next, depth + 1);
    };
    for (const ImportedServer& s : chosen)
        visit(s, 0);
    QStringList paths;
    for (const ImportedServer& s : all)
        if (s.identityFile && names.contains(s.alias) && !paths.contains(*s.identityFile))
            paths.push_back(*s.identityFile);
    return paths;
}

std::vector<HostPtr> buildHosts(const std::vector<ImportedServer>& all, const QString& localUser,
                                const std::vector<HostPtr>& existing,
                                const QHash<QString, QString>& keyIdByPath,
                                const std::vector<ImportedServer>& chosen) {
    // Each chosen server is made in order. Hosts reused from existing are returned to callers but
    // never added to made.
    Builder b(all, localUser, existing, keyIdByPath);
    for (const ImportedServer& s : chosen)
        b.make(s);
    return std::move(b.made);
}
