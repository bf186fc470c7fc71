// The secret store over the platform's credential storage. Windows Credential Manager keeps at most 2,560
// bytes per value, so a longer value is kept as numbered parts behind a small header under the secret's own
// name; callers never see the parts. Every failure of the storage reaches the caller.
//
// Layout of a value in parts: under `name` the header "\x01parts:<generation>:<count>:<sha256 prefix>",
// under `name` + "#<generation>." + i (i = 1..count) the parts. A new value goes to the other generation
// before the header switches to it, so a write cut short leaves the old value readable.
#pragma once

#include "app/core/secrets/secret_store.h"
#include "platform/async/lock.h"

#include <functional>

namespace nuvrel::plugins {
class SecureStorage;
}

class SecureSecretStore final : public SecretStore {
  public:
    static constexpr int defaultMaxValueBytes = 2560;

    // `storage` (the secure-storage plug-in) must outlive the store and every task it started.
    // `maxValueBytes`: the largest value, in UTF-8 bytes, that the storage keeps under one name.
    // `onStored` runs after every write that succeeded.
    explicit SecureSecretStore(nuvrel::plugins::SecureStorage* storage,
                               int maxValueBytes = defaultMaxValueBytes, std::function<void()> onStored = {});

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;

  private:
    // Removes the parts that no header points at: every part of the other generation and those of the live
    // one past its count. `oldCount`: how many parts the replaced header had.
    QCoro::Task<void> dropStaleParts(QString name, int liveGeneration, int liveCount, int oldCount);
    QCoro::Task<void> dropParts(QString name, int generation, int from, int knownEnd);

    nuvrel::plugins::SecureStorage* storage_;
    int maxValueBytes_;
    std::function<void()> onStored_;
    nuvrel::async::Lock
        chain_; // a value in parts takes several steps; they must not interleave with another change
};
