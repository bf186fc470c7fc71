// secretStore(): picks the secret store for the whole run, once, at start-up. The platform's storage is
// used when a probe read answers in time, else the file store (which creates its file on the first
// write). A "secrets.json" left from a run without the storage is moved into it as soon as it answers:
// every value written and read back, then the file removed; any failure keeps the file store as it was.
// Never fails.
#pragma once

#include "app/core/async/task_deadline.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>

class SecretStore;
class FileSecretStore;
class SecureSecretStore;
namespace nuvrel::plugins {
class SecureStorage;
}

inline constexpr std::chrono::milliseconds secureStorageProbeLimit{3000};

// `secure` may be null (no secure-storage plug-in); it must outlive the store chosen. `probeDeadline`
// bounds the probe read (3 s by default).
QCoro::Task<std::shared_ptr<SecretStore>>
secretStore(QString folder, nuvrel::plugins::SecureStorage* secure,
            Deadline probeDeadline = timerDeadline(secureStorageProbeLimit));

// Moves every secret of `file` into `secure` and removes the file; true when done. On any failure the
// secure store gets back what it held before and the file stays untouched.
QCoro::Task<bool> moveFileSecrets(FileSecretStore& file, SecureSecretStore& secure);
