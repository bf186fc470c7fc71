#include "app/state/app_state.h"

#include "app/core/base/diag.h"
#include "app/core/base/json_file.h"
#include "app/core/base/store_write.h"
#include "app/core/connect/connect_options.h"
#include "app/core/connect/connect_ssh.h"
#include "app/core/desktop/push.h"
#include "app/core/device/device_key.h"
#include "app/core/device/device_key_load.h"
#include "app/core/device/hardware_key.h"
#include "app/core/keys/key_store.h"
#include "app/core/link/web_grant_store.h"
#include "app/core/lock/pin_lock.h"
#include "app/core/secrets/secret_file_store.h"
#include "app/core/secrets/secret_select.h"
#include "app/core/secrets/secret_store.h"
#include "app/state/web_access.h"
#include "platform/ssh/ssh_client.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

AppState::AppState(Parts parts)
    : hosts(std::move(parts.hosts)), folder_(std::move(parts.folder)), hostStore_(std::move(parts.hostStore)),
      secrets_(std::move(parts.secrets)), settings_(std::move(parts.settings)),
      deviceKey_(std::move(parts.deviceKey)), snippetStore_(std::move(parts.snippetStore)),
      keys_(std::move(parts.keys)), hwkey_(parts.hwkey), relay_(std::move(parts.relay)) {
    snippets = std::move(parts.snippets);
    setAside_ = std::move(parts.setAside);
    if (!snippetStore_)
        snippetStore_ = std::make_unique<SnippetStore>(folder_ + QStringLiteral("/snippets.json"));
}

AppState::~AppState() {
    // Saves still on their way to the disk land, but their callers, which may hold this state, end there.
    for (const void* store :
         {static_cast<const void*>(hostStore_.get()), static_cast<const void*>(settings_.get()),
          static_cast<const void*>(snippetStore_.get()), static_cast<const void*>(keys_.get())})
        if (store) endSaveWaiters(store);
}

QCoro::Task<std::unique_ptr<AppState>> AppState::load(QString folder, Platform platform) {
    Parts parts;
    parts.folder = folder;
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Cannot create %1").arg(folder).toStdString());
    // Servers, users and pinned keys are the user's alone, as ~/.ssh is; a folder made wider before is
    // narrowed too.
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        Diag::log(QStringLiteral("data folder not made owner-only: ") + folder);
    // A save killed half-way leaves a whole copy of its file beside it; only one instance runs, so every
    // such copy is a leftover.
    int leftovers = 0;
    for (QLatin1String name :
         {QLatin1String("hosts.json"), QLatin1String("settings.json"), QLatin1String("keys.json"),
          QLatin1String("snippets.json"), QLatin1String(FileSecretStore::fileName)})
        leftovers += removeSaveLeftovers(folder + QLatin1Char('/') + name);
    if (leftovers > 0) Diag::log(QStringLiteral("removed %1 files left by interrupted saves").arg(leftovers));
    parts.hostStore = std::make_unique<HostStore>(folder + QStringLiteral("/hosts.json"));
    SecretStoreChoice secrets = co_await chooseSecretStore(folder, platform.secureStorage);
    parts.secrets = std::move(secrets.store);
    if (secrets.setAside) parts.setAside.push_back(*secrets.setAside);
    Push::instance().store = parts.secrets;
    parts.deviceKey = co_await loadDeviceKey(*parts.secrets, platform.hwkey, platform.keyRetry,
                                             {.held = secrets.held, .absent = secrets.seedAbsent});
    parts.snippetStore = std::make_unique<SnippetStore>(folder + QStringLiteral("/snippets.json"));
    parts.settings =
        co_await AppSettings::load(folder + QStringLiteral("/settings.json"), platform.settingsHooks);
    parts.hwkey = platform.hwkey;
    parts.relay = std::move(platform.relay);
    parts.keys = std::make_unique<KeyStore>(folder + QStringLiteral("/keys.json"), *parts.secrets);
    co_await parts.keys->load();
    parts.hosts = co_await parts.hostStore->load();
    parts.snippets = co_await parts.snippetStore->load();
    for (const auto* aside : {&parts.settings->setAside(), &parts.keys->setAside(),
                              &parts.hostStore->setAside(), &parts.snippetStore->setAside()})
        if (*aside) parts.setAside.push_back(**aside);
    auto state = std::make_unique<AppState>(std::move(parts));
    co_await state->enforceLockRecord();
    co_return state;
}

bool AppState::secretsInFile() const {
    return dynamic_cast<const FileSecretStore*>(secrets_.get()) != nullptr;
}

WebGrantStore& AppState::webGrantStore() {
    if (!webGrants_) webGrants_ = std::make_unique<WebGrantStore>(secrets_);
    return *webGrants_;
}

QCoro::Task<std::vector<WebGrant>> AppState::webGrants() {
    return webGrantStore().grants();
}

QCoro::Task<void> AppState::saveWebGrants(std::vector<WebGrant> grants) {
    return webGrantStore().save(std::move(grants));
}

PinLock& AppState::pinLock() {
    if (!pinLock_) pinLock_ = std::make_unique<PinLock>(*secrets_);
    return *pinLock_;
}

QCoro::Task<void> AppState::enforceLockRecord() {
    if (!secrets_) co_return;
    std::optional<QString> record;
    try {
        const QString name = QLatin1String(PinLock::recordName);
        record = co_await secrets_->read(name);
    } catch (const std::exception& e) {
        // An unreadable store cannot tell; the settings decide, and the PIN screen reports the store.
        Diag::log(QStringLiteral("lock record unreadable: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    AppSettings& s = *settings_;
    if (!record || (s.appLock && s.lockMethod == QLatin1String("pin"))) co_return;
    Diag::log(QStringLiteral("lock record found: the lock is on"));
    try {
        co_await s.update([](AppSettings& s) {
            s.appLock = true;
            s.lockMethod = QStringLiteral("pin");
        });
    } catch (const std::exception& e) {
        // The values are in force in memory all the same; the file is put right at the next change.
        Diag::log(QStringLiteral("settings not written: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> AppState::forgetPinAndPasswords() {
    // First, while the device key and the passwords can still log in to the servers: every browser grant
    // ends as "Disconnect" ends it, and a key that cannot be removed now stays pending.
    const std::vector<WebGrant> grants = co_await webGrants();
    for (const WebGrant& grant : grants)
        co_await endGrant(*this, grant);
    for (const HostPtr& h : std::vector<HostPtr>(hosts)) {
        const QString name = QStringLiteral("pw_") + h->id;
        co_await secrets_->remove(name);
    }
    if (keys_)
        for (const ImportedKey& k : std::vector<ImportedKey>(keys_->keys()))
            co_await keys_->remove(k);
    const QString seed = QLatin1String(deviceKeySeedSecret);
    co_await secrets_->remove(seed);
    // Without a device key in it, the storage is no longer one that must answer with it: the next start
    // makes a new one.
    const QString marker = folder_ + QLatin1Char('/') + QLatin1String(secureStorageMarkerName);
    if (QFileInfo::exists(marker) && !QFile::remove(marker))
        Diag::log(QStringLiteral("secure storage marker not removed"));
    const QString pushKey = QLatin1String(Push::keySecret);
    co_await secrets_->remove(pushKey);
    co_await HardwareKey::remove(hwkey_); // a failure stops the reset here and is reported
    co_await pinLock().clear();
    co_await settings_->update([](AppSettings& s) { s.appLock = false; });
}

QCoro::Task<void> AppState::removeKey(ImportedKey key) {
    co_await keys_->remove(key);
    for (auto& h : hosts)
        if (h->keyId == key.id) {
            h->keyId.reset();
            h->auth = AuthMethod::password;
        }
    QPointer<AppState> self(this); // the write lands on a worker; the state may be gone by then
    co_await hostStore_->save(hosts);
    if (self) emit changed();
}

QCoro::Task<void> AppState::saveSnippets() {
    co_await snippetStore_->save(snippets);
    emit changed();
}

QString AppState::devicePublicKey() const {
    return deviceKey_ ? deviceKey_->authorizedKey(QStringLiteral("nuvrel-ssh-windows")) : QString();
}

QString AppState::deviceId() const {
    const QString line = devicePublicKey();
    const QStringList fields = line.split(QLatin1Char(' '));
    const QString blob = fields.size() > 1 ? fields[1] : line;
    return blob.size() > 12 ? blob.right(12) : blob;
}

QCoro::Task<void> AppState::upsert(HostPtr host, std::optional<QString> password) {
    auto it = std::find_if(hosts.begin(), hosts.end(), [&](const HostPtr& h) { return h->id == host->id; });
    if (it == hosts.end())
        hosts.push_back(host);
    else
        *it = host;
    if (password && secrets_) co_await secrets_->write(QStringLiteral("pw_") + host->id, *password);
    QPointer<AppState> self(this); // the write lands on a worker; the state may be gone by then
    co_await hostStore_->save(hosts);
    if (self) emit changed();
}

QCoro::Task<void> AppState::addAll(std::vector<HostPtr> more) {
    hosts.insert(hosts.end(), more.begin(), more.end());
    QPointer<AppState> self(this); // the write lands on a worker; the state may be gone by then
    try {
        co_await hostStore_->save(hosts);
    } catch (...) {
        // What the file does not hold is not kept either: a later save would write it unasked, and a later
        // import would call it already saved.
        if (self) {
            std::erase_if(hosts, [&](const HostPtr& h) {
                return std::find(more.begin(), more.end(), h) != more.end();
            });
            emit changed();
        }
        throw;
    }
    if (self) emit changed();
}

QCoro::Task<void> AppState::remove(HostPtr host) {
    const QString id = host->id;
    std::erase_if(hosts, [&](const HostPtr& h) { return h->id == id; });
    for (auto& h : hosts)
        if (h->jumpHostId == id) h->jumpHostId.reset();
    if (secrets_) co_await secrets_->remove(QStringLiteral("pw_") + id);
    QPointer<AppState> self(this); // the write lands on a worker; the state may be gone by then
    co_await hostStore_->save(hosts);
    if (self) emit changed();
}

QCoro::Task<void> AppState::persist() {
    QPointer<AppState> self(this); // the write lands on a worker; the state may be gone by then
    co_await hostStore_->save(hosts);
    if (self) emit changed();
}

HostPtr AppState::hostById(const std::optional<QString>& id) const {
    if (!id) return nullptr;
    for (const auto& h : hosts)
        if (h->id == *id) return h;
    return nullptr;
}

std::vector<HostPtr> AppState::jumpChain(const Host& host) const {
    std::vector<HostPtr> chain;
    HostPtr next = hostById(host.jumpHostId);
    while (next) {
        if (next->id == host.id) break;
        if (std::find(chain.begin(), chain.end(), next) != chain.end()) return chain;
        if (chain.size() >= 5) break;
        chain.push_back(next);
        next = hostById(next->jumpHostId);
    }
    return chain;
}

QCoro::Task<ConnectOptions> AppState::optionsFor(HostPtr host, TrustPrompt onTrust,
                                                 PasswordPrompt onPassword) {
    ConnectSources sources;
    sources.secrets = secrets();
    sources.deviceKey = deviceKey();
    sources.keys = keys();
    sources.hostById = [this](const std::optional<QString>& id) { return hostById(id); };
    sources.persist = [this]() { return persist(); };
    sources.owner = this;
    co_return co_await connectOptionsFor(std::move(sources), std::move(host), std::move(onTrust),
                                         std::move(onPassword));
}

QCoro::Task<std::unique_ptr<SshClient>> AppState::openClient(HostPtr host, TrustPrompt onTrust) {
    QPointer<AppState> self(this);
    ConnectOptions options = co_await optionsFor(host, std::move(onTrust));
    Connected c = co_await connectSsh(std::move(options));
    if (!host->fingerprint && !c.hostKey.isEmpty() && self) {
        host->fingerprint = c.hostKey;
        co_await self->persist();
    }
    co_return std::move(c.client);
}
