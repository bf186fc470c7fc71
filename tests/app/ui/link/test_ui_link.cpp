// The link-code screen offscreen, against the stand-in relay and sender, on a clock the test moves: the
// QR code reads back as the offer link, received servers are merged only after the user's review, stale
// checks are dropped, every mailbox left is deleted, and the countdown runs on while the relay is away.
#include "app/core/link/device_offer.h"
#include "app/l10n/texts_errors.h"
#include "app/l10n/texts_link.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/link/qr_code_view.h"
#include "app/ui/link/show_link_screen.h"
#include "tests/app/support/test_relay.h"
#include "tests/app/support/test_screenshots.h"
#include "tests/app/support/test_title_bar.h"
#include "tests/app/support/test_ui_host_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using hosttest::drain;
using hosttest::l10n;

// A relay of this file's own, apart from the one relaytest::relay() shares with the program's other files.
relaytest::Relay& ownRelay() {
    // Made once and never deleted, so it lives until the process exits and every test in this file
    // reaches the same relay.
    static relaytest::Relay* r = new relaytest::Relay;
    return *r;
}

// The base that nowSecs adds the manual clock's elapsed seconds to, so the screen's wall time
// moves only when a test advances the clock.
constexpr qint64 startSecs = 1'900'000'000;

// Runs the event loop until `done` holds (checked after every event); 30 s only bounds a broken case.
bool until(const std::function<bool()>& done) {
    QTimer
        wake; // events of other processes (the relay's answers) arrive as socket events; this checks anyway
    wake.start(20);
    QElapsedTimer limit;
    limit.start();
    // WaitForMoreEvents blocks until something arrives; the 20 ms timer guarantees a wake-up, so
    // done() and the 30000 ms limit are checked again. The final value of done() is returned, so
    // false means the limit ran out.
    while (!done() && limit.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

std::string mailboxPath(const LinkWindow& w) {
    // The mailbox path built from the window's secret id, in the form matched against the relay's
    // request log.
    return "/nuvrel-relay/v1/box/" + w.secrets.id.toStdString();
}

bool logHas(const std::string& method, const std::string& path) {
    // Scans every entry of the relay's log for an exact match of both method and path.
    for (const json& e : ownRelay().log())
        if (e["method"] == method && e["path"] == path) return true;
    return false;
}

class LinkScreenTest : public ::testing::Test {
  protected:
    // Relay, clock and nowSecs all run on the manual clock, so no poll or expiry happens unless a
    // test advances it. SetUp then waits for the first window and requires the code view, printing
    // the problem text if it got something else.
    void SetUp() override {
        hosttest::useLanguage("en");
        LinkReceiver::Options o;
        o.relay = ownRelay().access(clock.clock());
        o.clock = clock.clock();
        o.nowSecs = [this] { return startSecs + clock.now().count() / 1000; };
        screen = new ShowLinkScreen(*st.state, o);
        window = std::make_unique<hosttest::Window>(screen, QSize(720, 980));
        ASSERT_TRUE(until([&] { return screen->view() != ShowLinkScreen::View::waiting; }));
        ASSERT_EQ(screen->view(), ShowLinkScreen::View::code) << screen->problemText()->text().toStdString();
    }
    // Sends the relay its clear command after each test, since every test in the file uses the
    // same relay.
    void TearDown() override { ownRelay().command({{"cmd", "clear"}}); }

    // Reads the receiver's window afresh on each call, because a new code replaces it.
    const LinkWindow& current() const { return *screen->receiver()->window(); }

    // The stand-in sender fetches our offer and deposits these servers.
    void sendServers(const json& servers) {
        // A payload with version 1, a device name and the servers is handed to the sender with the
        // relay's base URL, CA file and formatted code; a nonzero exit fails the test with the
        // sender's output.
        QTemporaryFile payload;
        ASSERT_TRUE(payload.open());
        payload.write(
            QByteArray::fromStdString(json{{"v", 1}, {"from", "Pixel 8"}, {"servers", servers}}.dump()));
        payload.close();
        const auto [exit, out] =
            relaytest::runSender({QStringLiteral("send"), ownRelay().baseUrl(), ownRelay().caFile(),
                                  formatLinkCode(current().secrets.code), payload.fileName()});
        ASSERT_EQ(exit, 0) << out.dump();
    }
    // Moves the clock by one poll and waits for the check it starts to end.
    void poll() {
        // Two seconds start one poll; the result of until is ignored, and drain() then flushes the
        // events the check leaves behind.
        clock.advance(2s);
        until([&] { return !screen->receiver()->checking(); });
        drain();
    }

    relaytest::ManualClock clock;
    hosttest::State st;
    ShowLinkScreen* screen = nullptr;
    std::unique_ptr<hosttest::Window> window;
};

// Beta's "jump" names alpha's id, so the merge must carry the link across; the accept test checks
// that the stored jump equals the first stored host's id.
const json twoServers = json::array({{{"id", "a"},
                                      {"name", "alpha"},
                                      {"addresses", {"10.1.1.1"}},
                                      {"port", 22},
                                      {"user", "ania"},
                                      {"fp", "SHA256:alphaalphaalphaalphaalphaalphaalphaalphaalp"},
                                      {"mode", "plain"}},
                                     {{"id", "b"},
                                      {"jump", "a"},
                                      {"name", "beta"},
                                      {"addresses", {"beta.example"}},
                                      {"port", 2222},
                                      {"user", "ania"},
                                      {"fp", "SHA256:betabetabetabetabetabetabetabetabetabetabet"},
                                      {"mode", "agent"},
                                      {"session", "main"}}});

TEST_F(LinkScreenTest, QrCodeReadsBackAsTheOfferLink) {
    // The process id in the file name keeps concurrent runs from writing the same file.
    const QString file = QDir::temp().filePath(
        QStringLiteral("nuvrel-link-qr-%1.png").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(screen->qr()->grab().save(file));
    QProcess zbar;
    // An external QR decoder prints only the decoded text, which must equal the offer link
    // exactly.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    QFile::remove(file);
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), current().offer.toUrl());
    EXPECT_EQ(screen->codeLabel()->text(), formatLinkCode(current().secrets.code));
    EXPECT_EQ(screen->validFor()->text(), LinkTexts().linkValidFor(QStringLiteral("5:00")));
    // The countdown is read right after advancing the clock with no event loop run in between: one
    // second turns 5:00 into 4:59.
    clock.advance(1s);
    EXPECT_EQ(screen->validFor()->text(), LinkTexts().linkValidFor(QStringLiteral("4:59")));
}

// Nothing reaches the hosts until the user accepts, and a failed save leaves the review open for
// another try.
TEST_F(LinkScreenTest, ReviewThenAcceptMergesTheServers) {
    const shots::ShotDir shots;
    EXPECT_TRUE(shots.save(window->window->grab(), QStringLiteral("link-code-en.png")));
    sendServers(twoServers);
    poll();
    ASSERT_EQ(screen->view(), ShowLinkScreen::View::review);
    // Nothing is saved before the user answers.
    EXPECT_TRUE(st.state->hosts.empty());
    ASSERT_EQ(screen->reviewBoxes().size(), 2u);
    // The second box shows beta as user@address:port.
    EXPECT_TRUE(screen->reviewBoxes()[1]->text().contains(QStringLiteral("ania@beta.example:2222")));
    EXPECT_TRUE(shots.save(window->window->grab(), QStringLiteral("link-review-en.png")));
    // The language is switched for one screenshot and back, so the rest of the test runs in
    // English.
    hosttest::useLanguage("pl");
    EXPECT_TRUE(shots.save(window->window->grab(), QStringLiteral("link-review-pl.png")));
    hosttest::useLanguage("en");

    // A failed save keeps the list for another try.
    QDir().mkpath(st.hostsFile());
    // A directory made at the hosts file's path makes the save fail; the wait ends on either the
    // error showing or the screen leaving, and the checks then require the error.
    QTest::mouseClick(screen->acceptButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return screen->mergeError()->isVisible() || !screen->isMounted(); }));
    EXPECT_TRUE(screen->isMounted());
    EXPECT_EQ(screen->view(), ShowLinkScreen::View::review);
    QDir(st.hostsFile()).removeRecursively();

    // QPointer lets the wait tell a deleted screen apart from a live one; the raw screen pointer
    // is not touched after this accept.
    QPointer<ShowLinkScreen> watched(screen);
    QTest::mouseClick(screen->acceptButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !watched || !watched->isMounted(); }));
    const json hosts = st.hostsJson();
    ASSERT_EQ(hosts.size(), 2u);
    // Beta's stored jump must equal alpha's stored id, and the received servers are stored with
    // auth "deviceKey".
    EXPECT_EQ(hosts[1]["jump"], hosts[0]["id"]);
    EXPECT_EQ(hosts[1]["auth"], "deviceKey");
    EXPECT_EQ(hosttest::messageText(window->window.get()),
              LinkTexts().linkReceived(2, QStringLiteral("Pixel 8")));
}

// Beta goes through alpha: unticking alpha takes beta along, and ticking beta brings alpha back.
TEST_F(LinkScreenTest, UntickingAJumpHostUnticksTheServersBehindIt) {
    sendServers(twoServers);
    poll();
    ASSERT_EQ(screen->view(), ShowLinkScreen::View::review);
    const std::vector<QCheckBox*>& boxes = screen->reviewBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // Unticking alpha unticks beta; ticking beta ticks alpha again; the last click unticks both,
    // so accepting saves nothing.
    QTest::mouseClick(boxes[0], Qt::LeftButton);
    EXPECT_FALSE(boxes[0]->isChecked());
    EXPECT_FALSE(boxes[1]->isChecked());
    QTest::mouseClick(boxes[1], Qt::LeftButton);
    EXPECT_TRUE(boxes[0]->isChecked());
    EXPECT_TRUE(boxes[1]->isChecked());
    QTest::mouseClick(boxes[0], Qt::LeftButton);
    QPointer<ShowLinkScreen> watched(screen);
    QTest::mouseClick(screen->acceptButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !watched || !watched->isMounted(); }));
    EXPECT_TRUE(st.hostsJson().empty()) << st.hostsJson().dump();
}

TEST_F(LinkScreenTest, DecliningMergesNothing) {
    sendServers(twoServers);
    poll();
    ASSERT_EQ(screen->view(), ShowLinkScreen::View::review);
    QTest::mouseClick(screen->declineButton(), Qt::LeftButton);
    drain();
    EXPECT_TRUE(st.state->hosts.empty());
    // Comparing to null is stricter than the emptiness checked in the previous test.
    EXPECT_EQ(st.hostsJson(), nullptr);
    EXPECT_EQ(hosttest::messageText(window->window.get()), LinkTexts().linkDeclined());
}

TEST_F(LinkScreenTest, ACheckOfAnOldCodeIsDropped) {
    const std::string first = mailboxPath(current());
    // The relay holds the first check and then answers that the mailbox is gone.
    ownRelay().fault("GET /v1/box/{id}", {{"hold", true}, {"status", 404}});
    clock.advance(2s);
    ASSERT_TRUE(until([&] { return logHas("GET", first); }));
    EXPECT_TRUE(screen->receiver()->checking());
    // The first code expires meanwhile and the user asks for a new one.
    clock.advance(300s);
    until([&] { return screen->view() == ShowLinkScreen::View::problem; });
    QTest::mouseClick(screen->newCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return screen->view() == ShowLinkScreen::View::code; }));
    const std::string second = mailboxPath(current());
    ASSERT_NE(first, second);
    // Releasing the held GET sends its 404 back; the next wait lasts until no request is left in
    // flight, so the old answer has been handled.
    ownRelay().command({{"cmd", "release"}, {"route", "GET /v1/box/{id}"}});
    // The old answer arrives: it must neither show over the new code nor stop the new window's poller.
    ASSERT_TRUE(until([&] { return screen->receiver()->requestsInFlight() == 0; }));
    drain();
    EXPECT_EQ(screen->view(), ShowLinkScreen::View::code);
    // A later poll must reach the second mailbox, proving the stale answer did not stop the new
    // poller.
    poll();
    EXPECT_TRUE(logHas("GET", second));
    EXPECT_EQ(screen->view(), ShowLinkScreen::View::code);
}

TEST_F(LinkScreenTest, NewCodeAndCloseDeleteTheirMailboxes) {
    const std::string first = mailboxPath(current());
    // 301 seconds is past the 300-second life, and the problem view must show right after the
    // advance, with no event loop run.
    clock.advance(301s);
    ASSERT_EQ(screen->view(), ShowLinkScreen::View::problem);
    EXPECT_EQ(screen->problemText()->text(), ErrorTexts().linkErrorExpired());
    QTest::mouseClick(screen->newCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(
        until([&] { return screen->view() == ShowLinkScreen::View::code && logHas("DELETE", first); }));
    EXPECT_EQ(screen->validFor()->text(), LinkTexts().linkValidFor(QStringLiteral("5:00")));
    const std::string second = mailboxPath(current());
    screen->findChild<QToolButton*>(QStringLiteral("back"))->click();
    ASSERT_TRUE(until([&] { return logHas("DELETE", second); }));
    const json boxes = ownRelay().boxes();
    // The relay's box list holds ids, the last segment of the path, and the second id must be
    // gone.
    EXPECT_EQ(std::find(boxes.begin(), boxes.end(), second.substr(second.rfind('/') + 1)), boxes.end());
}

TEST_F(LinkScreenTest, RelayDownKeepsTheCountdownToTheExpiryView) {
    ownRelay().fault("GET /v1/box/{id}", {{"status", 503}, {"body", "down"}}, 1000);
    // Five polls of 2 seconds each move the countdown from 5:00 to 4:50 while every check fails;
    // the view must stay on the code.
    for (int i = 0; i < 5; ++i)
        poll();
    EXPECT_EQ(screen->view(), ShowLinkScreen::View::code);
    EXPECT_EQ(screen->validFor()->text(), LinkTexts().linkValidFor(QStringLiteral("4:50")));
    const shots::ShotDir shots;
    hosttest::useLanguage("pl");
    EXPECT_TRUE(shots.save(window->window->grab(), QStringLiteral("link-code-pl.png")));
    hosttest::useLanguage("en");
    // 10 + 291 = 301 seconds, past the 300-second life, so the expiry view shows even though the
    // relay never answered.
    clock.advance(291s);
    until([&] { return !screen->receiver()->checking(); });
    EXPECT_EQ(screen->view(), ShowLinkScreen::View::problem);
    EXPECT_EQ(screen->problemText()->text(), ErrorTexts().linkErrorExpired());
}

TEST_F(LinkScreenTest, ErrorsOfTheMailboxShowTheirOwnTexts) {
    // A 404 on the mailbox means it is gone, which has its own text.
    ownRelay().fault("GET /v1/box/{id}", {{"status", 404}});
    poll();
    EXPECT_EQ(screen->view(), ShowLinkScreen::View::problem);
    EXPECT_EQ(screen->problemText()->text(), ErrorTexts().linkErrorGone());
    // The body "full\n" shows up as "500 full": the status and body joined with a space and the
    // trailing newline dropped.
    ownRelay().fault("POST /v1/box", {{"status", 500}, {"body", "full\n"}});
    QTest::mouseClick(screen->newCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return screen->view() == ShowLinkScreen::View::problem; }));
    EXPECT_EQ(screen->problemText()->text(), ErrorTexts().linkErrorRelay(QStringLiteral("500 full")));
}

// With no relay to reach, the page still says what it is for and what to do on the phone, in the user's
// language, on the screen beside the relay's error and "New code".
TEST_F(LinkScreenTest, WithoutTheRelayThePageStillSaysWhatItIsForAndWhatThePhoneDoes) {
    ownRelay().fault("POST /v1/box", {{"status", 503}, {"body", "down"}}, 1000);
    // Expiring first puts the screen in the problem view; New code then fails on POST, and the
    // wait lasts until the relay's error replaces the expiry text.
    clock.advance(301s);
    QTest::mouseClick(screen->newCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] {
        return screen->view() == ShowLinkScreen::View::problem && !screen->receiver()->checking() &&
               screen->problemText()->text() != ErrorTexts().linkErrorExpired();
    })) << "waited for the relay's error";
    EXPECT_EQ(screen->problemText()->text(), ErrorTexts().linkErrorRelay(QStringLiteral("503 down")));
    QWidget* shown = window->window.get();
    // Gives a label's text only if it is visible, lies fully inside the window and is at least one
    // text line tall; otherwise a marker string that no expected text equals.
    const auto onScreen = [&](const char* name) -> QString {
        auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
        if (!label || !label->isVisible()) return QStringLiteral("(not shown)");
        const QRect at(label->mapTo(shown, QPoint(0, 0)), label->size());
        if (!shown->rect().contains(at) || at.height() < label->fontMetrics().height())
            return QStringLiteral("(outside the window)");
        return label->text();
    };
    for (const char* lang : {"en", "pl"}) {
        SCOPED_TRACE(lang);
        hosttest::useLanguage(lang);
        EXPECT_EQ(onScreen("linkPurpose"), LinkTexts().linkPurpose());
        EXPECT_EQ(onScreen("linkProblemPhone"), LinkTexts().linkProblemPhoneHint());
        EXPECT_EQ(onScreen("linkProblem"), ErrorTexts().linkErrorRelay(QStringLiteral("503 down")));
        EXPECT_TRUE(screen->newCodeButton()->isVisible());
        hosttest::screenshot(shown, QStringLiteral("link-no-relay-") + QString::fromLatin1(lang));
    }
    // The language is still "pl" after the loop, so this pins the Polish purpose text literally.
    EXPECT_EQ(LinkTexts().linkPurpose(),
              QStringLiteral("Tutaj ten komputer odbiera serwery zapisane w telefonie."));
    hosttest::useLanguage("en");
}

TEST(LinkFromHostList, EmptyStateOpensTheScreenAndLeavingDeletesTheMailbox) {
    hosttest::useLanguage("en");
    // The screen made by the host list reaches the relay through the state's.
    hosttest::State st({}, ownRelay().access());
    auto* home = new HostsScreen(*st.state);
    hosttest::Window w(home);
    ASSERT_TRUE(home->emptyLinkButton()->isVisible());
    QTest::mouseClick(home->emptyLinkButton(), Qt::LeftButton);
    drain();
    // The empty-state button must push a ShowLinkScreen on top of the navigation stack.
    auto* link = qobject_cast<ShowLinkScreen*>(w.nav->top());
    ASSERT_TRUE(link);
    ASSERT_TRUE(until([&] { return link->view() != ShowLinkScreen::View::waiting; }));
    ASSERT_EQ(link->view(), ShowLinkScreen::View::code) << link->problemText()->text().toStdString();
    const std::string box = mailboxPath(*link->receiver()->window());
    // Leaving by maybePop must return to the host list and delete the open mailbox.
    w.nav->maybePop();
    drain();
    EXPECT_EQ(w.nav->top(), home);
    EXPECT_TRUE(until([&] { return logHas("DELETE", box); }));
}

// The link-code page wears the one title bar, and its arrow follows a change of the look while it is open.
TEST(LinkFromHostList, TheScreenWearsTheOneTitleBarInEitherLook) {
    for (const char* language : {"en", "pl"}) {
        SCOPED_TRACE(language);
        hosttest::useLanguage(language);
        hosttest::State st({}, ownRelay().access());
        auto* home = new HostsScreen(*st.state);
        hosttest::Window w(home);
        QTest::mouseClick(home->emptyLinkButton(), Qt::LeftButton);
        drain();
        auto* link = qobject_cast<ShowLinkScreen*>(w.nav->top());
        ASSERT_TRUE(link);
        // The title bar is checked in the current look and again after darkTheme() while the
        // screen stays open.
        EXPECT_TRUE(titlebar::hasTheTitleBar(link, LinkTexts().linkTitle()));
        hosttest::darkTheme();
        EXPECT_TRUE(titlebar::hasTheTitleBar(link, LinkTexts().linkTitle())) << "dark";
        QToolButton* back = link->findChild<kit::TitleBar*>()->back();
        // Clicking at the centre of the title bar's back button must pop back to the host list.
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        drain();
        EXPECT_EQ(w.nav->top(), home);
    }
    hosttest::useLanguage("en");
}

} // namespace
