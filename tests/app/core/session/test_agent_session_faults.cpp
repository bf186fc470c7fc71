// AgentSession against the stand-in's fault modes: a silent link is closed at the ping tick after 45 s,
// broken frame streams fail the run and reconnect, an agent that always refuses is retried with a growing
// back-off, repeated, junk and missing bytes never disturb what is shown, and typing while reconnecting is
// dropped.
#include "tests/app/support/test_agent_session_harness.h"

using namespace agenttest;
using nuvrel::test::wait;

namespace {

// A command for the tab's shell after which the prompt reads "ready-4> ": once that shows, the shell waits
// for input and the link carries nothing more unasked.
QString thenReady(const QString& cmd) {
    return QStringLiteral("PS1='ready-$((2+2))> '; ") + cmd;
}
const QByteArray readyPrompt = "ready-4> ";

struct FaultTab {
    VirtualClock clock;
    Recorder rec;
    std::shared_ptr<AgentSession> session;

    explicit FaultTab(const QString& cmd = QString()) {
        AgentSessionConfig config;
        config.deviceId = QStringLiteral("dev-2");
        config.lang = QStringLiteral("en");
        config.title = QStringLiteral("tab");
        config.deviceLabel = QStringLiteral("Test · box");
        config.cmd = cmd;
        session = std::make_shared<AgentSession>(rec.connect(), SessionNotices::english(), std::move(config),
                                                 rec.options(clock));
        rec.watch(*session);
    }
    ~FaultTab() {
        if (!session) return;
        wait(session->close(), 20000);
        // Every wait the session armed on its clock (ticks, probes, limits) goes with its end.
        EXPECT_TRUE(waitFor([&] { return clock.pending() == 0; })) << clock.pending() << " waits left";
    }
    AgentSession* operator->() { return session.get(); }
    bool waitState(LinkState st, int ms = 20000) {
        return waitFor([&] { return session->state() == st; }, ms);
    }
    bool waitShown(const QByteArray& text, int ms = 20000) {
        return waitFor([&] { return rec.shown.contains(text); }, ms);
    }
};

} // namespace

class AgentSessionFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!sshd().running()) GTEST_SKIP() << sshd().reason().toStdString();
    }
};

TEST_F(AgentSessionFaults, SilentLinkIsClosedAtTheFirstTickAfter45Seconds) {
    struct Case {
        const char* faults;
        bool closes;
    } cases[] = {{"", false}, {"no-pong", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        ASSERT_TRUE(prepareAgent(QString(), QString::fromLatin1(c.faults)));
        FaultTab tab(thenReady(QStringLiteral("echo idle-$((5+5))")));
        tab->start();
        ASSERT_TRUE(tab.waitShown("idle-10"));
        ASSERT_TRUE(tab.waitShown(readyPrompt)); // the last output; the foreground report came on attach
        const int framesBefore = tab.rec.countLog(QStringLiteral("rx "));
        for (int tick = 1; tick <= 3; ++tick) {
            tab.clock.advance(AgentSession::pingInterval);
            if (!c.closes) {
                ASSERT_TRUE(waitFor([&] { return tab.rec.countLog(QStringLiteral("rx pong")) == tick; }));
            }
        }
        EXPECT_EQ(tab->state(), LinkState::connected);
        EXPECT_EQ(tab.rec.countLog(QStringLiteral("no frame for over")), 0);
        if (c.closes) {
            EXPECT_EQ(tab.rec.countLog(QStringLiteral("rx ")), framesBefore);
        }
        tab.clock.advance(AgentSession::pingInterval); // 60 s after the last frame in the no-pong case
        if (!c.closes) {
            ASSERT_TRUE(waitFor([&] { return tab.rec.countLog(QStringLiteral("rx pong")) == 4; }));
            EXPECT_EQ(tab->state(), LinkState::connected);
            continue;
        }
        ASSERT_TRUE(tab.waitState(LinkState::reconnecting));
        EXPECT_EQ(tab.rec.countLog(QStringLiteral("no frame for over 45 s")), 1);

        // Typing while the link is down is dropped, not queued, and logged once, not key by key.
        tab->write("lost\r");
        tab->write("x");
        EXPECT_EQ(tab.rec.countLog(QStringLiteral("input dropped: no session (state reconnecting)")), 1);

        const QString id = tab->sessionId().value_or(QString());
        tab.clock.advance(SessionBase::firstBackOff);
        ASSERT_TRUE(tab.waitState(LinkState::connected));
        EXPECT_EQ(tab.rec.countLog(QStringLiteral("HELLO session=") + id + QStringLiteral(" ")), 1);
        EXPECT_FALSE(tab.rec.shown.contains("lost"));
    }
}

TEST_F(AgentSessionFaults, BrokenStreamFailsTheRunAndReconnects) {
    struct Case {
        const char* fault;
        const char* error;
    } cases[] = {
        {"oversize", "frame too large"}, {"short-data", "short data frame"}, {"bad-json", "parse error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(prepareAgent(QString(), QString::fromLatin1(c.fault)));
        FaultTab tab;
        tab->start();
        ASSERT_TRUE(waitFor([&] { return tab.rec.countLog(QStringLiteral("connect/run error")) == 1; }));
        EXPECT_TRUE(tab.rec.lastLog(QStringLiteral("connect/run error")).contains(QLatin1String(c.error)))
            << tab.rec.lastLog(QStringLiteral("connect/run error")).toStdString();
        ASSERT_TRUE(tab.waitState(LinkState::reconnecting));
        EXPECT_EQ(tab.rec.connects, 1);
        tab.clock.advance(SessionBase::firstBackOff);
        ASSERT_TRUE(waitFor([&] { return tab.rec.countLog(QStringLiteral("connect/run error")) == 2; }));
        EXPECT_EQ(tab.rec.connects, 2);
        EXPECT_EQ(tab.rec.countLog(QStringLiteral("connect attempt=1")), 1);
    }
}

TEST_F(AgentSessionFaults, RefusingAgentIsRetriedWithAGrowingBackOff) {
    ASSERT_TRUE(prepareAgent(QString(), QStringLiteral("error")));
    const int connectionsBefore = sshd().connectionCount();
    FaultTab tab;
    tab->start();
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_TRUE(
            waitFor([&] { return tab.rec.countLog(QStringLiteral("connect/run error")) == attempt + 1; }));
        EXPECT_TRUE(
            tab.rec.lastLog(QStringLiteral("connect/run error")).endsWith(QStringLiteral("(fault mode)")));
        // 500 ms, 1 s, 2 s, 4 s: a run that never got a WELCOME earns no fresh back-off. A back-off that
        // is due starts the next attempt inside advance() itself (its wake resumes the loop at once, as the
        // last millisecond shows), so no wait is needed to see that it has not come yet.
        tab.clock.advance(SessionBase::backOff(attempt) - 1ms);
        EXPECT_EQ(tab.rec.connects, attempt + 1);
        tab.clock.advance(1ms);
        ASSERT_EQ(tab.rec.connects, attempt + 2);
    }
    EXPECT_EQ(std::find(tab.rec.states.begin(), tab.rec.states.end(), LinkState::connected),
              tab.rec.states.end());
    EXPECT_TRUE(waitFor([&] { return sshd().connectionCount() - connectionsBefore == 5; }));
}

TEST_F(AgentSessionFaults, RepeatedAndJunkFramesNeverDisturbTheOutput) {
    struct Case {
        const char* fault;
        bool exact;
    } cases[] = {{"overlap", true}, {"bad-frames", true}, {"gap", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(prepareAgent(QStringLiteral("record = on\nchunk = 512\n"), QString::fromLatin1(c.fault)));
        FaultTab tab(QStringLiteral("seq 1 3000; echo Q-$((1+1))-END Q-$((1+1))-END Q-$((1+1))-END"));
        tab->start();
        ASSERT_TRUE(tab.waitShown("Q-2-END"));
        const QByteArray stream = recordedStream(tab->sessionId().value_or(QString()));
        EXPECT_EQ(tab.rec.countLog(QStringLiteral("connect/run error")), 0);
        EXPECT_EQ(tab->state(), LinkState::connected);
        if (c.exact) {
            EXPECT_TRUE(stream.startsWith(tab.rec.shown));
        } else {
            EXPECT_FALSE(stream.startsWith(tab.rec.shown)); // holes stay holes
        }
    }
}

TEST_F(AgentSessionFaults, NudgeProbesTheLinkWithAPing) {
    struct Case {
        const char* faults;
        const char* line;
    } cases[] = {{"", "probe: link alive"}, {"no-pong", "probe: no answer in 4s, reconnecting"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        ASSERT_TRUE(prepareAgent(QString(), QString::fromLatin1(c.faults)));
        FaultTab tab(thenReady(QStringLiteral("echo probe-$((3+3))")));
        tab->start();
        ASSERT_TRUE(tab.waitShown("probe-6"));
        ASSERT_TRUE(tab.waitShown(readyPrompt)); // the last output; the foreground report came on attach
        const int pongs = tab.rec.countLog(QStringLiteral("rx pong"));
        tab->nudge();
        if (!*c.faults) {
            ASSERT_TRUE(waitFor([&] { return tab.rec.countLog(QStringLiteral("rx pong")) == pongs + 1; }));
        } else {
            // Nothing is to come, so nothing marks the end of this wait: a pong, had the stand-in sent one,
            // would be back over loopback well within it (the case above waits for one the same way).
            QTest::qWait(300);
        }
        tab.clock.advance(SessionBase::probeLimit);
        ASSERT_TRUE(waitFor([&] { return tab.rec.logLines.contains(QLatin1String(c.line)); }));
        if (*c.faults) {
            ASSERT_TRUE(tab.waitState(LinkState::reconnecting));
        } else {
            EXPECT_EQ(tab->state(), LinkState::connected);
        }
    }
}
