#include "app/core/keys/key_store.h"

#include "app/core/base/json_file.h"
#include "app/core/base/json_read.h"
#include "app/core/base/store_write.h"
#include "app/core/hosts/host.h"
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

QCoro::Task<ImportedKey> KeyStore::add(KeyPair key, QString name) {
    const QString fp = keyFingerprint(key);
    const auto sameKey = [&] {
        return std::find_if(keys_.begin(), keys_.end(), [&](const ImportedKey& k) { return k.fp == fp; });
    };
    if (auto it = sameKey(); it != keys_.end()) {
        const ImportedKey existing = *it;
        // The entry may have outlived its secret (a reset keyring, a lost fallback file): the file being
        // imported again is the way to get it back.
        if (!co_await secrets_.read(secretPrefix + existing.id))
            co_await secrets_.write(secretPrefix + existing.id, writeOpenSshKey(key));
        co_return existing;
    }

    ImportedKey entry{newId(), std::move(name), key.sshType(), key.publicKeyLine(), fp};
    co_await secrets_.write(secretPrefix + entry.id, writeOpenSshKey(key));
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
    co_return entry;
}

QCoro::Task<void> KeyStore::remove(ImportedKey key) {
    std::erase_if(keys_, [&](const ImportedKey& k) { return k.id == key.id; });
    co_await secrets_.remove(secretPrefix + key.id);
    co_await save();
}

QCoro::Task<std::optional<KeyPair>> KeyStore::identity(QString keyId) {
    const std::optional<QString> text = co_await secrets_.read(secretPrefix + keyId);
    if (!text) co_return std::nullopt;
    co_return parsePrivateKeyFile(*text);
}

std::optional<ImportedKey> KeyStore::byId(const QString& id) const {
    for (const auto& k : keys_)
        if (k.id == id) return k;
    return std::nullopt;
}
