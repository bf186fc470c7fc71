// The fallback secret store: one JSON object {name: value} in "secrets.json", used when the platform's
// credential storage is unusable (or was once). The file is owner-only (0600) and replaced atomically.
// A file that exists but cannot be read or decoded fails every operation with SecretFileError and is
// never rewritten, so no secret is lost and the device seed is never silently replaced.
#pragma once

#include "app/core/base/json_file.h"
#include "app/core/secrets/secret_store.h"
#include "platform/async/lock.h"

#include <utility>
#include <vector>

class FileSecretStore final : public SecretStore {
  public:
    static constexpr const char* fileName = "secrets.json";

    // `file` is the full path of "secrets.json"; `suffix` picks temporary names (random by default).
    explicit FileSecretStore(QString file, TempSuffixSource suffix = {});

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;
    bool encrypted() const override { return false; }
    // Every entry, in the file's order (for moving them into another store).
    QCoro::Task<std::vector<std::pair<QString, QString>>> readAll();

    const QString& file() const { return file_; }

  private:
    QCoro::Task<void> change(QString name, std::optional<QString> value);

    QString file_;
    TempSuffixSource suffix_;
    nuvrel::async::Lock chain_; // every read and change runs after the changes asked for before it
};
