/*
 * Picks the store that holds the app's secrets at start-up. chooseSecretStore probes the
 * platform's secure storage under a deadline through a SecureSecretStore. A marker file beside
 * "secrets.json" records that the storage holds the secrets, and with that marker a silent storage
 * is an error rather than a reason to fall back to the file. When the storage answers and the file
 * exists, moveFileSecrets copies the file's entries in, and its outcome decides whether the file
 * is removed, kept as the store or renamed aside.
 */
#include "app/core/secrets/secret_select.h"

#include "app/core/base/diag.h"
#include "app/core/secrets/secret_file_store.h"
#include "app/core/secrets/secret_secure_store.h"
#include "platform/net/atomic_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <exception>

namespace {

struct ProbeAnswer {
    std::optional<QString> failure; // why the storage did not answer in time
    bool found = false;             // it answered with a value
};

// Any exception from the read, SecretDamaged for a value in parts included, reaches probeStorage
// and is reported the same way a timeout is.
QCoro::Task<bool> probe(std::shared_ptr<SecureSecretStore> store) {
    // Only whether it answers, and with something, counts; the value is dropped.
    const std::optional<QString> value = co_await store->read(QStringLiteral("device_key_seed"));
    co_return value.has_value();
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

QCoro::Task<ProbeAnswer> probeStorage(std::shared_ptr<SecureSecretStore> store, Deadline deadline) {
    ProbeAnswer answer;
    std::exception_ptr failure;
    try {
        // The limit's count is divided by 1000 for the text, so 2500 gives "timed out after 2.5
        // s"; when this throws, found keeps false, so a failed probe is never also found.
        answer.found = co_await withDeadline(
            probe(std::move(store)), std::move(deadline),
            QStringLiteral("timed out after %1 s").arg(secureStorageProbeLimit.count() / 1000.0));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) answer.failure = failureText(failure);
    co_return answer;
}

// Notes, beside "secrets.json", that the storage holds this app's secrets; true once the note is there.
bool writeMarker(const QString& path) {
    if (QFileInfo::exists(path)) return true;
    const QByteArray text = QByteArrayLiteral("{\"holdsSecrets\":true}");
    if (const auto failed = nuvrel::net::atomicReplace(path, text, {.ownerOnly = true})) {
        Diag::log(QStringLiteral("secure storage marker not written: ") +
                  QString::fromLocal8Bit(std::strerror(failed->code)));
        // Returning false leaves the caller's flag unset, so the store's callback tries again
        // after its next successful write.
        return false;
    }
    Diag::log(QStringLiteral("secure storage holds the secrets from now on"));
    return true;
}

// Undoes the writes newest first; a failed removal is swallowed so every remaining name is still
// tried.
QCoro::Task<void> takeBack(SecureSecretStore& secure, const QStringList& written) {
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
        try {
            co_await secure.remove(*it);
        } catch (...) {
            // The file still holds every value and stays the store in use; what is left here is never read.
        }
    }
}

} // namespace

SecureStorageAway::SecureStorageAway(QString reason)
    : AppError(QStringLiteral("The secure storage holds this app's secrets but did not answer: ") + reason),
      reason_(std::move(reason)) {}

// Returns moved only after every missing entry was written and read back equal and the file is
// gone; differing entries come back in kept with moved false, and any other failure undoes the
// writes and returns an empty result.
QCoro::Task<SecretsMove> moveFileSecrets(FileSecretStore& file, SecureSecretStore& secure) {
    SecretsMove result;
    QStringList written;
    QString failure;
    try {
        const std::vector<std::pair<QString, QString>> entries = co_await file.readAll();
        // What the storage holds decides first: nothing it has is ever written over.
        std::vector<size_t> missing;
        // Entries equal in both places are neither missing nor kept, so they are never written or
        // taken back. Example: file {a:1, b:2, c:3}, storage a=1, b=9: missing holds c, kept holds
        // b.
        for (size_t i = 0; i < entries.size(); ++i) {
            const QString name = entries[i].first;
            const std::optional<QString> held = co_await secure.read(name);
            if (!held)
                missing.push_back(i);
            else if (*held != entries[i].second)
                result.kept << name;
        }
        if (!result.kept.isEmpty()) {
            // The file goes aside whole; what the storage lacks is still worth having there.
            for (const size_t i : missing) {
                const QString name = entries[i].first;
                const QString value = entries[i].second;
                try {
                    co_await secure.write(name, value);
                } catch (const std::exception& e) {
                    Diag::log(
                        QStringLiteral("secret %1 not moved: %2").arg(name, QString::fromUtf8(e.what())));
                }
            }
            co_return result;
        }
        for (const size_t i : missing) {
            const QString name = entries[i].first;
            const QString value = entries[i].second;
            // The name is recorded before its write, so a write that fails halfway is removed by
            // takeBack too.
            written << name;
            co_await secure.write(name, value);
            const std::optional<QString> back = co_await secure.read(name);
            if (back != value) throw std::runtime_error("a value read back differs");
        }
        // A file that vanished on its own counts as removed, since its entries are already in the
        // storage.
        if (QFile::remove(file.file()) || !QFileInfo::exists(file.file())) {
            result.moved = true;
            co_return result;
        }
        failure = QStringLiteral("the file cannot be removed");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // Only names written in this call are removed; values the storage held before are untouched,
    // and the empty result tells the caller to keep the file store.
    co_await takeBack(secure, written);
    Diag::log(QStringLiteral("secrets stay in the file store: ") + failure);
    co_return SecretsMove{};
}

QCoro::Task<SecretStoreChoice> chooseSecretStore(QString folder, nuvrel::plugins::SecureStorage* secure,
                                                 Deadline probeDeadline) {
    const QString file = folder + QLatin1Char('/') + QLatin1String(FileSecretStore::fileName);
    const QString marker = folder + QLatin1Char('/') + QLatin1String(secureStorageMarkerName);
    // QFileInfo::exists follows links, so a dangling symbolic link is counted here as an existing
    // file.
    const bool fileExists = QFileInfo::exists(file) || QFileInfo(file).isSymLink();
    const bool held = QFileInfo::exists(marker);
    SecretStoreChoice choice;
    choice.held = held;
    if (!secure) {
        // With the marker present, falling back would mean a store without the device key, so this
        // throws instead.
        if (held) throw SecureStorageAway(QStringLiteral("no secure storage"));
        if (!fileExists)
            Diag::log(QStringLiteral("secure storage unavailable, using file store: no secure storage"));
        choice.store = std::make_shared<FileSecretStore>(file);
        co_return choice;
    }
    // The flag is shared with the store's callback so both see when the marker is in place.
    auto marked = std::make_shared<bool>(held);
    auto store = std::make_shared<SecureSecretStore>(secure, SecureSecretStore::defaultMaxValueBytes,
                                                     [marker, marked] {
                                                         if (!*marked) *marked = writeMarker(marker);
                                                     });
    const ProbeAnswer answer = co_await probeStorage(store, std::move(probeDeadline));
    if (answer.failure) {
        if (held) {
            // A file store now would read no device key and make a new one: servers would refuse it.
            Diag::log(QStringLiteral("secure storage holds the secrets but does not answer: ") +
                      *answer.failure);
            throw SecureStorageAway(*answer.failure);
        }
        Diag::log((fileExists ? QStringLiteral("secure storage still unavailable, keeping file store: ")
                              : QStringLiteral("secure storage unavailable, using file store: ")) +
                  *answer.failure);
        choice.store = std::make_shared<FileSecretStore>(file);
        co_return choice;
    }
    if (answer.found && !*marked) *marked = writeMarker(marker);
    choice.store = store;
    if (!fileExists) {
        choice.seedAbsent = !answer.found;
        co_return choice;
    }
    // Secrets that went to the file while the storage was away move into it once it answers again.
    auto fileStore = std::make_shared<FileSecretStore>(file);
    const SecretsMove move = co_await moveFileSecrets(*fileStore, *store);
    if (move.moved) {
        Diag::log(QStringLiteral("secrets moved from the file into secure storage"));
        co_return choice;
    }
    // A failed move leaves the file whole, so it replaces the secure store chosen above.
    if (move.kept.isEmpty()) {
        choice.store = fileStore;
        co_return choice;
    }
    // The file goes aside whole, as a damaged store does: nothing of it is lost, and it is never moved
    // again. The names only reach the log, never the values.
    const QString aside =
        file + QStringLiteral(".damaged-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    // On a failed rename the secure store stays in use, and a later start meets the file again and
    // repeats the move.
    if (!QFile::rename(file, aside)) {
        Diag::log(QStringLiteral("secrets file cannot be kept aside; it stays as it is"));
        co_return choice;
    }
    Diag::log(QStringLiteral(
                  "secrets file kept as %1: values differ from the secure storage's, which were kept: %2")
                  .arg(aside, move.kept.join(QStringLiteral(", "))));
    SetAsideFile setAside;
    setAside.file = file;
    setAside.aside = aside;
    setAside.why = SetAsideFile::Why::differs;
    choice.setAside = setAside;
    co_return choice;
}

// held, seedAbsent and setAside are dropped; callers that need them use chooseSecretStore.
QCoro::Task<std::shared_ptr<SecretStore>> secretStore(QString folder, nuvrel::plugins::SecureStorage* secure,
                                                      Deadline probeDeadline) {
    SecretStoreChoice choice =
        co_await chooseSecretStore(std::move(folder), secure, std::move(probeDeadline));
    co_return std::move(choice.store);
}
