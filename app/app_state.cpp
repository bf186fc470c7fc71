/*
 * Keeps the host list in memory and saved. load() builds the stores under one folder, reading
 * settings before hosts, and hands them to the constructor as Parts. Each mutating coroutine
 * changes `hosts` in place, awaits the host store's save of the whole list, then emits changed(),
 * so listeners only ever see a saved list.
 */
#include "app/app_state.h"

#include "app/core/secret_store.h"

#include <algorithm>

AppState::AppState(Parts parts)
    : hosts(std::move(parts.hosts)), folder_(std::move(parts.folder)), hostStore_(std::move(parts.hostStore)),
      secrets_(std::move(parts.secrets)), settings_(std::move(parts.settings)) {}

AppState::~AppState() = default;

QCoro::Task<std::unique_ptr<AppState>> AppState::load(QString folder) {
    Parts parts;
    parts.folder = folder;
    parts.hostStore = std::make_unique<HostStore>(folder + QStringLiteral("/hosts.json"));
    parts.settings = co_await AppSettings::load(folder + QStringLiteral("/settings.json"));
    parts.hosts = co_await parts.hostStore->load();
    co_return std::make_unique<AppState>(std::move(parts));
}

QCoro::Task<void> AppState::upsert(HostPtr host, std::optional<QString> password) {
    // Matching is by id, so a new object for an existing host replaces the old entry in its place.
    auto it = std::find_if(hosts.begin(), hosts.end(), [&](const HostPtr& h) { return h->id == host->id; });
    if (it == hosts.end()) hosts.push_back(host);
    else *it = host;
    if (password && secrets_) co_await secrets_->write(QStringLiteral("pw_") + host->id, *password);
    co_await hostStore_->save(hosts);
    emit changed();
}

QCoro::Task<void> AppState::addAll(std::vector<HostPtr> more) {
    hosts.insert(hosts.end(), more.begin(), more.end());
    co_await hostStore_->save(hosts);
    emit changed();
}

QCoro::Task<void> AppState::remove(HostPtr host) {
    const QString id = host->id;
    std::erase_if(hosts, [&](const HostPtr& h) { return h->id == id; });
    // Hosts that jumped through the removed one lose their jump host rather than point at an id
    // that no longer exists.
    for (auto& h : hosts)
        if (h->jumpHostId == id) h->jumpHostId.reset();
    if (secrets_) co_await secrets_->remove(QStringLiteral("pw_") + id);
    co_await hostStore_->save(hosts);
    emit changed();
}

QCoro::Task<void> AppState::persist() {
    co_await hostStore_->save(hosts);
    emit changed();
}

HostPtr AppState::hostById(const std::optional<QString>& id) const {
    if (!id) return nullptr;
    for (const auto& h : hosts)
        if (h->id == *id) return h;
    return nullptr;
}

std::vector<HostPtr> AppState::jumpChain(const Host& host) const {
    std::vector<HostPtr> chain;
    HostPtr next = hostById(host.jumpHostId);
    // Follows jumpHostId links. For A→B→C→A, asking about A gives [B, C]. A loop that avoids A,
    // such as A→B→C→B, returns what was gathered so far, [B, C]. At most 5 hosts are kept.
    while (next) {
        if (next->id == host.id) break;
        if (std::find(chain.begin(), chain.end(), next) != chain.end()) return chain;
        if (chain.size() >= 5) break;
        chain.push_back(next);
        next = hostById(next->jumpHostId);
    }
    return chain;
}
