// AgentSession against the real sshd and the stand-in agent: the HELLO it sends, a new session that runs,
// takes input and reports its id, resumes after cut links with every byte shown exactly once, the snapshot
// when the offset is no longer kept, a session that is gone (or not kept: history off), a missing agent, the
// diagnostics lines its server may see.
#include "app/core/base/diag.h"
#include "app/core/hosts/host.h"
#include "tests/app/support/test_agent_session_harness.h"

#include <random>

using namespace agenttest;
using nuvrel::test::wait;

namespace {

// Each test tab owns its own virtual clock and recorder and builds the session from
// `rec.options(clock)`. Tests therefore move back-offs, ticks and limits forward with
// `clock.advance` rather than waiting in real time.
struct Tab {
    VirtualClock clock;
    Recorder rec;
    std::shared_ptr<AgentSession> session;

    // Whatever config is passed, the device id, language and label are overwritten here, so each
    // HELLO in these tests carries the same device fields. `adjust` may change the options before
    // the session is built; the diagnostics test uses it to turn shipping on.
    explicit Tab(AgentSessionConfig config, std::function<void(SessionOptions&)> adjust = {}) {
        config.deviceId = QStringLiteral("dev-1");
        config.lang = QStringLiteral("en");
        config.deviceLabel = QStringLiteral("Test · box");
        SessionOptions options = rec.options(clock);
        if (adjust) adjust(options);
        session = std::make_shared<AgentSession>(rec.connect(), SessionNotices::english(), std::move(config),
                                                 std::move(options));
        rec.watch(*session);
    }
    // This runs before the members are destroyed, so the clock and recorder still exist while the
    // close finishes. A test that fails early still ends its link here, waiting up to 20 s.
    ~Tab() {
        if (session) wait(session->close(), 20000);
    }
    AgentSession& operator*() { return *session; }
    AgentSession* operator->() { return session.get(); }
    // Polls the session's state until it matches or `ms` runs out, and returns whether it matched.
    bool waitState(LinkState st, int ms = 20000) {
        return waitFor([&] { return session->state() == st; }, ms);
    }
    // `rec.shown` holds everything the session passed on for display, so this is true once `text`
    // appears anywhere in it.
    bool waitShown(const QByteArray& text, int ms = 20000) {
        return waitFor([&] { return rec.shown.contains(text); }, ms);
    }
    // Cuts the link under the session and lets it come back after its back-off. Runs between cuts are short
    // on the tab's clock, so each cut waits twice as long as the one before.
    void cutAndResume() {
        sshd().dropConnections();
        ASSERT_TRUE(waitState(LinkState::reconnecting));
        // `cuts++` passes the count before this cut, so the first cut advances `backOff(0)`, the
        // second `backOff(1)`, and so on. This matches the growing wait the session itself arms.
        clock.advance(SessionBase::backOff(cuts++));
        ASSERT_TRUE(waitState(LinkState::connected));
    }
    // The number of cuts made so far on this tab. It is the index `cutAndResume` hands to
    // `backOff`.
    int cuts = 0;
};

// No `sessionId` is set, so the HELLO asks for a new session, as the `"session":"new"` cases in
// the hello test show.
AgentSessionConfig newSession(const QString& cmd) {
    AgentSessionConfig c;
    c.title = QStringLiteral("tab");
    c.cmd = cmd;
    return c;
}

} // namespace

// Tests are skipped, not failed, when the test sshd is not running. Each test starts from an agent
// with `record = on`, so `recordedStream` has the agent's copy of the output to compare with what
// was shown.
class AgentSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!sshd().running()) GTEST_SKIP() << sshd().reason().toStdString();
        ASSERT_TRUE(prepareAgent(QStringLiteral("record = on\n")));
    }
};

// The expected texts are compared as whole strings, so both the order of keys and the keys left
// out are checked. The push keys come first, `take` follows `session`, and a resume drops `name`,
// `cwd`, `mkdir` and `cmd`.
TEST(AgentSessionHello, KeysInOrderForNewResumedAndTakenSessions) {
    struct Case {
        const char* what;
        std::function<void(AgentSessionConfig&)> setup;
        std::optional<AgentPushToken> token;
        const char* expected;
    } cases[] = {
        {"new session with everything",
         [](AgentSessionConfig& c) {
             c.requestedName = QStringLiteral("web");
             c.cwd = QStringLiteral("~/web");
             c.mkdir = true;
             c.cmd = QStringLiteral("make run");
         },
         std::nullopt,
         R"({"v":1,"lang":"pl","device":"Win · pc","device_id":"d1","session":"new","offset":0,"cols":80,)"
         R"("rows":24,"term":"xterm-256color","name":"web","cwd":"~/web","mkdir":true,"cmd":"make run"})"},
        {"empty command is not sent", [](AgentSessionConfig& c) { c.cmd = QString(); }, std::nullopt,
         R"({"v":1,"lang":"pl","device":"Win · pc","device_id":"d1","session":"new","offset":0,"cols":80,)"
         R"("rows":24,"term":"xterm-256color"})"},
        {"resume sends none of the new-session keys",
         [](AgentSessionConfig& c) {
             c.sessionId = QStringLiteral("abc123");
             c.requestedName = QStringLiteral("web");
             c.cmd = QStringLiteral("make run");
         },
         std::nullopt,
         R"({"v":1,"lang":"pl","device":"Win · pc","device_id":"d1","session":"abc123","offset":0,"cols":80,)"
         R"("rows":24,"term":"xterm-256color"})"},
        {"take over with a push token",
         [](AgentSessionConfig& c) {
             c.sessionId = QStringLiteral("bob/x1");
             c.take = true;
             c.pushOwner = QStringLiteral("ssh-ed25519 AAAA");
         },
         AgentPushToken{QStringLiteral("tok"), QStringLiteral("pd"), std::nullopt},
         R"({"v":1,"push_token":"tok","push_device":"pd","push_owner":"ssh-ed25519 AAAA","lang":"pl",)"
         R"("device":"Win · pc","device_id":"d1","session":"bob/x1","take":true,"offset":0,"cols":80,)"
         R"("rows":24,"term":"xterm-256color"})"},
    };
    // Every case starts from the same device id, language and label before its `setup` adds the
    // fields under test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AgentSessionConfig config;
        config.deviceId = QStringLiteral("d1");
        config.lang = QStringLiteral("pl");
        config.deviceLabel = QStringLiteral("Win · pc");
        c.setup(config);
        // The connector yields an empty client. That is enough because only `helloText` is called
        // and the session is never started.
        AgentSession s(
            []() -> QCoro::Task<std::unique_ptr<SshClient>> { co_return std::unique_ptr<SshClient>(); },
            SessionNotices::english(), config);
        EXPECT_EQ(s.helloText(c.token), c.expected);
    }
}

TEST_F(AgentSessionTest, NewSessionRunsTakesInputAndIsRemembered) {
    auto host = std::make_shared<Host>(QStringList{QStringLiteral("127.0.0.1")}, QStringLiteral("h"),
                                       QStringLiteral("u"));
    int saves = 0;
    QStringList ids;
    std::vector<std::optional<QString>> foregrounds;
    AgentSessionConfig config = newSession(QStringLiteral("echo new-$((6*7))"));
    config.requestedName = QStringLiteral("work");
    // The callable from `rememberIn` stores the id on `host` and runs the given saver. The test
    // checks both through `host->lastSessionId` and the `saves` count.
    auto remember = AgentSession::rememberIn(host, [&]() -> QCoro::Task<void> {
        ++saves;
        co_return;
    });
    // `remember` is captured by value so it outlives this scope. Every id reported is also
    // recorded in `ids`, so the test can tell that exactly one was reported.
    config.onSessionId = [&, remember](const QString& id) {
        ids << id;
        remember(id);
    };
    config.onForeground = [&](const std::optional<QString>& fg) { foregrounds.push_back(fg); };
    Tab tab(config);
    tab->start();
    // The shell expands `$((6*7))`, so seeing `new-42` proves the command ran; the echoed command
    // text alone would not contain it.
    ASSERT_TRUE(tab.waitShown("new-42"));
    EXPECT_EQ(tab->state(), LinkState::connected);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(tab->sessionId(), ids[0]);
    EXPECT_EQ(host->lastSessionId, ids[0]);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(tab->name(), QStringLiteral("work"));
    EXPECT_EQ(tab->view(), false);
    EXPECT_FALSE(foregrounds.empty());
    // A new session sends offset 0 and the default 80x24 size before any resize.
    EXPECT_TRUE(tab.rec.logLines.contains(QStringLiteral("HELLO session=new offset=0 80x24")));
    // A new session has nothing to replay, so all its output arrives as live output.
    EXPECT_TRUE(tab.rec.replayed.isEmpty());

    // `stty size` prints rows before columns, so the resize to 100 columns by 30 rows shows as `30
    // 100`.
    tab->resize(100, 30);
    tab->write("stty size; echo typed-$((1+2))\r");
    ASSERT_TRUE(tab.waitShown("30 100\r\ntyped-3"));
    EXPECT_EQ(tab.rec.countLog(QStringLiteral("tx input ")), 0) << "typing is not logged write by write";

    // A large paste goes through as several frames.
    tab->write("stty raw -echo; head -c 3145728 | wc -c; stty sane\r");
    // The echo of the whole line, ending in `stty sane`, shows the shell has read it. Raw mode
    // with no echo is then set, so the 3 MiB that follows is not echoed back.
    ASSERT_TRUE(tab.waitShown("stty sane\r\n"));
    // 3 << 20 is 3145728 bytes in a single write. `head -c` reads exactly that many, so `wc -c`
    // prints the same count only if no byte was lost or added.
    tab->write(QByteArray(3 << 20, 'x'));
    ASSERT_TRUE(tab.waitShown("3145728", 60000));
    // The run's input is counted once, when the run ends.
    const qint64 typed = QByteArray("stty size; echo typed-$((1+2))\r").size() +
                         QByteArray("stty raw -echo; head -c 3145728 | wc -c; stty sane\r").size() +
                         (3 << 20);
    // Input is counted only when the run ends, so the tab is closed before the log is searched.
    nuvrel::test::wait(tab->close(), 20000);
    EXPECT_EQ(tab.rec.countLog(QStringLiteral("tx input %1B in 3 writes").arg(typed)), 1);
}

TEST_F(AgentSessionTest, ResumeAfterCutsShowsEveryByteOnce) {
    // Four chunks of output, each let out by a line typed once the one before is shown, so that no cut can
    // come after the end: three cuts, each at a random point of its chunk (or once it is whole).
    Tab tab(newSession(QStringLiteral(
        "for i in 0 1 2 3; do seq $((i*40000+1)) $((i*40000+40000)); read x; done; echo END-$((4*5))-MARK")));
    tab->start();
    ASSERT_TRUE(tab.waitState(LinkState::connected));
    const QString id = tab->sessionId().value_or(QString());
    // A fresh seed is drawn each run and attached to every failure, so a failing run's cut points
    // can be reproduced.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    int resumed = 0;
    qsizetype chunkStart = 0;
    for (int chunk = 0; chunk < 4; ++chunk) {
        // The leading newline makes this match only the full last line of the chunk, for example
        // "\n40000\r\n", and not a line that merely ends in those digits.
        const QByteArray whole = "\n" + QByteArray::number((chunk + 1) * 40000) + "\r\n";
        if (chunk < 3) {
            // The cut point is between 1000 and 240000 bytes past the chunk's start. The wait ends
            // at that point or once the chunk is whole, whichever comes first, so a point beyond
            // the chunk still cuts before the next return is typed.
            const qsizetype at = chunkStart + std::uniform_int_distribution<qsizetype>(1000, 240000)(random);
            ASSERT_TRUE(
                waitFor([&] { return tab.rec.shown.size() >= at || tab.rec.shown.contains(whole); }, 60000))
                << "chunk " << chunk << " never reached byte " << at;
            tab.cutAndResume();
            ++resumed;
        }
        ASSERT_TRUE(tab.waitShown(whole, 60000)) << "chunk " << chunk;
        chunkStart = tab.rec.shown.size();
        // The return is typed only after the chunk is whole and the link is back, so no input
        // falls in a cut. It satisfies `read x` and lets out the next chunk.
        tab->write("\r");
    }
    ASSERT_TRUE(tab.waitShown("END-20-MARK", 60000));
    // The agent's record is the full output. The shown bytes must be an exact prefix of it, so any
    // byte lost or shown twice during a resume fails the test.
    const QByteArray stream = recordedStream(id);
    ASSERT_GE(stream.size(), tab.rec.shown.size());
    EXPECT_TRUE(stream.startsWith(tab.rec.shown))
        << "shown " << tab.rec.shown.size() << " of " << stream.size();
    // The first HELLO was for a new session, so only resumes match the session id. Each resume
    // must have sent a nonzero offset.
    EXPECT_EQ(tab.rec.countLog(QStringLiteral("HELLO session=") + id + QStringLiteral(" offset=")), resumed);
    EXPECT_EQ(tab.rec.countLog(QStringLiteral("HELLO session=") + id + QStringLiteral(" offset=0 ")), 0);
    EXPECT_GE(resumed, 1);
}

TEST_F(AgentSessionTest, OffsetNoLongerKeptGivesASnapshot) {
    // Keeping only 4096 bytes of history means the offset held when the link drops is no longer
    // kept by the time the output below has been written.
    ASSERT_TRUE(prepareAgent(QStringLiteral("record = on\nhistory_bytes = 4096\n")));
    Tab tab(newSession(QStringLiteral("echo ready-$((1+1))")));
    tab->start();
    ASSERT_TRUE(tab.waitShown("ready-2"));
    const QString id = tab->sessionId().value_or(QString());
    // The output starts only once the link is gone, however slow the machine is.
    QTemporaryDir flagDir;
    ASSERT_TRUE(flagDir.isValid());
    // The directory is opened to other accounts for read and search, so a process not running as
    // its owner can look up the flag file.
    QFile(flagDir.path())
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString flag = flagDir.filePath(QStringLiteral("go"));
    // The shell loops until the flag exists, then prints about 28.9 KB (`seq 1 5000`), well beyond
    // the 4096 bytes kept.
    tab->write(
        ("until [ -e " + flag + " ]; do sleep 0.1; done; seq 1 5000; echo SNAP-$((2+3))-DONE\r").toUtf8());
    // This is the echo of the typed line, so `$((2+3))` is still unexpanded. The expanded
    // `SNAP-5-DONE` can only come after the flag exists.
    ASSERT_TRUE(tab.waitShown("SNAP-$((2+3))-DONE")); // the shell has the line
    sshd().dropConnections();
    ASSERT_TRUE(tab.waitState(LinkState::reconnecting));
    // Read once the link is gone: the end of the echoed line may still have been on its way before.
    const std::uint64_t before = tab->offset();
    {
        // Creating the flag file lets the output start while the link is down.
        QFile go(flag);
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    }
    // The output is complete on the agent's side before the session is allowed back.
    ASSERT_TRUE(waitFor([&] { return recordedStream(id).contains("SNAP-5-DONE"); }));
    const qsizetype shownBefore = tab.rec.shown.size();
    // Advancing the first back-off lets the reconnect attempt start.
    tab.clock.advance(SessionBase::firstBackOff);
    ASSERT_TRUE(tab.waitState(LinkState::connected));
    ASSERT_TRUE(tab.waitShown("SNAP-5-DONE"));
    // The replay begins by moving the cursor home and clearing the screen. That is how a snapshot
    // replaces the lost range instead of appending to it.
    EXPECT_TRUE(tab.rec.replayed.startsWith("\x1b[H\x1b[2J"));
    EXPECT_TRUE(tab.rec.replayed.contains("SNAP-5-DONE"));
    EXPECT_EQ(tab.rec.shown.mid(shownBefore).indexOf("\x1b[H\x1b[2J"), 0);
    // The lines of `seq 1 5000` alone are 28893 bytes, so the offset must jump well past 20000
    // over the skipped range.
    EXPECT_GT(tab->offset(), before + 20000);
    EXPECT_TRUE(
        tab.rec.logLines.contains(QStringLiteral("HELLO session=%1 offset=%2 80x24").arg(id).arg(before)));

    // What follows the snapshot is new output again.
    const qsizetype replayedBefore = tab.rec.replayed.size();
    tab->write("echo after-$((3+4))\r");
    ASSERT_TRUE(tab.waitShown("after-7"));
    // After the snapshot, new output is live again and adds nothing to `replayed`.
    EXPECT_EQ(tab.rec.replayed.size(), replayedBefore);
}

TEST_F(AgentSessionTest, GoneSessionStartsANewOneFromOffsetZero) {
    struct Case {
        const char* fault;
        QString notice;
    } cases[] = {{"gone", SessionNotices::english().gone},
                 {"history-off", SessionNotices::english().historyOff}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(prepareAgent(QStringLiteral("record = on\n")));
        QStringList ids;
        AgentSessionConfig config = newSession(QStringLiteral("echo first-$((2*2))"));
        config.onSessionId = [&](const QString& id) { ids << id; };
        Tab tab(config);
        tab->start();
        ASSERT_TRUE(tab.waitShown("first-4"));
        // The fault is set only after the first session is running, so the resume attempt is the
        // one refused.
        ASSERT_TRUE(prepareAgent(QStringLiteral("record = on\n"), QString::fromLatin1(c.fault)));
        sshd().dropConnections();
        ASSERT_TRUE(tab.waitState(LinkState::reconnecting));
        tab.clock.advance(SessionBase::firstBackOff);
        const QByteArray line = noticeLine(NoticeColour::yellow, c.notice);
        ASSERT_TRUE(tab.waitShown(line));
        EXPECT_EQ(tab->sessionId(), std::nullopt);
        // A refused resume drops the id and resets the offset to zero, so the next attempt is a
        // new session.
        EXPECT_EQ(tab->offset(), 0u);
        // Both faults lead to the same error, which ends in `: no such session`.
        ASSERT_TRUE(waitFor([&] { return tab.rec.countLog(QStringLiteral("connect/run error")) == 1; }));
        EXPECT_TRUE(tab.rec.lastLog(QStringLiteral("connect/run error"))
                        .endsWith(QStringLiteral(": no such session")));
        // The largest back-off is advanced, so the retry is due however far the back-off has
        // grown.
        tab.clock.advance(SessionBase::maxBackOff);
        ASSERT_TRUE(tab.waitShown("first-4", 20000) && waitFor([&] { return ids.size() == 2; }));
        EXPECT_NE(ids[0], ids[1]);
        EXPECT_EQ(tab->sessionId(), ids[1]);
        // Both the first session and its replacement were asked for with `session=new` and offset
        // 0.
        EXPECT_EQ(tab.rec.countLog(QStringLiteral("HELLO session=new offset=0 ")), 2);
        // The notice appears once even though the session retried.
        EXPECT_EQ(tab.rec.shown.count(line), 1);
    }
}

TEST_F(AgentSessionTest, ExitStatus127IsAMissingAgentOnlyBeforeAnyFrame) {
    {
        // With `exit127` the agent exits with status 127 before sending any frame. The session
        // treats that as a missing agent: it shows the red notice, ends, and does not retry.
        ASSERT_TRUE(prepareAgent(QString(), QStringLiteral("exit127")));
        Tab tab(newSession(QString()));
        tab->start();
        ASSERT_TRUE(tab.waitState(LinkState::ended));
        EXPECT_EQ(tab.rec.shown, noticeLine(NoticeColour::red, SessionNotices::english().agentMissing));
        EXPECT_EQ(tab.rec.connects, 1);
        EXPECT_TRUE(tab.rec.logLines.contains(QStringLiteral("stdout done (exit 127)")));
    }
    {
        // With `exit127-late` the exit comes after frames have arrived, so the same status counts
        // as a dropped link. The session reconnects and shows no missing-agent notice.
        ASSERT_TRUE(prepareAgent(QString(), QStringLiteral("exit127-late")));
        Tab tab(newSession(QString()));
        tab->start();
        ASSERT_TRUE(waitFor([&] { return tab.rec.countLog(QStringLiteral("stdout done (exit 127)")) == 1; }));
        ASSERT_TRUE(tab.waitState(LinkState::reconnecting));
        EXPECT_FALSE(tab.rec.shown.contains(SessionNotices::english().agentMissing.toUtf8()));
        EXPECT_NE(std::find(tab.rec.states.begin(), tab.rec.states.end(), LinkState::connected),
                  tab.rec.states.end());
        tab.clock.advance(SessionBase::firstBackOff);
        ASSERT_TRUE(waitFor([&] { return tab.rec.connects == 2; }));
    }
}

TEST_F(AgentSessionTest, ItsServerIsSentItsOwnLinesOnlyNeitherTheApplicationsNorOtherHosts) {
    // The process id makes each line unique to this run, so lines left in the log by earlier runs
    // cannot match.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString mine = QStringLiteral("connect attempt mine-") + pid;
    const QString theirs = QStringLiteral("ssh connected via 10.9.8.7 theirs-") + pid;
    const QString app = QStringLiteral("settings saved app-") + pid;
    Diag& diag = Diag::instance();
    // Shipping must be on globally and also for this session, whose scope is `this-host`. Only
    // lines logged for that scope may reach its server.
    diag.setShipping(true);
    Diag::logFor(QStringLiteral("this-host"), mine);
    Diag::logFor(QStringLiteral("other-host"), theirs);
    Diag::log(app);
    Tab tab(newSession(QString()), [](SessionOptions& o) {
        o.shipping = true;
        o.diagScope = QStringLiteral("this-host");
    });
    tab->start();
    ASSERT_TRUE(tab.waitState(LinkState::connected));
    const QString appLog = agentHome() + QStringLiteral("/.local/state/nuvrel-ssh/app.log");
    auto shipped = [&] {
        QFile f(appLog);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Three seconds on the tab's clock let any timed sending come due.
    tab.clock.advance(3000ms);
    const bool arrived = waitFor([&] { return shipped().contains(mine.toUtf8()); });
    // Shipping is turned off before the assertion, so a failure does not leave it on for later
    // tests.
    diag.setShipping(false);
    ASSERT_TRUE(arrived);
    EXPECT_FALSE(shipped().contains(app.toUtf8()));
    EXPECT_FALSE(shipped().contains(theirs.toUtf8()));
}

TEST_F(AgentSessionTest, RefusalOfASharedOrTakenSessionEndsIt) {
    struct Case {
        bool take;
        QString line;
    } cases[] = {{false, SessionNotices::english().noLongerShared},
                 {true, QStringLiteral("this session is not shared with you")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.take);
        AgentSessionConfig config = newSession(QString());
        config.sessionId = QStringLiteral("someone/abc");
        config.take = c.take;
        Tab tab(config);
        tab->start();
        ASSERT_TRUE(tab.waitState(LinkState::ended));
        EXPECT_EQ(tab.rec.shown, noticeLine(NoticeColour::yellow, c.line));
        // A refusal ends the session after its single connect, with no retry.
        EXPECT_EQ(tab.rec.connects, 1);
        // The session keeps the id it asked for even though it was refused.
        EXPECT_EQ(tab->sessionId(), QStringLiteral("someone/abc"));
    }
}
