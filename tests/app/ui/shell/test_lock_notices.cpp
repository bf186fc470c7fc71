// The application behind its lock and under its notices, started against a real engine in the host
// program's window: closing that window while locked with several tabs, notices of agent tabs on the real
// sshd while locked and their clicks, and a click while a send to another device is running.
#include "app/core/link/key_install.h"
#include "app/core/lock/pin_lock.h"
#include "app/core/secrets/secret_file_store.h"
#include "app/core/session/agent_session.h"
#include "app/state/app_state.h"
#include "app/state/link_send_work.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/navigator_key.h"
#include "app/ui/link/send_screen.h"
#include "app/ui/lock/lock_gate.h"
#include "app/ui/lock/pin_entry.h"
#include "app/ui/lock/pin_screens.h"
#include "app/ui/shell/app_main.h"
#include "app/ui/shell/nuvrel_app.h"
#include "app/ui/terminal/app_services.h"
#include "app/ui/terminal/terminal_screen.h"
#include "app/ui/terminal/terminal_tabs.h"
#include "platform/async/wake.h"
#include "platform/engine/engine.h"
#include "platform/engine/method_channel.h"
#include "platform/ssh/ssh_client.h"
#include "runner/main_window.h"
#include "runner/push_bridge.h"
#include "tests/app/support/test_agent_session_harness.h"
#include "tests/app/support/test_fake_notifier.h"
#include "tests/app/support/test_files.h"
#include "tests/app/support/test_title_bar.h"
#include "tests/support/coro_wait.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

constexpr const char* pin = "8642";

// The lock's record and the hosts' passwords, in the file store the start-up picks without a keyring.
void storeSecrets(const QString& folder, std::vector<std::pair<QString, QString>> secrets) {
    FileSecretStore file(folder + "/secrets.json");
    PinLock lock(file, {8, 1});
    nuvrel::test::wait(lock.set(pin, true));
    for (const auto& [name, value] : secrets)
        nuvrel::test::wait(file.write(name, value));
}

QPushButton* visibleButton(const QString& text) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->isVisible() && b->text() == text) return b;
    return nullptr;
}

TerminalScreen* screenOf(const TerminalTabPtr& tab) {
    return qobject_cast<TerminalScreen*>(tab->page());
}

std::optional<QString> sessionOf(const TerminalTabPtr& tab) {
    TerminalScreen* screen = screenOf(tab);
    auto* agent = screen ? qobject_cast<AgentSession*>(screen->session()) : nullptr;
    return agent ? agent->sessionId() : std::nullopt;
}

// The application in the host program's own window, started locked by a PIN record.
struct LockedApp {
    QTemporaryDir dir;
    std::unique_ptr<nuvrel::engine::Engine> engine;
    std::unique_ptr<nuvrel::runner::MainWindow> window;
    AppMain* app = nullptr;
    std::shared_ptr<nuvrel::test::FakeNotifier> notifier = std::make_shared<nuvrel::test::FakeNotifier>();

    LockedApp(const QByteArray& hostsJson, std::vector<std::pair<QString, QString>> secrets,
              std::function<void(AppServices&)> tune = {}) {
        testfiles::write(dir.filePath("hosts.json"), hostsJson);
        storeSecrets(dir.path(), std::move(secrets));
        engine = std::make_unique<nuvrel::engine::Engine>(dir.path(), QStringList{});
        window = std::make_unique<nuvrel::runner::MainWindow>(*engine);
        engine->setRootHost(window->rootHost());
        auto services = std::make_shared<AppServices>();
        notifier->front = false; // every tab's notice goes to the desktop
        services->terminal.notifier = notifier;
        if (tune) tune(*services);
        AppMain::Options options;
        options.folder = dir.path();
        options.services = services;
        app = AppMain::start(*engine, std::move(options));
        window->show();
    }
    bool started() {
        return QTest::qWaitFor([&] { return app->root() != nullptr; }, 10000) && gate()->isLocked();
    }
    LockGate* gate() const { return app->root()->lockGate(); }
    AppState& state() const { return *app->state(); }
    kit::Navigator* nav() const { return app->navKey().navigator(); }
    // The PIN typed into the lock screen as keys.
    bool unlock() {
        auto* screen = qobject_cast<PinLockScreen*>(gate()->lockScreen());
        if (!screen) return false;
        QLineEdit* field = screen->entry()->field();
        QTest::keyClicks(field, pin);
        QTest::keyClick(field, Qt::Key_Return);
        return QTest::qWaitFor([&] { return !gate()->isLocked(); }, 10000);
    }
    // Two tabs of `host`, each with its agent session, the second in front; nullptr when they do not start.
    TerminalTabsScreen* twoAgentTabs(const HostPtr& host) {
        openTerminal(nav(), state(), TerminalTarget{host});
        if (!QTest::qWaitFor([] { return TerminalTabsScreen::current(); }, 3000)) return nullptr;
        TerminalTabsScreen* tabs = TerminalTabsScreen::current();
        if (!agenttest::waitFor([&] { return sessionOf(tabs->tabs()[0]).has_value(); })) return nullptr;
        tabs->addTab(TerminalTarget{host, NewSession{}});
        if (!agenttest::waitFor([&] { return sessionOf(tabs->tabs()[1]).has_value(); })) return nullptr;
        return tabs;
    }
    // A click on a desktop notice comes back from the host program as "tap" with the notice's data.
    void tap(const nlohmann::ordered_json& data) {
        nuvrel::engine::ValueMap map;
        for (const auto& [k, v] : data.items())
            map[QString::fromStdString(k)] =
                nuvrel::engine::Value(QString::fromStdString(v.get<std::string>()));
        nuvrel::test::wait(
            engine->nativeChannel("nuvrelid/push")->invoke("tap", nuvrel::engine::Value(std::move(map))));
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

QByteArray hostJson(const char* id, const char* name, const char* mode, const QString& address, int port,
                    const QString& user, const QString& fingerprint) {
    nlohmann::ordered_json h = {{"id", id},
                                {"name", name},
                                {"addresses", {address.toStdString()}},
                                {"port", port},
                                {"user", user.toStdString()},
                                {"auth", "password"},
                                {"mode", mode},
                                {"fingerprint", fingerprint.toStdString()}};
    return QByteArray::fromStdString(h.dump());
}

} // namespace

// The window's close button while locked with two tabs: the question shows above the lock, where it can be
// answered, and "Close" closes the window.
TEST(LockedWindow, ClosingWithTwoTabsAsksAboveTheLockAndClosesOnClose) {
    // The test program goes on after this window has closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    LockedApp a("[" + hostJson("a1", "alpha", "plain", "127.0.0.9", 22, "u", "SHA256:AAAA") + "]", {},
                [](AppServices& s) {
                    s.pages = [](AppState&, const TerminalTarget&, const AppServices&) {
                        return new QWidget;
                    };
                });
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(a.unlock());
    openTerminal(a.nav(), a.state(), TerminalTarget{a.state().hosts[0]});
    ASSERT_TRUE(QTest::qWaitFor([] { return TerminalTabsScreen::current(); }, 3000));
    TerminalTabsScreen::current()->addTab(TerminalTarget{a.state().hosts[0]});
    a.gate()->lock();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a.window.get()));

    a.window->windowHandle()->close(); // as the window system's close button does
    ASSERT_TRUE(QTest::qWaitFor([] { return visibleButton("Close") != nullptr; }, 5000))
        << "the question is hidden behind the lock";
    EXPECT_TRUE(a.window->isVisible());
    EXPECT_TRUE(a.gate()->isLocked());
    QPushButton* close = visibleButton("Close");
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.window->isVisible(); }, 5000));
}

// Started locked, the host list is drawn behind the lock; once unlocked, its buttons show their icons in the
// text colour, not in the grey of the disabled page they were drawn on.
TEST(LockedStart, TheHostListsIconsShowInTheTextColourAfterTheUnlock) {
    LockedApp a("[" + hostJson("c1", "alpha", "plain", "127.0.0.9", 22, "u", "SHA256:AAAA") + "]", {});
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(a.unlock());
    auto* home = qobject_cast<HostsScreen*>(a.nav()->top());
    ASSERT_NE(home, nullptr);
    int checked = 0;
    for (auto* button : home->findChildren<QToolButton*>()) {
        if (!button->isVisible() || button->icon().isNull()) continue;
        SCOPED_TRACE(button->objectName().toStdString());
        ++checked;
        EXPECT_TRUE(button->isEnabled());
        EXPECT_GE(titlebar::inkOf(button, titlebar::textColor(home)), 20);
    }
    EXPECT_GE(checked, 1) << "the settings button at least";
}

// Two tabs of one agent host on the real sshd, each notifying while the app is locked: the desktop shows
// neither the host nor what happened; a click waits for the unlock and then selects the tab the notice
// came from, without touching the host's last session; once that tab is closed, its notice opens a tab
// that resumes its session.
TEST(LockedNotices, NamesNothingAndTheirClicksSelectTheirOwnTabAfterTheUnlock) {
    if (!agenttest::sshd().running()) GTEST_SKIP() << agenttest::sshd().reason().toStdString();
    ASSERT_TRUE(agenttest::prepareAgent(QString()));
    const auto& sshd = agenttest::sshd();
    LockedApp a("[" +
                    hostJson("b1", "alpha", "agent", sshd.address(), sshd.port(), sshd.user(),
                             sshd.hostKeyFingerprint()) +
                    "]",
                {{"pw_b1", sshd.password()}});
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(a.unlock());
    HostPtr host = a.state().hosts[0];
    TerminalTabsScreen* tabs = a.twoAgentTabs(host);
    ASSERT_NE(tabs, nullptr);
    const TerminalTabPtr tabA = tabs->tabs()[0];
    const QString idA = *sessionOf(tabA);
    const QString idB = *sessionOf(tabs->tabs()[1]);
    ASSERT_NE(idA, idB);
    ASSERT_TRUE(agenttest::waitFor([&] { return host->lastSessionId == idB; }));
    ASSERT_EQ(tabs->index(), 1);

    a.gate()->lock();
    agenttest::writeAgentFile(QStringLiteral(".nuvrel-agent-notice"), QByteArray("disk almost full"));
    ASSERT_TRUE(agenttest::waitFor([&] { return a.notifier->shown.size() == 2u; }));
    std::optional<nlohmann::ordered_json> ofA, ofB;
    for (const auto& notice : a.notifier->shown) {
        EXPECT_FALSE(notice.title.contains("alpha")) << notice.title.toStdString();
        EXPECT_FALSE(notice.body.contains("alpha")) << notice.body.toStdString();
        EXPECT_FALSE(notice.title.contains("disk")) << notice.title.toStdString();
        EXPECT_FALSE(notice.body.contains("disk")) << notice.body.toStdString();
        const std::string session = notice.data.value("session", std::string());
        if (session == idA.toStdString()) ofA = notice.data;
        if (session == idB.toStdString()) ofB = notice.data;
    }
    ASSERT_TRUE(ofA && ofB) << "each notice carries its own tab's session";

    a.tap(*ofA);
    EXPECT_EQ(tabs->index(), 1) << "nothing moves behind the lock";
    ASSERT_TRUE(a.unlock());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->index() == 0; }, 5000));
    EXPECT_EQ(tabs->tabs().size(), 2u);
    EXPECT_EQ(host->lastSessionId, idB);
    a.tap(*ofB);
    EXPECT_EQ(tabs->index(), 1);
    EXPECT_EQ(tabs->tabs().size(), 2u);
    EXPECT_EQ(host->lastSessionId, idB);

    tabs->closeTab(tabA);
    ASSERT_EQ(tabs->tabs().size(), 1u);
    a.tap(*ofA);
    ASSERT_EQ(tabs->tabs().size(), 2u) << "the tab is gone: one is opened for its session";
    EXPECT_TRUE(agenttest::waitFor([&] { return sessionOf(tabs->tabs()[1]) == idA; }));
}

namespace {

// A desktop that records what it shows and what it is asked to take away.
struct RecordingDesktop final : nuvrel::runner::Notifier {
    std::vector<std::pair<QString, std::uint64_t>>* shown;
    std::vector<std::uint64_t>* withdrawn;
    RecordingDesktop(std::vector<std::pair<QString, std::uint64_t>>* s, std::vector<std::uint64_t>* w)
        : shown(s), withdrawn(w) {}
    void show(const QString&, const QString& body, std::uint64_t notice) override {
        shown->push_back({body, notice});
    }
    void withdraw(std::uint64_t notice) override { withdrawn->push_back(notice); }
};

std::vector<kit::MessageBar*> messageBars(const QString& text) {
    std::vector<kit::MessageBar*> bars;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* bar = qobject_cast<kit::MessageBar*>(w);
            bar && !bar->isClosing() && bar->text().contains(text))
            bars.push_back(bar);
    return bars;
}

} // namespace

// News of an agent tab that arrives behind the lock, through this machine's own notices and the host
// program's notification bridge: the desktop says only "unlock to see it"; in the app the news waits for the
// unlock and then stays until it is clicked, and the desktop's notice is taken away once it is shown.
TEST(LockedNotices, WaitForTheUnlockAndTheDesktopsNoticeGoesWhenTheyAreShown) {
    if (!agenttest::sshd().running()) GTEST_SKIP() << agenttest::sshd().reason().toStdString();
    ASSERT_TRUE(agenttest::prepareAgent(QString()));
    const auto& sshd = agenttest::sshd();
    LockedApp a("[" +
                    hostJson("d1", "alpha", "agent", sshd.address(), sshd.port(), sshd.user(),
                             sshd.hostKeyFingerprint()) +
                    "]",
                {{"pw_d1", sshd.password()}}, [](AppServices& s) { s.terminal.notifier = nullptr; });
    std::vector<std::pair<QString, std::uint64_t>> shown;
    std::vector<std::uint64_t> withdrawn;
    nuvrel::runner::PushBridge bridge(a.engine->messenger(),
                                      std::make_unique<RecordingDesktop>(&shown, &withdrawn),
                                      {[] { return false; }, [] {}});
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(a.unlock());
    HostPtr host = a.state().hosts[0];
    TerminalTabsScreen* tabs = a.twoAgentTabs(host);
    ASSERT_NE(tabs, nullptr);

    a.gate()->lock();
    agenttest::writeAgentFile(QStringLiteral(".nuvrel-agent-notice"), QByteArray("disk almost full"));
    ASSERT_TRUE(agenttest::waitFor([&] { return !shown.empty(); }));
    for (const auto& [body, notice] : shown)
        EXPECT_EQ(body, "A terminal tab has news. Unlock the app to see it.");
    EXPECT_TRUE(messageBars("disk almost full").empty()) << "the message runs out behind the lock";
    EXPECT_TRUE(withdrawn.empty());

    ASSERT_TRUE(a.unlock());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messageBars("disk almost full").empty(); }, 5000));
    kit::MessageBar* bar = messageBars("disk almost full").back();
    EXPECT_TRUE(bar->isVisible());
    for (QTimer* t : bar->findChildren<QTimer*>())
        EXPECT_FALSE(t->isActive()) << "the message would go by itself, seen or not";
    ASSERT_TRUE(QTest::qWaitFor([&] { return withdrawn.size() == shown.size(); }, 5000));
    std::vector<std::uint64_t> ids;
    for (const auto& s : shown)
        ids.push_back(s.second);
    EXPECT_EQ(withdrawn, ids);

    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_TRUE(messageBars("disk almost full").empty()) << "a click puts it away";
}

// A notice clicked while hosts are being sent to another device: the send screen is busy and stays; the
// terminal opens above it and the send ends on a screen that is still there.
TEST(BusyScreens, ANoticeClickDuringASendLeavesTheSendScreenRunning) {
    LockedApp a("[" + hostJson("c1", "one", "plain", "127.0.0.9", 22, "u", "SHA256:AAAA") + "," +
                    hostJson("c2", "two", "plain", "127.0.0.9", 22, "u", "SHA256:BBBB") + "]",
                {}, [](AppServices& s) {
                    s.pages = [](AppState&, const TerminalTarget&, const AppServices&) {
                        return new QWidget;
                    };
                });
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(a.unlock());
    auto connecting = std::make_shared<nuvrel::async::Wake>();
    int connects = 0;
    LinkSendWork work;
    work.openClient = [&, connecting](HostPtr) -> QCoro::Task<std::unique_ptr<SshClient>> {
        ++connects;
        co_await *connecting;
        throw std::runtime_error("refused");
    };
    work.install = [](SshClient&, const Host&, const DeviceOffer&) -> QCoro::Task<KeyInstallOutcome> {
        co_return KeyInstallOutcome::added;
    };
    work.deliver = [](const DeviceOffer&, const LinkSecrets&, nlohmann::ordered_json) -> QCoro::Task<void> {
        co_return;
    };
    work.now = [] { return qint64(0); };
    DeviceOffer offer;
    offer.code = *normalizeLinkCode("7K3M-Q9TZ-4XWB");
    offer.key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl";
    offer.x = QByteArray(32, 'x');
    offer.name = "new box";
    offer.platform = "linux";
    offer.expires = 1000;
    QPointer<SendToDeviceScreen> send =
        new SendToDeviceScreen(a.state(), offer, LinkSecrets(offer.code), false, work);
    a.nav()->open(send);
    ASSERT_TRUE(QTest::qWaitFor([&] { return send->actionButton()->isVisible(); }, 3000));
    QTest::mouseClick(send->actionButton(), Qt::LeftButton, {}, send->actionButton()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 1; }, 3000));

    a.tap({{"fp", "SHA256:AAAA"}});
    ASSERT_TRUE(QTest::qWaitFor([] { return TerminalTabsScreen::current(); }, 3000));
    EXPECT_TRUE(send) << "the busy send screen was taken away";
    EXPECT_EQ(a.nav()->top(), TerminalTabsScreen::current());
    EXPECT_EQ(a.nav()->depth(), 3);

    connecting->fire(); // the first host refuses; the run goes on to the second, which refuses too
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 2; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return send && send->result().has_value(); }, 3000));
    EXPECT_FALSE(send->busy());
}
