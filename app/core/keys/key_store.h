// The imported private keys: their metadata in "keys.json" (a compact list of {"id", "name", "type", "pub",
// "fp"} in import order) and the key material, passphrase removed, as an OpenSSH private-key text in the
// secret store under "ikey_" + id. A store that does not encrypt what it keeps (the secrets file) is given
// a passphrase-protected key as the file was imported instead, unlocked on first use in a run. Owned by the
// application state; used by the key import, the keys screen, the host form and the login identity of a host.
#pragma once

#include "app/core/base/damaged_file.h"
#include "app/core/keys/key_pair.h"
#include "app/core/secrets/secret_store.h"
#include "platform/async/lock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <map>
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
    // Asks for the passphrase of a stored key (retry after a wrong one); nothing means cancelled.
    using Unlock = std::function<QCoro::Task<std::optional<QString>>(ImportedKey key, bool retry)>;

    KeyStore(QString file, SecretStore& secrets);

    // Reads the file when it exists, entry by entry: entries that cannot be read are left out and the file is
    // copied aside (setAside()). Throws only when that copy fails.
    QCoro::Task<void> load();
    // The stored key with the same fingerprint when there is one (its secret written again only when it is
    // missing); otherwise
    // writes the secret, then the list, and returns the new entry. A failed list write takes the entry out
    // again (and its secret) and throws. `lockedFile` is the imported text of a key that needed a
    // passphrase: a store that does not encrypt keeps that text, and the key stays unlocked for this run.
    QCoro::Task<ImportedKey> add(KeyPair key, QString name, std::optional<QString> lockedFile = std::nullopt);
    // Drops the entry, deletes its secret and saves the list.
    QCoro::Task<void> remove(ImportedKey key);
    // The key to log in with, read from the secret store; nothing when the secret is absent. A stored text
    // that cannot be read throws. A stored text that needs its passphrase asks through setUnlock once per
    // run (a cancel, or no one to ask, throws KeyPassphraseRequired); the unlocked key is kept in memory.
    QCoro::Task<std::optional<KeyPair>> identity(QString keyId);
    void setUnlock(Unlock unlock) { unlock_ = std::move(unlock); }

    std::optional<ImportedKey> byId(const QString& id) const;
    const std::vector<ImportedKey>& keys() const { return keys_; }
    const QString& file() const { return file_; }
    // What the last load copied aside, if anything.
    const std::optional<SetAsideFile>& setAside() const { return setAside_; }

  private:
    QCoro::Task<void> save();
    QString secretText(const KeyPair& key, const std::optional<QString>& lockedFile) const;
    QString file_;
    SecretStore& secrets_;
    std::vector<ImportedKey> keys_;
    std::optional<SetAsideFile> setAside_;
    Unlock unlock_;
    std::map<QString, KeyPair> unlocked_; // by id, for the rest of the run
    nuvrel::async::Lock unlocking_;       // one passphrase question at a time
};
