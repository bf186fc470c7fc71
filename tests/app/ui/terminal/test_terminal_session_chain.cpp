// The terminal screen through jump chains against real sshd servers: every hop is asked about its own key
// and pinned on its own answer, whether the hops show different keys or one server shows the same key for
// all of them; a refused login is explained for the hop that refused it. Also a mouse report past column
// 95 in the pre-SGR encoding reaching a program on the server as the bytes the terminal encoded.
#include "app/l10n/texts_errors.h"
#include "app/l10n/texts_terminal.h"
#include "tests/app/support/test_terminal_session_fixture.h"
#include "tests/support/sshd/sshd_fixture.h"

#include <QWindow>
#include <array>

using namespace screentest;

namespace {

class TerminalScreenChain : public ::testing::Test {
  protected:
    static constexpr int kServers = 3;
    static void SetUpTestSuite() {
        for (auto& s : servers)
            s = new SshdFixture();
    }
    static void TearDownTestSuite() {
        for (auto& s : servers) {
            delete s;
            s = nullptr;
        }
    }
    void SetUp() override {
        for (auto* s : servers)
            if (!s->running()) GTEST_SKIP() << "no sshd: " << s->reason().toStdString();
    }
    // A saved host on one of the servers, reached through `jump` when given.
    static HostPtr hop(Data& d, const QString& name, const SshdFixture& server, AuthMethod auth,
                       std::optional<QString> password, const HostPtr& jump, bool pinned) {
        HostPtr h = d.addHost({server.address()}, server.port(), server.user(), auth, std::move(password));
        h->name = name;
        if (jump) h->jumpHostId = jump->id;
        if (pinned) h->fingerprint = server.hostKeyFingerprint();
        nuvrel::test::wait(d.state->persist());
        return h;
    }
    static inline std::array<SshdFixture*, kServers> servers{};
};

// The open trust question: its introduction (which names the hop) and the fingerprint it shows.
std::optional<std::pair<QString, QString>> trustQuestion() {
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() != QLatin1String("trustPrompt") || !w->isVisible()) continue;
        QString intro, print;
        for (auto* l : w->findChildren<QLabel*>()) {
            if (l->objectName() == QLatin1String("trustFingerprint")) print = l->text();
            if (l->text().startsWith(QStringLiteral("First connection to"))) intro = l->text();
        }
        return std::pair{intro, print};
    }
    return std::nullopt;
}

// Answers "Trust" to every question until the screen is connected or has ended: the questions asked.
std::vector<std::pair<QString, QString>> trustEveryQuestion(const TerminalScreen& screen) {
    std::vector<std::pair<QString, QString>> asked;
    waitFor([&] {
        if (auto q = trustQuestion(); q && visibleButton(QStringLiteral("Trust"))) {
            asked.push_back(*q);
            visibleButton(QStringLiteral("Trust"))->click();
            drain();
        }
        return screen.linkState() == LinkState::connected || screen.linkState() == LinkState::ended;
    });
    return asked;
}

TEST_F(TerminalScreenChain, EveryHopIsAskedAboutItsOwnKeyAndPinnedOnItsOwnAnswer) {
    struct Case {
        const char* what;
        std::array<int, 3> server; // of the outer jump host, the inner jump host and the target
    };
    const Case cases[] = {
        {"three servers, three keys", {0, 1, 2}},
        {"one server for every hop: one key", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Data d;
        const QString names[] = {QStringLiteral("outer"), QStringLiteral("inner"), QStringLiteral("target")};
        std::vector<HostPtr> hops;
        for (int i = 0; i < 3; ++i) {
            const SshdFixture& server = *servers[size_t(c.server[size_t(i)])];
            hops.push_back(hop(d, names[i], server, AuthMethod::password, server.password(),
                               hops.empty() ? nullptr : hops.back(), false));
        }
        Shown s(d, hops.back());
        const auto asked = trustEveryQuestion(*s.screen);
        ASSERT_EQ(s->linkState(), LinkState::connected) << s->bannerText().toStdString();
        // Outermost first, each question naming its own hop and showing that hop's key.
        ASSERT_EQ(asked.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const QString key = servers[size_t(c.server[size_t(i)])]->hostKeyFingerprint();
            EXPECT_TRUE(asked[size_t(i)].first.startsWith(QStringLiteral("First connection to ") + names[i] +
                                                          QStringLiteral(".")))
                << asked[size_t(i)].first.toStdString();
            EXPECT_EQ(asked[size_t(i)].second, key) << names[i].toStdString();
            EXPECT_EQ(hops[size_t(i)]->fingerprint, key) << names[i].toStdString();
            EXPECT_EQ(d.storedText(hops[size_t(i)], "fingerprint"), key.toStdString())
                << names[i].toStdString();
        }
    }
}

TEST_F(TerminalScreenChain, ARefusedLoginIsExplainedForTheHopThatRefused) {
    const SshdFixture& jumpServer = *servers[0];
    const SshdFixture& targetServer = *servers[1];
    servers[0]->clearAuthorized(); // nobody's device key is taken
    servers[1]->clearAuthorized();
    const TerminalTexts l10n;
    const int targetConnections = targetServer.connectionCount();
    struct Case {
        const char* what;
        AuthMethod jumpAuth;
        std::optional<QString> jumpPassword;
        AuthMethod targetAuth;
        QString reason; // the text for the jump host's login method
        QString notShown;
    };
    const Case cases[] = {
        {"a wrong password at the jump host in front of a device-key target", AuthMethod::password,
         QStringLiteral("not-the-password"), AuthMethod::deviceKey, l10n.terminalPasswordRejected(),
         QStringLiteral("Pair it again")},
        {"a refused device key at the jump host in front of a password target", AuthMethod::deviceKey,
         std::nullopt, AuthMethod::password, l10n.terminalDeviceRejected(),
         QStringLiteral("The server rejected the password")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Data d;
        HostPtr jump =
            hop(d, QStringLiteral("bastion"), jumpServer, c.jumpAuth, c.jumpPassword, nullptr, true);
        HostPtr target =
            hop(d, QStringLiteral("device"), targetServer, c.targetAuth,
                c.targetAuth == AuthMethod::password ? std::optional(targetServer.password()) : std::nullopt,
                jump, true);
        Shown s(d, TerminalTarget{target}, QSize(1800, 520)); // the red line unwrapped

        int prompts = 0;
        waitFor([&] {
            // The refused stored password is asked again for the jump host; cancelled, the session ends.
            if (labelShows(QStringLiteral("Password rejected")) && visibleButton(QStringLiteral("Cancel"))) {
                ++prompts;
                visibleButton(QStringLiteral("Cancel"))->click();
                drain();
            }
            return s->linkState() == LinkState::ended;
        });
        ASSERT_EQ(s->linkState(), LinkState::ended);
        EXPECT_EQ(prompts, c.jumpAuth == AuthMethod::password ? 1 : 0);
        const QString text = s.text().simplified();
        EXPECT_TRUE(text.contains(l10n.terminalJumpHostRefused(jump->name, c.reason).simplified()))
            << text.toStdString();
        EXPECT_FALSE(text.contains(c.notShown)) << text.toStdString();
        EXPECT_EQ(targetServer.connectionCount(), targetConnections) << "the target is never reached";
    }
}

TEST_F(TerminalScreenChain, AJumpHostsChangedOrDeclinedKeyIsExplainedForTheJumpHost) {
    const SshdFixture& jumpServer = *servers[0];
    const SshdFixture& targetServer = *servers[1];
    const TerminalTexts l10n;
    const ErrorTexts errors;
    const QString stale = QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    const int targetConnections = targetServer.connectionCount();
    struct Case {
        const char* what;
        bool pinned; // to a key the jump server does not have; else unpinned and the question cancelled
        QString reason;
    };
    const Case cases[] = {
        {"a changed key", true, errors.hostKeyMismatch(stale, jumpServer.hostKeyFingerprint())},
        {"a declined trust question", false, errors.trustDeclined()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Data d;
        HostPtr jump = hop(d, QStringLiteral("bastion"), jumpServer, AuthMethod::password,
                           jumpServer.password(), nullptr, false);
        if (c.pinned) jump->fingerprint = stale;
        HostPtr target = hop(d, QStringLiteral("device"), targetServer, AuthMethod::password,
                             targetServer.password(), jump, true);
        Shown s(d, TerminalTarget{target}, QSize(2400, 520)); // the red line unwrapped
        waitFor([&] {
            if (trustQuestion() && visibleButton(QStringLiteral("Cancel"))) {
                visibleButton(QStringLiteral("Cancel"))->click();
                drain();
            }
            return s->linkState() == LinkState::ended;
        });
        ASSERT_EQ(s->linkState(), LinkState::ended);
        const QString text = s.text().simplified();
        EXPECT_TRUE(text.contains(l10n.terminalJumpHostRefused(jump->name, c.reason).simplified()))
            << text.toStdString();
        EXPECT_EQ(targetServer.connectionCount(), targetConnections) << "the target is never reached";
        // Only a changed key has a trusted key to go to.
        EXPECT_EQ(s.button("endedKey")->isVisible(), c.pinned);
    }
}

// From the refusal of a changed key to the hop's trusted key: the new key shown again with a question,
// "Cancel" changes nothing, forgetting the key connects again and the usual trust question shows the new key.
TEST_F(TerminalScreenChain, AChangedKeyLeadsToTheTrustedKeyNeverToAOneClickAccept) {
    const SshdFixture& jumpServer = *servers[0];
    const SshdFixture& targetServer = *servers[1];
    const TerminalTexts l10n;
    const QString stale = QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    for (const bool jumpChanged : {false, true}) {
        SCOPED_TRACE(jumpChanged ? "the jump host's key" : "the target's key");
        Data d;
        HostPtr jump = hop(d, QStringLiteral("bastion"), jumpServer, AuthMethod::password,
                           jumpServer.password(), nullptr, true);
        HostPtr target = hop(d, QStringLiteral("device"), targetServer, AuthMethod::password,
                             targetServer.password(), jump, true);
        const HostPtr changed = jumpChanged ? jump : target;
        const SshdFixture& changedServer = jumpChanged ? jumpServer : targetServer;
        changed->fingerprint = stale;
        nuvrel::test::wait(d.state->persist());
        TabsWindow w(d);
        openTerminal(w.home, *d.state, TerminalTarget{target});
        drain();
        QPointer<TerminalScreen> first = w.page(0);
        ASSERT_TRUE(TabsWindow::reaches(first, LinkState::ended));
        drain();
        auto* key = first->findChild<QPushButton*>(QStringLiteral("endedKey"));
        ASSERT_TRUE(key && key->isVisible());
        const QString question =
            l10n.terminalKeyChangedText(changed->name, changedServer.hostKeyFingerprint(), stale);

        key->click();
        ASSERT_TRUE(waitFor([&] { return labelShows(question) && visibleButton(QStringLiteral("Cancel")); }));
        visibleButton(QStringLiteral("Cancel"))->click();
        drain();
        EXPECT_EQ(changed->fingerprint, stale);
        EXPECT_EQ(d.storedText(changed, "fingerprint"), stale.toStdString());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->linkState(), LinkState::ended);

        key->click();
        ASSERT_TRUE(waitFor([&] { return labelShows(question) && visibleButton(l10n.terminalForgetKey()); }));
        visibleButton(l10n.terminalForgetKey())->click();
        ASSERT_TRUE(waitFor([&] { return !first; })) << "the tab connects again in place";
        TerminalScreen* second = w.page(0);
        ASSERT_TRUE(second);
        const auto asked = trustEveryQuestion(*second);
        ASSERT_EQ(second->linkState(), LinkState::connected) << second->bannerText().toStdString();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].first.startsWith(QStringLiteral("First connection to ") + changed->name))
            << asked[0].first.toStdString();
        EXPECT_EQ(asked[0].second, changedServer.hostKeyFingerprint());
        EXPECT_EQ(changed->fingerprint, changedServer.hostKeyFingerprint());
        EXPECT_EQ(d.storedText(changed, "fingerprint"), changedServer.hostKeyFingerprint().toStdString());
    }
}

// A click at column 120 (1-based) with mouse tracking 1000 and the default encoding: the column travels as
// the single byte 32 + 120 = 0x98, which is no UTF-8; the program on the server reads what was encoded.
TEST_F(TerminalScreenChain, AMouseReportPastColumn95ReachesTheServerAsItsBytes) {
    const SshdFixture& server = *servers[2];
    Data d;
    HostPtr host =
        hop(d, QStringLiteral("wide"), server, AuthMethod::password, server.password(), nullptr, true);
    Shown s(d, TerminalTarget{host}, QSize(1800, 520));
    ASSERT_TRUE(s.reaches(LinkState::connected)) << s->bannerText().toStdString();
    ASSERT_GT(s->terminal().cols(), 125) << "the window is too narrow for the click";
    // Reads the press and the release (6 bytes each) raw and prints them in hex.
    s.type(
        QStringLiteral("stty raw -echo; printf '\\033[?1000h'; r=$(head -c 12 | od -An -tx1 | tr -d ' \\n'); "
                       "printf '\\033[?1000l'; stty sane; echo \"got=$r\""));
    ASSERT_TRUE(
        waitFor([&] { return s->terminal().inputModes().mouse != nuvrel::terminal::MouseTracking::None; }));
    const int col = 119, row = 3; // 0-based
    auto* view = s->view();
    const QPointF at = view->gridOrigin() + QPointF((col + 0.5) * view->cellSize().width(),
                                                    (row + 0.5) * view->cellSize().height());
    QWindow* window = view->window()->windowHandle();
    ASSERT_TRUE(window);
    const QPoint inWindow = view->mapTo(view->window(), at.toPoint());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inWindow);
    const QByteArray press = QByteArray("\x1b[M") + char(32 + 0) + char(32 + col + 1) + char(32 + row + 1);
    const QByteArray release = QByteArray("\x1b[M") + char(32 + 3) + char(32 + col + 1) + char(32 + row + 1);
    const QString expected = QStringLiteral("got=") + QString::fromLatin1((press + release).toHex());
    EXPECT_TRUE(waitFor([&] { return s.text().contains(expected); })) << expected.toStdString() << "\n"
                                                                      << s.text().toStdString();
}

} // namespace
