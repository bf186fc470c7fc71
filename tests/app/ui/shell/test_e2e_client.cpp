// The whole client against the real sshd, as a user drives it: the application module started on a data
// folder, the host list, the host form, the trust and password dialogs, a terminal tab and the shell in it.
#include "app/core/secrets/secret_store.h"
#include "app/state/app_state.h"
#include "app/ui/hosts/host_list.h"
#include "app/ui/hosts/host_list_add_sheet.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/navigator_key.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/shell/app_main.h"
#include "app/ui/shell/nuvrel_app.h"
#include "app/ui/terminal/terminal_screen.h"
#include "app/ui/terminal/terminal_tabs.h"
#include "platform/engine/engine.h"
#include "platform/terminal/model/terminal.h"
#include "platform/terminal/view/terminal_view.h"
#include "tests/app/support/test_screenshots.h"
#include "tests/platform/ssh/ssh_test_support.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

class Client : public SshdSuite {
  protected:
    // Starts the application module on `dir` inside a 1100x720 window.
    void start(const QByteArray& hostsJson = {}) {
        if (!hostsJson.isEmpty()) {
            QFile f(dir.filePath("hosts.json"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(hostsJson);
        }
        engine = std::make_unique<nuvrel::engine::Engine>(dir.path(), QStringList{});
        window.resize(1100, 720);
        engine->setRootHost(&window);
        window.show();
        app = AppMain::start(*engine, {dir.path(), {}});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return qobject_cast<NuvrelApp*>(engine->rootView()) != nullptr; }, 20000));
        ASSERT_NE(app->state(), nullptr);
    }

    kit::Navigator* navigator() const { return app->navKey().navigator(); }
    HostsScreen* home() const { return qobject_cast<HostsScreen*>(navigator()->routeAt(0)); }

    static QPushButton* button(const QString& text) {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<QPushButton*>(w); b && b->isVisible() && b->text().remove('&') == text)
                return b;
        return nullptr;
    }
    static bool clickWhenShown(const QString& text) {
        if (!QTest::qWaitFor([&] { return button(text) != nullptr; }, 20000)) return false;
        QTest::mouseClick(button(text), Qt::LeftButton);
        return true;
    }
    static QLineEdit* passwordField() {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* e = qobject_cast<QLineEdit*>(w);
                e && e->isVisible() && e->echoMode() == QLineEdit::Password)
                return e;
        return nullptr;
    }
    // Types a line into the terminal view as the keyboard would and waits for `expected` on the screen.
    static bool runInTerminal(TerminalScreen* screen, const QString& line, const QString& expected) {
        screen->view()->setFocus();
        QTest::keyClicks(screen->view(), line);
        QTest::keyClick(screen->view(), Qt::Key_Return);
        return QTest::qWaitFor(
            [&] { return QString::fromStdString(screen->terminal().screenText()).contains(expected); },
            20000);
    }
    TerminalScreen* openTab() const {
        auto* tabs = TerminalTabsScreen::current();
        if (!tabs || !tabs->activeTab()) return nullptr;
        return qobject_cast<TerminalScreen*>(tabs->activeTab()->page());
    }
    void tapFirstHost() const {
        HostListView* list = home()->list();
        const QRect rect = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
    }
    nlohmann::json hostsFile() const {
        QFile f(dir.filePath("hosts.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return nlohmann::json::parse(f.readAll().toStdString());
    }

    QTemporaryDir dir;
    QWidget window;
    std::unique_ptr<nuvrel::engine::Engine> engine;
    AppMain* app = nullptr;
};

TEST_F(Client, ASavedHostOpensFromTheListAndRunsAShellCommand) {
    // A host as the file format has it: password login, no password stored yet, key not pinned.
    const std::string json = nlohmann::json::array({{{"id", "0123456789abcdef"},
                                                     {"name", "test box"},
                                                     {"addresses", {sshd->address().toStdString()}},
                                                     {"port", sshd->port()},
                                                     {"user", sshd->user().toStdString()},
                                                     {"auth", "password"},
                                                     {"mode", "plain"}}})
                                 .dump();
    start(QByteArray::fromStdString(json));
    ASSERT_EQ(home()->list()->model()->rowCount(), 1);
    tapFirstHost();

    // The missing password first, then the new server key.
    ASSERT_TRUE(QTest::qWaitFor([] { return passwordField() != nullptr; }, 20000));
    QTest::keyClicks(passwordField(), sshd->password());
    QTest::keyClick(passwordField(), Qt::Key_Return);
    ASSERT_TRUE(clickWhenShown("Trust"));

    TerminalScreen* screen = openTab();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->linkState() == LinkState::connected; }, 20000));
    EXPECT_TRUE(runInTerminal(screen, "echo h''i", "\nhi"));

    // The key is pinned and the password kept in the secret store, never in the hosts file.
    const auto hosts = hostsFile();
    EXPECT_EQ(hosts[0]["fingerprint"], sshd->hostKeyFingerprint().toStdString());
    EXPECT_EQ(QString::fromStdString(hosts.dump()).indexOf(sshd->password()), -1);
    EXPECT_EQ(nuvrel::test::wait(app->state()->secrets()->read("pw_0123456789abcdef")), sshd->password());

    // Closing the only tab goes back to the list without a question.
    TerminalTabsScreen::current()->closeTab(TerminalTabsScreen::current()->activeTab());
    ASSERT_TRUE(QTest::qWaitFor([&] { return TerminalTabsScreen::current() == nullptr; }, 5000));
    EXPECT_EQ(navigator()->depth(), 1);
}

TEST_F(Client, ANewcomerAddsAServerThroughTheFormAndConnects) {
    start();
    QTest::mouseClick(home()->addButton(), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return home()->window()->findChild<AddServerSheet*>() != nullptr; }, 5000));
    auto* sheet = home()->window()->findChild<AddServerSheet*>();
    auto* manual = sheet->findChild<QWidget*>("manual");
    ASSERT_NE(manual, nullptr);
    QTest::mouseClick(manual, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->depth() == 2; }, 5000));

    QWidget* form = navigator()->top();
    const auto type = [&](const char* field, const QString& text) {
        auto* edit = form->findChild<hostform::TextField*>(field)->edit();
        edit->clear();
        QTest::keyClicks(edit, text);
    };
    type("address", sshd->address());
    type("port", QString::number(sshd->port()));
    type("user", sshd->user());
    QTest::mouseClick(form->findChild<hostform::Segments*>("auth")->button(0), Qt::LeftButton); // password
    type("password", sshd->password());
    QTest::mouseClick(form->findChild<QAbstractButton*>("save"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->depth() == 1; }, 5000));
    ASSERT_EQ(app->state()->hosts.size(), 1u);
    const HostPtr host = app->state()->hosts[0];
    EXPECT_EQ(host->auth, AuthMethod::password);

    // The stored password is used at once: only the new server key is asked about.
    tapFirstHost();
    ASSERT_TRUE(clickWhenShown("Trust"));
    TerminalScreen* screen = openTab();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->linkState() == LinkState::connected; }, 20000));
    EXPECT_EQ(passwordField(), nullptr);
    // The shell's prompt shows, and it answers.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !QString::fromStdString(screen->terminal().screenText()).trimmed().isEmpty(); }, 20000));
    EXPECT_TRUE(runInTerminal(screen, "echo $((6*7))", "\n42"));
    EXPECT_EQ(hostsFile()[0]["fingerprint"], sshd->hostKeyFingerprint().toStdString());

    // Quitting with the tab open: the module goes with the engine and leaves no connection's worker behind.
    ASSERT_GT(SshClient::liveWorkers(), 0);
    engine.reset();
    EXPECT_EQ(SshClient::liveWorkers(), 0);
}

} // namespace

namespace {

// Pictures of the home screen and of three connected tabs, for a look by eye (kept when NUVREL_SHOT_DIR names
// a folder).
TEST_F(Client, Screenshots) {
    const shots::ShotDir shots;
    nlohmann::json hosts = nlohmann::json::array();
    const char* names[] = {"web-01", "db primary", "build & test"};
    // Built by append: GCC 12 at -O2 warns falsely (-Warray-bounds) on a literal + std::to_string.
    for (int i = 0; i < 3; ++i)
        hosts.push_back({{"id", std::string("00000000000000a").append(1, char('0' + i))},
                         {"name", names[i]},
                         {"addresses", {sshd->address().toStdString()}},
                         {"port", sshd->port()},
                         {"user", sshd->user().toStdString()},
                         {"auth", "password"},
                         {"mode", "plain"},
                         {"tmux", i == 1},
                         {"fingerprint", sshd->hostKeyFingerprint().toStdString()}});
    start(QByteArray::fromStdString(hosts.dump()));
    for (const HostPtr& h : app->state()->hosts)
        nuvrel::test::wait(app->state()->upsert(h, sshd->password()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return home()->list()->isVisible() && home()->list()->model()->rowCount() == 3; }, 5000));
    EXPECT_TRUE(shots.save(window.grab(), "home.png"));

    tapFirstHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return openTab() != nullptr; }, 5000));
    for (int i = 1; i < 3; ++i)
        openTerminal(openTab(), *app->state(), TerminalTarget{app->state()->hosts[i], {}, {}, false, false});
    auto* tabs = TerminalTabsScreen::current();
    ASSERT_EQ(tabs->tabs().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        tabs->select(i);
        TerminalScreen* screen = openTab();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->linkState() == LinkState::connected; }, 20000));
        ASSERT_TRUE(runInTerminal(screen, QStringLiteral("uname -s; echo tab-%1").arg(i + 1),
                                  QStringLiteral("\ntab-%1").arg(i + 1)));
    }
    tabs->select(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openTab() && openTab()->isVisible(); }, 5000));
    EXPECT_TRUE(shots.save(window.grab(), "three-tabs.png"));
}

} // namespace
