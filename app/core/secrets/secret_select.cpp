#include "app/core/secrets/secret_select.h"

#include "app/core/base/diag.h"
#include "app/core/secrets/secret_file_store.h"
#include "app/core/secrets/secret_secure_store.h"

#include <QFileInfo>

namespace {

QCoro::Task<void> probe(std::shared_ptr<SecureSecretStore> store) {
    // Only whether it answers counts; the value is dropped.
    co_await store->read(QStringLiteral("device_key_seed"));
}

} // namespace

QCoro::Task<std::shared_ptr<SecretStore>> secretStore(QString folder, nuvrel::plugins::SecureStorage* secure,
                                                      Deadline probeDeadline) {
    const QString file = folder + QLatin1Char('/') + QLatin1String(FileSecretStore::fileName);
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
        co_return std::make_shared<FileSecretStore>(file);
    if (!secure) {
        Diag::log(QStringLiteral("secure storage unavailable, using file store: no secure storage"));
        co_return std::make_shared<FileSecretStore>(file);
    }
    auto store = std::make_shared<SecureSecretStore>(secure);
    QString failure;
    try {
        co_await withDeadline(
            probe(store), std::move(probeDeadline),
            QStringLiteral("timed out after %1 s").arg(secureStorageProbeLimit.count() / 1000.0));
        co_return store;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    Diag::log(QStringLiteral("secure storage unavailable, using file store: ") + failure);
    co_return std::make_shared<FileSecretStore>(file);
}
