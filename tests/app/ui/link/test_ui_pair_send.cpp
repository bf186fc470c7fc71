// The host list's ways to pair and to send: the sheet's entries, a pasted code, an incoming pairing link
// (asked first) against a real sshd with the pairing stand-in, the scan screen over a fake scanner, and
// the send screen's first look for a typed code and for a link. Pictures in English and Polish.
#include "app/core/link/device_offer.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/web_grant.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_settings.h"
#include "app/ui/hosts/host_list_add_sheet.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/link/scan_screen.h"
#include "app/ui/link/send_screen.h"
#include "tests/app/support/test_link_server.h"
#include "tests/app/support/test_screenshots.h"
#include "tests/app/support/test_ui_host_fixture.h"
#include "tests/support/coro_wait.h"

#include "app/core/base/spawn.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace hosttest;

namespace {

// Drives the hosts screen's pairing and sending paths end to end: each test builds a Home (a test
// State, a HostsScreen on it, and a Window whose navigator hosts the screen and its overlays),
// then acts through the add sheet, runAddAction, pairLink or pushed screens and checks overlays,
// messages and the saved host list. Home's members must stay in this order, since the screen needs
// s.state and the Window needs the screen. The pairing tests use the shared test sshd, whose home
// pairingCode rewrites, and skip when it is not running. The scan and send tests need no server:
// FakeScanner hands its detection handler back to the test, and offerFor and addSendHosts build an
// offer and three hosts. The last test saves screenshots in English and Polish.
struct Home {
    State s;
    HostsScreen* screen = new HostsScreen(*s.state);
    std::unique_ptr<Window> w = std::make_unique<Window>(screen);
    QWidget* host() const { return w->nav; }
};

// A pairing code for the test server whose one-time key runs the pairing stand-in; `fingerprint` "" is the
// server's own.
QString pairingCode(QString fingerprint = {}) {
    using namespace linktest;
    // Resets the server account's home first, so each code starts from the same files and its key
    // line is the one written below.
    resetHome();
    writeHome(QStringLiteral(".local/bin/pair-standin"), supportFile(QStringLiteral("pairing/pair-standin")),
              0755);
    // A fixed 32-byte seed makes the one-time key repeatable: the same seed goes into the code as
    // k= and derives the key pair authorized below, so the key the app derives from the code
    // matches the server's entry.
    const QByteArray seed(32, '\x11');
    const KeyPair oneTime =
        KeyPair::ed25519FromSeed(ByteView(reinterpret_cast<const uint8_t*>(seed.constData()), 32));
    // The key line carries a forced command plus restrict, so a login with the one-time key can
    // only run the script, with the argument ok.
    writeHome(QStringLiteral(".ssh/authorized_keys"),
              "command=\"" + serverHome().toUtf8() + "/.local/bin/pair-standin ok\",restrict " +
                  oneTime.publicKeyLine().toUtf8() + "\n",
              0600);
    // An empty argument means the server's real host key, so the code matches; a test passes
    // another fingerprint to get a mismatch.
    if (fingerprint.isEmpty()) fingerprint = sshd().hostKeyFingerprint();
    // fp takes the fingerprint's base64 body after the 7-character "SHA256:" prefix, decodes it to
    // raw bytes and re-encodes it as base64url; port, user and address come from the running sshd,
    // and n=Test+box is the name the dialogs show as "Test box".
    return QStringLiteral("nuvrel://pair?v=1&k=%1&fp=%2&p=%3&id=0123456789ab&u=%4&a=%5&n=Test+box")
        .arg(b64url(seed), b64url(QByteArray::fromBase64(fingerprint.mid(7).toLatin1())),
             QString::number(sshd().port()), sshd().user(), sshd().address());
}

using nuvrel::test::waitFor;

TEST(PairAndSendEntries, SheetOffersPastingAndSendingOnceThereAreHosts) {
    useLanguage("en");
    Home home;
    // Two rounds on one Home: first with no hosts, then after adding one, because "send" is
    // offered only once a host exists.
    for (bool withHost : {false, true}) {
        if (withHost) home.s.add(QStringLiteral("web"));
        QTest::mouseClick(home.screen->addButton(), Qt::LeftButton);
        drain();
        auto* sheet = qobject_cast<AddServerSheet*>(topOverlay(home.host())->content());
        ASSERT_TRUE(sheet);
        std::vector<QString> expected{"paste", "link", "manual", "import-ssh", "help"};
        // With a host, "send" sits third, right after paste and link.
        if (withHost) expected.insert(expected.begin() + 2, "send");
        EXPECT_EQ(sheet->actions(), expected);
        // The help beside "Paste pairing code" opens the agent's help.
        auto* help = sheet->findChild<QToolButton*>("pasteHelp");
        ASSERT_TRUE(help);
        QTest::mouseClick(help, Qt::LeftButton);
        drain();
        // Depth 2 means the help screen was pushed over the hosts screen; popping it brings depth
        // back to 1 so the second round starts from the list.
        EXPECT_EQ(home.w->nav->depth(), 2);
        home.w->nav->pop();
        drain();
    }
}

TEST(PairAndSendEntries, BrowsersStayInTheSheetWhileAGrantLasts) {
    useLanguage("en");
    Home home;
    home.s.add(QStringLiteral("plain"));
    // A grant that lasts an hour from now; while it lasts, the sheet lists "browsers" between send
    // and manual.
    WebGrant g;
    g.box = QStringLiteral("box");
    g.auth = QStringLiteral("auth");
    g.name = QStringLiteral("Firefox");
    g.until = linkNowSecs() + 3600;
    nuvrel::test::wait(home.s.state->saveWebGrants({g}));
    QTest::mouseClick(home.screen->addButton(), Qt::LeftButton);
    drain();
    auto* sheet = qobject_cast<AddServerSheet*>(topOverlay(home.host())->content());
    ASSERT_TRUE(sheet);
    const std::vector<QString> expected{"paste", "link", "send", "browsers", "manual", "import-ssh", "help"};
    // Polled rather than checked once, because the list may change after the sheet first shows.
    EXPECT_TRUE(waitFor([&] { return sheet->actions() == expected; }));
    EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("browsers"))->isVisible());
}

TEST(PairAndSendEntries, PastedTextThatIsNoCodeSaysSoAndAddsNothing) {
    useLanguage("en");
    Home home;
    // A non-pairing URL and an empty clipboard both give the same message, add no host and leave
    // no overlay open.
    for (const QString& text : {QStringLiteral("https://example.com/x"), QString()}) {
        QGuiApplication::clipboard()->setText(text);
        nuvrel::test::wait(home.screen->runAddAction(QStringLiteral("paste")));
        drain();
        EXPECT_EQ(messageText(home.host()), QStringLiteral("This is not a Nuvrel SSH pairing code"));
        EXPECT_TRUE(home.s.state->hosts.empty());
        EXPECT_FALSE(topOverlay(home.host()));
    }
}

TEST(PairAndSendEntries, LinkFromOutsideAsksThenPairsAndPairingAgainUpdates) {
    // Skips with the server's own reason when the test sshd is not running.
    if (!linktest::sshd().running()) GTEST_SKIP() << linktest::sshd().reason().toStdString();
    useLanguage("en");
    Home home;
    // pairLink is the way in for a link from outside the app, so it asks first, naming the server
    // and its user@address:port.
    HostsScreen::pairLink(*home.s.state, *home.w->nav, pairingCode());
    drain();
    kit::Overlay* question = topOverlay(home.host());
    ASSERT_TRUE(question);
    EXPECT_EQ(question->content()->findChild<QLabel*>()->text(), QStringLiteral("Add server"));
    const QString asked =
        QStringLiteral("A link wants to add the server \"Test box\" (%1@%2:%3) and pair this device with it. "
                       "Add it only if you started the pairing yourself.")
            .arg(linktest::sshd().user(), linktest::sshd().address())
            .arg(linktest::sshd().port());
    bool textShown = false;
    // Every label is searched, since the first one found is the title checked above.
    for (auto* label : question->content()->findChildren<QLabel*>())
        textShown = textShown || label->text() == asked;
    EXPECT_TRUE(textShown);
    // Cancelling adds no host and the server's .pair-requests.log stays empty.
    ASSERT_TRUE(answer(home.host(), QStringLiteral("Cancel")));
    EXPECT_TRUE(home.s.state->hosts.empty());
    EXPECT_TRUE(linktest::readHome(QStringLiteral(".pair-requests.log")).isEmpty());

    // A fresh code; pairingCode resets the server home again, so the earlier code plays no part.
    HostsScreen::pairLink(*home.s.state, *home.w->nav, pairingCode());
    drain();
    ASSERT_TRUE(answer(home.host(), QStringLiteral("Add server")));
    // The message comes once the save has landed, after the host is in the list.
    ASSERT_TRUE(waitFor([&] { return !home.s.state->hosts.empty() && !topOverlay(home.host()); }));
    EXPECT_TRUE(waitFor([&] { return messageText(home.host()) == QStringLiteral("Paired with Test box"); }))
        << messageText(home.host()).toStdString();
    // The paired host is in agent mode, pins the server's host key, and the saved hosts JSON holds
    // exactly one entry.
    HostPtr paired = home.s.state->hosts.at(0);
    EXPECT_EQ(paired->mode, SessionMode::agent);
    EXPECT_EQ(paired->fingerprint, linktest::sshd().hostKeyFingerprint());
    EXPECT_EQ(home.s.hostsJson().size(), 1u);

    // Pasted, the same server and account again: a saved host that would change is asked about first, with
    // what changes; kept, it stays as it was; changed, it takes the code's port and keeps its name and id.
    paired->name = QStringLiteral("Mine");
    // Port 1 differs from the code's port, so re-pairing has one change to ask about; the new name
    // "Mine" shows whether the name is kept.
    paired->port = 1;
    const QString id = paired->id;
    const QString port = QString::number(linktest::sshd().port());
    struct Round {
        QString button;
        int port;
        QString message;
    } rounds[] = {
        {QStringLiteral("Keep the old"), 1,
         QStringLiteral("Paired with Test box; the saved server was left as it was.")},
        {QStringLiteral("Change"), linktest::sshd().port(), QStringLiteral("Paired with Test box")},
    };
    // Each round pastes a fresh code for the same server and account; "Keep the old" leaves port 1
    // and "Change" takes the server's port, while both keep the id and the name "Mine".
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.button.toStdString());
        QGuiApplication::clipboard()->setText(pairingCode());
        bool done = false;
        // Started in a spawned coroutine so the test can answer the question while the paste
        // action is still pending; the flag records when it returns.
        spawn([](HostsScreen* screen, bool& finished) -> QCoro::Task<void> {
            co_await screen->runAddAction(QStringLiteral("paste"));
            finished = true;
        }(home.screen, done));
        // The question names the saved host and lists the one change, e.g. port 1 → the sshd's
        // port.
        const QString asked =
            QStringLiteral("The pairing reached your saved server “Mine”. Taking the values "
                           "of the code changes port: 1 → %1.")
                .arg(port);
        ASSERT_TRUE(waitFor([&] {
            kit::Overlay* o = topOverlay(home.host());
            if (!o) return false;
            for (auto* label : o->content()->findChildren<QLabel*>())
                if (label->text() == asked) return true;
            return false;
        }));
        ASSERT_TRUE(answer(home.host(), r.button));
        ASSERT_TRUE(waitFor([&] { return done; }));
        drain();
        ASSERT_EQ(home.s.state->hosts.size(), 1u);
        EXPECT_EQ(home.s.state->hosts[0]->id, id);
        EXPECT_EQ(home.s.state->hosts[0]->name, QStringLiteral("Mine"));
        EXPECT_EQ(home.s.state->hosts[0]->port, r.port);
        EXPECT_EQ(messageText(home.host()), r.message);
    }
}

TEST(PairAndSendEntries, ServerWithAnotherKeyIsCalledAPossibleAttack) {
    if (!linktest::sshd().running()) GTEST_SKIP() << linktest::sshd().reason().toStdString();
    useLanguage("en");
    Home home;
    // A different fingerprint: 32 bytes of 'q' in base64 with the padding removed, behind the
    // SHA256: prefix, so it cannot match the server's key.
    const QString other =
        QStringLiteral("SHA256:") + QString::fromLatin1(QByteArray(32, 'q').toBase64()).remove('=');
    QGuiApplication::clipboard()->setText(pairingCode(other));
    // The pasted code fails at the host-key check: an error message, no host added, and an empty
    // requests log on the server.
    nuvrel::test::wait(home.screen->runAddAction(QStringLiteral("paste")));
    drain();
    EXPECT_EQ(messageText(home.host()),
              QStringLiteral("Pairing failed: the server key does not match the QR code — possible attack, "
                             "pairing stopped"));
    EXPECT_TRUE(home.s.state->hosts.empty());
    EXPECT_TRUE(linktest::readHome(QStringLiteral(".pair-requests.log")).isEmpty());
}

// Gives the scan screen a plain view and, instead of detecting anything, stores the screen's
// detection handler in the test's function, so the test calls it with whatever codes it wants
// seen.
class FakeScanner : public CodeScanner {
  public:
    explicit FakeScanner(std::function<void(const Detection&)>* out) : out_(out) {}
    QWidget* makeView(QWidget* parent) override {
        auto* view = new QWidget(parent);
        view->setStyleSheet(QStringLiteral("background: #2b3a42;"));
        return view;
    }
    void onDetection(std::function<void(const Detection&)> handler) override { *out_ = std::move(handler); }

  private:
    // Points at a function owned by the test, which must outlive the scanner.
    std::function<void(const Detection&)>* out_;
};

TEST(ScanScreen, ReturnsTheFirstNuvrelCodeOnce) {
    useLanguage("en");
    Home home;
    std::function<void(const CodeScanner::Detection&)> detect;
    auto pushed = home.w->nav->push<QString>(new ScanScreen(std::make_unique<FakeScanner>(&detect)));
    drain();
    // The screen installs its handler while being set up, so detect is already set once the push
    // has drained.
    ASSERT_TRUE(detect);
    auto* scan = qobject_cast<ScanScreen*>(home.w->nav->top());
    ASSERT_TRUE(scan);
    // A result with no text beside one non-Nuvrel URL leaves the screen open.
    detect({QStringLiteral("https://example.com"), std::nullopt});
    EXPECT_FALSE(scan->done());
    detect({QStringLiteral("https://example.com"), QStringLiteral("NUVREL://pair?v=1"),
            QStringLiteral("nuvrel://pair?v=1&x"), QStringLiteral("nuvrel://pair?v=2")});
    detect({QStringLiteral("nuvrel://pair?v=3")});
    std::optional<QString> got = nuvrel::test::wait(std::move(pushed));
    EXPECT_EQ(got, QStringLiteral("nuvrel://pair?v=1&x"));

    // A scan screen with no scanner still opens, and its back button ends the push with no value.
    auto back = home.w->nav->push<QString>(new ScanScreen(nullptr));
    drain();
    QTest::mouseClick(home.w->nav->top()->findChild<QToolButton*>("back"), Qt::LeftButton);
    EXPECT_FALSE(nuvrel::test::wait(std::move(back)));
}

// An offer that lasts five minutes with a fixed code, the public key from linktest::newKey() whose
// fingerprint the send test looks for, a constant 32-byte x, and platform windows.
DeviceOffer offerFor(const QString& name) {
    DeviceOffer offer;
    offer.code = QStringLiteral("7K3MQ9TZ4XWB");
    offer.key = linktest::newKey().publicKeyLine();
    offer.x = QByteArray(32, '\x09');
    offer.name = name;
    offer.platform = QStringLiteral("windows");
    offer.expires = linkNowSecs() + 300;
    return offer;
}

// A plain jump host, an agent host behind it, and a host without a pinned key.
std::pair<HostPtr, HostPtr> addSendHosts(Home& home) {
    // A plain host with a pinned key.
    HostPtr a = home.s.add(QStringLiteral("db.example.com"));
    a->fingerprint = QStringLiteral("SHA256:a");
    // The third argument is a's id, putting b behind a as its jump host; b is pinned and in agent
    // mode.
    HostPtr b = home.s.add(QStringLiteral("app"), QStringLiteral("10.0.0.2"), a->id);
    b->fingerprint = QStringLiteral("SHA256:b");
    b->mode = SessionMode::agent;
    // Left unpinned and not returned; tests reach it as hosts[2].
    home.s.add(QStringLiteral("new box"), QStringLiteral("10.0.0.3"));
    return {a, b};
}

TEST(SendScreen, LinksStartWithNothingTickedAndAWarning) {
    useLanguage("en");
    Home home;
    auto [a, b] = addSendHosts(home);
    const DeviceOffer offer = offerFor(QStringLiteral("Ola's laptop"));

    // A link (opened or pasted) goes through openDeviceLink.
    QGuiApplication::clipboard()->setText(QStringLiteral("  ") + offer.toUrl());
    spawn(home.screen->runAddAction(QStringLiteral("paste")));
    drain();
    auto* fromLink = qobject_cast<SendToDeviceScreen*>(home.w->nav->top());
    ASSERT_TRUE(fromLink);
    EXPECT_TRUE(fromLink->chosen().empty());
    ASSERT_TRUE(fromLink->banner());
    EXPECT_TRUE(fromLink->banner()->isVisible());
    // From a link nothing starts ticked, the warning banner shows, and the action button stays off
    // until a host is ticked.
    EXPECT_FALSE(fromLink->actionButton()->isEnabled());
    const QString keyInfo = fromLink->findChild<QLabel*>("offerKey")->text();
    EXPECT_TRUE(keyInfo.contains(linktest::newKey().fingerprint().left(7)));
    // The offer's code is shown in groups of four: 7K3MQ9TZ4XWB as 7K3M-Q9TZ-4XWB.
    EXPECT_TRUE(keyInfo.contains(QStringLiteral("7K3M-Q9TZ-4XWB")));
    EXPECT_TRUE(keyInfo.contains(QStringLiteral("ssh-ed25519")));
    // Ticking the host behind a jump host ticks both; the unpinned one cannot be ticked.
    fromLink->setTicked(b->id, true);
    EXPECT_EQ(fromLink->chosen(), (std::set<QString>{a->id, b->id}));
    // Each row says why it differs: the unpinned host can't be used, the plain host gets the key
    // in authorized_keys, the agent host offers persistent sessions.
    EXPECT_EQ(fromLink->rowDetail(home.s.state->hosts[2]->id),
              QStringLiteral("No pinned host key — connect to it once first"));
    EXPECT_EQ(fromLink->rowDetail(a->id),
              QStringLiteral("No agent: the key is added to ~/.ssh/authorized_keys"));
    EXPECT_EQ(fromLink->rowDetail(b->id), QStringLiteral("persistent sessions"));
    // Unticking a also clears b, which depends on it.
    fromLink->setTicked(a->id, false);
    EXPECT_TRUE(fromLink->chosen().empty());
    home.w->nav->pop();
    drain();

    // A typed code starts with every usable host ticked and no warning.
    auto* typed = new SendToDeviceScreen(*home.s.state, offer, LinkSecrets(offer.code), false);
    home.w->nav->open(typed);
    drain();
    EXPECT_EQ(typed->chosen(), (std::set<QString>{a->id, b->id}));
    EXPECT_FALSE(typed->banner());
    EXPECT_TRUE(typed->actionButton()->isEnabled());
}

// A code that cannot be one never reaches the relay: the dialog stays with what was typed and says why.
TEST(SendScreen, TypedCodeThatCannotBeOneStaysInTheDialogWithTheReason) {
    // Each case gives the typed text, the field's upper-cased text, and the reason: 11 characters
    // gives the length message, while a "U" or a "!" is named in the message.
    struct Case {
        QString typed, shown, error;
    } cases[] = {
        {QStringLiteral("abcd-efgh-jkm"), QStringLiteral("ABCD-EFGH-JKM"),
         QStringLiteral("That is not a valid code (12 characters, e.g. ABCD-EFGH-JKMN).")},
        {QStringLiteral("qwer-tyup-zxcv"), QStringLiteral("QWER-TYUP-ZXCV"),
         QStringLiteral("Codes never contain “U” — check the code shown on the other device.")},
        {QStringLiteral("abcd-efgh-jk!n"), QStringLiteral("ABCD-EFGH-JK!N"),
         QStringLiteral("Codes never contain “!” — check the code shown on the other device.")},
    };
    useLanguage("en");
    Home home;
    home.s.add(QStringLiteral("web"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // With a host present, "send" opens the code dialog.
        spawn(home.screen->runAddAction(QStringLiteral("send")));
        drain();
        kit::Overlay* dialog = topOverlay(home.host());
        ASSERT_TRUE(dialog);
        auto* field = dialog->content()->findChild<QLineEdit*>("linkCode");
        ASSERT_TRUE(field);
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(field->text(), c.shown);
        QTest::keyClick(field, Qt::Key_Return);
        drain();
        // Return on a bad code keeps the same dialog on top with the text unchanged, and no screen
        // is pushed, so depth stays 1.
        ASSERT_EQ(topOverlay(home.host()), dialog);
        EXPECT_EQ(field->text(), c.shown);
        auto* error = dialog->content()->findChild<QLabel*>("codeError");
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), c.error);
        EXPECT_EQ(home.w->nav->depth(), 1);
        // Escape closes the dialog, so the next case opens a fresh one.
        QTest::keyClick(dialog, Qt::Key_Escape);
        drain();
        ASSERT_FALSE(topOverlay(home.host()));
    }
}

TEST(PairAndSendPictures, SendScreenPairingQuestionAndScanScreen) {
    shots::ShotDir dir;
    // A fresh Home per locale, so every text is built in that language.
    for (const char* locale : {"en", "pl"}) {
        useLanguage(locale);
        Home home;
        auto [a, b] = addSendHosts(home);
        drain();
        // Answered first so the question doesn't sit over the screenshots.
        ASSERT_TRUE(
            answer(home.host(), SettingsTexts().diagDontSend())); // the question a first agent host brings
        const DeviceOffer offer = offerFor(QStringLiteral("Ola's laptop"));
        // true opens it as a link from outside; ticking b then ticks a too, as the picture shows.
        spawn(openDeviceLink(home.screen, *home.s.state, offer.toUrl(), true));
        drain();
        auto* send = qobject_cast<SendToDeviceScreen*>(home.w->nav->top());
        ASSERT_TRUE(send);
        send->setTicked(b->id, true);
        drain();
        EXPECT_TRUE(dir.save(home.w->window->grab(), QStringLiteral("send_screen_%1.png").arg(locale)));
        home.w->nav->pop();
        drain();

        // A made-up code using one key for both k and fp and two addresses, only to picture the
        // question; it is cancelled once captured.
        HostsScreen::pairLink(
            *home.s.state, *home.w->nav,
            QStringLiteral("nuvrel://pair?v=1&k=%1&fp=%1&p=22&id=0123456789ab&u=ola&a=10.0.0.5,"
                           "box.lan&n=Build+server")
                .arg(b64url(QByteArray(32, '\x05'))));
        drain();
        EXPECT_TRUE(dir.save(home.w->window->grab(), QStringLiteral("pairing_question_%1.png").arg(locale)));
        answer(home.host(), CommonTexts().commonCancel());

        std::function<void(const CodeScanner::Detection&)> detect;
        home.w->nav->open(new ScanScreen(std::make_unique<FakeScanner>(&detect)));
        drain();
        EXPECT_TRUE(dir.save(home.w->window->grab(), QStringLiteral("scan_screen_%1.png").arg(locale)));
    }
    // Back to English, so later tests in the process start in English.
    useLanguage("en");
}

} // namespace
