// secretStore(): picks the secret store for the whole run, once, at start-up. "secrets.json" in the
// folder means the file store, for good; otherwise the platform's storage is used when a probe read
// answers in time, else the file store (which creates its file on the first write). Never fails.
#pragma once

#include "app/core/async/task_deadline.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>

class SecretStore;
namespace nuvrel::plugins {
class SecureStorage;
}

inline constexpr std::chrono::milliseconds secureStorageProbeLimit{3000};

// `secure` may be null (no secure-storage plug-in); it must outlive the store chosen. `probeDeadline`
// bounds the probe read (3 s by default).
QCoro::Task<std::shared_ptr<SecretStore>>
secretStore(QString folder, nuvrel::plugins::SecureStorage* secure,
            Deadline probeDeadline = timerDeadline(secureStorageProbeLimit));
