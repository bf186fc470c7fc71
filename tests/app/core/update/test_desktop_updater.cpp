// The desktop updater against the loopback update host: what a check finds, the size caps, the streamed
// download and its checks, starting the installer (a script that records its arguments), the store
// path, the cleanup of leftover downloads and the scheduled checks.
#include "app/core/update/desktop_updater.h"

#include "app/core/base/diag.h"
#include "app/core/desktop/installer_launch.h"
#include "tests/app/support/test_manual_clock.h"
#include "tests/app/support/test_update_host.h"
#include "tests/support/coro_wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using updatehost::UpdateHost;

// Lowercase hex digest, the form the manifest's sha256 field carries.
QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A manifest for version 9.0 (build 1) whose "windows-x64" installer is `file` on the host.
QByteArray manifestFor(const UpdateHost& host, const QString& file, const QByteArray& body, qint64 size,
                       const QByteArray& digest = {}) {
    // Builds the JSON by hand so the exact signed bytes are known; a non-empty digest replaces the
    // real one and the size is passed apart from the body, letting cases publish a manifest that
    // disagrees with the file it points to.
    return R"({"product":"nuvrel-ssh-desktop","version":"9.0","build":1,"artifacts":{"windows-x64":{"url":")" +
           host.url(file).toUtf8() + R"(","sha256":")" + (digest.isEmpty() ? sha256Hex(body) : digest) +
           R"(","size":)" + QByteArray::number(size) + "}}}";
}

// Records what would have been started.
struct RecordingLauncher : InstallerLauncher {
    // Records the call instead of starting anything and reports success, so the updater carries on
    // as if the installer had started.
    bool startDetached(const QString& program, const QStringList& arguments) override {
        this->program = program;
        this->arguments = arguments;
        return true;
    }
    QString program;
    QStringList arguments;
};

// Matches by suffix, so any prefix on a log line is ignored; it scans the whole process-wide log,
// so lines left by earlier tests also match.
bool logHas(const QString& line) {
    for (const auto& l : Diag::instance().lines())
        if (l.endsWith(line)) return true;
    return false;
}

class DesktopUpdaterTest : public ::testing::Test {
  protected:
    // One update host serves the whole suite; SetUp unpublishes its manifest so each test starts
    // with none.
    static void SetUpTestSuite() { host = new UpdateHost; }
    static void TearDownTestSuite() { delete host; }
    void SetUp() override { host->unpublish(); }

    // A Windows configuration that trusts the host's key, reports installed version 1.0.0 build 7,
    // downloads into this test's temporary folder and records exit codes instead of leaving.
    DesktopUpdater::Config config() {
        DesktopUpdater::Config c;
        c.trustedKeys = {host->signer().publicKey()};
        c.host = host->host();
        c.executablePath = QStringLiteral("C:/Program Files/Nuvrel SSH/nuvrelssh.exe");
        c.windowsBuild = true;
        c.tempFolder = temp.path();
        c.httpClient = host->clients();
        c.readVersion = [] { return std::pair<QString, qint64>(QStringLiteral("1.0.0"), 7); };
        c.launcher = launcher;
        c.exit = [this](int code) { exitCodes.push_back(code); };
        return c;
    }
    // Folders and files of the download folder's name left in the temporary folder.
    QStringList leftovers() const {
        return QDir(temp.path())
            .entryList({QStringLiteral("nuvrel-update-*")}, QDir::AllEntries | QDir::Hidden);
    }

    static inline UpdateHost* host = nullptr;
    QTemporaryDir temp;
    // Each test gets its own recording launcher; a test that must really start a process replaces
    // it.
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::vector<int> exitCodes;
};

TEST_F(DesktopUpdaterTest, CheckFindsNothingANewerVersionOrAFailure) {
    // One updater sees three states in turn: nothing published, a newer build, then a bad
    // signature.
    DesktopUpdater updater(config());
    // An empty result means up to date; below, the result stays non-empty after the signature
    // failure because the earlier manifest is kept.
    EXPECT_FALSE(nuvrel::test::wait(updater.check()).has_value());
    EXPECT_EQ(updater.status(), UpdateStatus::upToDate);
    EXPECT_TRUE(logHas("update check: no manifest published"));

    const QByteArray newer = manifestFor(*host, "setup.exe", "x", 1);
    host->publish(newer);
    ASSERT_TRUE(nuvrel::test::wait(updater.check()).has_value());
    EXPECT_EQ(updater.status(), UpdateStatus::available);
    // label() joins version and build, here "9.0 (1)".
    EXPECT_EQ(updater.manifest()->label(), "9.0 (1)");
    EXPECT_TRUE(logHas("update check: have 1.0.0+7, manifest 9.0+1"));

    // A bad signature fails the check and keeps what an earlier check found.
    host->put(UpdateHost::manifestPath() + ".sig", host->signer().sign(newer + " "));
    EXPECT_TRUE(nuvrel::test::wait(updater.check()).has_value());
    EXPECT_EQ(updater.status(), UpdateStatus::failed);
    EXPECT_EQ(updater.error(), UpdateError::signature);

    // The installed version itself is no update.
    auto same = config();
    // Installed 9.0.0 build 1 equals the manifest's 9.0 build 1, since a missing third part
    // compares as zero, so this is no update.
    same.readVersion = [] { return std::pair<QString, qint64>(QStringLiteral("9.0.0"), 1); };
    DesktopUpdater current(same);
    host->publish(newer);
    EXPECT_FALSE(nuvrel::test::wait(current.check()).has_value());
    EXPECT_EQ(current.status(), UpdateStatus::upToDate);
}

TEST_F(DesktopUpdaterTest, TheManifestMayBeExactlyItsCap) {
    const QByteArray base = manifestFor(*host, "setup.exe", "x", 1);
    struct Case {
        qint64 size;
        UpdateStatus status;
    } cases[] = {{manifestMaxBytes, UpdateStatus::available}, {manifestMaxBytes + 1, UpdateStatus::failed}};
    // Exactly manifestMaxBytes is accepted, and one byte more fails with the "too large" network
    // error checked in the log below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // JSON allows the white space that fills it up, so the signed bytes stay a valid manifest.
        host->publish(base + QByteArray(c.size - base.size(), ' '));
        // A fresh updater per case keeps the first case's result out of the second.
        DesktopUpdater updater(config());
        nuvrel::test::wait(updater.check());
        EXPECT_EQ(updater.status(), c.status);
    }
    EXPECT_TRUE(logHas("update check failed: update network: too large"));
}

TEST_F(DesktopUpdaterTest, ADownloadThatDiffersFromTheManifestLeavesNothing) {
    const QByteArray body(100000, 'i');
    host->put("setup.exe", body);
    struct Case {
        const char* name;
        qint64 size;
        QByteArray digest;
        QString message;
    } cases[] = {
        {"one byte over its size", body.size() - 1, sha256Hex(body.left(body.size() - 1)), "size"},
        {"shorter than its size", body.size() + 1, sha256Hex(body), ""},
        {"another digest", body.size(), QByteArray(64, 'c'), ""},
    };
    // The manifest's size is a cap: a longer download fails with the message "size", while one
    // that ends short or hashes differently fails as a checksum error with no message; each case
    // must leave no download folder, start nothing and keep the manifest for another try.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->publish(manifestFor(*host, "setup.exe", body, c.size, c.digest));
        DesktopUpdater updater(config());
        ASSERT_TRUE(nuvrel::test::wait(updater.check()).has_value());
        nuvrel::test::wait(updater.install("en"));
        EXPECT_EQ(updater.status(), UpdateStatus::failed);
        EXPECT_EQ(updater.error(), UpdateError::checksum);
        EXPECT_TRUE(
            logHas("update install failed: " + UpdateException(UpdateError::checksum, c.message).text()));
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_TRUE(launcher->program.isEmpty());
        EXPECT_TRUE(updater.manifest().has_value()) << "kept, to try again";
    }
    // No case ends the app.
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(DesktopUpdaterTest, AVerifiedInstallerStartsSilentlyAndTheAppExits) {
    // The fake installer writes its arguments, one a line, then moves the file into place at once.
    QTemporaryDir out;
    const QString record = out.filePath("argv");
    // The script writes to a .tmp name and renames it, so the record file appears only when
    // complete and the wait below never reads half of it.
    const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + ".tmp'\nmv '" +
                              record.toUtf8() + ".tmp' '" + record.toUtf8() + "'\n";
    host->put("nuvrel-setup.exe", script);
    host->publish(manifestFor(*host, "nuvrel-setup.exe", script, script.size()));
    auto c = config();
    c.launcher = detachedInstallerLauncher();
    DesktopUpdater updater(c);
    QSignalSpy changes(&updater, &DesktopUpdater::changed);
    nuvrel::test::wait(updater.check());
    nuvrel::test::wait(updater.install("en"));
    // After a successful start the status stays installing with full progress, and exit(0) is
    // called once.
    EXPECT_EQ(updater.status(), UpdateStatus::installing);
    EXPECT_EQ(updater.progress(), 1.0);
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    // The download folder stays for the running installer; only the cleanup further down removes
    // it.
    ASSERT_EQ(leftovers().size(), 1);
    EXPECT_TRUE(logHas("update: running " + temp.filePath(leftovers().front() + "/nuvrel-setup.exe")));
    // The installer runs detached, so the test polls for its record for up to 15 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 15000));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The installer is passed three silent-install switches, one per argument.
    EXPECT_EQ(f.readAll(), "/SILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n");

    // The next start's cleanup removes the download folder and leaves files of that name alone.
    QFile keep(temp.filePath("nuvrel-update-note.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // A nested folder shows that cleanup removes a download folder together with its contents.
    QDir().mkpath(temp.filePath("nuvrel-update-old/inner"));
    QTemporaryDir elsewhere;
    QFile precious(elsewhere.filePath("precious"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    // A symbolic link bearing the download-folder name and pointing at another folder: cleanup
    // must neither follow it nor delete it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), temp.filePath("nuvrel-update-link")));
    DesktopUpdater::cleanupDownloads(temp.path());
    // Only the link and the plain file remain; both download folders are gone.
    EXPECT_EQ(leftovers(), QStringList({"nuvrel-update-link", "nuvrel-update-note.txt"}));
    EXPECT_TRUE(precious.exists()) << "a link is not followed";
}

TEST_F(DesktopUpdaterTest, AnInstallerChangedAfterItsDownloadIsNotStarted) {
    const QByteArray body = "installer";
    host->put("setup.exe", body);
    host->publish(manifestFor(*host, "setup.exe", body, body.size()));
    DesktopUpdater updater(config());
    nuvrel::test::wait(updater.check());
    // Between the streamed check and the start, something else writes the same number of bytes.
    QObject::connect(&updater, &DesktopUpdater::changed, &updater, [&] {
        if (updater.status() != UpdateStatus::installing) return;
        QFile f(temp.filePath(leftovers().front() + "/setup.exe"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("INSTALLER");
    });
    nuvrel::test::wait(updater.install("en"));
    EXPECT_EQ(updater.status(), UpdateStatus::failed);
    EXPECT_EQ(updater.error(), UpdateError::checksum);
    EXPECT_TRUE(launcher->program.isEmpty());
    // The rejected download is removed as well.
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(DesktopUpdaterTest, TheLocalNameNeverLeavesTheDownloadFolder) {
    const QByteArray body = "installer";
    struct Case {
        const char* file;
        const char* local;
    } cases[] = {
        {"..%5C..%5Cevil.exe", "update"},
        {"evil%20name.exe", "update"},
        {".hidden.exe", "update"},
        {"dir/Setup_1.2-x.exe", "Setup_1.2-x.exe"},
    };
    // Names with encoded backslashes, an encoded space or a leading dot are saved as "update",
    // while a plain last path part such as Setup_1.2-x.exe is kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The host stores the decoded name, while the manifest's URL keeps the encoding.
        host->put(QUrl::fromPercentEncoding(c.file), body);
        host->publish(manifestFor(*host, c.file, body, body.size()));
        DesktopUpdater updater(config());
        nuvrel::test::wait(updater.check());
        nuvrel::test::wait(updater.install("en"));
        ASSERT_EQ(updater.status(), UpdateStatus::installing);
        const QFileInfo started(launcher->program);
        EXPECT_EQ(started.fileName(), c.local);
        // Only one download folder exists here, since each case ends by cleaning up.
        EXPECT_EQ(started.dir().dirName(), leftovers().back());
        DesktopUpdater::cleanupDownloads(temp.path());
    }
}

// With only a macOS artifact nothing can be installed on Windows: auto-install does nothing, and
// install opens the download page, with "pl" adding a language part and "en" using the plain path.
TEST_F(DesktopUpdaterTest, WithoutAnInstallerOnlyTheUserOpensTheDownloadPage) {
    host->publish(R"({"product":"nuvrel-ssh-desktop","version":"9.0","build":1,"artifacts":{)"
                  R"("macos":{"url":"https://h/a.dmg","sha256":")" +
                  QByteArray(64, 'a') + R"(","size":5}}})");
    DesktopUpdater updater(config());
    QStringList opened;
    updater.openUrl = [&](const QString& url) {
        opened << url;
        return true;
    };
    updater.autoInstall = true;
    nuvrel::test::wait(updater.check());
    nuvrel::test::wait(updater.autoInstallIfIdle());
    EXPECT_TRUE(opened.isEmpty());
    nuvrel::test::wait(updater.install("pl"));
    nuvrel::test::wait(updater.install("en"));
    EXPECT_EQ(opened, QStringList({"https://" + host->host() + "/nuvrel-ssh/pl/desktop/",
                                   "https://" + host->host() + "/nuvrel-ssh/desktop/"}));
    // Opening the page leaves the status at available.
    EXPECT_EQ(updater.status(), UpdateStatus::available);
}

TEST_F(DesktopUpdaterTest, ACopyBuiltForAnotherSystemNeverRunsTheWindowsInstaller) {
    const QByteArray body = "installer";
    host->put("setup.exe", body);
    host->publish(manifestFor(*host, "setup.exe", body, body.size()));
    auto c = config();
    c.windowsBuild = false;
    c.executablePath = QStringLiteral("/opt/nuvrel/nuvrelssh");
    DesktopUpdater updater(c);
    QStringList opened;
    updater.openUrl = [&](const QString& url) {
        opened << url;
        return true;
    };
    updater.autoInstall = true;
    nuvrel::test::wait(updater.check());
    ASSERT_EQ(updater.status(), UpdateStatus::available);
    // Not a Windows build, so the published windows-x64 installer is never used and install falls
    // back to the download page.
    EXPECT_FALSE(updater.hasInstaller());
    EXPECT_FALSE(updater.canAutoInstall());
    nuvrel::test::wait(updater.autoInstallIfIdle());
    nuvrel::test::wait(updater.install("en"));
    EXPECT_EQ(opened, QStringList({"https://" + host->host() + "/nuvrel-ssh/desktop/"}));
    EXPECT_TRUE(launcher->program.isEmpty());
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_EQ(updater.status(), UpdateStatus::available);
}

// The last look at a downloaded installer reads the whole file; it must leave the UI thread free. The
// file here is a pipe whose writer waits until the UI thread has run an event: read on the UI thread, the
// two would wait for each other until the writer's safety limit.
TEST(InstallerMatches, ReadsOnAWorkerWhileTheUIThreadRuns) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("installer").toLocal8Bit();
    // A FIFO lets the writer decide when the bytes become readable.
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    const QByteArray body(3 << 20, 'i');
    UpdateArtifact artifact;
    artifact.size = body.size();
    artifact.sha256 = QString::fromLatin1(sha256Hex(body));
    std::promise<void> uiRan;
    std::atomic<bool> waitedOut{false};
    std::thread writer([&] {
        const int fd = ::open(path.constData(), O_WRONLY); // until the reader opens
        // The writer holds its bytes until the UI-thread event has run; after 30 seconds it notes
        // the timeout and writes anyway, so the test fails instead of hanging.
        if (uiRan.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            waitedOut = true;
        for (qint64 at = 0; fd >= 0 && at < body.size();) {
            const ssize_t n = ::write(fd, body.constData() + at, size_t(body.size() - at));
            if (n <= 0) break;
            at += n;
        }
        if (fd >= 0) ::close(fd);
    });
    // Queued on this thread's event loop, so it runs only while wait() processes events, which
    // requires installerMatches not to block this thread.
    QTimer::singleShot(0, [&] { uiRan.set_value(); });
    const bool same = nuvrel::test::wait(installerMatches(QString::fromLocal8Bit(path), artifact));
    writer.join();
    EXPECT_FALSE(waitedOut) << "the installer was read on the UI thread";
    EXPECT_TRUE(same);
}

TEST_F(DesktopUpdaterTest, AutoInstallWaitsForAnIdleApp) {
    const QByteArray body = "installer";
    host->put("setup.exe", body);
    host->publish(manifestFor(*host, "setup.exe", body, body.size()));
    DesktopUpdater updater(config());
    updater.autoInstall = true;
    bool idle = false;
    // canInstallNow reports whether the app is idle; while it is false, auto-install only logs
    // that it skipped.
    updater.canInstallNow = [&] { return idle; };
    nuvrel::test::wait(updater.check());
    nuvrel::test::wait(updater.autoInstallIfIdle());
    EXPECT_TRUE(logHas("update: auto-install skipped, a session is open"));
    EXPECT_EQ(updater.status(), UpdateStatus::available);
    idle = true;
    nuvrel::test::wait(updater.autoInstallIfIdle());
    EXPECT_TRUE(logHas("update: auto-install 9.0 (1)"));
    EXPECT_EQ(updater.status(), UpdateStatus::installing);
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(DesktopUpdaterTest, OffWhereAStoreOrTheBuildSaysSo) {
    host->publish(manifestFor(*host, "setup.exe", "x", 1));
    struct Case {
        const char* name;
        QString executable;
        QStringList keys;
        bool storeManaged;
    } cases[] = {
        {"store",
         "C:\\Program Files\\WindowsApps\\Brendlow.NuvrelSSH_1.0\\nuvrelssh.exe",
         {host->signer().publicKey()},
         true},
        {"store, other separators",
         "C:/Program Files/WINDOWSAPPS/x/nuvrelssh.exe",
         {host->signer().publicKey()},
         true},
        {"test build", "C:/Program Files/Nuvrel SSH/nuvrelssh.exe", {}, false},
    };
    // The first two paths lie under a WindowsApps folder, matched whatever the case and
    // separators, so a store manages updates; the third has no trusted keys. Either way the
    // updater is off: no automatic check runs and check() stays idle with no result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = config();
        cfg.executablePath = c.executable;
        cfg.trustedKeys = c.keys;
        DesktopUpdater updater(cfg);
        EXPECT_EQ(updater.storeManaged(), c.storeManaged);
        EXPECT_FALSE(updater.enabled());
        EXPECT_FALSE(updater.canAutoInstall());
        updater.setAutoCheck(true);
        EXPECT_FALSE(updater.autoCheckRunning());
        EXPECT_FALSE(nuvrel::test::wait(updater.check()).has_value());
        EXPECT_EQ(updater.status(), UpdateStatus::idle);
    }
}

// On a clock the test moves: the first check once the start's delay is over, then one every period from
// the switch-on, none once switched off.
TEST_F(DesktopUpdaterTest, ScheduledChecksRunOnTheirDurations) {
    using namespace std::chrono_literals;
    // The manual clock drives the updater's timers, so time moves only through advance().
    nuvrel::test::ManualClock clock;
    int checks = 0; // each check makes one client
    auto cfg = config();
    cfg.clock = clock.clock();
    // Wraps the host's client factory so that each check it makes is counted.
    cfg.httpClient = [made = cfg.httpClient, &checks] {
        ++checks;
        return made();
    };
    DesktopUpdater updater(cfg);
    // A leftover download folder before the first check shows that the scheduled start also cleans
    // up.
    QDir().mkpath(temp.filePath("nuvrel-update-left"));
    updater.setAutoCheck(true);
    EXPECT_TRUE(updater.autoCheckRunning());
    const auto upToDate = [&] {
        return QTest::qWaitFor([&] { return updater.status() == UpdateStatus::upToDate; }, 15000);
    };
    // One millisecond short of the start delay nothing runs; the remaining millisecond triggers
    // the first check.
    clock.advance(cfg.startDelay - 1ms);
    EXPECT_EQ(checks, 0);
    clock.advance(1ms);
    EXPECT_EQ(checks, 1);
    ASSERT_TRUE(upToDate());
    EXPECT_EQ(leftovers(), QStringList()) << "the start also cleans up";
    // The second check comes one period after switch-on, not after the first check, hence period -
    // startDelay from here.
    clock.advance(cfg.period - cfg.startDelay);
    EXPECT_EQ(checks, 2);
    ASSERT_TRUE(upToDate());
    clock.advance(cfg.period);
    EXPECT_EQ(checks, 3);
    ASSERT_TRUE(upToDate());
    // The same value again (every change of settings hands it on) restarts nothing.
    QSignalSpy changes(&updater, &DesktopUpdater::changed);
    // Setting the same value again must neither restart the schedule nor emit changed.
    updater.setAutoCheck(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);
    updater.setAutoCheck(false);
    EXPECT_FALSE(updater.autoCheckRunning());
    // After switching off, two full periods pass without a check.
    clock.advance(2 * cfg.period);
    EXPECT_EQ(checks, 3);
}

} // namespace
