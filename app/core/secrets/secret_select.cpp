#include "app/core/secrets/secret_select.h"

#include "app/core/base/diag.h"
#include "app/core/secrets/secret_file_store.h"
#include "app/core/secrets/secret_secure_store.h"

#include <QFile>
#include <QFileInfo>
#include <exception>

namespace {

QCoro::Task<void> probe(std::shared_ptr<SecureSecretStore> store) {
    // Only whether it answers counts; the value is dropped.
    co_await store->read(QStringLiteral("device_key_seed"));
}

QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

// None when the storage answered the probe in time, else why not.
QCoro::Task<std::optional<QString>> probeFails(std::shared_ptr<SecureSecretStore> store, Deadline deadline) {
    std::exception_ptr failure;
    try {
        co_await withDeadline(
            probe(std::move(store)), std::move(deadline),
            QStringLiteral("timed out after %1 s").arg(secureStorageProbeLimit.count() / 1000.0));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return std::nullopt;
    co_return failureText(failure);
}

// What one secret was in the secure store before the move wrote over it.
struct Replaced {
    QString name;
    std::optional<QString> before;
};

QCoro::Task<void> restore(SecureSecretStore& secure, std::vector<Replaced> replaced) {
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        try {
            if (it->before)
                co_await secure.write(it->name, *it->before);
            else
                co_await secure.remove(it->name);
        } catch (...) {
            // The file still holds every value and stays the store in use; what is left here is never read.
        }
    }
}

} // namespace

QCoro::Task<bool> moveFileSecrets(FileSecretStore& file, SecureSecretStore& secure) {
    std::vector<Replaced> replaced;
    QString failure;
    try {
        const std::vector<std::pair<QString, QString>> entries = co_await file.readAll();
        for (size_t i = 0; i < entries.size(); ++i) {
            const QString name = entries[i].first;
            const QString value = entries[i].second;
            // No co_await inside a braced initialiser: GCC 12 destroys its temporaries twice there.
            std::optional<QString> before = co_await secure.read(name);
            replaced.push_back(Replaced{name, std::move(before)});
            co_await secure.write(name, value);
            const std::optional<QString> back = co_await secure.read(name);
            if (back != value) throw std::runtime_error("a value read back differs");
        }
        if (QFile::remove(file.file()) || !QFileInfo::exists(file.file())) co_return true;
        failure = QStringLiteral("the file cannot be removed");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    co_await restore(secure, std::move(replaced));
    Diag::log(QStringLiteral("secrets stay in the file store: ") + failure);
    co_return false;
}

QCoro::Task<std::shared_ptr<SecretStore>> secretStore(QString folder, nuvrel::plugins::SecureStorage* secure,
                                                      Deadline probeDeadline) {
    const QString file = folder + QLatin1Char('/') + QLatin1String(FileSecretStore::fileName);
    const bool fileExists = QFileInfo::exists(file) || QFileInfo(file).isSymLink();
    if (!secure) {
        if (!fileExists)
            Diag::log(QStringLiteral("secure storage unavailable, using file store: no secure storage"));
        co_return std::make_shared<FileSecretStore>(file);
    }
    auto store = std::make_shared<SecureSecretStore>(secure);
    const std::optional<QString> failure = co_await probeFails(store, std::move(probeDeadline));
    if (failure) {
        Diag::log((fileExists ? QStringLiteral("secure storage still unavailable, keeping file store: ")
                              : QStringLiteral("secure storage unavailable, using file store: ")) +
                  *failure);
        co_return std::make_shared<FileSecretStore>(file);
    }
    if (!fileExists) co_return store;
    // Secrets that went to the file while the storage was away move into it once it answers again.
    auto fileStore = std::make_shared<FileSecretStore>(file);
    if (!co_await moveFileSecrets(*fileStore, *store)) co_return fileStore;
    Diag::log(QStringLiteral("secrets moved from the file into secure storage"));
    co_return store;
}
