/*
 * Checks a signed manifest for a newer build. When one exists, it downloads the installer for this
 * kind of install into a fresh temporary folder, checks size and SHA-256 while streaming and again
 * before running it, then starts it detached and exits the app. The constructor fills every empty
 * Config field. setAutoCheck arms a first wake (old downloads removed, a check, then an automatic
 * install when idle) and a periodic wake that re-arms itself. Status goes checking, then
 * available, upToDate or failed; downloading, then installing, then exit or failed. busy() keeps a
 * check and an install from overlapping.
 */
#include "app/core/update/desktop_updater.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/core/connect/http_trust.h"
#include "app/core/desktop/installer_launch.h"
#include "app/core/update/update_fetch.h"
#include "app/core/update/update_host.h"
#include "platform/async/when_fired.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Names the folders install creates, which cleanupDownloads later finds by the same prefix.
const QString downloadPrefix = QStringLiteral("nuvrel-update-");
// Reads the file in 1 MiB blocks.
constexpr qint64 hashBlock = 1 << 20;

// The installer's local name: the URL's last segment only when it is a plain file name (as sent, not
// decoded, so that no escaped separator or ".." gets through), else "update".
QString localInstallerName(const QUrl& url) {
    const QString segment = url.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-][A-Za-z0-9._-]*")));
    // The first character cannot be a dot, so ".." and hidden names fall back. "setup.exe" passes,
    // while an encoded slash keeps its "%" and fails.
    return plain.match(segment).hasMatch() ? segment : QStringLiteral("update");
}

// Whether the file on disk is still the one the manifest names. Read to its end rather than to atEnd(),
// which a pipe or a growing file can answer early.
bool fileMatches(const QString& path, const UpdateArtifact& artifact) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 count = 0;
    for (;;) {
        const QByteArray block = f.read(hashBlock);
        if (block.isEmpty()) break;
        count += block.size();
        // Stops as soon as the file grows past the expected size instead of hashing the rest.
        if (count > artifact.size) return false;
        hash.addData(block);
    }
    return f.error() == QFileDevice::NoError && count == artifact.size &&
           QString::fromLatin1(hash.result().toHex()) == artifact.sha256;
}

} // namespace

QCoro::Task<bool> installerMatches(QString path, UpdateArtifact artifact) {
    // Up to 512 MiB to read: never on the UI thread.
    QFuture<bool> done = QtConcurrent::run(
        [path = std::move(path), artifact = std::move(artifact)] { return fileMatches(path, artifact); });
    co_return co_await done;
}

// Store-managed kinds get an empty key; their updates do not come from this manifest.
QString artifactKey(InstallKind kind) {
    switch (kind) {
    case InstallKind::windowsSetup:
        return QStringLiteral("windows-x64");
    case InstallKind::appImage:
        return QStringLiteral("linux-x64-appimage");
    case InstallKind::deb:
        return QStringLiteral("linux-x64-deb");
    case InstallKind::macDmg:
        return QStringLiteral("macos");
    case InstallKind::msStore:
    case InstallKind::macAppStore:
    case InstallKind::snap:
    case InstallKind::flatpak:
        break;
    }
    return {};
}

InstallKind installKind(const QString& executablePath) {
    // Qt writes Windows paths with "/" as often as with "\".
    QString path = executablePath.toLower();
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Only a path inside a "\windowsapps\" folder counts as a store install. For example,
    // "C:/Program Files/WindowsApps/x/app.exe" is lowered and turned into backslashes, then
    // matches; every other path is windowsSetup.
    return path.contains(QLatin1String("\\windowsapps\\")) ? InstallKind::msStore : InstallKind::windowsSetup;
}

QString updatePage(const QString& languageCode, const QString& host) {
    return QStringLiteral("https://") + host + QStringLiteral("/nuvrel-ssh/") +
           (languageCode == QLatin1String("pl") ? QStringLiteral("pl/") : QString()) +
           QStringLiteral("desktop/");
}

DesktopUpdater::DesktopUpdater(Config config, QObject* parent) : QObject(parent), config_(std::move(config)) {
    if (config_.host.isEmpty()) config_.host = QString::fromLatin1(nuvrel::updateHost);
    if (config_.executablePath.isEmpty()) config_.executablePath = QCoreApplication::applicationFilePath();
    if (config_.tempFolder.isEmpty()) config_.tempFolder = QDir::tempPath();
    if (!config_.httpClient) config_.httpClient = appHttpClient;
    if (!config_.readVersion) config_.readVersion = packageVersion;
    if (!config_.launcher) config_.launcher = detachedInstallerLauncher();
    if (!config_.clock) config_.clock = &nuvrel::async::timerWake;
    if (!config_.exit)
        config_.exit = [](int code) {
            // On the next turn, so that the caller's own steps (and the writes they chained) finish first.
            QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
        };
    // Taken from the executable path after the defaults are in place, so an empty path falls back
    // to the running program.
    kind_ = installKind(config_.executablePath);
}

DesktopUpdater::~DesktopUpdater() = default;

DesktopUpdater& DesktopUpdater::instance() {
    // Built with an empty Config, so it takes every default, including no trusted keys, and
    // enabled() stays false.
    static auto* const updater =
        new DesktopUpdater(Config{}); // never destroyed: listeners may outlive statics
    return *updater;
}

bool DesktopUpdater::storeManaged() const {
    return kind_ == InstallKind::msStore || kind_ == InstallKind::macAppStore || kind_ == InstallKind::snap ||
           kind_ == InstallKind::flatpak;
}

bool DesktopUpdater::enabled() const {
    return !config_.trustedKeys.isEmpty() && !storeManaged();
}

bool DesktopUpdater::canAutoInstall() const {
    // Since hasInstaller demands windowsSetup, this is true only for a setup install on a Windows
    // build.
    return enabled() && hasInstaller() &&
           (kind_ == InstallKind::windowsSetup || kind_ == InstallKind::appImage);
}

bool DesktopUpdater::hasInstaller() const {
    // The installer the manifest names is a Windows program: a copy built for another system never runs it.
    return config_.windowsBuild && kind_ == InstallKind::windowsSetup;
}

bool DesktopUpdater::busy() const {
    return status_ == UpdateStatus::checking || status_ == UpdateStatus::downloading ||
           status_ == UpdateStatus::installing;
}

bool DesktopUpdater::autoCheckRunning() const {
    return periodWake_ != nullptr;
}

void DesktopUpdater::setStatus(UpdateStatus status) {
    status_ = status;
    emit changed();
}

std::unique_ptr<AppHttpClient> DesktopUpdater::client() const {
    return config_.httpClient();
}

void DesktopUpdater::setAutoCheck(bool on) {
    const bool wanted = on && enabled();
    // Returns early when nothing changes, so calling it again does not restart the start delay.
    if (wanted == autoCheckRunning()) return;
    startWake_.reset();
    periodWake_.reset();
    if (!wanted) return;
    // The first check waits startDelay, and it removes leftover download folders before checking.
    startWake_ = config_.clock(config_.startDelay);
    spawn(nuvrel::async::whenFired(*startWake_, [this] {
        startWake_.reset();
        cleanupDownloads(config_.tempFolder);
        spawn([](DesktopUpdater* self) -> QCoro::Task<void> {
            co_await self->check();
            co_await self->autoInstallIfIdle();
        }(this));
    }));
    armPeriodicCheck();
}

void DesktopUpdater::armPeriodicCheck() {
    // Each period counts from the one before, not from the check's end, as a repeating timer's would.
    periodWake_ = config_.clock(config_.period);
    spawn(nuvrel::async::whenFired(*periodWake_, [this] {
        armPeriodicCheck();
        spawn(check());
    }));
}

QCoro::Task<std::optional<UpdateManifest>> DesktopUpdater::check() {
    // Disabled or already busy: the last known manifest is returned without checking.
    if (!enabled() || busy())
        co_return std::optional<UpdateManifest>(manifest_); // QCoro 0.8 moves from an lvalue
    setStatus(UpdateStatus::checking);
    try {
        const auto http = client();
        QByteArray bytes;
        try {
            bytes = co_await updateHttpGet(*http, manifestUrl(config_.host), manifestMaxBytes);
        } catch (const UpdateException& e) {
            // Only a 404 means that no manifest is published, and that counts as up to date; every
            // other failure goes to the outer handlers.
            if (e.error() != UpdateError::network || e.message() != QLatin1String("HTTP 404")) throw;
            manifest_.reset();
            error_.reset();
            Diag::log(QStringLiteral("update check: no manifest published"));
            setStatus(UpdateStatus::upToDate);
            co_return std::nullopt;
        }
        const QByteArray signature =
            co_await updateHttpGet(*http, signatureUrl(manifestUrl(config_.host)), signatureMaxBytes);
        // Throws when the signature does not match a trusted key, so an unsigned manifest ends as
        // failed.
        UpdateManifest found = verifyUpdateManifest(bytes, QString::fromUtf8(signature), config_.trustedKeys);
        const auto [version, build] = config_.readVersion();
        const bool newer = compareVersions(found.version, found.build, version, build) > 0;
        Diag::log(QStringLiteral("update check: have %1+%2, manifest %3+%4")
                      .arg(version, QString::number(build), found.version, QString::number(found.build)));
        // A manifest is kept only when it is newer, so install() and autoInstallIfIdle act only on
        // a real update.
        if (newer)
            manifest_ = std::move(found);
        else
            manifest_.reset();
        error_.reset();
        setStatus(newer ? UpdateStatus::available : UpdateStatus::upToDate);
    } catch (const UpdateException& e) {
        Diag::log(QStringLiteral("update check failed: ") + e.text());
        error_ = e.error();
        setStatus(UpdateStatus::failed);
    } catch (const std::exception& e) {
        Diag::log(QStringLiteral("update check failed: ") + QString::fromUtf8(e.what()));
        // Any other exception is reported as a network error.
        error_ = UpdateError::network;
        setStatus(UpdateStatus::failed);
    }
    co_return std::optional<UpdateManifest>(manifest_); // QCoro 0.8 moves from an lvalue
}

QCoro::Task<void> DesktopUpdater::autoInstallIfIdle() {
    // Runs only when auto-install is on, possible on this build, and an update is waiting.
    if (!autoInstall || !canAutoInstall() || !manifest_ || status_ != UpdateStatus::available) co_return;
    // Without an installer for this platform there is nothing to do unasked: the page opens only on request.
    if (!manifest_->artifact(artifactKey(kind_))) co_return;
    if (!canInstallNow()) {
        Diag::log(QStringLiteral("update: auto-install skipped, a session is open"));
        co_return;
    }
    Diag::log(QStringLiteral("update: auto-install ") + manifest_->label());
    // The earlier checks guarantee an installer, so install downloads it and never opens the page
    // here.
    co_await install(QStringLiteral("en"));
}

QCoro::Task<void> DesktopUpdater::install(QString languageCode) {
    if (!manifest_ || busy()) co_return;
    const UpdateArtifact* found = hasInstaller() ? manifest_->artifact(artifactKey(kind_)) : nullptr;
    // With no installer for this kind or this build, the update page opens instead.
    if (!found) {
        openUrl(updatePage(languageCode, config_.host));
        co_return;
    }
    // Copied, so any later change to manifest_ cannot reach the download in flight.
    const UpdateArtifact artifact = *found;
    progress_ = 0;
    error_.reset();
    setStatus(UpdateStatus::downloading);
    QString folder;
    try {
        // The XXXXXX template gives each install a new, uniquely named folder that starts with the
        // download prefix.
        QTemporaryDir made(QDir(config_.tempFolder).filePath(downloadPrefix + QStringLiteral("XXXXXX")));
        if (!made.isValid()) throw UpdateException(UpdateError::install, made.errorString());
        // Kept after this frame, since the installer runs from it after the app exits;
        // cleanupDownloads removes it later.
        made.setAutoRemove(false);
        folder = made.path();
        const QString file = co_await download(artifact, folder);
        setStatus(UpdateStatus::installing);
        // It waited in a folder others may write to: it must still be the file that was checked.
        const bool same = co_await installerMatches(file, artifact);
        if (!same) throw UpdateException(UpdateError::checksum);
        // Only the owner can read, write or run it.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Diag::log(QStringLiteral("update: running ") + file);
        const QStringList arguments{QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                    QStringLiteral("/NORESTART")};
        if (!config_.launcher->startDetached(file, arguments))
            throw UpdateException(UpdateError::install, QStringLiteral("the installer did not start"));
        // Exits only after the installer has started, and the exit itself is deferred.
        config_.exit(0);
        co_return;
    } catch (const UpdateException& e) {
        Diag::log(QStringLiteral("update install failed: ") + e.text());
        error_ = e.error();
    } catch (const std::exception& e) {
        Diag::log(QStringLiteral("update install failed: ") + QString::fromUtf8(e.what()));
        error_ = UpdateError::install;
    }
    // A failed install removes its folder and everything in it.
    if (!folder.isEmpty()) QDir(folder).removeRecursively();
    setStatus(UpdateStatus::failed);
}

QCoro::Task<QString> DesktopUpdater::download(UpdateArtifact artifact, QString folder) {
    const QString path = QDir(folder).filePath(localInstallerName(artifact.url));
    // Refuses a name that would land outside the new folder.
    if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
        throw UpdateException(UpdateError::install, QStringLiteral("download outside its folder"));
    QFile out(path);
    try {
        // NewOnly fails if a file already sits there, so nothing placed in advance gets written
        // into or reused.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw AppError(out.errorString());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 count = 0;
        const auto http = client();
        co_await streamGet(*http, artifact.url, [&](const QByteArray& data) {
            count += data.size();
            // Aborts the moment the stream passes the expected size.
            if (count > artifact.size) throw UpdateException(UpdateError::checksum, QStringLiteral("size"));
            if (out.write(data) != data.size()) throw AppError(out.errorString());
            hash.addData(data);
            // For example, 3 MiB of a 12 MiB installer gives 0.25.
            progress_ = double(count) / double(artifact.size);
            emit changed();
        });
        if (!out.flush()) throw AppError(out.errorString());
        out.close();
        // The stream may end short, or its content may differ; either way the download fails as a
        // checksum error.
        if (count != artifact.size || QString::fromLatin1(hash.result().toHex()) != artifact.sha256)
            throw UpdateException(UpdateError::checksum);
    } catch (const UpdateException&) {
        out.close();
        // A partial or mismatched file is deleted before the error goes on.
        QFile::remove(path);
        throw;
    } catch (const std::exception& e) {
        out.close();
        QFile::remove(path);
        // Any other failure, disk errors included, is reported as a network error.
        throw UpdateException(UpdateError::network, QString::fromUtf8(e.what()));
    }
    co_return path;
}

void DesktopUpdater::cleanupDownloads(const QString& tempFolder) {
    // Links are not followed: removing through one would empty a folder elsewhere.
    const auto entries =
        QDir(tempFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const auto& entry : entries)
        if (entry.fileName().startsWith(downloadPrefix)) QDir(entry.absoluteFilePath()).removeRecursively();
}
