// The sessions sheet against the real sshd and the stand-in agent: two real sessions listed, shared with a
// user and no longer, one ended (the host forgets it only once the agent has answered), one handed over
// and watched with one request at a time until it is gone, the old-agent and agent-missing texts, and new
// sessions from a template and by name (shared with a user once the agent has made it). Also the rules of
// the new-session dialog, the row texts in both languages, the agent help page's copying, and pictures of
// the sheet and the help page in English and Polish.
#include "app/core/update/update_host.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/texts_errors.h"
#include "app/l10n/texts_sessions.h"
#include "app/state/agent_sessions.h"
#include "app/state/sessions_model.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/terminal/agent_help_screen.h"
#include "app/ui/terminal/new_session_dialog.h"
#include "app/ui/terminal/session_texts.h"
#include "app/ui/terminal/sessions_sheet.h"
#include "tests/app/support/test_agent_session_harness.h"
#include "tests/app/support/test_screenshots.h"
#include "tests/app/support/test_terminal_session_fixture.h"
#include "tests/app/support/test_ui_host_fixture.h"

#include "app/core/base/spawn.h"
#include "platform/async/wake.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace std::chrono_literals;
using agenttest::AgentTab;
using hosttest::answer;
using hosttest::topOverlay;
using screentest::Data;
using screentest::drain;
using screentest::TabsWindow;

namespace {

using ListFn = std::function<QCoro::Task<std::vector<AgentSessionInfo>>(std::optional<QString>)>;

// The sheet's list requests: counted while they run, and held at a gate while one is set.
struct Requests {
    // Counts each call of countedList as it enters, before any gate, so a test can read how many
    // list requests the sheet has started.
    int started = 0;
    // Requests that have entered and not yet left: raised on entry and lowered by the Leave guard
    // in countedList. With a gate held it stays at 1 while later pauses try to list.
    int inFlight = 0;
    // Highest value inFlight has reached. The hand-over part expects 1, meaning the watch never
    // had two list requests running at once.
    int most = 0;
    // While set, every new request waits on this Wake before calling the real list. Firing it
    // releases the held requests, and resetting it to null lets later ones run straight through.
    std::shared_ptr<nuvrel::async::Wake> gate;
};

// Wraps the sheet's real list call. It counts the call, records the peak of overlapping calls,
// waits at the gate if one is set, and then returns whatever the real list returns. kill is passed
// through unchanged.
QCoro::Task<std::vector<AgentSessionInfo>> countedList(std::shared_ptr<Requests> r, ListFn list,
                                                       std::optional<QString> kill) {
    ++r->started;
    r->most = std::max(r->most, ++r->inFlight);
    // The guard's destructor runs however the coroutine frame ends, including when list throws.
    // Without it inFlight would stay raised and the overlap checks would fail.
    struct Leave {
        Requests* r;
        ~Leave() { --r->inFlight; }
    } leave{r.get()};
    // The gate is copied into a local first, so that the test clearing r->gate with std::exchange
    // while this request waits does not destroy the Wake being awaited.
    if (auto gate = r->gate) co_await *gate;
    co_return co_await list(std::move(kill));
}

// Each call of the returned client opens a new connection to the test sshd. The tests use it to
// list or end sessions directly, outside the sheet and its counted requests.
AgentOpenClient sshdClient() {
    return [] { return agenttest::connectToSshd(); };
}

// Rows are matched by the object name "session" and the "sessionId" property. Hidden rows are
// skipped because rows from an earlier drawing may still wait for deletion. Returns nullptr when
// no visible row has that id.
QWidget* rowOf(QWidget* sheet, const QString& id) {
    for (auto* row : sheet->findChildren<QWidget*>(QStringLiteral("session")))
        if (row->isVisible() && row->property("sessionId").toString() == id) return row;
    return nullptr;
}

// Gives an empty string for a null row or a row without a subtitle label, so waitFor lambdas can
// call contains() on it before the row exists.
QString subtitleOf(QWidget* row) {
    auto* label = row ? row->findChild<QLabel*>(QStringLiteral("subtitle")) : nullptr;
    return label ? label->text() : QString();
}

// Ids of the visible session rows, in findChildren order. Hidden rows from an earlier drawing are
// left out, as in rowOf.
QStringList listedIds(QWidget* sheet) {
    QStringList ids;
    for (auto* row : sheet->findChildren<QWidget*>(QStringLiteral("session")))
        if (row->isVisible()) ids << row->property("sessionId").toString();
    return ids;
}

// Rows of an earlier drawing may still wait for their deletion, hidden.
template <class W> W* visibleChild(QWidget* in, const char* name) {
    // Returns the first visible match; null when every match is hidden or none exists.
    for (auto* w : in->findChildren<W*>(QLatin1String(name)))
        if (w->isVisible()) return w;
    return nullptr;
}

// Text of the "title" label in the visible error row, or an empty string when the sheet shows no
// error row.
QString errorRowText(QWidget* sheet) {
    auto* row = visibleChild<QWidget>(sheet, "sessionsError");
    auto* label = row ? row->findChild<QLabel*>(QStringLiteral("title")) : nullptr;
    return label ? label->text() : QString();
}

// Types into the top dialog's field and confirms with its button.
template <class D> D* topDialog(QWidget* host) {
    // Casts the content of the topmost overlay to D. The result is null when no overlay is shown
    // or the top one holds another type, which lets waitFor poll for a dialog that is still
    // opening.
    kit::Overlay* o = topOverlay(host);
    return o ? qobject_cast<D*>(o->content()) : nullptr;
}

// Only id and alive are set and every other field keeps its default. With no name, the end
// dialog's title falls back to "(unnamed)" followed by the id.
AgentSessionInfo infoOf(const QString& id) {
    AgentSessionInfo s;
    s.id = id;
    s.alive = true;
    return s;
}

class SessionsSheetAgent : public ::testing::Test {
  protected:
    void SetUp() override {
        // These tests need the real sshd; without it they are skipped, not failed.
        if (!agenttest::sshd().running())
            GTEST_SKIP() << "no sshd: " << agenttest::sshd().reason().toStdString();
        hosttest::useLanguage("en");
        ASSERT_TRUE(agenttest::prepareAgent(QString()));
        // The screenshot test writes this file to give the agent a fixed listing. Removing it
        // before and after each test keeps that listing out of the others.
        QFile::remove(agenttest::agentHome() + QStringLiteral("/.nuvrel-agent-listing"));
    }
    void TearDown() override {
        QFile::remove(agenttest::agentHome() + QStringLiteral("/.nuvrel-agent-listing"));
    }
    // Adds a host for the test sshd with password auth and agent mode, and stores its host key
    // fingerprint up front. It waits for the state to be persisted before returning.
    static HostPtr agentHost(Data& d) {
        const auto& sshd = agenttest::sshd();
        HostPtr h =
            d.addHost({sshd.address()}, sshd.port(), sshd.user(), AuthMethod::password, sshd.password());
        h->mode = SessionMode::agent;
        h->fingerprint = sshd.hostKeyFingerprint();
        nuvrel::test::wait(d.state->persist());
        return h;
    }
};

// A sheet over a window, its list requests counted and its watch on a virtual clock.
struct SheetOn {
    // The model's timers and now() run on this clock, so the hand-over pauses pass only when the
    // test calls advance().
    agenttest::VirtualClock clock;
    // Shared with every wrapped list call through the lambda's capture, so the counts stay
    // readable here for the whole life of the sheet.
    std::shared_ptr<Requests> requests = std::make_shared<Requests>();
    TabsWindow w;
    // QPointer becomes null if the sheet is deleted, so the destructor and answered() never touch
    // a freed sheet.
    QPointer<SessionsSheet> sheet;

    // Builds the real request Api for the host, wraps its list call, replaces its timers and clock
    // with the virtual ones, then shows the sheet. The steps must come in this order, since the
    // sheet takes the Api by move.
    SheetOn(Data& d, HostPtr host) : w(d) {
        SessionsModel::Api api = SessionsModel::requestsFor(*d.state, host, {});
        // base is a copy of the original list taken before api.list is reassigned. Capturing
        // api.list by reference instead would make the wrapper call itself.
        api.list = [r = requests, base = api.list](std::optional<QString> kill) {
            return countedList(r, base, std::move(kill));
        };
        api.timers = clock.asClock();
        api.now = [c = &clock] { return SessionsModel::Clock::time_point(c->now()); };
        sheet = new SessionsSheet(*d.state, std::move(host), std::move(api));
        // showSheet finishes only when the sheet closes, so it is spawned and not awaited; drain()
        // then lets the sheet appear and send its first list request.
        spawn(kit::showSheet<SessionChoice>(w.home, sheet));
        drain();
    }
    // Dismisses the sheet only if it is still mounted, since a test may already have closed it.
    // Draining lets the closing run before the window goes.
    ~SheetOn() {
        if (sheet && sheet->isMounted()) sheet->dismiss();
        drain();
    }
    // Dialogs opened from the sheet are stacked on the window's navigation widget, which is where
    // topOverlay and answer look for them.
    QWidget* overlays() const { return w.nav; }
    // The answer is drawn: rows added to a shown sheet appear once the event loop has run.
    bool answered() const {
        // Waits until the model is no longer busy, then drains so that the rows built from the
        // answer are shown before the test reads them.
        const bool done = agenttest::waitFor([&] { return sheet && !sheet->model().busy(); });
        drain();
        return done;
    }
};

} // namespace

TEST_F(SessionsSheetAgent, ListsSharesEndsAndWatchesAHandOver) {
    Data d;
    HostPtr host = agentHost(d);
    auto alpha = std::make_unique<AgentTab>(QStringLiteral("alpha"));
    auto beta = std::make_unique<AgentTab>(QStringLiteral("beta"));
    ASSERT_TRUE(agenttest::waitFor([&] { return !alpha->id.isEmpty() && !beta->id.isEmpty(); }));
    const QString a = alpha->id, b = beta->id;
    // The sheet marks the row of the host's last session with the "current" label. Here that is
    // alpha's row, which the checks below expect and beta's row lacks.
    host->lastSessionId = a;
    nuvrel::test::wait(d.state->persist());

    SheetOn s(d, host);
    ASSERT_TRUE(s.answered());
    EXPECT_EQ(s.sheet->findChild<QLabel*>("sessionsTitle")->text(), "Sessions on fixture");
    EXPECT_EQ(listedIds(s.sheet).size(), 2);
    ASSERT_TRUE(rowOf(s.sheet, a) && rowOf(s.sheet, b));
    EXPECT_TRUE(rowOf(s.sheet, a)->findChild<QLabel*>("current"));
    EXPECT_FALSE(rowOf(s.sheet, b)->findChild<QLabel*>("current"));
    EXPECT_TRUE(subtitleOf(rowOf(s.sheet, b)).contains("open on: Test box"))
        << subtitleOf(rowOf(s.sheet, b)).toStdString();
    EXPECT_TRUE(subtitleOf(rowOf(s.sheet, b)).endsWith(" · " + b));
    // Kept to show later that answering a share request updates the row without a new list
    // request.
    int lists = s.requests->started;

    // Share with a user who may only watch: the button and Enter wait for a valid user name.
    spawn(s.sheet->share(infoOf(b), false));
    drain();
    auto* share = topDialog<ShareDialog>(s.overlays());
    ASSERT_TRUE(share);
    EXPECT_EQ(share->titleLabel()->text(), "Share with another user of this server");
    // A user name starting with a digit is refused, both here and in the new-session dialog's
    // cases.
    share->userField()->edit()->setText("1bob");
    EXPECT_FALSE(share->confirmButton()->isEnabled());
    // Enter while the name is invalid must not confirm, so the same dialog is still on top
    // afterwards.
    QTest::keyClick(share->userField()->edit(), Qt::Key_Return);
    drain();
    EXPECT_EQ(topDialog<ShareDialog>(s.overlays()), share);
    // Blanks around the name are accepted; the control request below shows the name trimmed to
    // "bob".
    share->userField()->edit()->setText(" bob ");
    share->viewOnlyBox()->setChecked(true);
    ASSERT_TRUE(share->confirmButton()->isEnabled());
    QTest::mouseClick(share->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(
        agenttest::waitFor([&] { return subtitleOf(rowOf(s.sheet, b)).contains("shared: bob (👁)"); }));
    EXPECT_EQ(agenttest::hellos().last(),
              QStringLiteral(R"({"v":1,"session":"%1","ctl":"share","user":"bob","view":true})").arg(b));
    EXPECT_EQ(s.requests->started, lists); // the answer replaced the row; nothing was listed again

    spawn(s.sheet->stopSharing(infoOf(b)));
    ASSERT_TRUE(agenttest::waitFor([&] { return !subtitleOf(rowOf(s.sheet, b)).contains("shared:"); }));
    EXPECT_EQ(agenttest::hellos().last(), QStringLiteral(R"({"v":1,"session":"%1","ctl":"unshare"})").arg(b));

    // Ending the host's last session: a refusal ends nothing, so the host keeps the id; an answer clears it.
    ASSERT_TRUE(agenttest::prepareAgent(QString(), QStringLiteral("error")));
    spawn(s.sheet->endSession(infoOf(a)));
    drain();
    ASSERT_TRUE(topOverlay(s.overlays()));
    EXPECT_EQ(qobject_cast<kit::Dialog*>(topOverlay(s.overlays())->content())->titleLabel()->text(),
              "End \"(unnamed) " + a + "\"?");
    // Clicks the dialog button with this label; false if no such button was found.
    ASSERT_TRUE(answer(s.overlays(), "End session"));
    ASSERT_TRUE(s.answered());
    EXPECT_EQ(errorRowText(s.sheet), "the stand-in refuses (fault mode)");
    EXPECT_EQ(host->lastSessionId, a);
    EXPECT_EQ(d.storedText(host, "lastSessionId"), a.toStdString());
    ASSERT_TRUE(agenttest::prepareAgent(QString()));
    AgentSessionInfo named = infoOf(a);
    named.name = "alpha";
    spawn(s.sheet->endSession(named));
    drain();
    EXPECT_EQ(qobject_cast<kit::Dialog*>(topOverlay(s.overlays())->content())->titleLabel()->text(),
              "End \"alpha\"?");
    ASSERT_TRUE(answer(s.overlays(), "End session"));
    ASSERT_TRUE(s.answered());
    EXPECT_EQ(listedIds(s.sheet), QStringList{b});
    // Once the agent has ended the host's last session, the id is cleared in memory at once. The
    // stored copy is checked with waitFor because the save completes later.
    EXPECT_FALSE(host->lastSessionId);
    EXPECT_TRUE(agenttest::waitFor([&] { return !d.storedText(host, "lastSessionId"); }));
    ASSERT_TRUE(agenttest::waitFor([&] { return alpha->session->state() == LinkState::ended; }));
    // Alpha's tab is dropped only after its session is seen as ended.
    alpha.reset();

    // Hand over: the watch lists again after each pause, never while its own request still runs, and
    // stops once the session is gone.
    s.requests->gate = std::make_shared<nuvrel::async::Wake>();
    spawn(s.sheet->share(infoOf(b), true));
    drain();
    auto* hand = topDialog<ShareDialog>(s.overlays());
    ASSERT_TRUE(hand);
    EXPECT_FALSE(hand->viewOnlyBox());
    EXPECT_EQ(hand->confirmButton()->text(), "Hand over");
    hand->userField()->edit()->setText("carol");
    QTest::keyClick(hand->userField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(agenttest::waitFor([&] { return s.sheet->model().watching(); }));
    // One pause starts exactly one list request. The next three pauses start none while that
    // request is still held at the gate.
    lists = s.requests->started;
    s.clock.advance(SessionsModel::handoverPause);
    EXPECT_EQ(s.requests->started, lists + 1);
    for (int i = 0; i < 3; ++i)
        s.clock.advance(SessionsModel::handoverPause);
    EXPECT_EQ(s.requests->started, lists + 1);
    EXPECT_EQ(s.requests->inFlight, 1);
    // The gate is cleared before it fires, so requests made after this one run at once.
    auto gate = std::exchange(s.requests->gate, nullptr);
    gate->fire();
    ASSERT_TRUE(s.answered());
    // Beta is still listed, so the watch keeps going after this answer.
    EXPECT_TRUE(s.sheet->model().watching()); // still offered, still running
    // The second argument is the ListFn's kill id, so this call ends beta directly through the
    // agent, outside the sheet.
    nuvrel::test::wait(listAgentSessions(sshdClient(), b));
    ASSERT_TRUE(agenttest::waitFor([&] { return beta->session->state() == LinkState::ended; }));
    // The next pause lists again, finds beta gone, and the watch stops. Three more pauses then
    // start no request.
    s.clock.advance(SessionsModel::handoverPause);
    ASSERT_TRUE(agenttest::waitFor([&] { return !s.sheet->model().watching(); }));
    drain();
    EXPECT_EQ(s.requests->most, 1);
    EXPECT_TRUE(visibleChild<QLabel>(s.sheet, "sessionsNone"));
    lists = s.requests->started;
    s.clock.advance(SessionsModel::handoverPause * 3);
    EXPECT_EQ(s.requests->started, lists);
    beta.reset();

    // An old agent's answer to a control request, then the list again; an agent that is not there.
    ASSERT_TRUE(agenttest::prepareAgent(QString(), QStringLiteral("old-agent")));
    // Any id serves here, since only the old agent's answer to the control request is checked.
    spawn(s.sheet->share(infoOf(QStringLiteral("any")), false));
    drain();
    topDialog<ShareDialog>(s.overlays())->userField()->edit()->setText("bob");
    QTest::mouseClick(topDialog<ShareDialog>(s.overlays())->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(agenttest::waitFor([&] {
        return topDialog<kit::Dialog>(s.overlays()) &&
               topDialog<kit::Dialog>(s.overlays())->objectName() == "controlFailed";
    }));
    EXPECT_EQ(topDialog<kit::Dialog>(s.overlays())->textLabel()->text(),
              "This needs agent 0.1.25 or newer on the server (nuvrel-ssh update).");
    // Closing the failure dialog with OK starts exactly one new list request.
    lists = s.requests->started;
    ASSERT_TRUE(answer(s.overlays(), "OK"));
    EXPECT_EQ(s.requests->started, lists + 1);
    ASSERT_TRUE(s.answered());
    // With the agent reported missing, a refresh shows the missing-agent notice in the error row,
    // and every "newSession" row is hidden.
    ASSERT_TRUE(agenttest::prepareAgent(QString(), QStringLiteral("exit127")));
    QTest::mouseClick(s.sheet->findChild<QToolButton*>("refresh"), Qt::LeftButton);
    ASSERT_TRUE(s.answered());
    EXPECT_EQ(errorRowText(s.sheet), ErrorTexts().sessionAgentMissingNotice());
    for (QWidget* row : s.sheet->findChildren<QWidget*>("newSession"))
        EXPECT_FALSE(row->isVisible()) << "no new session without the agent";
    ASSERT_TRUE(agenttest::prepareAgent(QString()));
}

TEST_F(SessionsSheetAgent, NewSessionsFromATemplateAndByNameAreMadeAndShared) {
    Data d;
    HostPtr host = agentHost(d);
    // A template named "web" with the directory ~/web-3 and no command.
    host->templates.push_back(
        SessionTemplate{QStringLiteral("web"), QStringLiteral("~/web-3"), std::nullopt});
    nuvrel::test::wait(d.state->persist());
    // These tabs take the names "web" and "web-2" on the agent before the sheet lists.
    AgentTab web(QStringLiteral("web")), web2(QStringLiteral("web-2"));
    ASSERT_TRUE(agenttest::waitFor([&] { return !web.id.isEmpty() && !web2.id.isEmpty(); }));
    // Removes an empty web-3 left by an earlier run, so that the isDir check below shows this run
    // created it.
    QDir(agenttest::agentHome()).rmdir(QStringLiteral("web-3"));
    // Lists through a new connection without a kill id and returns the first session with that
    // name, or nullopt.
    auto listed = [](const QString& name) -> std::optional<AgentSessionInfo> {
        for (const auto& s : nuvrel::test::wait(listAgentSessions(sshdClient())))
            if (s.name == name) return s;
        return std::nullopt;
    };

    TabsWindow w(d);
    // Null until the sheet is on top and its model is no longer busy, so waitFor sees a sheet
    // whose list has already come back.
    auto sheetShown = [&] {
        auto* sheet = topDialog<SessionsSheet>(w.nav);
        return sheet && !sheet->model().busy() ? sheet : nullptr;
    };
    spawn(showSessions(w.home, *d.state, host));
    ASSERT_TRUE(agenttest::waitFor([&] { return sheetShown(); }));
    drain();
    // Both listed names are taken: the template's session is the next free one.
    QWidget* templ = visibleChild<QWidget>(sheetShown(), "template");
    ASSERT_TRUE(templ);
    // The template row's subtitle shows the template's directory.
    EXPECT_EQ(templ->findChild<QLabel*>("subtitle")->text(), "~/web-3");
    QTest::mouseClick(templ, Qt::LeftButton);
    ASSERT_TRUE(agenttest::waitFor([&] { return w.tabs() && w.page(0); }));
    ASSERT_TRUE(TabsWindow::reaches(w.page(0), LinkState::connected));
    EXPECT_TRUE(agenttest::waitFor([&] { return listed(QStringLiteral("web-3")).has_value(); }));
    EXPECT_TRUE(QFileInfo(agenttest::agentHome() + QStringLiteral("/web-3")).isDir());

    // "New session" asks for the name; the new session is shared with the user once the agent made it.
    spawn(showSessions(w.tabs(), *d.state, host));
    ASSERT_TRUE(agenttest::waitFor([&] { return sheetShown(); }));
    drain();
    QTest::mouseClick(visibleChild<QWidget>(sheetShown(), "newSession"), Qt::LeftButton);
    ASSERT_TRUE(agenttest::waitFor([&] { return topDialog<NewSessionDialog>(w.nav); }));
    auto* dialog = topDialog<NewSessionDialog>(w.nav);
    dialog->nameField()->edit()->setText("api");
    // With the create box off, the new session is not asked to make ~/api.
    dialog->createBox()->setChecked(false);
    // A view-only share with bob, expected below as "bob (👁)" in the agent's listing, and then as
    // the "shared: bob" message.
    dialog->shareField()->edit()->setText("bob");
    dialog->viewOnlyBox()->setChecked(true);
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    ASSERT_TRUE(agenttest::waitFor([&] { return w.tabs() && w.tabs()->tabs().size() == 2u; }));
    ASSERT_TRUE(TabsWindow::reaches(w.page(1), LinkState::connected));
    ASSERT_TRUE(agenttest::waitFor([&] {
        auto api = listed(QStringLiteral("api"));
        return api && api->shares == QStringList{QStringLiteral("bob (👁)")};
    }));
    EXPECT_TRUE(agenttest::waitFor([&] { return hosttest::messageText(w.nav) == "shared: bob"; }));
    // Choosing the new session also makes it the host's last session.
    EXPECT_EQ(host->lastSessionId, listed(QStringLiteral("api"))->id);
    // Ends both sessions made here, using listAgentSessions with a kill id.
    for (const char* name : {"web-3", "api"})
        nuvrel::test::wait(listAgentSessions(sshdClient(), listed(QString::fromLatin1(name))->id));
}

// Choosing a session while the hosts file cannot be saved: the tab opens on that session all the same, and
// a message in the user's language says that the choice is not remembered.
TEST_F(SessionsSheetAgent, AChosenSessionWhoseSaveFailsOpensAndSaysWhy) {
    Data d;
    HostPtr host = agentHost(d);
    AgentTab alpha(QStringLiteral("alpha"));
    ASSERT_TRUE(agenttest::waitFor([&] { return !alpha.id.isEmpty(); }));
    TabsWindow w(d);
    auto sheetShown = [&] {
        auto* sheet = topDialog<SessionsSheet>(w.nav);
        return sheet && !sheet->model().busy() ? sheet : nullptr;
    };
    spawn(showSessions(w.home, *d.state, host));
    ASSERT_TRUE(agenttest::waitFor([&] { return sheetShown() && rowOf(sheetShown(), alpha.id); }));
    drain();
    // From now on the hosts file cannot be replaced: a folder holds its name.
    const QString hosts = d.dir.filePath(QStringLiteral("hosts.json"));
    ASSERT_TRUE(QFile::rename(hosts, hosts + QStringLiteral(".aside")));
    ASSERT_TRUE(QDir().mkpath(hosts + QStringLiteral("/taken")));
    QTest::mouseClick(rowOf(sheetShown(), alpha.id), Qt::LeftButton);
    ASSERT_TRUE(agenttest::waitFor([&] { return w.tabs() && w.page(0); }));
    // The in-memory choice is updated even though storing it fails.
    EXPECT_EQ(host->lastSessionId, alpha.id);
    // Only the beginning of the shown message is compared with this text.
    const QString notSaved = SessionsTexts().sessionsNotSaved(QString());
    EXPECT_TRUE(agenttest::waitFor([&] { return hosttest::messageText(w.nav).startsWith(notSaved); }))
        << hosttest::messageText(w.nav).toStdString();
    EXPECT_TRUE(TabsWindow::reaches(w.page(0), LinkState::connected));
    QDir(hosts).removeRecursively();
    QFile::rename(hosts + QStringLiteral(".aside"), hosts);
}

TEST(NewSessionDialog, StartAndEnterFollowOneRule) {
    hosttest::useLanguage("en");
    hosttest::State st;
    HostPtr host = st.add("box");
    // Each case sets the three fields and expects whether Start is enabled, which error labels
    // show, and whether the create and template boxes (together) and the view-only box show.
    struct Case {
        const char* name;
        const char* cmd;
        const char* user;
        bool start;
        bool nameError;
        bool userError;
        bool createShown;
        bool viewShown;
    } cases[] = {
        {"", " htop ", "", true, false, false, false, false},
        {"web", "", "", true, false, false, true, false},
        {"0123456789", "", "", false, true, false, false, false},
        {"..", "", "", false, true, false, false, false},
        {"web", "", "1bob", false, false, true, true, true},
        {"", "", "bob", true, false, false, false, true},
        {"", "", "machine$", true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.user);
        // A new window and dialog for each case, so no state carries from one case to the next.
        hosttest::Window w(new kit::Screen);
        auto* dialog = new NewSessionDialog(*st.state, host);
        bool finished = false;
        std::optional<NewSession> result;
        // finished turns true only once showDialog returns, whether by Start, by Enter or by
        // dismissal.
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await kit::showDialog<NewSession>(w.nav->top(), dialog);
            finished = true;
        };
        spawn(run());
        hosttest::drain();
        dialog->nameField()->edit()->setText(QString::fromUtf8(c.name));
        dialog->commandField()->edit()->setText(QString::fromUtf8(c.cmd));
        dialog->shareField()->edit()->setText(QString::fromUtf8(c.user));
        EXPECT_EQ(dialog->startButton()->isEnabled(), c.start);
        EXPECT_EQ(dialog->nameField()->errorLabel()->isVisible(), c.nameError);
        EXPECT_EQ(dialog->shareField()->errorLabel()->isVisible(), c.userError);
        EXPECT_EQ(dialog->createBox()->isVisible(), c.createShown);
        EXPECT_EQ(dialog->templateBox()->isVisible(), c.createShown);
        EXPECT_EQ(dialog->viewOnlyBox()->isVisible(), c.viewShown);
        // Enter in the name field does what Start would.
        QTest::keyClick(dialog->nameField()->edit(), Qt::Key_Return);
        hosttest::drain();
        EXPECT_EQ(finished, c.start);
        // A dialog that could not start is dismissed and awaited here. This lets the coroutine,
        // which refers to this iteration's locals, finish before they go out of scope.
        if (!finished) {
            dialog->dismiss();
            ASSERT_TRUE(agenttest::waitFor([&] { return finished; }));
            continue;
        }
        ASSERT_TRUE(result);
        const QString name = QString::fromUtf8(c.name);
        // For "web": name "web", cwd "~/web" and mkdir true. For an empty name all three are unset
        // or false, and " htop " comes back trimmed to "htop".
        EXPECT_EQ(result->name, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
        EXPECT_EQ(result->cwd, name.isEmpty() ? std::nullopt : std::optional<QString>("~/" + name));
        EXPECT_EQ(result->mkdir, !name.isEmpty());
        EXPECT_EQ(result->cmd, QString::fromUtf8(c.cmd).trimmed());
        const QString user = QString::fromUtf8(c.user);
        EXPECT_EQ(result->shareWith, user.isEmpty() ? std::nullopt : std::optional<QString>(user));
    }

    // "Save as a template" keeps the name, the directory only with the Create box, and the command.
    hosttest::Window w(new kit::Screen);
    auto* dialog = new NewSessionDialog(*st.state, host);
    spawn(kit::showDialog<NewSession>(w.nav->top(), dialog));
    hosttest::drain();
    EXPECT_EQ(dialog->titleLabel()->text(), "New session");
    dialog->nameField()->edit()->setText("logs");
    EXPECT_EQ(dialog->createBox()->text(), "Create ~/logs and start there");
    dialog->createBox()->setChecked(false);
    dialog->templateBox()->setChecked(true);
    dialog->commandField()->edit()->setText("tail -f /var/log/syslog");
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    ASSERT_TRUE(agenttest::waitFor([&] { return !host->templates.empty(); }));
    EXPECT_EQ(host->templates.back().name, "logs");
    // The create box was unticked, so the template has no directory.
    EXPECT_FALSE(host->templates.back().dir);
    EXPECT_EQ(host->templates.back().cmd, "tail -f /var/log/syslog");
    // The new template also reaches the stored hosts file.
    EXPECT_TRUE(agenttest::waitFor([&] { return st.hostsBytes().contains("tail -f /var/log/syslog"); }));
}

TEST(SessionTexts, RowsPluralsAndDatesInBothLanguages) {
    const AppLocalizations& en = lookupAppLocalizations(QStringLiteral("en"));
    const AppLocalizations& pl = lookupAppLocalizations(QStringLiteral("pl"));
    const QDateTime at(QDate(2026, 12, 3), QTime(9, 5), Qt::LocalTime);
    // Builds a live session "s1" last active at 09:05 on Dec 3, then lets the case change it.
    auto session = [&](std::function<void(AgentSessionInfo&)> f) {
        AgentSessionInfo s;
        s.id = QStringLiteral("s1");
        s.lastActive = at;
        s.alive = true;
        f(s);
        return s;
    };
    struct Case {
        AgentSessionInfo session;
        const char* en;
        const char* pl;
    } cases[] = {
        {session([](auto& s) { s.fg = "vim"; }), "vim · Dec 3 09:05 · s1", "vim · 3 gru 09:05 · s1"},
        {session([](auto& s) { s.fg = "vim", s.interrupted = true, s.devices = {"laptop"}; }),
         "interrupted — will resume · open on: laptop · Dec 3 09:05 · s1",
         "przerwana — zostanie wznowiona · otwarta na: laptop · 3 gru 09:05 · s1"},
        {session([](auto& s) {
             // The assignments are joined by the comma operator, so each runs in turn as one
             // statement. A "?" device shows as "another device".
             s.owner = "zoe", s.viewMode = true, s.fg = "top", s.shares = {"bob (👁)", "ann"},
             s.devices = {"laptop", "?"};
         }),
         "from zoe · view only · top · shared: bob (👁), ann · open on 2 devices: laptop, another "
         "device "
         "· "
         "Dec 3 09:05 · s1",
         "od zoe · tylko podgląd · top · udostępniona: bob (👁), ann · otwarta na 2 urządzeniach: "
         "laptop, "
         "inne "
         "urządzenie · 3 gru 09:05 · s1"},
        {session([](auto& s) { s.handover = true, s.viewMode = true, s.fg = "htop", s.owner = "zoe"; }),
         "zoe hands it over to you — select it to take it · Dec 3 09:05 · s1",
         "zoe przekazuje ją tobie — wybierz ją, aby ją przejąć · 3 gru 09:05 · s1"},
        {session([](auto& s) { s.handover = true; }),
         "? hands it over to you — select it to take it · Dec 3 09:05 · s1",
         "? przekazuje ją tobie — wybierz ją, aby ją przejąć · 3 gru 09:05 · s1"},
        // What the server sends stays as it came, markup and placeholders too.
        {session([](auto& s) { s.fg = "<b>%1</b>", s.owner = "&x"; }),
         "from &x · <b>%1</b> · Dec 3 09:05 · s1", "od &x · <b>%1</b> · 3 gru 09:05 · s1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sessionSubtitle(en, c.session), QString::fromUtf8(c.en));
        EXPECT_EQ(sessionSubtitle(pl, c.session), QString::fromUtf8(c.pl));
    }
    // A session without a name gets the placeholder title in each language.
    EXPECT_EQ(sessionTitle(en, AgentSessionInfo{}), "(unnamed)");
    EXPECT_EQ(sessionTitle(pl, AgentSessionInfo{}), "(bez nazwy)");

    // 2, 5 and 22 take the same Polish form; the device names follow, joined by ", ".
    struct Plural {
        int count;
        const char* en;
        const char* pl;
    } plurals[] = {
        {2, "open on 2 devices: ", "otwarta na 2 urządzeniach: "},
        {5, "open on 5 devices: ", "otwarta na 5 urządzeniach: "},
        {22, "open on 22 devices: ", "otwarta na 22 urządzeniach: "},
    };
    for (const Plural& p : plurals) {
        QStringList devices;
        for (int i = 0; i < p.count; ++i)
            devices << QStringLiteral("d%1").arg(i);
        EXPECT_EQ(sessionDevices(en, devices), QString::fromUtf8(p.en) + devices.join(", "));
        EXPECT_EQ(sessionDevices(pl, devices), QString::fromUtf8(p.pl) + devices.join(", "));
    }
    // No devices give an empty text, not a count of zero.
    EXPECT_EQ(sessionDevices(en, {}), "");

    // Dates are day, month abbreviation and 24-hour time with two-digit minutes, in each
    // language's order.
    struct Date {
        QDateTime at;
        const char* en;
        const char* pl;
    } dates[] = {
        {QDateTime(QDate(2026, 1, 9), QTime(0, 0), Qt::LocalTime), "Jan 9 00:00", "9 sty 00:00"},
        {QDateTime(QDate(2026, 5, 31), QTime(23, 59), Qt::LocalTime), "May 31 23:59", "31 maj 23:59"},
        {QDateTime(QDate(2026, 9, 15), QTime(13, 7), Qt::LocalTime), "Sep 15 13:07", "15 wrz 13:07"},
    };
    for (const Date& t : dates) {
        EXPECT_EQ(sessionDate(en, t.at), QString::fromUtf8(t.en));
        EXPECT_EQ(sessionDate(pl, t.at), QString::fromUtf8(t.pl));
    }
}

// From these cases, a comment starts at "#" after three or more blanks and is cut together with
// those blanks. Two blanks, or one blank before a quoted "#", leave the text whole, and the first
// such marker wins.
TEST(AgentHelp, CopyTakesTheCommandUpToItsComment) {
    struct Case {
        const char* command;
        const char* copied;
    } cases[] = {
        {"sudo ufw allow OpenSSH   # firewalld: sudo firewall-cmd --add-service=ssh --permanent",
         "sudo ufw allow OpenSSH"},
        {"echo \"deb [signed-by=/k.gpg] https://h/apt stable main\" | sudo tee /x.list",
         "echo \"deb [signed-by=/k.gpg] https://h/apt stable main\" | sudo tee /x.list"},
        {"a   # one   # two", "a"},
        {"a  # two blanks are not a comment", "a  # two blanks are not a comment"},
        {"grep '#' file", "grep '#' file"},
        {"   # only a comment", ""},
        {"nuvrel-ssh", "nuvrel-ssh"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(copyableCommand(QString::fromUtf8(c.command)), QString::fromUtf8(c.copied)) << c.command;

    hosttest::useLanguage("en");
    hosttest::Window w(new AgentHelpScreen);
    auto* page = qobject_cast<AgentHelpScreen*>(w.nav->top());
    ASSERT_TRUE(page);
    QStringList shown;
    QToolButton* firewallCopy = nullptr;
    for (auto* box : page->findChildren<QWidget*>("command")) {
        const QString text = box->findChild<QLabel*>("commandText")->text();
        shown << text;
        // The firewall command's copy button should copy only the part before its comment.
        if (text.startsWith("sudo ufw")) firewallCopy = box->findChild<QToolButton*>("copy");
    }
    EXPECT_EQ(shown.size(), 25);
    for (const QString& text : shown) {
        EXPECT_FALSE(text.contains("{download-host}")) << text.toStdString();
        EXPECT_EQ(text.contains("https://"), text.contains(QString("https://") + nuvrel::updateHost))
            << text.toStdString();
    }
    ASSERT_TRUE(firewallCopy);
    EXPECT_EQ(firewallCopy->toolTip(), "Copy");
    firewallCopy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "sudo ufw allow OpenSSH");
    EXPECT_EQ(hosttest::messageText(w.nav), "Copied");
}

TEST_F(SessionsSheetAgent, ScreenshotsOfTheSheetAndTheHelpPage) {
    shots::ShotDir dir;
    // A fixed listing of four sessions: one shared and open on a laptop, one interrupted, one from
    // zoe in view mode with markup in its name, and one handed over by ann.
    agenttest::writeAgentFile(QStringLiteral(".nuvrel-agent-listing"), R"([
        {"id": "a1b2c3d4e5", "name": "web", "fg": "npm run dev", "alive": true, "last_active": 1796300000,
         "devices": ["laptop"], "shares": [{"user": "bob", "view": true}]},
        {"id": "f6e5d4c3b2", "name": "build", "interrupted": true, "last_active": 1796200000},
        {"id": "zoe/0a1b2c3d4e", "name": "<b>logs</b>", "owner": "zoe", "mode": "view", "alive": true,
         "last_active": 1796100000, "devices": ["pc", "?"]},
        {"id": "ann/9f8e7d6c5b", "name": "", "owner": "ann", "handover": true, "alive": true, "last_active": 1796000000}
    ])");
    for (const char* lang : {"en", "pl"}) {
        SCOPED_TRACE(lang);
        hosttest::useLanguage(lang);
        Data d;
        HostPtr host = agentHost(d);
        host->name = QStringLiteral("build box");
        // Marks "web" as the current session in the pictures.
        host->lastSessionId = QStringLiteral("a1b2c3d4e5");
        host->templates.push_back(
            SessionTemplate{QStringLiteral("api"), QStringLiteral("~/api"), QStringLiteral("make run")});
        SheetOn s(d, host);
        s.w.window->resize(760, 640);
        ASSERT_TRUE(s.answered());
        EXPECT_EQ(listedIds(s.sheet).size(), 4);
        // Names from the server are plain text: the markup shows as typed.
        bool plain = false;
        // The label showing the markup as typed must use plain text format.
        for (auto* l : s.sheet->findChildren<QLabel*>("title"))
            if (l->text() == "<b>logs</b>") plain = l->textFormat() == Qt::PlainText;
        EXPECT_TRUE(plain);
        drain();
        EXPECT_TRUE(dir.save(s.w.window->grab(), QStringLiteral("sessions_sheet_%1.png").arg(lang)));

        hosttest::Window help(new AgentHelpScreen, {760, 900});
        // Opens the Debian, OpenSSH and firewall sections; the firewall header is matched by its
        // first word in each language.
        for (auto* section : help.nav->top()->findChildren<hostform::Section*>("trouble"))
            if (section->header()->text().contains("Debian") ||
                section->header()->text().contains("OpenSSH") ||
                section->header()->text().startsWith(lang == std::string("pl") ? "Zapora" : "Firewall"))
                section->setExpanded(true);
        hosttest::drain();
        EXPECT_TRUE(dir.save(help.window->grab(), QStringLiteral("agent_help_%1.png").arg(lang)));
        // Scrolls to the bottom for a second picture of the end of the page.
        auto* scroll = qobject_cast<AgentHelpScreen*>(help.nav->top())->page();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        hosttest::drain();
        EXPECT_TRUE(dir.save(help.window->grab(), QStringLiteral("agent_help_end_%1.png").arg(lang)));
    }
    // Returns to English for the tests that follow.
    hosttest::useLanguage("en");
}
