#include "app/core/hosts/host_store.h"

#include "app/core/base/damaged_file.h"
#include "app/core/base/json_file.h"
#include "app/core/base/json_read.h"

#include <QDateTime>
#include <QFile>
#include <nlohmann/json.hpp>

HostStore::HostStore(QString file, Clock nowMs) : file_(std::move(file)), nowMs_(std::move(nowMs)) {
    if (!nowMs_) nowMs_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QCoro::Task<std::vector<HostPtr>> HostStore::load() {
    if (!QFile::exists(file_)) co_return {};
    std::vector<HostPtr> hosts;
    const QString file = file_;
    std::function<QCoro::Task<void>()> read = [&hosts, file]() -> QCoro::Task<void> {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
        const QByteArray bytes = f.readAll();
        const auto doc = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!doc.is_array()) throw JsonFormatError("the file is not a list");
        for (const auto& item : doc)
            hosts.push_back(Host::fromJson(item));
        co_return;
    };
    if (!co_await loadOrSetAside(file_, read, nowMs_)) hosts.clear();
    co_return hosts;
}

QCoro::Task<void> HostStore::save(const std::vector<HostPtr>& hosts) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& h : hosts)
        list.push_back(h->toJson());
    co_await writeJsonAtomic(file_, list);
}
