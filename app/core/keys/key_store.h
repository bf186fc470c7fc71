// The imported private keys: their metadata in "keys.json" (a compact list of {"id", "name", "type", "pub",
// "fp"} in import order) and the key material, passphrase removed, as an OpenSSH private-key text in the
// secret store under "ikey_" + id. Owned by the application state; used by the key import, the keys screen,
// the host form and the login identity of a host.
#pragma once

#include "app/core/base/damaged_file.h"
#include "app/core/keys/key_pair.h"
#include "app/core/secrets/secret_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <vector>

struct ImportedKey {
    QString id;   // 16 lower-case hexadecimal characters
    QString name; // given at import
    QString type; // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
    QString pub;  // the type, a blank and the base64 of the public-key blob
    QString fp;   // "SHA256:..." without "="
    bool operator==(const ImportedKey&) const = default;
};

class KeyStore {
  public:
    static inline const QString secretPrefix = QStringLiteral("ikey_");

    KeyStore(QString file, SecretStore& secrets);

    // Reads the file when it exists, entry by entry: entries that cannot be read are left out and the file is
    // copied aside (setAside()). Throws only when that copy fails.
    QCoro::Task<void> load();
    // The stored key with the same fingerprint when there is one (its secret written again only when it is
    // missing); otherwise
    // writes the secret, then the list, and returns the new entry. A failed list write takes the entry out
    // again (and its secret) and throws.
    QCoro::Task<ImportedKey> add(KeyPair key, QString name);
    // Drops the entry, deletes its secret and saves the list.
    QCoro::Task<void> remove(ImportedKey key);
    // The key to log in with, read from the secret store; nothing when the secret is absent. A stored text
    // that cannot be read throws.
    QCoro::Task<std::optional<KeyPair>> identity(QString keyId);

    std::optional<ImportedKey> byId(const QString& id) const;
    const std::vector<ImportedKey>& keys() const { return keys_; }
    const QString& file() const { return file_; }
    // What the last load copied aside, if anything.
    const std::optional<SetAsideFile>& setAside() const { return setAside_; }

  private:
    QCoro::Task<void> save();
    QString file_;
    SecretStore& secrets_;
    std::vector<ImportedKey> keys_;
    std::optional<SetAsideFile> setAside_;
};
