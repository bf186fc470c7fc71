// The desktop's self-update: checks the signed manifest 5 s after start and every 12 hours while the
// settings allow it, downloads this platform's installer while checking its size and SHA-256, checks it
// once more and starts it silently, then ends the application. A copy that a store manages, or a build
// without trusted keys, never updates itself. One process-wide instance; tests make their own.
#pragma once

#include "app/core/update/update_manifest.h"
#include "platform/async/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AppHttpClient;
class InstallerLauncher;

enum class InstallKind { windowsSetup, appImage, deb, macDmg, msStore, macAppStore, snap, flatpak };
enum class UpdateStatus { idle, checking, upToDate, available, downloading, installing, opened, failed };

// The manifest's key for the kind's installer; empty for the kinds a store manages.
QString artifactKey(InstallKind kind);
// `msStore` when the running program lies under a "\WindowsApps\" folder, else `windowsSetup`.
InstallKind installKind(const QString& executablePath);
// The download web page on `host`, in Polish for "pl", else in English.
QString updatePage(const QString& languageCode, const QString& host);

// Whether this build is the Windows program, the only platform whose installer the updater runs.
#ifdef _WIN32
inline constexpr bool updaterBuiltForWindows = true;
#else
inline constexpr bool updaterBuiltForWindows = false;
#endif

// Whether `path` is the file the manifest names (its size and SHA-256), read on a worker thread.
QCoro::Task<bool> installerMatches(QString path, UpdateArtifact artifact);

// The trusted keys this build was made with (empty: updates are off) and its own version and build.
QStringList builtInUpdateKeys();
std::pair<QString, qint64> packageVersion();

class DesktopUpdater : public QObject {
    Q_OBJECT
  public:
    struct Config {
        QStringList trustedKeys = builtInUpdateKeys();
        QString host;           // the update host (with a port when it is not 443); updateHost when empty
        QString executablePath; // the running program; the application's when empty
        QString tempFolder;     // the system's when empty
        // Every HTTPS client of the updater; the application's (appHttpClient) when empty.
        std::function<std::unique_ptr<AppHttpClient>()> httpClient;
        std::function<std::pair<QString, qint64>()> readVersion = packageVersion;
        std::shared_ptr<InstallerLauncher> launcher; // the system's when empty
        // Ends the application once the installer runs; QCoreApplication::exit on the next turn when empty.
        std::function<void(int)> exit;
        // Whether this copy runs where the manifest's installer runs; a build for another system only
        // offers the download page.
        bool windowsBuild = updaterBuiltForWindows;
        std::chrono::milliseconds startDelay{5000};
        std::chrono::milliseconds period{std::chrono::hours(12)};
        nuvrel::async::Clock clock; // the scheduled checks' timers; the system's when empty
    };

    explicit DesktopUpdater(Config config, QObject* parent = nullptr);
    ~DesktopUpdater() override;
    static DesktopUpdater& instance();

    // Turns the scheduled checks on or off; setting the same value again changes nothing.
    void setAutoCheck(bool on);
    bool autoCheckRunning() const;
    bool autoInstall = false; // from "autoInstallUpdates", written before setAutoCheck
    // Whether an automatic install may run now; the start-up replaces it with "no screen above home".
    std::function<bool()> canInstallNow = [] { return true; };
    // Opens a page in the browser; set by the start-up (the URL-opening plug-in).
    std::function<bool(const QString&)> openUrl = [](const QString&) { return false; };

    QCoro::Task<std::optional<UpdateManifest>> check();
    QCoro::Task<void> install(QString languageCode);
    QCoro::Task<void> autoInstallIfIdle();
    // Removes the "nuvrel-update-" folders in `tempFolder` (files of that name stay).
    static void cleanupDownloads(const QString& tempFolder);

    InstallKind kind() const { return kind_; }
    bool storeManaged() const;
    bool enabled() const;
    bool canAutoInstall() const;
    // Whether an update can be installed from here, rather than only from the download page.
    bool hasInstaller() const;
    bool busy() const;
    UpdateStatus status() const { return status_; }
    const std::optional<UpdateManifest>& manifest() const { return manifest_; }
    std::optional<UpdateError> error() const { return error_; }
    double progress() const { return progress_; }
    const QString& host() const { return config_.host; }

  signals:
    void changed();

  private:
    void setStatus(UpdateStatus status);
    QCoro::Task<QString> download(UpdateArtifact artifact, QString folder);
    std::unique_ptr<AppHttpClient> client() const;
    void armPeriodicCheck();

    Config config_;
    InstallKind kind_;
    UpdateStatus status_ = UpdateStatus::idle;
    std::optional<UpdateManifest> manifest_;
    std::optional<UpdateError> error_;
    double progress_ = 0;
    // The scheduled checks' waits, held only here: dropping them calls the checks off.
    std::shared_ptr<nuvrel::async::Wake> startWake_;
    std::shared_ptr<nuvrel::async::Wake> periodWake_;
};
