#include "app/core/keys/key_store.h"

#include "app/core/base/json_file.h"
#include "app/core/base/json_read.h"
#include "app/core/base/store_write.h"
#include "app/core/hosts/host.h"
#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_file.h"
#include "app/core/keys/openssh_key.h"
#include "platform/async/wait_list.h"

#include <QFile>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

using json = nlohmann::ordered_json;

json toJson(const std::vector<ImportedKey>& keys) {
    json list = json::array();
    for (const auto& k : keys)
        list.push_back(json{{"id", k.id.toStdString()},
                            {"name", k.name.toStdString()},
                            {"type", k.type.toStdString()},
                            {"pub", k.pub.toStdString()},
                            {"fp", k.fp.toStdString()}});
    return list;
}

} // namespace

KeyStore::KeyStore(QString file, SecretStore& secrets) : file_(std::move(file)), secrets_(secrets) {}

QCoro::Task<void> KeyStore::load() {
    std::vector<ImportedKey> keys;
    setAside_ = co_await readListSettingAside(file_, [&keys](const json& item) {
        jsonread::object(item, "a key");
        keys.push_back({jsonread::requireString(item, "id"), jsonread::requireString(item, "name"),
                        jsonread::requireString(item, "type"), jsonread::requireString(item, "pub"),
                        jsonread::requireString(item, "fp")});
    });
    keys_ = std::move(keys);
}

QCoro::Task<void> KeyStore::save() {
    co_await writeJsonAtomicFor(this, file_, toJson(keys_));
}

QString KeyStore::secretText(const KeyPair& key, const std::optional<QString>& lockedFile) const {
    // A plain store would hold the key open on disk: it keeps the user's encrypted file instead.
    if (lockedFile && !secrets_.encrypted()) return *lockedFile;
    return writeOpenSshKey(key);
}

QCoro::Task<ImportedKey> KeyStore::add(KeyPair key, QString name, std::optional<QString> lockedFile) {
    const QString secret = secretText(key, lockedFile);
    const bool locked = lockedFile && !secrets_.encrypted();
    const QString fp = keyFingerprint(key);
    const auto sameKey = [&] {
        return std::find_if(keys_.begin(), keys_.end(), [&](const ImportedKey& k) { return k.fp == fp; });
    };
    if (auto it = sameKey(); it != keys_.end()) {
        const ImportedKey existing = *it;
        // The entry may have outlived its secret (a reset keyring, a lost fallback file): the file being
        // imported again is the way to get it back.
        if (!co_await secrets_.read(secretPrefix + existing.id)) {
            co_await secrets_.write(secretPrefix + existing.id, secret);
            if (locked) unlocked_.insert_or_assign(existing.id, key);
        }
        co_return existing;
    }

    ImportedKey entry{newId(), std::move(name), key.sshType(), key.publicKeyLine(), fp};
    co_await secrets_.write(secretPrefix + entry.id, secret);
    // Another import of the same key may have finished while the secret was written.
    if (auto it = sameKey(); it != keys_.end()) {
        const ImportedKey existing = *it;
        co_await secrets_.remove(secretPrefix + entry.id);
        co_return existing;
    }
    keys_.push_back(entry);
    std::exception_ptr failure;
    try {
        co_await save();
    } catch (const nuvrel::async::Cancelled&) {
        throw; // the store went meanwhile: nothing of it to put back
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        std::erase(keys_, entry);
        try {
            co_await secrets_.remove(secretPrefix + entry.id);
        } catch (...) {
            // The list write's error is the one the caller needs; an orphaned secret is harmless.
        }
        std::rethrow_exception(failure);
    }
    // The passphrase was just given: the key is not asked for again in this run.
    if (locked) unlocked_.insert_or_assign(entry.id, std::move(key));
    co_return entry;
}

QCoro::Task<void> KeyStore::remove(ImportedKey key) {
    std::erase_if(keys_, [&](const ImportedKey& k) { return k.id == key.id; });
    unlocked_.erase(key.id);
    co_await secrets_.remove(secretPrefix + key.id);
    co_await save();
}

QCoro::Task<std::optional<KeyPair>> KeyStore::identity(QString keyId) {
    // A copy: QCoro's return_value moves from any lvalue it is given, and the key is wanted again.
    if (auto it = unlocked_.find(keyId); it != unlocked_.end()) co_return std::optional<KeyPair>(it->second);
    const std::optional<QString> text = co_await secrets_.read(secretPrefix + keyId);
    if (!text) co_return std::nullopt;
    if (!isEncryptedKeyFile(*text)) co_return parsePrivateKeyFile(*text);
    // Two connections that start together ask once: the second finds the key the first unlocked.
    const nuvrel::async::Lock::Hold hold = co_await unlocking_.acquire();
    if (auto it = unlocked_.find(keyId); it != unlocked_.end()) co_return std::optional<KeyPair>(it->second);
    if (!unlock_) throw KeyPassphraseRequired();
    const ImportedKey key = byId(keyId).value_or(ImportedKey{keyId, keyId, {}, {}, {}});
    // Named, not a temporary inside the co_await: GCC 12 destroys such a temporary twice.
    AskPassphrase ask = [unlock = unlock_, key](bool retry) { return unlock(key, retry); };
    std::optional<KeyPair> pair = co_await readKeyFile(*text, std::move(ask));
    if (!pair) throw KeyPassphraseRequired();
    unlocked_.insert_or_assign(keyId, *pair);
    co_return pair;
}

std::optional<ImportedKey> KeyStore::byId(const QString& id) const {
    for (const auto& k : keys_)
        if (k.id == id) return k;
    return std::nullopt;
}
