/*
 * Loads the saved host list from one JSON file and saves it back as one array. load gives no hosts
 * when the file is absent; when the file cannot be opened or parsed, or any entry fails
 * Host::fromJson, the whole file is copied aside under a name carrying the clock's milliseconds
 * and the load yields no hosts, so a later save cannot replace the only copy.
 */
#include "app/core/host_store.h"

#include "app/core/diag.h"
#include "app/core/json_file.h"
#include "app/core/json_read.h"

#include <QDateTime>
#include <QFile>
#include <nlohmann/json.hpp>

HostStore::HostStore(QString file, Clock nowMs) : file_(std::move(file)), nowMs_(std::move(nowMs)) {
    // A caller may pass its own clock to fix the aside name; without one, the wall clock is used.
    if (!nowMs_) nowMs_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QCoro::Task<std::vector<HostPtr>> HostStore::load() {
    QFile f(file_);
    if (!f.exists()) co_return {};
    std::vector<HostPtr> hosts;
    QString problem;
    if (!f.open(QIODevice::ReadOnly)) {
        problem = f.errorString();
    } else {
        const QByteArray bytes = f.readAll();
        f.close();
        try {
            const auto doc = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
            if (!doc.is_array()) throw JsonFormatError("the file is not a list");
            for (const auto& item : doc) hosts.push_back(Host::fromJson(item));
            co_return hosts;
        } catch (const std::exception& e) {
            problem = QString::fromUtf8(e.what());
        }
    }
    const QString aside = file_ + QStringLiteral(".damaged-") + QString::number(nowMs_());
    Diag::log(QStringLiteral("hosts file unreadable (%1), kept as %2").arg(problem, aside));
    // A failed copy throws instead of returning an empty list, because a later save would then
    // overwrite the damaged content with no copy kept.
    if (!QFile::copy(file_, aside))
        throw std::runtime_error(QStringLiteral("Cannot keep the damaged hosts file as %1").arg(aside).toStdString());
    co_return {};
}

QCoro::Task<void> HostStore::save(const std::vector<HostPtr>& hosts) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& h : hosts) list.push_back(h->toJson());
    co_await writeJsonAtomic(file_, list);
}
