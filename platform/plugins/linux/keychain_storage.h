// KeychainStorage: SecureStorage through QtKeychain (the Secret Service on Linux, the Credential
// Manager on Windows), every entry under one service name. No plain-text fallback.
#pragma once

#include "platform/plugins/export.h"
#include "platform/plugins/secure_storage.h"

namespace nuvrel::plugins {

class NUVREL_PLUGINS_EXPORT KeychainStorage final : public SecureStorage {
  public:
    static QString defaultService() { return QStringLiteral("Nuvrel SSH"); }

    explicit KeychainStorage(QString service = defaultService());

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

  private:
    QString service_;
};

} // namespace nuvrel::plugins
