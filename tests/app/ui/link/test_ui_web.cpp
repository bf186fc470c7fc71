// The browser-access screens on the offscreen platform: what the access screen offers and locks, its
// button after each outcome, the list that sweeps away a grant the relay no longer knows, the bridge
// screen coming back for the same grant, the plural texts, and a picture of each screen.
#include "app/core/link/link_send.h"
#include "app/core/link/web_bridge.h"
#include "app/core/link/web_grant_store.h"
#include "app/l10n/texts_link.h"
#include "app/ui/link/web_access_screen.h"
#include "app/ui/link/web_bridge_screen.h"
#include "app/ui/link/web_grants_screen.h"
#include "tests/app/support/test_relay.h"
#include "tests/app/support/test_screenshots.h"
#include "tests/app/support/test_ui_host_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTcpServer>

using namespace hosttest;
using nuvrel::test::wait;

namespace {

using relaytest::relay;
using relaytest::settle;

// Exercises the browser-access screens against the shared test relay on an offscreen window. The
// WebScreens fixture holds a State, saves agent hosts through agent(), builds grants with stored()
// and, through phoneGrantAtRelay, a phone grant the relay is also given. Tests then build a
// WebAccessScreen, WebGrantsScreen or WebBridgeScreen inside a Window and poll with settle until
// the screen's asynchronous work lands. closedPort binds a free localhost port and returns it once
// its server is destroyed at return, giving a port with nothing listening, used for an unreachable
// host or a relay that is down. Screenshots go to the fixture's ShotDir, and a last test checks
// English and Polish plurals.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// Each Offer makes fresh link secrets and puts their code in the offer, so the screen's code and
// secrets agree; x is a newly generated public key, the key line is fixed, and the offer lasts
// five minutes.
struct Offer {
    LinkSecrets secrets{newLinkCode()};
    DeviceOffer offer;
    Offer() {
        offer.code = secrets.code;
        offer.key =
            QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBrowserKeyOfTheTestXXXXXXXXXXXXXXXXXXXXXX");
        offer.x = LinkKeyPair::generate().publicKey;
        offer.name = QStringLiteral("Firefox on the desk");
        offer.platform = QStringLiteral("web");
        offer.expires = linkNowSecs() + 300;
    }
};

class WebScreens : public ::testing::Test {
  protected:
    HostPtr agent(const QString& name, quint16 port = 22, bool pinned = true,
                  std::optional<QString> jump = {}) {
        auto h =
            std::make_shared<Host>(QStringList{QStringLiteral("127.0.0.1")}, name, QStringLiteral("ola"));
        h->mode = SessionMode::agent;
        h->port = port;
        if (pinned) h->fingerprint = QStringLiteral("SHA256:AAAA");
        h->jumpHostId = jump;
        wait(s.state->upsert(h));
        return h;
    }
    // Only the relay access is set; every other dependency keeps its default.
    WebAccessDeps deps() {
        WebAccessDeps d;
        d.relay = relay().access();
        return d;
    }
    // A phone grant the stand-in relay knows, under a fresh link code.
    WebGrant phoneGrantAtRelay() {
        // The grant's box and auth are replaced with a fresh code's id and auth and registered at
        // the relay with its expiry and targets, so the relay knows it.
        LinkSecrets ls(newLinkCode());
        WebGrant g = stored(QStringLiteral("b"), WebTransport::phone);
        g.box = ls.id;
        g.auth = ls.auth;
        wait(RelayWeb(relay().access()).set(ls, g.until, QStringLiteral("phone"), g.targets));
        return g;
    }
    WebGrant stored(const QString& box, WebTransport t = WebTransport::relay) {
        WebGrant g;
        g.box = box;
        g.auth = box + QStringLiteral("-auth");
        g.name = QStringLiteral("Firefox ") + box;
        g.until = linkNowSecs() + 3600;
        g.transport = t;
        g.servers = {{QStringLiteral("nohost1"), QStringLiteral("a1")},
                     {QStringLiteral("nohost2"), QStringLiteral("a2")}};
        if (t == WebTransport::phone)
            g.targets =
                nlohmann::ordered_json::array({nlohmann::ordered_json{{"h", "127.0.0.1"}, {"p", 22}}});
        return g;
    }

    State s;
    shots::ShotDir shotDir;
};

TEST_F(WebScreens, WithoutAUsableHostOnlyTheNoteShowsAndLetInStaysOff) {
    // The jump host is unpinned, so the host behind it is unusable too: only the note shows, no
    // host checkbox exists, and the button stays off.
    HostPtr j = agent(QStringLiteral("jump"), 22, false);
    agent(QStringLiteral("behind"), 22, true, j->id);
    Offer o;
    auto* screen = new WebAccessScreen(*s.state, o.offer, o.secrets, false, deps());
    Window w(screen);
    auto* note = screen->findChild<QLabel*>(QStringLiteral("noUsableHost"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(screen->actionButton()->isEnabled());
    EXPECT_TRUE(screen->findChildren<QCheckBox*>(QRegularExpression(QStringLiteral("^choose-"))).empty());
}

TEST_F(WebScreens, TheOfferShowsItsCodeAndKeyBeforeLettingIn) {
    agent(QStringLiteral("a"));
    Offer o;
    auto* screen = new WebAccessScreen(*s.state, o.offer, o.secrets, false, deps());
    Window w(screen);
    auto* info = screen->findChild<QLabel*>(QStringLiteral("offerKey"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isVisible());
    // The text is exactly webOfferKey built from the key type, the offer key's fingerprint and the
    // grouped code.
    EXPECT_EQ(info->text(),
              LinkTexts().webOfferKey(QStringLiteral("ssh-ed25519"), offerKeyFingerprint(o.offer),
                                      formatLinkCode(o.offer.code)));
    EXPECT_TRUE(info->text().contains(formatLinkCode(o.offer.code)));
    EXPECT_TRUE(info->text().contains(QStringLiteral("SHA256:")));
}

TEST_F(WebScreens, AnOutsideOfferStartsWithNothingChosenAndWarns) {
    HostPtr a = agent(QStringLiteral("a"));
    // Not external: the host starts chosen, the button is on and there is no warning; external:
    // nothing chosen, the button off and the warning shown. A click flips the choice either way.
    for (bool external : {false, true}) {
        Offer o;
        auto* screen = new WebAccessScreen(*s.state, o.offer, o.secrets, external, deps());
        Window w(screen);
        EXPECT_EQ(screen->chosen().count(a->id), external ? 0u : 1u);
        EXPECT_EQ(screen->actionButton()->isEnabled(), !external);
        auto* warning = screen->findChild<QLabel*>(QStringLiteral("outsideWarning"));
        EXPECT_EQ(warning != nullptr && warning->isVisible(), external);
        auto* box = screen->findChild<QCheckBox*>(QStringLiteral("choose-") + a->id);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(screen->chosen().count(a->id), external ? 1u : 0u);
    }
}

TEST_F(WebScreens, AFailedRunShowsEachHostAndLocksTheScreenWithDone) {
    // A port with no listener, so the run fails: the result says nothing was accepted, the button
    // ends with Done, a failed mark shows, and the row subtitle runs to two lines.
    HostPtr a = agent(QStringLiteral("unreachable"), closedPort());
    Offer o;
    auto* screen = new WebAccessScreen(*s.state, o.offer, o.secrets, false, deps());
    Window w(screen);
    QSignalSpy done(screen, &WebAccessScreen::finished);
    QTest::mouseClick(screen->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return done.count() == 1; }));
    EXPECT_EQ(screen->result(), LinkTexts().sendNothingAccepted());
    EXPECT_TRUE(screen->actionButton()->text().endsWith(LinkTexts().webDone()));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("markFailed")));
    const QString subtitle = screen->findChild<QWidget*>(QStringLiteral("host-") + a->id)
                                 ->findChild<QLabel*>(QStringLiteral("rowSubtitle"))
                                 ->text();
    EXPECT_TRUE(subtitle.contains(QLatin1Char('\n'))) << subtitle.toStdString();
    // Locked: the controls change nothing now.
    QTest::mouseClick(screen->findChild<QRadioButton*>(QStringLiteral("viaPhone")), Qt::LeftButton);
    EXPECT_TRUE(screen->findChild<QRadioButton*>(QStringLiteral("viaRelay"))->isChecked());
    EXPECT_TRUE(shotDir.save(w.window->grab(), QStringLiteral("web-access.png")));
}

TEST_F(WebScreens, TheListSweepsAwayAGrantTheRelayNoLongerKnows) {
    // "live" is registered at the relay; "gone" is only stored locally, so the sweep leaves the
    // list and the store with just "live".
    WebGrant live = stored(QStringLiteral("live"), WebTransport::phone);
    LinkSecrets ls(newLinkCode());
    live.box = ls.id;
    live.auth = ls.auth;
    wait(RelayWeb(relay().access()).set(ls, live.until, QStringLiteral("phone"), live.targets));
    const WebGrant gone = stored(QStringLiteral("gone"));
    wait(s.state->saveWebGrants({live, gone}));
    auto* screen = new WebGrantsScreen(*s.state, relay().access());
    Window w(screen);
    ASSERT_TRUE(
        settle([&] { return screen->grants() && screen->grants()->size() == 1 && !screen->sweeping(); }));
    EXPECT_EQ(screen->grants()->front().box, live.box);
    EXPECT_EQ(wait(s.state->webGrants()).size(), 1u);
    auto* row = screen->findChild<QWidget*>(QStringLiteral("grant-") + live.box);
    ASSERT_TRUE(row);
    const QString subtitle = row->findChild<QLabel*>(QStringLiteral("rowSubtitle"))->text();
    // The row says via phone and two servers, from the two entries stored() gives every grant.
    EXPECT_TRUE(subtitle.contains(LinkTexts().webViaPhone()));
    EXPECT_TRUE(subtitle.contains(LinkTexts().webServerCount(2)));
    EXPECT_TRUE(shotDir.save(w.window->grab(), QStringLiteral("web-grants.png")));
}

TEST_F(WebScreens, DisconnectWithTheRelayDownSaysSoAndForgetsTheGrant) {
    wait(s.state->saveWebGrants({stored(QStringLiteral("one"))}));
    RelayAccess down = relay().access();
    // The relay's base URL points at a closed port; disconnecting still forgets the grant locally
    // and the empty-list label appears.
    down.baseUrl = QStringLiteral("https://127.0.0.1:%1/nuvrel-relay").arg(closedPort());
    auto* screen = new WebGrantsScreen(*s.state, down);
    Window w(screen);
    ASSERT_TRUE(settle([&] { return screen->grants() && !screen->sweeping(); }));
    ASSERT_EQ(screen->grants()->size(), 1u);
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("disconnect")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return screen->grants()->empty() && screen->ending().empty(); }));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("noGrants")));
}

TEST_F(WebScreens, TheBridgeScreenComesBackForTheSameGrant) {
    const WebGrant g = phoneGrantAtRelay();
    // One KeepAwake shared over both rounds: each screen holds it once while alive and lets go
    // when its window is destroyed.
    auto awake = std::make_shared<KeepAwake>([](bool) {});
    for (int round = 1; round <= 2; ++round) {
        auto* screen = new WebBridgeScreen(*s.state, g, awake, relay().access());
        Window w(screen);
        EXPECT_EQ(awake->count(), 1);
        ASSERT_TRUE(settle([&] { return screen->bridge()->control() != nullptr; }));
        EXPECT_EQ(screen->status()->text(), LinkTexts().webBridgeConnections(0));
        // The bridge counts itself connected once its login is sent; the relay counts it once read.
        EXPECT_TRUE(settle([&] {
            // The login count equals the round, since each new bridge screen logs in again for the
            // same grant.
            return relay().command({{"cmd", "phone"}, {"box", g.box.toStdString()}})["logins"] == round;
        }));
        if (round == 1) {
            EXPECT_TRUE(shotDir.save(w.window->grab(), QStringLiteral("web-bridge.png")));
        }
        // Destroying the window destroys the screen, and the awake count must drop back to 0.
        w.window.reset();
        drain();
        EXPECT_EQ(awake->count(), 0);
    }
}

TEST_F(WebScreens, TheBridgeEndedAtTheRelayEndsTheGrantAndSaysSo) {
    const WebGrant g = phoneGrantAtRelay();
    wait(s.state->saveWebGrants({g}));
    auto* screen =
        new WebBridgeScreen(*s.state, g, std::make_shared<KeepAwake>([](bool) {}), relay().access());
    Window w(screen);
    ASSERT_TRUE(settle([&] { return screen->bridge()->control() != nullptr; }));
    // The relay can end only a login it has read; the bridge counts itself in once it has sent it.
    ASSERT_TRUE(settle([&] {
        return relay().command({{"cmd", "phone"}, {"box", g.box.toStdString()}})["on"] == true;
    }));
    // The relay ends the box with code 4404; the screen handles it, its status starts with "Access
    // ended", and the grant is removed from the store.
    relay().command({{"cmd", "end"}, {"box", g.box.toStdString()}, {"code", 4404}});
    ASSERT_TRUE(settle([&] { return screen->endHandled(); }));
    EXPECT_TRUE(screen->status()->text().startsWith(QStringLiteral("Access ended")));
    EXPECT_TRUE(wait(s.state->webGrants()).empty());
}

TEST(WebTexts, PluralsInEnglishAndPolish) {
    const LinkTexts en = lookupAppLocalizations(QStringLiteral("en"));
    const LinkTexts pl = lookupAppLocalizations(QStringLiteral("pl"));
    // Counts 1, 2 and 5 cover the three Polish plural forms, while English uses singular for 1
    // only.
    struct Case {
        int n;
        const char* enHours;
        const char* plHours;
        const char* enServers;
        const char* plServers;
        const char* plConnections;
    } cases[] = {
        {1, "1 hour", "1 godzinę", "1 server", "1 serwer", "1 połączenie"},
        {2, "2 hours", "2 godziny", "2 servers", "2 serwery", "2 połączenia"},
        {5, "5 hours", "5 godzin", "5 servers", "5 serwerów", "5 połączeń"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(en.webHours(c.n), QString::fromUtf8(c.enHours));
        EXPECT_EQ(pl.webHours(c.n), QString::fromUtf8(c.plHours));
        EXPECT_EQ(en.webServerCount(c.n), QString::fromUtf8(c.enServers));
        EXPECT_EQ(pl.webServerCount(c.n), QString::fromUtf8(c.plServers));
        EXPECT_EQ(pl.webBridgeConnections(c.n), QString::fromUtf8(c.plConnections));
    }
    EXPECT_EQ(en.webBridgeConnections(1), QStringLiteral("1 connection"));
    // Zero connections in Polish is a waiting message rather than a count.
    EXPECT_EQ(pl.webBridgeConnections(0), QStringLiteral("Gotowe — czekam na przeglądarkę"));
    EXPECT_EQ(en.webGranted(QStringLiteral("F"), 1), QStringLiteral("“F” can open 1 server."));
}

} // namespace
