// The application's data while the process runs: hosts, settings and the stores behind them. Made once by
// load() at start-up and never replaced. Every mutation saves its store first, then notifies.
#pragma once

#include "app/app_settings.h"
#include "app/core/host.h"
#include "app/core/host_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

class SecretStore;

class AppState : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QString folder;
        std::unique_ptr<HostStore> hostStore;
        std::shared_ptr<SecretStore> secrets;
        std::vector<HostPtr> hosts;
        std::unique_ptr<AppSettings> settings;
    };
    explicit AppState(Parts parts);
    ~AppState() override;

    // Loads every store from the support folder, strictly in start-up order.
    static QCoro::Task<std::unique_ptr<AppState>> load(QString folder);

    QCoro::Task<void> upsert(HostPtr host, std::optional<QString> password = std::nullopt);
    QCoro::Task<void> addAll(std::vector<HostPtr> hosts);
    QCoro::Task<void> remove(HostPtr host);
    QCoro::Task<void> persist();

    HostPtr hostById(const std::optional<QString>& id) const;
    std::vector<HostPtr> jumpChain(const Host& host) const;

    const QString& folder() const { return folder_; }
    std::vector<HostPtr> hosts;
    AppSettings& settings() { return *settings_; }
    SecretStore* secrets() { return secrets_.get(); }

signals:
    void changed();

private:
    QString folder_;
    std::unique_ptr<HostStore> hostStore_;
    std::shared_ptr<SecretStore> secrets_;
    std::unique_ptr<AppSettings> settings_;
};
