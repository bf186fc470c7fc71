// SecureStorage: the platform's credential store for named secrets (the secret store of the
// application sits on it). Failures throw SecureStorageError with the platform's own text, which never
// contains the secret.
#pragma once

#include "platform/plugins/export.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

namespace nuvrel::plugins {

class NUVREL_PLUGINS_EXPORT SecureStorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class NUVREL_PLUGINS_EXPORT SecureStorage {
  public:
    virtual ~SecureStorage();
    // nullopt when nothing is stored under key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a missing key is not an error.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace nuvrel::plugins
