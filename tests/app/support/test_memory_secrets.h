// A secret store in memory for tests that need one behind the key store or the application state; its
// writes can be told to fail.
#pragma once

#include "app/core/base/errors.h"
#include "app/core/secrets/secret_store.h"

#include <QString>
#include <map>
#include <optional>

namespace nuvrel::test {

class MemorySecrets : public SecretStore {
  public:
    std::map<QString, QString> values;
    std::optional<QString> failWrites; // every write throws an error with this text

    QCoro::Task<std::optional<QString>> read(QString name) override {
        auto it = values.find(name);
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<void> write(QString name, QString value) override {
        if (failWrites) throw AppError(*failWrites);
        values[name] = value;
        co_return;
    }
    QCoro::Task<void> remove(QString name) override {
        values.erase(name);
        co_return;
    }
};

} // namespace nuvrel::test
