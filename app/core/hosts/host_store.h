// Reader and writer of "hosts.json". A file that cannot be read is copied aside as
// "hosts.json.damaged-<ms>" and the list starts empty, so start-up never fails on it.
#pragma once

#include "app/core/hosts/host.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <vector>

class HostStore {
  public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch
    explicit HostStore(QString file, Clock nowMs = {});

    QCoro::Task<std::vector<HostPtr>> load();
    QCoro::Task<void> save(const std::vector<HostPtr>& hosts);
    const QString& file() const { return file_; }

  private:
    QString file_;
    Clock nowMs_;
};
