// secretStore(): picks the secret store for the whole run, once, at start-up. The platform's storage is
// used when a probe read answers in time, else the file store (which creates its file on the first
// write). A "secrets.json" left from a run without the storage is moved into it as soon as it answers:
// every value written and read back, then the file removed; any failure keeps the file store as it was.
// A value the storage already holds is never replaced by a different one from the file: the storage's
// stays and the file is kept aside whole.
//
// Once the storage has held this app's secrets, a marker file beside "secrets.json" says so; from then
// on a start whose storage does not answer fails with SecureStorageAway instead of falling back to a
// file store that would make a new device identity, and one that answers without the device key (locked,
// its unlock prompt cancelled) is no reason to make a new one either (loadDeviceKey).
#pragma once

#include "app/core/async/task_deadline.h"
#include "app/core/base/damaged_file.h"
#include "app/core/base/errors.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class SecretStore;
class FileSecretStore;
class SecureSecretStore;
namespace nuvrel::plugins {
class SecureStorage;
}

inline constexpr std::chrono::milliseconds secureStorageProbeLimit{3000};
// Written beside "secrets.json" once the platform's storage holds a secret of this app.
inline constexpr const char* secureStorageMarkerName = "secure-storage.json";

// The platform's storage holds this app's secrets but did not answer at start; nothing was made instead.
class SecureStorageAway : public AppError {
  public:
    explicit SecureStorageAway(QString reason);
    const QString& reason() const { return reason_; }

  private:
    QString reason_;
};

struct SecretStoreChoice {
    std::shared_ptr<SecretStore> store;
    // The marker was there: the storage has held this app's secrets, so a seed missing now is not "none yet".
    bool held = false;
    // The probe asked the chosen store for "device_key_seed" and it had none: asking again at this start
    // would only prompt the user once more.
    bool seedAbsent = false;
    // "secrets.json" when its values differed from the storage's and it was kept aside.
    std::optional<SetAsideFile> setAside;
};

// `secure` may be null (no secure-storage plug-in); it must outlive the store chosen. `probeDeadline`
// bounds the probe read (3 s by default). Throws SecureStorageAway only; every other failure falls back.
QCoro::Task<SecretStoreChoice>
chooseSecretStore(QString folder, nuvrel::plugins::SecureStorage* secure,
                  Deadline probeDeadline = timerDeadline(secureStorageProbeLimit));
// The store of chooseSecretStore.
QCoro::Task<std::shared_ptr<SecretStore>>
secretStore(QString folder, nuvrel::plugins::SecureStorage* secure,
            Deadline probeDeadline = timerDeadline(secureStorageProbeLimit));

struct SecretsMove {
    bool moved = false; // every value is in the storage now (the file may still have to go)
    QStringList kept;   // names whose value in the storage differs from the file's: the storage's stays
};

// Moves every secret of `file` that `secure` lacks into it. Values `secure` holds already are never
// written over. Without differing values, a failure takes back what was written and the file stays the
// store in use; with them, what could be moved is moved and the file is for keeping aside.
QCoro::Task<SecretsMove> moveFileSecrets(FileSecretStore& file, SecureSecretStore& secure);
