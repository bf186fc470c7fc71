// The terminal screen of agent hosts against the real sshd and the stand-in agent: a session ended by the
// shell's exit clears the host's last session id (only when it is still this session's) and offers "New
// session"; a refused device key ends with the pairing text and keeps the id; a jump host's right password
// is not asked again when the target refuses its key; an agent's notice shows in the message bar and on
// the desktop.
#include "app/core/base/session_language.h"
#include "app/l10n/app_localizations.h"
#include "app/ui/kit/message_bar.h"
#include "tests/app/support/test_agent_session_harness.h"
#include "tests/app/support/test_terminal_session_fixture.h"

using screentest::Data;
using screentest::drain;
using screentest::Shown;
using screentest::TabsWindow;
using screentest::visibleButton;

namespace {

// The fixture behind the agent tests: each test skips without the shared sshd and starts with the
// agent prepared in its default mode.
class TerminalScreenAgent : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!agenttest::sshd().running())
            GTEST_SKIP() << "no sshd: " << agenttest::sshd().reason().toStdString();
        // The same call that the install test's Restore makes to undo its "exit127" mode, so every
        // test starts from that default.
        ASSERT_TRUE(agenttest::prepareAgent(QString()));
    }
    // Builds a saved host on the shared sshd in agent mode, with the server's key already pinned
    // so no trust question interrupts. Only password auth gets the server's password; other
    // methods get none.
    HostPtr agentHost(Data& d, AuthMethod auth = AuthMethod::password) {
        const auto& sshd = agenttest::sshd();
        HostPtr h =
            d.addHost({sshd.address()}, sshd.port(), sshd.user(), auth,
                      auth == AuthMethod::password ? std::optional<QString>(sshd.password()) : std::nullopt);
        h->mode = SessionMode::agent;
        h->fingerprint = sshd.hostKeyFingerprint();
        // Waits for the write so that later storedText checks read a file that already holds this
        // host.
        nuvrel::test::wait(d.state->persist());
        return h;
    }
};

// Runs one flow twice. If "other-tab" is written into lastSessionId between connecting and exit,
// the ended session must leave it alone; otherwise both the in-memory id and the stored one are
// cleared.
TEST_F(TerminalScreenAgent, ExitEndsWithNewSessionAndClearsOnlyThisSessionsId) {
    struct Case {
        const char* name;
        bool otherTabStored; // another tab stored its own id meanwhile
    };
    for (const Case& c : {Case{"own id", false}, Case{"another tab's id", true}}) {
        SCOPED_TRACE(c.name);
        Data d;
        HostPtr host = agentHost(d);
        Shown s(d, host);
        ASSERT_TRUE(s.reaches(LinkState::connected)) << s->bannerText().toStdString();
        // The id appears only some time after connecting, so it is polled.
        ASSERT_TRUE(agenttest::waitFor([&] { return host->lastSessionId.has_value(); }));
        const QString id = *host->lastSessionId;
        // Saved on a worker: the file has it once the write has landed.
        EXPECT_TRUE(
            agenttest::waitFor([&] { return d.storedText(host, "lastSessionId") == id.toStdString(); }));
        // Stands for another tab replacing the id after this session stored its own, so clearing
        // must compare against this session's id.
        if (c.otherTabStored) host->lastSessionId = QStringLiteral("other-tab");
        // Typing exit ends the shell, a normal end rather than a refusal.
        s.type(QStringLiteral("exit"));
        ASSERT_TRUE(s.reaches(LinkState::ended));
        EXPECT_EQ(s.button("endedMain")->text(), QStringLiteral("New session"));
        // A normal end offers no help page; endedHelp shows in the missing-agent test below.
        EXPECT_FALSE(s.button("endedHelp")->isVisible());
        EXPECT_FALSE(s->sharedEnded());
        EXPECT_TRUE(s.text().contains(QStringLiteral("[session ended"))) << s.text().toStdString();
        // Lets the queued handlers of the end run before the id is checked.
        drain();
        if (c.otherTabStored) {
            EXPECT_EQ(host->lastSessionId, QStringLiteral("other-tab"));
        } else {
            EXPECT_FALSE(host->lastSessionId);
            // The removal is also written on a worker, so the file is polled just as the save was.
            EXPECT_TRUE(agenttest::waitFor([&] { return !d.storedText(host, "lastSessionId"); }));
        }
    }
}

// A server without the agent: the tab ends with the red line and its bar leads to the install page too; a
// session that ended otherwise offers no such page.
TEST_F(TerminalScreenAgent, NoAgentOnTheServerEndsWithTheWayToItsInstallPage) {
    Data d;
    HostPtr host = agentHost(d);
    TabsWindow w(d);
    // The destructor puts the agent back into its default mode even when an ASSERT returns early,
    // so later tests do not inherit "exit127".
    struct Restore {
        ~Restore() { agenttest::prepareAgent(QString()); }
    } restore;
    // In the "exit127" mode the screen must report the agent as not installed.
    ASSERT_TRUE(agenttest::prepareAgent(QString(), QStringLiteral("exit127")));
    // Opened in a tabs window so that the install page opened by the help button can be looked up
    // in w.window.
    openTerminal(w.home, *d.state, TerminalTarget{host});
    drain();
    QPointer<TerminalScreen> tab = w.page(0);
    ASSERT_TRUE(TabsWindow::reaches(tab, LinkState::ended));
    drain();
    const QString text = QString::fromStdString(tab->terminal().screenText());
    EXPECT_TRUE(text.contains(QStringLiteral("nuvrel-ssh is not installed"))) << text.toStdString();
    auto* help = tab->findChild<QPushButton*>(QStringLiteral("endedHelp"));
    ASSERT_TRUE(help);
    ASSERT_TRUE(help->isVisible()) << "the ended bar leads to the install page";
    EXPECT_EQ(help->text(), QStringLiteral("How to install the agent on a server"));
    EXPECT_TRUE(tab->findChild<QPushButton*>(QStringLiteral("endedClose"))->isVisible());
    EXPECT_TRUE(tab->findChild<QPushButton*>(QStringLiteral("endedMain"))->isVisible());
    QTest::mouseClick(help, Qt::LeftButton);
    drain();
    // The page is polled by its object name because it may appear after the click has been
    // handled.
    EXPECT_TRUE(screentest::waitFor([&] {
        auto* page = w.window->findChild<QWidget*>(QStringLiteral("agentHelp"));
        return page && page->isVisible();
    })) << "the install page opens";
}

// A deviceKey host on an sshd with no authorized keys is refused at login. The stored
// lastSessionId must survive, since the refused session never replaced it.
TEST_F(TerminalScreenAgent, RefusedDeviceKeyEndsWithThePairingTextAndKeepsTheId) {
    Data d;
    agenttest::sshd().clearAuthorized();
    HostPtr host = agentHost(d, AuthMethod::deviceKey);
    host->lastSessionId = QStringLiteral("kept-session");
    // Saved before the screen opens, so the check on the stored text shows that nothing overwrote
    // it.
    nuvrel::test::wait(d.state->persist());
    Shown s(d, host);
    ASSERT_TRUE(s.reaches(LinkState::ended));
    EXPECT_TRUE(s.text().contains(QStringLiteral("The server no longer accepts this device")))
        << s.text().toStdString();
    // A refusal offers "Connect again" where a normal end offers "New session".
    EXPECT_EQ(s.button("endedMain")->text(), QStringLiteral("Connect again"));
    drain();
    EXPECT_EQ(host->lastSessionId, QStringLiteral("kept-session"));
    EXPECT_EQ(d.storedText(host, "lastSessionId"), "kept-session");
    EXPECT_FALSE(visibleButton(QStringLiteral("Connect")));
}

// The jump host logs in with the right password, and the target behind it on the same sshd is
// refused its device key. That refusal must not bring up a password prompt for the jump host.
TEST_F(TerminalScreenAgent, JumpHostPasswordIsNotAskedAgainWhenTheTargetRefusesItsKey) {
    Data d;
    agenttest::sshd().clearAuthorized();
    const auto& sshd = agenttest::sshd();
    HostPtr jump =
        d.addHost({sshd.address()}, sshd.port(), sshd.user(), AuthMethod::password, sshd.password());
    jump->fingerprint = sshd.hostKeyFingerprint();
    HostPtr target = d.addHost({sshd.address()}, sshd.port(), sshd.user(), AuthMethod::deviceKey);
    target->fingerprint = sshd.hostKeyFingerprint();
    target->jumpHostId = jump->id;
    nuvrel::test::wait(d.state->persist());
    Shown s(d, target);
    int prompts = 0;
    // Each "Password rejected" prompt is counted and cancelled so the loop cannot hang on it; the
    // expected count is zero.
    agenttest::waitFor([&] {
        if (screentest::labelShows(QStringLiteral("Password rejected"))) {
            ++prompts;
            if (QPushButton* cancel = visibleButton(QStringLiteral("Cancel"))) cancel->click();
        }
        return s->linkState() == LinkState::ended;
    });
    ASSERT_EQ(s->linkState(), LinkState::ended);
    EXPECT_EQ(prompts, 0);
    // The jump host's secret, stored under "pw_" plus its id, is still the right password after
    // the refusal.
    EXPECT_EQ(d.secret(QStringLiteral("pw_") + jump->id), sshd.password());
    EXPECT_TRUE(s.text().contains(QStringLiteral("The server no longer accepts this device")))
        << s.text().toStdString();
}

TEST_F(TerminalScreenAgent, ANoticeShowsInTheMessageBarAndOnTheDesktop) {
    Data d;
    // With the notifier's front flag false, the notice is expected on the desktop as well as in
    // the bar.
    d.notifier->front = false;
    HostPtr host = agentHost(d);
    Shown s(d, host);
    ASSERT_TRUE(s.reaches(LinkState::connected));
    // Waiting for the session id ensures the agent session is up before the notice file is
    // written.
    ASSERT_TRUE(agenttest::waitFor([&] { return host->lastSessionId.has_value(); }));
    // After this file is written on the server, its contents must show in the message bar as the
    // notice text.
    agenttest::writeAgentFile(QStringLiteral(".nuvrel-agent-notice"), QByteArray("disk almost full"));
    ASSERT_TRUE(
        agenttest::waitFor([&] { return screentest::labelShows(QStringLiteral("disk almost full")); }));
    drain();
    // Exactly one desktop notice, titled with the host's name and carrying the file's text as
    // body.
    ASSERT_EQ(d.notifier->shown.size(), 1u);
    EXPECT_EQ(d.notifier->shown[0].title, host->name);
    EXPECT_EQ(d.notifier->shown[0].body, QStringLiteral("disk almost full"));
}

// A chosen code wins; otherwise the system locale's language part is taken, with "_" or "-" cut
// off. Old codes map to current ones (iw→he, in→id, ji→yi, jw→jv, mo→ro), and the result is
// lowercase, as "C" → "c" shows.
TEST(TerminalScreenLanguage, ChosenOrSystemLanguageWithCurrentCodes) {
    struct Case {
        std::optional<QString> chosen;
        QString system;
        QString code;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("pl"), QStringLiteral("en_US"), QStringLiteral("pl")},
        {std::nullopt, QStringLiteral("de_DE"), QStringLiteral("de")},
        {std::nullopt, QStringLiteral("iw_IL"), QStringLiteral("he")},
        {std::nullopt, QStringLiteral("in-ID"), QStringLiteral("id")},
        {std::nullopt, QStringLiteral("ji"), QStringLiteral("yi")},
        {std::nullopt, QStringLiteral("jw_ID"), QStringLiteral("jv")},
        {std::nullopt, QStringLiteral("mo_MD"), QStringLiteral("ro")},
        {std::nullopt, QStringLiteral("C"), QStringLiteral("c")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sessionLanguage(c.chosen, c.system), c.code) << c.system.toStdString();
}

} // namespace
