// The update banner and the update rows of the settings page over a real updater and the loopback
// update host: what shows for each kind of installation, "Later", a failed install, the question before
// an install with terminal tabs open, the texts in both languages, and pictures of both in en and pl.
#include "app/core/base/spawn.h"
#include "app/core/desktop/installer_launch.h"
#include "app/ui/update/update_banner.h"
#include "app/ui/update/update_install.h"
#include "app/ui/update/update_settings_tiles.h"
#include "app/ui/update/update_texts.h"

#include "app/l10n/texts_update.h"
#include "app/ui/hosts/host_list.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/terminal/terminal_tabs.h"
#include "app/ui/update/store_update_gate.h"
#include "tests/app/support/test_screenshots.h"
#include "tests/app/support/test_ui_host_fixture.h"
#include "tests/app/support/test_update_host.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

using namespace hosttest;
using updatehost::UpdateHost;

// Every startDetached call returns false, so no installer ever starts. When the download passes
// its checks, as in PicturesOfTheBannerAndTheRows, the install therefore ends with
// UpdateError::install.
struct NoLaunch : InstallerLauncher {
    bool startDetached(const QString&, const QStringList&) override { return false; }
};

// Builds the manifest by joining strings, so version and digest go into the JSON as given. The
// default digest is 64 'a' characters: it has the length of a SHA-256 hex digest but does not
// match the "abcd" body served as setup.exe, so any install against it ends with
// UpdateError::checksum. "build":2 is the "(2)" in "New version 9.0 (2)", and "size":4 is the
// length of "abcd".
QByteArray manifest(const UpdateHost& host, const char* version,
                    const QByteArray& digest = QByteArray(64, 'a')) {
    return R"({"product":"nuvrel-ssh-desktop","version":")" + QByteArray(version) +
           R"(","build":2,"artifacts":{"windows-x64":{"url":")" + host.url("setup.exe").toUtf8() +
           R"(","sha256":")" + digest + R"(","size":4}}})";
}

class UpdateUi : public ::testing::Test {
  protected:
    // All tests in the suite share one UpdateHost, created once with "abcd" as setup.exe. Tests
    // publish other manifests or overwrite files on it, so SetUp publishes the 9.0 manifest again
    // before each test.
    static void SetUpTestSuite() {
        host = new UpdateHost;
        host->put("setup.exe", "abcd");
    }
    static void TearDownTestSuite() { delete host; }
    // English comes first so the literal English texts compare, even if the previous test switched
    // to Polish.
    void SetUp() override {
        useLanguage("en");
        host->publish(manifest(*host, "9.0"));
    }
    // Resets the language a second time, because PicturesOfTheBannerAndTheRows ends with Polish
    // active.
    void TearDown() override {
        useLanguage("en");
        drain();
    }

    // store is told apart by a WindowsApps path, testBuild by having no trusted keys, and
    // otherSystem by a non-Windows path with windowsBuild false. enabled is the ordinary signed
    // Windows install.
    enum class Kind { store, testBuild, enabled, otherSystem };
    std::unique_ptr<DesktopUpdater> updater(Kind kind) {
        DesktopUpdater::Config c;
        // Only testBuild gets no trusted keys. WhatShowsForEachKindOfInstallation expects
        // "Automatic updates are turned off in this test build" for it.
        if (kind != Kind::testBuild) c.trustedKeys = {host->signer().publicKey()};
        c.host = host->host();
        c.executablePath = kind == Kind::store
                               ? "C:/Program Files/WindowsApps/Brendlow.NuvrelSSH/nuvrelssh.exe"
                           : kind == Kind::otherSystem ? "/opt/nuvrel/nuvrelssh"
                                                       : "C:/Program Files/Nuvrel SSH/nuvrelssh.exe";
        c.windowsBuild = kind != Kind::otherSystem;
        c.tempFolder = temp.path();
        c.httpClient = host->clients();
        // The running version is 1.0 build 1, below the published 9.0 build 2, so every check
        // against the default manifest reports an update as available.
        c.readVersion = [] { return std::pair<QString, qint64>(QStringLiteral("1.0"), 1); };
        c.launcher = std::make_shared<NoLaunch>();
        // No path in these tests may exit the process, so any call fails the test.
        c.exit = [](int) { ADD_FAILURE() << "exit"; };
        return std::make_unique<DesktopUpdater>(c);
    }

    // Declared static inline so SetUpTestSuite can assign it without a definition outside the
    // class. TearDownTestSuite deletes it.
    static inline UpdateHost* host = nullptr;
    // A folder for each test that receives downloads and is removed with the fixture.
    QTemporaryDir temp;
    State st;
};

TEST_F(UpdateUi, TextsOfEveryStatusAndError) {
    const auto& en = lookupAppLocalizations("en");
    const auto& pl = lookupAppLocalizations("pl");
    // 2500000 / 10000000 = 0.25, which the text shows as "25%".
    EXPECT_EQ(updateStatusText(en, UpdateStatus::downloading, 2500000.0 / 10000000.0, {}, {}),
              "Downloading update… 25%");
    EXPECT_EQ(updateStatusText(en, UpdateStatus::available, 0, "1.4.2 (57)", {}),
              "New version 1.4.2 (57) is available");
    EXPECT_EQ(updateStatusText(pl, UpdateStatus::available, 0, "1.4.2 (57)", {}),
              "Jest nowa wersja 1.4.2 (57)");
    // Each status, and each failure kind, has an English text. The Polish text must differ from
    // it, which shows it was translated. A failure with no error gives the same text as a network
    // error.
    struct Case {
        UpdateStatus status;
        std::optional<UpdateError> error;
        const char* text;
    } cases[] = {
        {UpdateStatus::idle, {}, "At start and every 12 hours. Only signed updates are installed."},
        {UpdateStatus::checking, {}, "Checking for updates…"},
        {UpdateStatus::upToDate, {}, "You have the latest version"},
        {UpdateStatus::installing, {}, "Installing update…"},
        {UpdateStatus::opened, {}, "The installer is open — drag Nuvrel SSH to Applications."},
        {UpdateStatus::failed, UpdateError::signature, "Invalid update signature — nothing was installed"},
        {UpdateStatus::failed, UpdateError::checksum,
         "The download is damaged (checksum) — nothing was installed"},
        {UpdateStatus::failed, UpdateError::install,
         "The installer failed — download the new version from the website"},
        {UpdateStatus::failed, UpdateError::network, "Could not reach the update server"},
        {UpdateStatus::failed, {}, "Could not reach the update server"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updateStatusText(en, c.status, 0, {}, c.error), c.text);
        EXPECT_NE(updateStatusText(pl, c.status, 0, {}, c.error), c.text) << "translated: " << c.text;
    }
}

// rowsBelow controls several things at once: the banner, the check switch being checked and
// enabled, and the "check now" row. The automatic-install row shows only for an enabled install.
// Another system gets a download-page button in place of an install.
TEST_F(UpdateUi, WhatShowsForEachKindOfInstallation) {
    struct Case {
        const char* name;
        Kind kind;
        bool rowsBelow;
        bool autoRow;
        const char* line;
        const char* install;
    } cases[] = {
        {"store", Kind::store, false, false, "Updates come from the store this app was installed from", ""},
        {"test build", Kind::testBuild, false, false, "Automatic updates are turned off in this test build",
         ""},
        {"enabled", Kind::enabled, true, true,
         "At start and every 12 hours. Only signed updates are installed.", "Download and install"},
        {"built for another system", Kind::otherSystem, true, false,
         "There is no installer for this system: new versions are on the download page.",
         "Open the download page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto u = updater(c.kind);
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* banner = new UpdateBanner(*u, &page);
        auto* tiles = new UpdateSettingsTiles(st.state->settings(), *u, &page);
        layout->addWidget(banner);
        layout->addWidget(tiles);
        page.show();
        // The check runs first, and drain lets its results reach the widgets before their
        // visibility is read.
        nuvrel::test::wait(u->check());
        drain();
        EXPECT_EQ(banner->isVisible(), c.rowsBelow);
        EXPECT_EQ(tiles->checkLine()->text(), c.line);
        EXPECT_EQ(tiles->checkSwitch()->isChecked(), c.rowsBelow);
        EXPECT_EQ(tiles->checkSwitch()->isEnabled(), c.rowsBelow);
        EXPECT_EQ(tiles->autoRow()->isVisible(), c.autoRow);
        EXPECT_EQ(tiles->checkNowRow()->isVisible(), c.rowsBelow);
        // Store and test builds offer no update, so the banner and button texts are checked only
        // where one was found.
        if (!c.rowsBelow) continue;
        EXPECT_EQ(banner->title()->text(), "New version 9.0 (2) is available");
        EXPECT_FALSE(banner->status()->isVisible());
        EXPECT_FALSE(banner->progress()->isVisible());
        EXPECT_EQ(tiles->checkNowLine()->text(), "New version 9.0 (2) is available");
        EXPECT_TRUE(tiles->checkNowInstall()->isVisible());
        EXPECT_EQ(tiles->checkNowInstall()->text(), c.install);
        EXPECT_EQ(banner->install()->text(), c.install);
    }
}

// Turning checks off also shows automatic install as off and disabled, but the stored
// autoInstallUpdates setting stays true. Turning checks on again and then clicking the automatic
// switch stores false.
TEST_F(UpdateUi, TheSwitchesWriteTheSettings) {
    auto u = updater(Kind::enabled);
    UpdateSettingsTiles tiles(st.state->settings(), *u);
    tiles.show();
    EXPECT_TRUE(tiles.autoSwitch()->isChecked());
    QTest::mouseClick(tiles.checkSwitch(), Qt::LeftButton);
    drain();
    EXPECT_FALSE(st.state->settings().checkUpdates);
    // Automatic install waits on the check: off and disabled with it.
    EXPECT_FALSE(tiles.autoSwitch()->isChecked());
    EXPECT_FALSE(tiles.autoSwitch()->isEnabled());
    EXPECT_TRUE(st.state->settings().autoInstallUpdates);
    QTest::mouseClick(tiles.checkSwitch(), Qt::LeftButton);
    drain();
    QTest::mouseClick(tiles.autoSwitch(), Qt::LeftButton);
    drain();
    EXPECT_TRUE(st.state->settings().checkUpdates);
    EXPECT_FALSE(st.state->settings().autoInstallUpdates);

    // "Check now" checks, and says what it found.
    tiles.tapCheckNow();
    // tapCheckNow returns nothing to wait on, so the test polls the status for up to 15 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return u->status() == UpdateStatus::available; }, 15000));
    EXPECT_EQ(tiles.checkNowLine()->text(), "New version 9.0 (2) is available");
}

TEST_F(UpdateUi, LaterHidesTheBannerUntilAnotherVersion) {
    auto u = updater(Kind::enabled);
    UpdateBanner banner(*u);
    banner.show();
    nuvrel::test::wait(u->check());
    ASSERT_TRUE(banner.isVisible());
    QTest::mouseClick(banner.later(), Qt::LeftButton);
    EXPECT_FALSE(banner.isVisible());
    nuvrel::test::wait(u->check());
    EXPECT_FALSE(banner.isVisible()) << "the same version again";
    host->publish(manifest(*host, "9.1"));
    nuvrel::test::wait(u->check());
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.title()->text(), "New version 9.1 (2) is available");
}

// The default digest does not match the download, so the install fails with the checksum text. The
// install button stays enabled so the user can try again.
TEST_F(UpdateUi, ADamagedDownloadShowsWhyAndMayBeTriedAgain) {
    auto u = updater(Kind::enabled);
    UpdateBanner banner(*u);
    banner.show();
    nuvrel::test::wait(u->check());
    nuvrel::test::wait(u->install("en"));
    EXPECT_TRUE(banner.isVisible());
    EXPECT_TRUE(banner.status()->isVisible());
    EXPECT_EQ(banner.status()->text(), "The download is damaged (checksum) — nothing was installed");
    EXPECT_TRUE(banner.install()->isEnabled());

    // A failed check without an earlier manifest shows no banner; the row still says why.
    host->put(UpdateHost::manifestPath() + ".sig", "AAAA");
    auto fresh = updater(Kind::enabled);
    UpdateBanner none(*fresh);
    UpdateSettingsTiles tiles(st.state->settings(), *fresh);
    none.show();
    tiles.show();
    nuvrel::test::wait(fresh->check());
    EXPECT_FALSE(none.isVisible());
    EXPECT_EQ(tiles.checkNowLine()->text(), "Invalid update signature — nothing was installed");
}

TEST_F(UpdateUi, InstallingAsksFirstWhileTerminalTabsAreOpen) {
    auto u = updater(Kind::enabled);
    auto services = std::make_shared<AppServices>();
    // Each terminal tab gets a bare widget as its page. The tab only needs to be open for the
    // question to appear.
    services->pages = [](AppState&, const TerminalTarget&, const AppServices&) -> QWidget* {
        return new QWidget;
    };
    auto* home = new kit::Screen;
    auto* banner = new UpdateBanner(*u, home);
    Window w(home, {900, 700}, services);
    nuvrel::test::wait(u->check());
    openTerminal(home, *st.state,
                 TerminalTarget{std::make_shared<Host>(QStringList{"10.0.0.1"}, QStringLiteral("a"),
                                                       QStringLiteral("u"))});
    drain();
    ASSERT_NE(TerminalTabsScreen::current(), nullptr);

    for (const char* choice : {"Cancel", "Download and install"}) {
        SCOPED_TRACE(choice);
        // spawn starts the ask-and-install flow without waiting for it. After drain, its dialog is
        // found on the top overlay.
        spawn(askAndInstallUpdate(banner, *u));
        drain();
        auto* o = topOverlay(w.nav);
        ASSERT_NE(o, nullptr);
        auto* dialog = qobject_cast<kit::Dialog*>(o->content());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), "Close all tabs?");
        // The status stays available while the question is open, for both answers.
        EXPECT_EQ(u->status(), UpdateStatus::available) << "nothing before the answer";
        ASSERT_TRUE(answer(w.nav, choice));
    }
    // Cancel did nothing, and the second answer started the download. That download fails because
    // of the default digest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return u->status() == UpdateStatus::failed; }, 15000));
    EXPECT_EQ(u->error(), UpdateError::checksum) << "the download ran after the second answer";
}

TEST_F(UpdateUi, PicturesOfTheBannerAndTheRows) {
    const QByteArray body = "abcd";
    // This digest is the real SHA-256 of "abcd", so the download passes its check, and only the
    // launch through NoLaunch fails.
    host->publish(manifest(*host, "9.0", QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
    shots::ShotDir shots;
    for (const char* language : {"en", "pl"}) {
        useLanguage(language);
        // The updater and widgets are built after useLanguage, so each picture shows the texts of
        // that language.
        auto u = updater(Kind::enabled);
        QWidget page;
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(new UpdateBanner(*u, &page));
        layout->addWidget(new UpdateSettingsTiles(st.state->settings(), *u, &page));
        layout->addStretch(1);
        page.resize(760, 360);
        page.show();
        nuvrel::test::wait(u->check());
        drain();
        EXPECT_TRUE(shots.save(page.grab(), QStringLiteral("update_%1.png").arg(language)));
        // The installer here never starts, so the install fails and both places say so.
        nuvrel::test::wait(u->install(QString::fromLatin1(language)));
        drain();
        EXPECT_EQ(u->error(), UpdateError::install);
        EXPECT_TRUE(shots.save(page.grab(), QStringLiteral("update_failed_%1.png").arg(language)));
    }
}

// The banner and the gate are found by their object names. The gate has to contain both the empty
// state and the list. The banner stays hidden here.
TEST_F(UpdateUi, TheHostListShowsTheBannerAboveItsGatedContent) {
    HostsScreen screen(*st.state);
    auto* banner = screen.findChild<UpdateBanner*>(QStringLiteral("updateBanner"));
    auto* gate = screen.findChild<StoreUpdateGate*>(QStringLiteral("storeUpdateGate"));
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->isAncestorOf(screen.emptyState()));
    EXPECT_TRUE(gate->isAncestorOf(screen.list()));
    EXPECT_TRUE(banner->isHidden()) << "the process-wide updater of a build without keys offers nothing";
}

} // namespace
