// Reader and writer of "hosts.json". Entries are read one by one: one that cannot be read is left out and the
// rest kept; the file is then copied aside as "hosts.json.damaged-<ms>", so start-up never fails on it and
// nothing is lost when the next save replaces it.
#pragma once

#include "app/core/base/damaged_file.h"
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
    // What the last load copied aside, if anything.
    const std::optional<SetAsideFile>& setAside() const { return setAside_; }

  private:
    QString file_;
    Clock nowMs_;
    std::optional<SetAsideFile> setAside_;
};
