// Session list and control against the real sshd and the stand-in agent: two started sessions listed, one
// ended and no longer shown, share/unshare/hand-over answers, the requests as sent, every refusal and broken
// answer the stand-in can give, the time limits on a virtual clock, and one connection per request that is
// closed and dropped when the request completes. The reading of session objects is checked on its own.
#include "app/core/session/agent_control.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_errors.h"
#include "tests/app/support/test_agent_session_harness.h"

#include <QPointer>
#include <nlohmann/json.hpp>

using namespace agenttest;
using nuvrel::test::wait;
using json = nlohmann::ordered_json;

namespace {

// Opens real connections and keeps an eye on each client object.
struct Opener {
    // Weak pointers that own nothing: each one turns null once its client object is destroyed,
    // which is how allGone tells that a request dropped its connection.
    std::vector<QPointer<SshClient>> clients;
    // Each call of the returned function opens a fresh connection. It records the client before
    // handing ownership to the request, so the test can later check that the request destroyed it.
    AgentOpenClient open() {
        return [this]() -> QCoro::Task<std::unique_ptr<SshClient>> {
            auto client = co_await connectToSshd();
            // The raw pointer has to be taken here, while this coroutine still owns the client;
            // the co_return below moves the unique_ptr to the caller.
            clients.emplace_back(client.get());
            co_return client;
        };
    }
    // True for an empty list as well, so expectClosed also checks how many clients were recorded.
    bool allGone() const {
        return std::all_of(clients.begin(), clients.end(),
                           [](const QPointer<SshClient>& c) { return c.isNull(); });
    }
};

std::string errorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    }
}

// A request started on a virtual clock and left running; how it ended, once it has.
struct Running {
    bool done = false;
    std::exception_ptr error;
};

// Catches every exception into out->error, so awaiting the returned task never throws. The control
// branch always sends "unshare" to session "any" with no user. Only how the request ends matters
// to the tests that call this.
QCoro::Task<void> runRequest(AgentOpenClient open, bool control, AgentControlOptions options,
                             std::shared_ptr<Running> out) {
    try {
        if (control) {
            auto asking = controlAgentSession(std::move(open), QStringLiteral("any"),
                                              QStringLiteral("unshare"), std::nullopt, false, options);
            co_await std::move(asking);
        } else {
            auto asking = listAgentSessions(std::move(open), std::nullopt, options);
            co_await std::move(asking);
        }
    } catch (...) {
        // The error is kept before done is set, so a test that sees done can read error at once.
        out->error = std::current_exception();
    }
    out->done = true;
}

const AgentSessionInfo* byId(const std::vector<AgentSessionInfo>& list, const QString& id) {
    for (const auto& s : list)
        if (s.id == id) return &s;
    return nullptr;
}

} // namespace

class AgentControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!sshd().running()) GTEST_SKIP() << sshd().reason().toStdString();
        ASSERT_TRUE(prepareAgent(QString()));
        QFile::remove(agentHome() + QStringLiteral("/.nuvrel-agent-listing"));
        connectionsBefore = sshd().connectionCount();
    }
    // Every request so far used a connection of its own, and each was closed and dropped by the time its
    // request completed.
    void expectClosed(int requests) {
        // Compared against the baseline that SetUp took, or that a test took again after opening
        // its own tabs. Equality means exactly one sshd connection for each request.
        EXPECT_EQ(sshd().connectionCount() - connectionsBefore, requests);
        EXPECT_EQ(int(opener.clients.size()), requests);
        EXPECT_TRUE(opener.allGone());
    }
    Opener opener;
    int connectionsBefore = 0;
};

TEST_F(AgentControlTest, ListsStartedSessionsEndsOneAndChangesSharing) {
    // Held in a unique_ptr so that this tab can be destroyed part-way through the test, once its
    // session has been ended.
    auto a = std::make_unique<AgentTab>(QStringLiteral("alpha"));
    AgentTab b(QStringLiteral("beta"));
    ASSERT_TRUE(waitFor([&] { return !a->id.isEmpty() && !b.id.isEmpty(); }));
    // The tabs open connections of their own, so the baseline is taken again once both have ids.
    // Otherwise expectClosed would count the tabs' connections as requests.
    connectionsBefore = sshd().connectionCount();

    auto list = wait(listAgentSessions(opener.open()));
    const AgentSessionInfo* alpha = byId(list, a->id);
    const AgentSessionInfo* beta = byId(list, b.id);
    ASSERT_TRUE(alpha && beta);
    EXPECT_EQ(alpha->name, "alpha");
    EXPECT_TRUE(alpha->alive);
    EXPECT_FALSE(alpha->owner.has_value());
    EXPECT_EQ(alpha->devices, QStringList{QStringLiteral("Test box")});
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const auto& x, const auto& y) { return x.lastActive > y.lastActive; }));
    EXPECT_EQ(hellos().last(), R"({"v":1,"session":"list"})");

    // The stand-in still reports the session it is ending; it is not shown.
    list = wait(listAgentSessions(opener.open(), a->id));
    EXPECT_EQ(hellos().last(), QStringLiteral(R"({"v":1,"session":"kill","kill":"%1"})").arg(a->id));
    EXPECT_FALSE(byId(list, a->id));
    EXPECT_TRUE(byId(list, b.id));
    const QString killed = a->id;
    // The session must reach ended before its tab is destroyed. The list after that confirms the
    // session is gone from the agent's own answer too.
    ASSERT_TRUE(waitFor([&] { return a->session->state() == LinkState::ended; }));
    a.reset();
    list = wait(listAgentSessions(opener.open()));
    EXPECT_FALSE(byId(list, killed));
    EXPECT_TRUE(byId(list, b.id));

    // Ending a session that the answer still reports as running: only the filter keeps it out.
    writeAgentFile(QStringLiteral(".nuvrel-agent-listing"),
                   QStringLiteral(R"([{"id": "%1", "alive": true}, {"id": "keep", "alive": true}])")
                       .arg(killed)
                       .toUtf8());
    list = wait(listAgentSessions(opener.open(), killed));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "keep");
    QFile::remove(agentHome() + QStringLiteral("/.nuvrel-agent-listing"));

    // The steps run in order against the same session b, so shares build up from one step to the
    // next. A viewer is shown with "(👁)". The hello leaves out "view" when it is false and "user"
    // when there is none, and handover stays true once it has been set.
    struct Step {
        const char* ctl;
        std::optional<QString> user;
        bool view;
        QStringList shares;
        bool handover;
        QString hello;
    } steps[] = {
        {"share",
         QStringLiteral("bob"),
         true,
         {QStringLiteral("bob (👁)")},
         false,
         QStringLiteral(R"({"v":1,"session":"%1","ctl":"share","user":"bob","view":true})")},
        {"share",
         QStringLiteral("ann"),
         false,
         {QStringLiteral("bob (👁)"), QStringLiteral("ann")},
         false,
         QStringLiteral(R"({"v":1,"session":"%1","ctl":"share","user":"ann"})")},
        {"unshare",
         QStringLiteral("bob"),
         false,
         {QStringLiteral("ann")},
         false,
         QStringLiteral(R"({"v":1,"session":"%1","ctl":"unshare","user":"bob"})")},
        {"handover",
         QStringLiteral("carol"),
         false,
         {QStringLiteral("ann")},
         true,
         QStringLiteral(R"({"v":1,"session":"%1","ctl":"handover","user":"carol"})")},
        {"unshare",
         std::nullopt,
         false,
         {},
         true,
         QStringLiteral(R"({"v":1,"session":"%1","ctl":"unshare"})")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.hello.toStdString());
        auto changed = wait(
            controlAgentSession(opener.open(), b.id, QString::fromLatin1(step.ctl), step.user, step.view));
        ASSERT_TRUE(changed.has_value());
        EXPECT_EQ(changed->id, b.id);
        EXPECT_EQ(changed->shares, step.shares);
        EXPECT_EQ(changed->handover, step.handover);
        EXPECT_EQ(hellos().last(), step.hello.arg(b.id));
    }

    // For an unknown session the agent's refusal text reaches the caller unchanged, through
    // AgentRefused::message.
    try {
        wait(controlAgentSession(opener.open(), QStringLiteral("nope"), QStringLiteral("share"),
                                 QStringLiteral("bob"), false));
        ADD_FAILURE() << "no refusal";
    } catch (const AgentRefused& e) {
        EXPECT_EQ(e.message(), "no such session");
    }
    // An unknown command fails with StateError and opens no connection. The count below is 4 lists
    // + 5 steps + 1 refused share = 10, which has no room for this call.
    EXPECT_THROW(
        wait(controlAgentSession(opener.open(), b.id, QStringLiteral("rm -rf"), std::nullopt, false)),
        StateError);
    expectClosed(4 + int(std::size(steps)) + 1);
}

// Entry "dead" is dropped: it is not alive, not interrupted and not offered for hand-over, even
// though its last_active of 400 would sort it first. The rest are sorted newest first: 300.9, 200,
// 100, and then "offer", whose missing time counts as 0.
TEST_F(AgentControlTest, ListAnswerIsFilteredSortedAndReadStrictly) {
    writeAgentFile(QStringLiteral(".nuvrel-agent-listing"), R"([
        {"id": "old", "alive": true, "last_active": 100, "name": null, "fg": null, "title": null},
        {"id": "new", "alive": true, "last_active": 300.9, "fg": "vim", "mode": "view", "owner": "zoe",
         "devices": ["pc", "?", 7], "shares": [{"user": "bob", "view": true}, {"user": "ann"}], "extra": {}},
        {"id": "mid", "interrupted": true, "alive": false, "last_active": 200},
        {"id": "dead", "alive": false, "interrupted": false, "handover": false, "last_active": 400},
        {"id": "offer", "handover": true, "mode": {"view": true}}
    ])");
    const auto list = wait(listAgentSessions(opener.open()));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, "new");
    EXPECT_EQ(list[1].id, "mid");
    EXPECT_EQ(list[2].id, "old");
    EXPECT_EQ(list[3].id, "offer");

    AgentSessionInfo expected;
    expected.id = QStringLiteral("new");
    expected.fg = QStringLiteral("vim");
    // The fraction in 300.9 is dropped, and times come back in local time.
    expected.lastActive = QDateTime::fromSecsSinceEpoch(300).toLocalTime();
    expected.alive = true;
    expected.owner = QStringLiteral("zoe");
    expected.viewMode = true;
    // A number among the devices becomes text ("7") rather than failing. A device list that is not
    // an array is refused, as the next test shows.
    expected.devices = QStringList{QStringLiteral("pc"), QStringLiteral("?"), QStringLiteral("7")};
    expected.shares = QStringList{QStringLiteral("bob (👁)"), QStringLiteral("ann")};
    EXPECT_EQ(list[0], expected);
    EXPECT_EQ(list[2].name, "");
    EXPECT_EQ(list[3].lastActive, QDateTime::fromSecsSinceEpoch(0).toLocalTime());
    EXPECT_EQ(list[3].lastActive.timeSpec(), Qt::LocalTime);
    // A mode that is not the string "view" (here an object) leaves viewMode false and does not
    // fail the answer.
    EXPECT_FALSE(list[3].viewMode);
    expectClosed(1);
}

TEST(AgentSessionObject, WrongTypesFailAndDefaultsFill) {
    // Each text must fail with AgentAnswerError. The cases are a missing or mistyped id, a field
    // of the wrong JSON type, a last_active that is a string, negative or out of range, shares
    // that are not objects with a user, and a top level that is not an object.
    const char* bad[] = {
        R"({})",
        R"({"id": 5})",
        R"({"id": "a", "name": 3})",
        R"({"id": "a", "fg": false})",
        R"({"id": "a", "title": []})",
        R"({"id": "a", "last_active": "100"})",
        R"({"id": "a", "last_active": -1})",
        R"({"id": "a", "last_active": 1e300})",
        R"({"id": "a", "last_active": 253402300800})",
        R"({"id": "a", "alive": 1})",
        R"({"id": "a", "interrupted": "yes"})",
        R"({"id": "a", "handover": 0})",
        R"({"id": "a", "owner": true})",
        R"({"id": "a", "devices": "pc"})",
        R"({"id": "a", "shares": {"user": "bob"}})",
        R"({"id": "a", "shares": ["bob"]})",
        R"({"id": "a", "shares": [{"view": true}]})",
        R"([])",
    };
    for (const char* text : bad)
        EXPECT_THROW(agentSessionFrom(json::parse(text)), AgentAnswerError) << text;

    // Null fields take their defaults, and unknown keys such as "x" are ignored.
    const auto info = agentSessionFrom(json::parse(
        R"({"id": "a", "name": null, "alive": null, "devices": null, "shares": null, "owner": null, "x": 1})"));
    EXPECT_EQ(info.id, "a");
    EXPECT_FALSE(info.alive);
    EXPECT_FALSE(info.owner.has_value());
    EXPECT_TRUE(info.devices.isEmpty() && info.shares.isEmpty());
    EXPECT_EQ(info.lastActive.toSecsSinceEpoch(), 0);
    // Reading a whole list refuses a single object where an array is expected.
    EXPECT_THROW(agentSessionList(json::parse(R"({"id": "a"})"), std::nullopt), AgentAnswerError);
}

TEST_F(AgentControlTest, RefusalsOldAgentsAndBrokenAnswers) {
    AgentTab tab(QStringLiteral("target"));
    ASSERT_TRUE(waitFor([&] { return !tab.id.isEmpty(); }));
    // The tab's own connection is left out of the count, as in the first test.
    connectionsBefore = sshd().connectionCount();

    // Each case gives prepareAgent a fault mode and says how a list or a share request must end.
    // "old-agent" breaks only control, while "bad-frames" still yields a good answer for both.
    enum class Want { ok, refused, oldAgent, badAnswer, state, missing };
    struct Case {
        const char* faults;
        bool control;
        Want want;
        const char* text; // the refusal, the state error or a piece of the answer error
    } cases[] = {
        {"old-agent", true, Want::oldAgent, ""},
        {"old-agent", false, Want::ok, ""},
        {"refuse-control", true, Want::refused, "not allowed by the stand-in"},
        {"error", false, Want::refused, "the stand-in refuses (fault mode)"},
        {"error", true, Want::refused, "the stand-in refuses (fault mode)"},
        {"error-bare", false, Want::refused, "error"},
        {"error-bare", true, Want::refused, "error"},
        {"bad-list", false, Want::badAnswer, "parse"},
        {"bad-list", true, Want::badAnswer, "parse"},
        {"bad-types", false, Want::badAnswer, "\"alive\" is not a boolean"},
        {"oversize", false, Want::badAnswer, "frame too large"},
        {"oversize", true, Want::badAnswer, "frame too large"},
        {"bad-frames", false, Want::ok, ""},
        {"bad-frames", true, Want::ok, ""},
        {"exit127", false, Want::missing, ""},
        {"exit127", true, Want::missing, ""},
    };
    const ErrorTexts en = lookupAppLocalizations(QStringLiteral("en"));
    const ErrorTexts pl = lookupAppLocalizations(QStringLiteral("pl"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.faults) + (c.control ? " control" : " list"));
        ASSERT_TRUE(prepareAgent(QString(), QString::fromLatin1(c.faults)));
        std::exception_ptr error;
        try {
            if (c.control) {
                auto changed = wait(controlAgentSession(opener.open(), tab.id, QStringLiteral("share"),
                                                        QStringLiteral("bob"), false));
                EXPECT_TRUE(changed && changed->id == tab.id);
            } else {
                auto list = wait(listAgentSessions(opener.open()));
                EXPECT_TRUE(byId(list, tab.id));
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (c.want == Want::ok) {
            EXPECT_FALSE(error) << errorText(error);
            continue;
        }
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const AgentRefused& e) {
            EXPECT_EQ(c.want, Want::refused) << e.what();
            EXPECT_EQ(e.message(), c.text);
            // A refusal is shown in the agent's own words: the Polish catalogue returns the same
            // text as message().
            EXPECT_EQ(describeError(pl.catalogue(), e), c.text);
        } catch (const OldAgent& e) {
            EXPECT_EQ(c.want, Want::oldAgent);
            EXPECT_EQ(describeError(en.catalogue(), e),
                      "This needs agent 0.1.25 or newer on the server (nuvrel-ssh update).");
            EXPECT_EQ(describeError(pl.catalogue(), e), pl.oldAgent());
        } catch (const AgentAnswerError& e) {
            EXPECT_EQ(c.want, Want::badAnswer) << e.what();
            EXPECT_TRUE(std::string(e.what()).starts_with("Bad agent answer: ")) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        } catch (const StateError& e) {
            EXPECT_EQ(c.want, Want::state) << e.what();
            EXPECT_EQ(e.message(), c.text);
        } catch (const AgentMissing& e) {
            EXPECT_EQ(c.want, Want::missing) << e.what();
            EXPECT_EQ(describeError(en.catalogue(), e), en.sessionAgentMissingNotice());
            EXPECT_EQ(describeError(pl.catalogue(), e), pl.sessionAgentMissingNotice());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected " << e.what();
        }
    }
    ASSERT_TRUE(prepareAgent(QString()));
    expectClosed(int(std::size(cases)));
}

TEST_F(AgentControlTest, SilentAgentTimesOutAndTheConnectionCloses) {
    ASSERT_TRUE(prepareAgent(QString(), QStringLiteral("silence")));
    struct Case {
        bool control;
        std::chrono::milliseconds limit;
    } cases[] = {{false, agentListWait}, {true, agentControlWait}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control ? "control" : "list");
        VirtualClock clock;
        AgentControlOptions options;
        options.clock = clock.asClock();
        auto run = std::make_shared<Running>();
        const auto hellosBefore = hellos().size();
        // The request is started here and left to run, so the test can step the virtual clock
        // while it waits for an answer.
        auto task = runRequest(opener.open(), c.control, options, run);
        // Once the stand-in has the HELLO, the wait for output is on (the exec, and the HELLO when its write
        // has to wait, have limits of their own). The stand-in logs the HELLO after it has chosen to stay
        // silent, so no answer can follow: only the clock can end the wait.
        ASSERT_TRUE(waitFor([&] { return hellos().size() > hellosBefore; }));
        EXPECT_FALSE(run->done);
        // The first wait asked of the clock is the overall cap for the request. Each later wait
        // uses the per-step limit of that kind of request.
        EXPECT_GE(clock.requested.size(), 3u);
        EXPECT_EQ(clock.requested.front(), agentRequestCap);
        for (size_t i = 1; i < clock.requested.size(); ++i)
            EXPECT_EQ(clock.requested[i], c.limit);
        // One millisecond short of the limit the request is still running; the last millisecond is
        // what ends it.
        clock.advance(c.limit - std::chrono::milliseconds(1));
        EXPECT_FALSE(run->done);
        clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(waitFor([&] { return run->done; }));
        ASSERT_TRUE(run->error);
        EXPECT_THROW(std::rethrow_exception(run->error), TimeoutError);
        const ErrorTexts en = lookupAppLocalizations(QStringLiteral("en"));
        // A timeout is described to the user as the server not responding.
        EXPECT_EQ(describeError(en.catalogue(), run->error), en.serverNotResponding());
        // runRequest has already ended and never throws, so this only collects the finished task.
        wait(std::move(task));
    }
    ASSERT_TRUE(prepareAgent(QString()));
    expectClosed(2);
}

TEST_F(AgentControlTest, AnAgentThatKeepsSendingWithoutAnsweringIsGivenUpAfterTheCap) {
    // Every half second a frame that is read past: each one starts the per-chunk limit again, so only the
    // overall cap can end the request.
    ASSERT_TRUE(prepareAgent(QString(), QStringLiteral("trickle")));
    for (bool control : {false, true}) {
        SCOPED_TRACE(control ? "control" : "list");
        VirtualClock clock;
        AgentControlOptions options;
        options.clock = clock.asClock();
        auto run = std::make_shared<Running>();
        const auto hellosBefore = hellos().size();
        auto task = runRequest(opener.open(), control, options, run);
        ASSERT_TRUE(waitFor([&] { return hellos().size() > hellosBefore; }));
        // The step is nine tenths of the list limit, rounded down to whole milliseconds.
        const auto step = std::chrono::duration_cast<std::chrono::milliseconds>(agentListWait * 9 / 10);
        std::chrono::milliseconds passed{0};
        // The loop stops at the last whole step that still leaves time below the cap. Each pass
        // first waits for the clock to get a new wait, which means another frame arrived and
        // restarted the per-chunk limit.
        while (passed + step < agentRequestCap) {
            // A frame arrived and its wait began: moving on by less than the per-chunk limit ends nothing.
            const size_t waits = clock.requested.size();
            ASSERT_TRUE(waitFor([&] { return clock.requested.size() > waits; }));
            clock.advance(step);
            passed += step;
            ASSERT_FALSE(run->done) << passed.count();
        }
        // Adding the remainder brings the total to exactly agentRequestCap, and that alone must
        // end the request with a TimeoutError.
        clock.advance(agentRequestCap - passed);
        ASSERT_TRUE(waitFor([&] { return run->done; }));
        ASSERT_TRUE(run->error);
        EXPECT_THROW(std::rethrow_exception(run->error), TimeoutError);
        wait(std::move(task));
    }
    ASSERT_TRUE(prepareAgent(QString()));
    // Both requests, the one given up on included, closed their connection and destroyed their
    // client.
    expectClosed(2);
}
