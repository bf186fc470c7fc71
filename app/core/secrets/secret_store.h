// Named secret strings ("pw_<id>", "ikey_<id>", "device_key_seed", ...). Implemented by the file store
// ("secrets.json") and the platform's secure storage; chosen once at start and shared by reference.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    virtual QCoro::Task<void> write(QString name, QString value) = 0;
    virtual QCoro::Task<void> remove(QString name) = 0;
    // Whether what is written is kept encrypted by the store itself; the file store's is plain JSON.
    virtual bool encrypted() const { return true; }
};
