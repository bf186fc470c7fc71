/*
 * Loads hosts.json through readListSettingAside, which hands each list entry to Host::fromJson and
 * reports what it copied aside, and saves the host list as one JSON array through
 * writeJsonAtomicFor.
 */
#include "app/core/hosts/host_store.h"

#include "app/core/base/damaged_file.h"
#include "app/core/base/json_file.h"
#include "app/core/base/store_write.h"

#include <QDateTime>
#include <nlohmann/json.hpp>

HostStore::HostStore(QString file, Clock nowMs) : file_(std::move(file)), nowMs_(std::move(nowMs)) {
    if (!nowMs_) nowMs_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QCoro::Task<std::vector<HostPtr>> HostStore::load() {
    std::vector<HostPtr> hosts;
    // Replaced on each load, so it tells only about the latest one.
    setAside_ = co_await readListSettingAside(
        file_, [&hosts](const nlohmann::ordered_json& item) { hosts.push_back(Host::fromJson(item)); },
        nowMs_);
    co_return hosts;
}

QCoro::Task<void> HostStore::save(const std::vector<HostPtr>& hosts) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& h : hosts)
        list.push_back(h->toJson());
    co_await writeJsonAtomicFor(this, file_, list);
}
