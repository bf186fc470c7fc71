// Terminal screens as pages of the tabs screen, against the real sshd and the stand-in agent: the tab title
// follows the agent session's name; an agent notice makes a desktop notice only from the hidden tab while
// the window is in front; the ended bar's next step replaces the page in its tab and "Close" closes it.
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/terminal/terminal_tabs.h"
#include "tests/app/support/test_agent_session_harness.h"
#include "tests/app/support/test_terminal_session_fixture.h"

#include <QVBoxLayout>

using screentest::Data;
using screentest::drain;
using screentest::FakeNotifier;
using screentest::TabsWindow;

namespace {

class TerminalScreenTabs : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!agenttest::sshd().running())
            GTEST_SKIP() << "no sshd: " << agenttest::sshd().reason().toStdString();
        ASSERT_TRUE(agenttest::prepareAgent(QString()));
    }
    HostPtr host(Data& d, SessionMode mode) {
        const auto& sshd = agenttest::sshd();
        HostPtr h =
            d.addHost({sshd.address()}, sshd.port(), sshd.user(), AuthMethod::password, sshd.password());
        h->mode = mode;
        h->fingerprint = sshd.hostKeyFingerprint();
        nuvrel::test::wait(d.state->persist());
        return h;
    }
    static TerminalTarget named(HostPtr h, const QString& name) {
        TerminalTarget t{std::move(h)};
        NewSession n;
        n.name = name;
        t.newSession = n;
        return t;
    }
};

TEST_F(TerminalScreenTabs, TitlesFollowTheSessionNameAndOnlyTheHiddenTabNotifies) {
    Data d;
    FakeNotifier* notifier = d.notifier.get();
    HostPtr h = host(d, SessionMode::agent);
    TabsWindow w(d);
    openTerminal(w.home, *d.state, named(h, QStringLiteral("work")));
    openTerminal(w.home, *d.state, named(h, QStringLiteral("build")));
    drain();
    ASSERT_TRUE(w.tabs());
    ASSERT_EQ(w.tabs()->tabs().size(), 2u);
    TerminalScreen* hidden = w.page(0);
    TerminalScreen* shown = w.page(1);
    ASSERT_TRUE(TabsWindow::reaches(hidden, LinkState::connected));
    ASSERT_TRUE(TabsWindow::reaches(shown, LinkState::connected));
    EXPECT_FALSE(hidden->isActiveTab());
    EXPECT_TRUE(shown->isActiveTab());
    EXPECT_TRUE(screentest::waitFor([&] {
        return w.tabs()->tabs()[0]->title() == QStringLiteral("work · fixture");
    })) << w.tabs()->tabs()[0]->title().toStdString();
    EXPECT_TRUE(screentest::waitFor(
        [&] { return w.tabs()->tabs()[1]->title() == QStringLiteral("build · fixture"); }));
    EXPECT_TRUE(shown->findChild<QWidget*>(QStringLiteral("terminalBack"))->isHidden());

    notifier->front = true;
    agenttest::writeAgentFile(QStringLiteral(".nuvrel-agent-notice"), QByteArray("disk almost full"));
    ASSERT_TRUE(screentest::waitFor([&] { return !notifier->shown.empty(); }));
    // The stand-in queued the notice for both tabs at once, so output typed into the shown tab from now on
    // comes after it: once that shows, the shown tab has had its notice too.
    shown->view()->setFocus();
    QTest::keyClicks(shown->view(), QStringLiteral("echo after-$((2+3))"));
    QTest::keyClick(shown->view(), Qt::Key_Return);
    ASSERT_TRUE(screentest::waitFor([&] {
        return QString::fromStdString(shown->terminal().screenText()).contains(QLatin1String("after-5"));
    }));
    drain();
    ASSERT_EQ(notifier->shown.size(), 1u);
    EXPECT_EQ(notifier->shown[0].body, QStringLiteral("disk almost full"));
    EXPECT_EQ(notifier->shown[0].title, QStringLiteral("fixture"));
}

// An agent notice shows over whichever tab is in front: over another server's tab it names its server; in
// its own tab it is the notice alone.
TEST_F(TerminalScreenTabs, ANoticeOverAnotherServersTabNamesItsServer) {
    Data d;
    HostPtr agent = host(d, SessionMode::agent);
    agent->name = QStringLiteral("backup box");
    HostPtr plain = host(d, SessionMode::plain);
    plain->name = QStringLiteral("web front");
    TabsWindow w(d);
    openTerminal(w.home, *d.state, TerminalTarget{agent});
    openTerminal(w.home, *d.state, TerminalTarget{plain});
    drain();
    ASSERT_TRUE(w.tabs());
    ASSERT_EQ(w.tabs()->tabs().size(), 2u);
    ASSERT_TRUE(TabsWindow::reaches(w.page(0), LinkState::connected));
    ASSERT_TRUE(TabsWindow::reaches(w.page(1), LinkState::connected));
    ASSERT_TRUE(w.page(1)->isActiveTab());
    const auto shownBar = [&]() -> QString {
        for (auto* bar : w.window->findChildren<kit::MessageBar*>())
            if (!bar->isClosing() && bar->isVisible() && w.window->rect().contains(bar->geometry()))
                return bar->text();
        return {};
    };
    struct Case {
        int front;
        const char* shown;
    };
    for (const Case c : {Case{1, "backup box: disk almost full"}, Case{0, "disk almost full"}}) {
        SCOPED_TRACE(c.front);
        w.tabs()->select(c.front);
        drain();
        for (auto* bar : w.window->findChildren<kit::MessageBar*>())
            bar->dismiss();
        agenttest::writeAgentFile(QStringLiteral(".nuvrel-agent-notice"), QByteArray("disk almost full"));
        EXPECT_TRUE(screentest::waitFor([&] { return !shownBar().isEmpty(); })) << "waited for the notice";
        EXPECT_EQ(shownBar(), QString::fromUtf8(c.shown));
    }
}

TEST_F(TerminalScreenTabs, TheEndedBarReplacesThePageOrClosesTheTab) {
    Data d;
    HostPtr h = host(d, SessionMode::plain);
    TabsWindow w(d);
    openTerminal(w.home, *d.state, TerminalTarget{h});
    drain();
    QPointer<TerminalScreen> first = w.page(0);
    ASSERT_TRUE(TabsWindow::reaches(first, LinkState::connected));
    QTest::keyClicks(first->view(), QStringLiteral("exit"));
    QTest::keyClick(first->view(), Qt::Key_Return);
    ASSERT_TRUE(TabsWindow::reaches(first, LinkState::ended));
    drain();
    // The ended view takes no keys: the keyboard went back to the tabs screen.
    EXPECT_FALSE(first->view()->hasFocus());
    QPushButton* next = first->findChild<QPushButton*>(QStringLiteral("endedMain"));
    ASSERT_EQ(next->text(), QStringLiteral("New session"));
    next->click();
    ASSERT_TRUE(screentest::waitFor([&] { return !first; }));
    ASSERT_EQ(w.tabs()->tabs().size(), 1u);
    TerminalScreen* second = w.page(0);
    ASSERT_TRUE(TabsWindow::reaches(second, LinkState::connected));

    QTest::keyClicks(second->view(), QStringLiteral("exit"));
    QTest::keyClick(second->view(), Qt::Key_Return);
    ASSERT_TRUE(TabsWindow::reaches(second, LinkState::ended));
    second->findChild<QPushButton*>(QStringLiteral("endedClose"))->click();
    EXPECT_TRUE(screentest::waitFor([&] { return TerminalTabsScreen::current() == nullptr; }));
}

} // namespace
