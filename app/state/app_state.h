// The application's data while the process runs: hosts, settings and the stores behind them. Made once by
// load() at start-up and never replaced. Every mutation saves its store first, then notifies.
#pragma once

#include "app/core/device/device_key_load.h"
#include "app/core/hosts/host.h"
#include "app/core/hosts/host_store.h"
#include "app/core/hosts/snippet.h"
#include "app/core/keys/key_store.h"
#include "app/core/link/relay_access.h"
#include "app/state/app_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

class SecretStore;
class DeviceKey;
class PinLock;
class WebGrantStore;
struct WebGrant;
class SshClient;
struct ConnectOptions;
namespace nuvrel::plugins {
class SecureStorage;
}
namespace nuvrel::engine {
class MethodChannel;
}

// What start-up needs of the platform: the secure storage plug-in and the app end of "nuvrelid/hwkey"
// (either may be null), the services that keep a copy of a setting (handed to the settings at load), and the
// relay that the device links and browser grants reach.
struct AppStatePlatform {
    nuvrel::plugins::SecureStorage* secureStorage = nullptr;
    nuvrel::engine::MethodChannel* hwkey = nullptr;
    std::vector<AppSettings::ServiceHook> settingsHooks;
    KeyLoadRetry keyRetry; // how a busy hardware key is asked again
    RelayAccess relay = RelayAccess::standard();
};

class AppState : public QObject {
    Q_OBJECT
  public:
    struct Parts {
        QString folder;
        std::unique_ptr<HostStore> hostStore;
        std::shared_ptr<SecretStore> secrets;
        std::shared_ptr<DeviceKey> deviceKey;
        std::vector<HostPtr> hosts;
        std::unique_ptr<AppSettings> settings;
        std::unique_ptr<SnippetStore> snippetStore;
        std::vector<Snippet> snippets;
        std::unique_ptr<KeyStore> keys;
        std::vector<SetAsideFile> setAside;
        nuvrel::engine::MethodChannel* hwkey = nullptr; // for forgetting the hardware key
        RelayAccess relay = RelayAccess::standard();
    };
    using Platform = AppStatePlatform;
    explicit AppState(Parts parts);
    ~AppState() override;

    // Loads every store from the support folder, strictly in start-up order.
    static QCoro::Task<std::unique_ptr<AppState>> load(QString folder, Platform platform = {});

    QCoro::Task<void> upsert(HostPtr host, std::optional<QString> password = std::nullopt);
    QCoro::Task<void> addAll(std::vector<HostPtr> hosts);
    QCoro::Task<void> remove(HostPtr host);
    QCoro::Task<void> persist();
    QCoro::Task<void> removeKey(ImportedKey key);
    QCoro::Task<void> saveSnippets();

    HostPtr hostById(const std::optional<QString>& id) const;
    // Connection options for a host: its password, the identity of its login method, its jump hosts.
    // The same type as ConnectOptions::TrustCallback.
    using TrustPrompt = std::function<QCoro::Task<std::optional<bool>>(
        QString keyType, QString keyText, std::optional<QString> label, QString endpoint,
        std::optional<QString> hop)>;
    using PasswordPrompt =
        std::function<QCoro::Task<std::optional<QString>>(HostPtr host, std::optional<QString> stored)>;
    QCoro::Task<ConnectOptions> optionsFor(HostPtr host, TrustPrompt onTrust = {},
                                           PasswordPrompt onPassword = {});
    // Opens a connection for a feature (tunnels, files, one-shot commands) and pins a first-seen key.
    QCoro::Task<std::unique_ptr<SshClient>> openClient(HostPtr host, TrustPrompt onTrust = {});
    std::vector<HostPtr> jumpChain(const Host& host) const;

    const QString& folder() const { return folder_; }
    std::vector<HostPtr> hosts;
    AppSettings& settings() { return *settings_; }
    SecretStore* secrets() { return secrets_.get(); }
    const std::shared_ptr<SecretStore>& sharedSecrets() const { return secrets_; }
    DeviceKey* deviceKey() const { return deviceKey_.get(); }
    // True when the secrets sit in the fallback file ("secrets.json") rather than the platform's storage.
    bool secretsInFile() const;
    KeyStore* keys() const { return keys_.get(); }
    std::vector<Snippet> snippets;
    // The store files that start-up could not read in full and copied aside, for the user to be told.
    const std::vector<SetAsideFile>& setAsideFiles() const { return setAside_; }
    // A file kept aside before this state was loaded (the user's choice on the start-up error screen).
    void noteSetAside(SetAsideFile file) { setAside_.push_back(std::move(file)); }
    // The home screen's notice of them stays until the user closes it, once per run; the diagnostics
    // screen keeps telling.
    bool setAsideNoticeDismissed() const { return setAsideDismissed_; }
    void dismissSetAsideNotice() { setAsideDismissed_ = true; }

    // The authorized_keys line of this device ("nuvrel-ssh-windows" comment) and its short id.
    QString devicePublicKey() const;
    QString deviceId() const;

    // The application's PIN or password lock, made on first use over the secret store.
    PinLock& pinLock();
    // The reset of the lock: every stored password, imported key and the device key, the PIN, and the
    // "appLock" setting. Host records stay.
    QCoro::Task<void> forgetPinAndPasswords();
    // A stored PIN record means the lock is on with the PIN, whatever "settings.json" says.
    QCoro::Task<void> enforceLockRecord();

    // The browser grants this device made; every change of them goes through the store's one queue.
    WebGrantStore& webGrantStore();
    QCoro::Task<std::vector<WebGrant>> webGrants();
    QCoro::Task<void> saveWebGrants(std::vector<WebGrant> grants);
    // The relay of device links and browser grants; every screen and flow of them reaches it through here.
    const RelayAccess& relay() const { return relay_; }

  signals:
    void changed();

  private:
    QString folder_;
    std::unique_ptr<HostStore> hostStore_;
    std::shared_ptr<SecretStore> secrets_;
    std::unique_ptr<AppSettings> settings_;
    std::shared_ptr<DeviceKey> deviceKey_;
    std::unique_ptr<SnippetStore> snippetStore_;
    std::unique_ptr<KeyStore> keys_;
    std::vector<SetAsideFile> setAside_;
    bool setAsideDismissed_ = false;
    nuvrel::engine::MethodChannel* hwkey_;
    std::unique_ptr<PinLock> pinLock_;
    std::unique_ptr<WebGrantStore> webGrants_;
    RelayAccess relay_;
};
