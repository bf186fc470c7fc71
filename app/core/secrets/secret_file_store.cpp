#include "app/core/secrets/secret_file_store.h"

#include "app/core/base/json_text.h"
#include "app/core/secrets/secret_errors.h"
#include "app/core/secrets/secret_wipe.h"
#include "platform/net/atomic_file.h"
#include "platform/net/file_read.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

using json = nlohmann::ordered_json;

namespace {

void wipe(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
}

void wipe(json& j) {
    if (j.is_string())
        wipe(j.get_ref<std::string&>());
    else if (j.is_structured())
        for (auto& child : j)
            wipe(child);
}

// Holds the decoded file and wipes every value when it goes.
struct SecretMap {
    json object = json::object();
    SecretMap() = default;
    SecretMap(const SecretMap&) = delete;
    SecretMap& operator=(const SecretMap&) = delete;
    ~SecretMap() { wipe(object); }
};

QString osError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Reads the whole file. A missing file is an empty map; anything that is not a JSON object of texts fails
// loudly (with no part of the content in the message).
void load(const QString& path, SecretMap& map) {
    QByteArray bytes;
    // Older files may have been made with a wider mode; secrets are the owner's alone.
    const nuvrel::net::FileRead got = nuvrel::net::readWholeFile(path, bytes, {.narrowToOwner = true});
    if (got.status == nuvrel::net::FileRead::Status::missing) return;
    if (got.status == nuvrel::net::FileRead::Status::failed)
        throw SecretFileError(SecretFileError::Problem::unreadable, path, osError(got.code));
    // Every save leaves a whole object, so an empty file has lost what it held (the device key with it).
    if (bytes.isEmpty())
        throw SecretFileError(SecretFileError::Problem::damaged, path, QStringLiteral("empty"));

    const char* problem = nullptr;
    json parsed = jsontext::parseOrDiscard(jsontext::view(bytes));
    wipeBytes(bytes);
    if (parsed.is_discarded()) {
        problem = "not valid JSON";
    } else if (!parsed.is_object()) {
        problem = "not a JSON object";
    } else {
        for (auto& [k, v] : parsed.items())
            if (!v.is_string()) problem = "a value is not text";
    }
    if (!problem) map.object = std::move(parsed);
    wipe(parsed);
    if (problem) throw SecretFileError(SecretFileError::Problem::damaged, path, QString::fromLatin1(problem));
}

// Owner-only from the temporary file's creation on, and the folder flushed so that the rename itself lasts.
// On any failure the temporary file is removed and the old file stays as it was.
void save(const QString& path, const std::string& text, const TempSuffixSource& suffix) {
    nuvrel::net::AtomicReplaceOptions options;
    options.ownerOnly = true;
    options.suffix = suffix ? suffix : [] { return QRandomGenerator::system()->generate(); };
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    if (const auto failed = nuvrel::net::atomicReplace(path, bytes, options))
        throw SecretFileError(SecretFileError::Problem::unwritable, path, osError(failed->code));
}

} // namespace

FileSecretStore::FileSecretStore(QString file, TempSuffixSource suffix)
    : file_(std::move(file)), suffix_(std::move(suffix)) {}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString name) {
    auto hold = co_await chain_.acquire();
    SecretMap map;
    load(file_, map);
    const auto it = map.object.find(name.toStdString());
    if (it == map.object.end()) co_return std::nullopt;
    co_return QString::fromStdString(it->get_ref<const std::string&>());
}

QCoro::Task<std::vector<std::pair<QString, QString>>> FileSecretStore::readAll() {
    auto hold = co_await chain_.acquire();
    SecretMap map;
    load(file_, map);
    std::vector<std::pair<QString, QString>> out;
    for (const auto& [k, v] : map.object.items())
        out.emplace_back(QString::fromStdString(k), QString::fromStdString(v.get_ref<const std::string&>()));
    co_return out;
}

QCoro::Task<void> FileSecretStore::write(QString name, QString value) {
    co_await change(std::move(name), std::move(value));
}

QCoro::Task<void> FileSecretStore::remove(QString name) {
    co_await change(std::move(name), std::nullopt);
}

QCoro::Task<void> FileSecretStore::change(QString name, std::optional<QString> value) {
    // A failed change fails only its own caller; the lock passes on to the next one all the same.
    auto hold = co_await chain_.acquire();
    SecretMap map;
    load(file_, map);
    const std::string key = name.toStdString();
    if (value) {
        map.object[key] = value->toStdString();
    } else {
        if (map.object.find(key) == map.object.end()) co_return; // nothing to remove: the file stays as it is
        map.object.erase(key);
    }
    std::string text = jsontext::dump(map.object);
    try {
        save(file_, text, suffix_);
    } catch (...) {
        wipe(text);
        throw;
    }
    wipe(text);
}
