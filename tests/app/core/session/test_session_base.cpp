// The reconnect loop on a virtual clock: scripted outcomes of connect and run give the state sequence, the
// waits between attempts and the log; close during each kind of wait; every link closed exactly once.
#include "app/core/session/session_base.h"
#include "app/core/session/session_base_errors.h"
#include "platform/async/wake.h"
#include "platform/ssh/ssh_errors.h"

#include "tests/app/support/test_link_state.h"
#include "tests/support/coro_wait.h"
#include "tests/support/qt_print.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <ostream>

using namespace std::chrono_literals;
using nuvrel::async::Wake;
using std::chrono::milliseconds;

namespace {

// Timers that fire only when the test moves time on. Like a real clock it keeps only weak pointers to the
// wakes it armed, so a wait given up is gone from it.
class VirtualClock {
  public:
    // Schedules a wake due at now_ plus delay and hands back the only strong reference to it. The
    // clock keeps just a weak one, so the caller dropping its pointer cancels the timer. With now_
    // at 1500 ms, arm(2000ms) is due at 3500 ms.
    std::shared_ptr<Wake> arm(milliseconds delay) {
        auto wake = std::make_shared<Wake>();
        timers_.push_back({now_ + delay, wake});
        return wake;
    }
    // Moves to the earliest timer still held and fires it; false when none is.
    bool fireNext() {
        // Timers whose wake nobody holds are purged first, so an abandoned wait neither fires nor
        // drags now_ forward to its due time.
        std::erase_if(timers_, [](const Timer& t) { return t.wake.expired(); });
        if (timers_.empty()) return false;
        // The earliest due time wins; std::min_element returns the first of equal minima, so
        // timers due together fire in the order they were armed.
        auto it = std::min_element(timers_.begin(), timers_.end(),
                                   [](const Timer& a, const Timer& b) { return a.due < b.due; });
        // Copied before the erase, which invalidates the iterator.
        Timer t = *it;
        timers_.erase(it);
        // The timer has already left the list and now_ is at its due time before the wake fires,
        // so anything the woken code arms counts from that time and is a separate entry.
        now_ = t.due;
        if (std::shared_ptr<Wake> wake = t.wake.lock()) wake->fire();
        return true;
    }
    // Fires every held timer due at or before when, in due order, including ones armed by the
    // fired code within that span, then leaves now_ at when. With timers at 3000 and 6000 ms,
    // advanceTo(3500ms) fires only the first and ends at 3500 ms.
    void advanceTo(milliseconds when) {
        for (;;) {
            std::erase_if(timers_, [](const Timer& t) { return t.wake.expired(); });
            auto it = std::min_element(timers_.begin(), timers_.end(),
                                       [](const Timer& a, const Timer& b) { return a.due < b.due; });
            // The strict greater-than lets a timer due exactly at when fire.
            if (it == timers_.end() || it->due > when) break;
            fireNext();
        }
        // Set even when nothing was due, so later arms are measured from when.
        now_ = when;
    }
    milliseconds now() const { return now_; }
    // Waits still held by someone.
    size_t pending() const {
        // Counts only timers someone still owns; after a session ends, zero means it left no wait
        // behind.
        return size_t(
            std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.wake.expired(); }));
    }

  private:
    // One armed wait: when it is due, and a weak reference to the wake it fires.
    struct Timer {
        milliseconds due;
        std::weak_ptr<Wake> wake;
    };
    // Starts at zero, so recorded attempt times are offsets from the session's start.
    milliseconds now_{0};
    std::vector<Timer> timers_;
};

// A link whose close counts the calls and fires lost; firing lost is what ends a run waiting on
// that link's loss when the session closes.
struct FakeLink : SessionLink {
    int closes = 0;
    // Each link has its own wake; a test or close fires it to say the link is gone.
    std::shared_ptr<Wake> lost = std::make_shared<Wake>();
    QCoro::Task<void> close() override {
        ++closes;
        lost->fire();
        co_return;
    }
};

// One attempt: what connect does, and what the run does when connect gives a link.
struct Step {
    // The defaults describe a link given at once and a run that reaches connected and returns
    // false with no delay.
    enum class Connect { fails, gives, hangs } connect = Connect::gives;
    // A factory rather than a stored exception, so each use throws a fresh exception_ptr. It must
    // be set for a fails connect or a throws run, since both call it.
    std::function<std::exception_ptr()> error; // of connect (fails) or of the run (throws)
    bool reachConnected = true;
    enum class Run { returnsFalse, returnsTrue, throws, waitsForLoss } run = Run::returnsFalse;
    // When above zero, the run waits this long on the virtual clock after reaching connected and
    // before its outcome; lengths around 10 s check whether the back-off restarts.
    milliseconds lasts{0}; // of the run, on the clock, before its outcome
};

// Captures the constructor arguments by value and builds a new E each time the factory is called.
template <typename E, typename... A> std::function<std::exception_ptr()> err(A... args) {
    return [=] { return std::make_exception_ptr(E(args...)); };
}

// Only the connect kind and its error are set; the run fields keep their defaults and are never
// reached, since connect throws.
Step connectFails(std::function<std::exception_ptr()> e) {
    return Step{Step::Connect::fails, std::move(e)};
}
// A link that connect gives, then a run with the given outcome. e is only called for a throws run,
// and lasts only delays the outcome.
Step runs(bool reach, Step::Run r, std::function<std::exception_ptr()> e = {}, milliseconds lasts = {}) {
    return Step{Step::Connect::gives, std::move(e), reach, r, lasts};
}

// Each connect call consumes one Step and records its time. runOnce then plays the same Step's run
// through runIndex_, so one Step is one whole attempt.
class ScriptedSession : public SessionBase {
  public:
    // withClock routes every wait the base arms through the virtual clock, so no back-off takes
    // real time.
    ScriptedSession(std::vector<Step> script, VirtualClock& clock, Options options)
        : SessionBase([this] { return nextLink(); }, SessionNotices::english(), withClock(options, clock)),
          script_(std::move(script)), clock_(clock) {}

    void write(const QByteArray&) override {}
    void resize(int c, int r) override { storeSize(c, r); }
    // Lets a test push output into the session with or without the replay mark.
    void say(const QByteArray& bytes, bool replay = false) { emitOutput(bytes, replay); }
    // Lets a test report connected from outside runOnce, for a run whose Step does not set it.
    void becomeConnected() { setState(LinkState::connected); }

    // Every link given, in order, kept so that close counts can be checked after the session ends.
    std::vector<std::shared_ptr<FakeLink>> links;
    // The virtual time of every connect call, failed or not; consecutive differences are the waits
    // between attempts.
    std::vector<milliseconds> attemptTimes;
    std::shared_ptr<Wake> connectGate; // set while a hanging connect waits
    std::shared_ptr<Wake> runGate;     // set while a run waits for the test

  protected:
    // Plays the run of the Step that nextLink picked for this attempt; at() throws if the index
    // has no Step.
    QCoro::Task<bool> runOnce(SessionLink& link) override {
        const Step step = script_.at(runIndex_);
        // reachConnected false models a run that fails or returns before the session reports
        // connected.
        if (step.reachConnected) setState(LinkState::connected);
        if (step.lasts.count() > 0) {
            // The local pointer is the wake's only owner, so if this coroutine is destroyed
            // mid-wait the timer expires and the clock drops it.
            const std::shared_ptr<Wake> lasting = clock_.arm(step.lasts);
            co_await *lasting;
        }
        switch (step.run) {
        case Step::Run::returnsFalse:
            co_return false;
        case Step::Run::returnsTrue:
            co_return true;
        case Step::Run::throws:
            std::rethrow_exception(step.error());
        // Waits on the link's own lost wake. runGate exposes it so a test can lose the link, and
        // FakeLink::close fires the same wake. Returning false marks the run as not over for good,
        // so the loop reconnects.
        case Step::Run::waitsForLoss: {
            auto lost = static_cast<FakeLink&>(link).lost;
            runGate = lost;
            co_await *lost;
            co_return false;
        }
        }
        co_return false;
    }

  private:
    // The lambda captures the clock by reference, so the clock must outlive the session; Harness
    // declares it first for that reason.
    static Options withClock(Options o, VirtualClock& clock) {
        o.clock = [&clock](milliseconds d) { return clock.arm(d); };
        return o;
    }
    // The time is recorded before anything can throw, so failed attempts and the one past the
    // script's end are counted too.
    QCoro::Task<std::shared_ptr<SessionLink>> nextLink() {
        attemptTimes.push_back(clock_.now());
        // An attempt past the last Step throws runtime_error instead of reading past the script.
        if (attemptTimes.size() > script_.size()) throw std::runtime_error("script exhausted");
        runIndex_ = attemptTimes.size() - 1;
        const Step step = script_[runIndex_];
        // A failing connect throws before any link exists, so this attempt has nothing to close.
        if (step.connect == Step::Connect::fails) std::rethrow_exception(step.error());
        // A hanging connect waits on connectGate until the test fires it; the link is created only
        // afterwards.
        if (step.connect == Step::Connect::hangs) {
            connectGate = std::make_shared<Wake>();
            co_await *connectGate;
        }
        auto link = std::make_shared<FakeLink>();
        links.push_back(link);
        co_return link;
    }

    std::vector<Step> script_;
    VirtualClock& clock_;
    // Zero-based index of the current attempt's Step, shared by nextLink and runOnce.
    size_t runIndex_ = 0;
};

// Owns a clock and a session and records the session's states, log and finish. Its callbacks
// capture this, so a Harness must stay where it was built.
struct Harness {
    // Declared before session so it is destroyed after it, which keeps the reference captured in
    // withClock valid.
    VirtualClock clock;
    QStringList log;
    std::vector<LinkState> states;
    bool finished = false;
    // Set if any state change arrives after finished; every case expects none.
    bool stateAfterFinish = false;
    std::shared_ptr<ScriptedSession> session;

    // Shipping is off by default, so ship ticks arm no timers that would interleave with the
    // back-off waits.
    explicit Harness(std::vector<Step> script, SessionOptions options = noShipping()) {
        options.log = [this](const QString& line) { log << line; };
        session = std::make_shared<ScriptedSession>(std::move(script), clock, options);
        QObject::connect(session.get(), &SessionBase::stateChanged, [this](LinkState s) {
            states.push_back(s);
            if (finished) stateAfterFinish = true;
        });
        QObject::connect(session.get(), &SessionBase::finished, [this] { finished = true; });
    }
    static SessionOptions noShipping() {
        SessionOptions o;
        o.shipping = false;
        return o;
    }
    // Runs the script through its waits, at most `limit` of them.
    void runToEnd(int limit = 50) {
        // Fires one timer at a time until the session finishes, no timer is held, or limit timers
        // have fired; the limit stops a script that never ends.
        session->start();
        while (!finished && limit-- > 0 && clock.fireNext()) {
        }
    }
    // Gaps between consecutive attempts: attempt times of 0, 500 and 1500 ms give waits of 500 and
    // 1000 ms.
    std::vector<milliseconds> waits() const {
        std::vector<milliseconds> out;
        for (size_t i = 1; i < session->attemptTimes.size(); ++i)
            out.push_back(session->attemptTimes[i] - session->attemptTimes[i - 1]);
        return out;
    }
    // Each link given must have been closed exactly once, whatever the outcome of its run.
    void expectEveryLinkClosedOnce() const {
        for (size_t i = 0; i < session->links.size(); ++i)
            EXPECT_EQ(session->links[i]->closes, 1) << "link " << i;
    }
};

using S = LinkState;

// Each case scripts whole attempts and compares the state changes, the gaps between attempts and
// the exact log.
TEST(SessionBaseLoop, OutcomeScriptsGiveStatesWaitsAndLog) {
    // The unreachable refusal shared by several cases.
    const auto refused = err<SshError>(SshErrorKind::unreachable, "refused");
    struct Case {
        const char* name;
        std::vector<Step> script;
        std::vector<LinkState> states;
        std::vector<milliseconds> waits;
        QStringList log;
    };
    // Seven attempt and error pairs, for attempts 0 through 6.
    const QStringList sixRefusals = [] {
        QStringList l;
        for (int i = 0; i < 7; ++i)
            l << QStringLiteral("connect attempt=%1").arg(i)
              << QStringLiteral("connect/run error SshError: refused");
        return l;
    }();
    // Attempts that never connect wait 500 ms, then double up to a 10 s cap. A run connected for
    // at least 10 s restarts the count: after 9999 ms the next wait is 1000 ms, after 10000 ms it
    // is 500 ms, and the logged attempt number starts again at 1.
    std::vector<Case> cases = {
        {"seven refusals back off up to 10 s, then a rejected login ends it",
         {connectFails(refused), connectFails(refused), connectFails(refused), connectFails(refused),
          connectFails(refused), connectFails(refused), connectFails(refused),
          connectFails(err<AuthRejected>("denied"))},
         {S::ended},
         {500ms, 1000ms, 2000ms, 4000ms, 8000ms, 10000ms, 10000ms},
         sixRefusals +
             QStringList{"connect attempt=7", "auth rejected: denied", "state connecting -> ended"}},
        {"a rejected login at once ends without a wait",
         {connectFails(err<AuthRejected>("denied"))},
         {S::ended},
         {},
         {"connect attempt=0", "auth rejected: denied", "state connecting -> ended"}},
        {"a lost link is retried after 500 ms as attempt 1; a run over for good ends",
         {runs(true, Step::Run::returnsFalse), runs(true, Step::Run::returnsTrue)},
         {S::connected, S::reconnecting, S::connected, S::ended},
         {500ms},
         {"connect attempt=0", "connected", "state connecting -> connected", "link closed, ended=false",
          "state connected -> reconnecting", "connect attempt=1", "connected",
          "state reconnecting -> connected", "link closed, ended=true", "state connected -> ended"}},
        {"runs that never reach connected keep growing the back-off",
         {runs(false, Step::Run::throws, err<SshRequestDenied>(SshErrorKind::channelRefused, "exec refused")),
          runs(false, Step::Run::returnsFalse),
          runs(false, Step::Run::throws, err<SshError>(SshErrorKind::closed, "closed")),
          connectFails(err<TrustDeclined>())},
         {S::reconnecting, S::ended},
         {500ms, 1000ms, 2000ms},
         {"connect attempt=0", "connected", "connect/run error SshRequestDenied: exec refused",
          "state connecting -> reconnecting", "connect attempt=1", "connected", "link closed, ended=false",
          "connect attempt=2", "connected", "connect/run error SshError: closed", "connect attempt=3",
          "trust declined", "state reconnecting -> ended"}},
        {"a run that was connected for 10 s and then threw restarts the back-off",
         {connectFails(refused), connectFails(refused),
          runs(true, Step::Run::throws, err<SshError>(SshErrorKind::protocol, "bad frame"), 10000ms),
          connectFails(err<AuthAborted>("went away")),
          connectFails(err<HostKeyMismatch>("SHA256:a", "SHA256:b"))},
         {S::connected, S::reconnecting, S::ended},
         {500ms, 1000ms, 10500ms, 1000ms},
         {"connect attempt=0", "connect/run error SshError: refused", "connect attempt=1",
          "connect/run error SshError: refused", "connect attempt=2", "connected",
          "state connecting -> connected", "connect/run error SshError: bad frame",
          "state connected -> reconnecting", "connect attempt=1", "connect/run error AuthAborted: went away",
          "connect attempt=2", "host key mismatch: Host key changed: expected SHA256:a, got SHA256:b",
          "state reconnecting -> ended"}},
        {"runs that end before 10 s connected keep growing the back-off; a lost link after one returns "
         "in 500 ms",
         {runs(true, Step::Run::returnsFalse), runs(true, Step::Run::returnsFalse, {}, 9999ms),
          runs(true, Step::Run::throws, err<SshError>(SshErrorKind::closed, "closed")),
          runs(true, Step::Run::returnsFalse, {}, 10000ms), runs(true, Step::Run::returnsFalse),
          runs(true, Step::Run::returnsTrue)},
         {S::connected, S::reconnecting, S::connected, S::reconnecting, S::connected, S::reconnecting,
          S::connected, S::reconnecting, S::connected, S::reconnecting, S::connected, S::ended},
         {500ms, 9999ms + 1000ms, 2000ms, 10000ms + 500ms, 1000ms},
         [] {
             QStringList l;
             // Attempt numbers as logged: the count restarts after the fourth run, which stayed
             // connected for 10000 ms.
             const int attempts[] = {0, 1, 2, 3, 1, 2};
             for (int i = 0; i < 6; ++i) {
                 l << QStringLiteral("connect attempt=%1").arg(attempts[i]) << "connected"
                   << (i ? "state reconnecting -> connected" : "state connecting -> connected");
                 // The third run throws, so it logs its error instead of a link closed line.
                 if (i == 2)
                     l << "connect/run error SshError: closed";
                 else
                     l << QStringLiteral("link closed, ended=%1").arg(i == 5 ? "true" : "false");
                 // Only the last run returns true and ends the session; every other run sends it
                 // back to reconnecting.
                 l << (i == 5 ? "state connected -> ended" : "state connected -> reconnecting");
             }
             return l;
         }()},
    };
    // Each case gets a fresh Harness. An ASSERT failure returns from the whole test and skips the
    // remaining cases.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.script);
        h.runToEnd();
        ASSERT_TRUE(h.finished);
        EXPECT_EQ(h.states, c.states);
        EXPECT_EQ(h.waits(), c.waits);
        EXPECT_EQ(h.log, c.log);
        // The finished signal must be the last word; no state change may follow it.
        EXPECT_FALSE(h.stateAfterFinish);
        EXPECT_EQ(h.session->state(), LinkState::ended);
        h.expectEveryLinkClosedOnce();
    }
}

// Closes the session while it waits on a connect, a run or a back-off timer, then checks that it
// ends after exactly one attempt.
TEST(SessionBaseLoop, CloseDuringEachWaitEndsWithoutAnotherAttempt) {
    enum class Wait { connect, run, backOff };
    struct Case {
        const char* name;
        Wait wait;
        std::vector<Step> script;
        std::vector<LinkState> states;
    };
    const std::vector<Case> cases = {
        {"while connect is pending", Wait::connect, {Step{Step::Connect::hangs}}, {S::ended}},
        {"while the run is going",
         Wait::run,
         {runs(true, Step::Run::waitsForLoss)},
         {S::connected, S::ended}},
        {"during the back-off",
         Wait::backOff,
         {connectFails(err<SshError>(SshErrorKind::unreachable, "refused"))},
         {S::ended}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.script);
        // After start the session must be parked in the case's wait, not finished.
        h.session->start();
        ASSERT_FALSE(h.finished);
        // The close task is kept and awaited below; in the connect case it cannot finish until the
        // gate fires.
        QCoro::Task<void> closing = h.session->close();
        if (c.wait == Wait::connect) {
            // The loop cannot stop before the connect step answers; the link that comes is closed unused.
            EXPECT_FALSE(h.finished);
            // The gate is set only once the hanging connect has begun waiting.
            ASSERT_TRUE(h.session->connectGate);
            h.session->connectGate->fire();
            // The link that arrives after close is never run, so no connected line appears.
            EXPECT_FALSE(h.log.contains(QStringLiteral("connected")));
        }
        nuvrel::test::wait(std::move(closing), 5000);
        EXPECT_TRUE(h.finished);
        EXPECT_EQ(h.states, c.states);
        EXPECT_EQ(h.session->attemptTimes.size(), 1u);
        h.expectEveryLinkClosedOnce();
        // No wait of the session is left armed, and nothing that would start another attempt.
        EXPECT_EQ(h.clock.pending(), 0u);
        // Firing whatever timers are left must not start a second attempt.
        while (h.clock.fireNext()) {
        }
        EXPECT_EQ(h.session->attemptTimes.size(), 1u);
        // Output after the end must go through without failing; the replay-mark test checks that
        // such output reaches no listener.
        h.session->say("late");
    }
}

// Six waits go by: attempts 0 to 6 fail at 0, 500, 1500, 3500, 7500, 15500 and 25500 ms, and the
// 10 s wait before attempt 7 is still pending.
TEST(SessionBaseLoop, NudgeEndsALongBackOffAtOnce) {
    std::vector<Step> script(7, connectFails(err<SshError>(SshErrorKind::unreachable, "refused")));
    script.push_back(connectFails(err<AuthRejected>("denied")));
    Harness h(script);
    h.session->start();
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(h.clock.fireNext());
    // Now waiting out a 10 s back-off before attempt 7.
    ASSERT_EQ(h.session->attemptTimes.size(), 7u);
    const milliseconds before = h.clock.now();
    // The nudge cuts the pending wait short. Attempt 7 runs at once, at the same virtual time, and
    // its rejected login ends the session.
    h.session->nudge();
    EXPECT_EQ(h.session->attemptTimes.size(), 8u);
    EXPECT_EQ(h.session->attemptTimes.back(), before);
    EXPECT_TRUE(h.finished);
    EXPECT_TRUE(h.log.contains(QStringLiteral("nudge in state connecting")));
}

// The run never reaches connected and waits for loss, so the session stays open while output is
// fed.
TEST(SessionBaseLoop, OutputCarriesTheReplayMarkAndStopsAtTheEnd) {
    Harness h({runs(false, Step::Run::waitsForLoss)});
    std::vector<std::pair<QByteArray, bool>> got;
    QObject::connect(h.session.get(), &SessionBase::output,
                     [&](const QByteArray& b, bool replay) { got.emplace_back(b, replay); });
    h.session->start();
    h.session->say("history", true);
    // An empty chunk emits nothing.
    h.session->say("");
    h.session->say("live");
    nuvrel::test::wait(h.session->close(), 5000);
    // Emitted after the close completed, and expected to reach no listener.
    h.session->say("after the end");
    const std::vector<std::pair<QByteArray, bool>> expected{{"history", true}, {"live", false}};
    EXPECT_EQ(got, expected);
}

// Ship ticks every 3 s count only while connected, and only over the link that is live.
TEST(SessionBaseLoop, ShipsEveryThreeSecondsOnlyWhileConnected) {
    SessionOptions o;
    int ships = 0;
    std::vector<SessionLink*> shippedOver;
    o.ship = [&](SessionLink& link) -> QCoro::Task<bool> {
        ++ships;
        shippedOver.push_back(&link);
        co_return true;
    };
    // The run does not set connected itself, so shipping waits for becomeConnected.
    Harness h({Step{Step::Connect::gives, {}, false, Step::Run::waitsForLoss}}, o);
    h.session->start();
    // The 3000 ms tick passes while the state is not yet connected, so nothing ships.
    h.clock.advanceTo(3500ms); // a tick before the session reported running
    EXPECT_EQ(ships, 0);
    h.session->becomeConnected();
    // The ticks at 6000 and 9000 ms ship, two in all.
    h.clock.advanceTo(9500ms);
    EXPECT_EQ(ships, 2);
    // The link is lost: no tick reaches it any more, and shipping never closed it.
    EXPECT_EQ(h.session->links.at(0)->closes, 0);
    // Losing the link ends the run. The script has no second Step, so every later attempt throws
    // in nextLink and no link connects again.
    h.session->runGate->fire();
    h.clock.advanceTo(20000ms);
    EXPECT_EQ(ships, 2);
    // Every ship went over the first link.
    for (SessionLink* l : shippedOver)
        EXPECT_EQ(l, h.session->links.at(0).get());
    nuvrel::test::wait(h.session->close(), 5000);
    EXPECT_EQ(h.clock.pending(), 0u); // the ticks' wait went with the session's end
}

// A ship that returns false is not repeated over the same link, but is asked once more over the
// next link.
TEST(SessionBaseLoop, AServerWithoutTheAgentIsNotAskedAgainOverTheSameLink) {
    SessionOptions o;
    std::vector<SessionLink*> shippedOver;
    o.ship = [&](SessionLink& link) -> QCoro::Task<bool> {
        shippedOver.push_back(&link);
        co_return false; // as when "applog" exits with 127
    };
    Harness h({runs(true, Step::Run::waitsForLoss), runs(true, Step::Run::waitsForLoss)}, o);
    h.session->start();
    // Ticks keep coming for 30 s, yet only one ship is made over the first link.
    h.clock.advanceTo(30000ms);
    ASSERT_EQ(shippedOver.size(), 1u);
    // A new connection may find the agent installed meanwhile: it is asked once more.
    h.session->runGate->fire();
    h.clock.advanceTo(60000ms);
    ASSERT_EQ(h.session->links.size(), 2u);
    ASSERT_EQ(shippedOver.size(), 2u);
    EXPECT_EQ(shippedOver[1], h.session->links[1].get());
    nuvrel::test::wait(h.session->close(), 5000);
}

// backOff(n) doubles from 500 ms and stays at the 10 s cap from n = 5 on; a huge n still gives the
// cap.
TEST(SessionBaseLoop, BackOffFormula) {
    const std::vector<milliseconds> expected{500ms,  1000ms,  2000ms,  4000ms,
                                             8000ms, 10000ms, 10000ms, 10000ms};
    for (int n = 0; n < int(expected.size()); ++n)
        EXPECT_EQ(SessionBase::backOff(n), expected[n]) << n;
    EXPECT_EQ(SessionBase::backOff(1000000), 10000ms);
}

// A notice line is framed by CRLF, a colour code and brackets, with its text as UTF-8 bytes.
// goneFor matches a reason exactly, so a trailing space or an empty reason gives the generic gone
// text.
TEST(SessionNotices, LinesAndGoneReason) {
    EXPECT_EQ(noticeLine(NoticeColour::green, QStringLiteral("reconnected")),
              QByteArray("\r\n\x1b[32m[reconnected]\x1b[0m\r\n"));
    EXPECT_EQ(noticeLine(NoticeColour::yellow, QStringLiteral("ż")),
              QByteArray("\r\n\x1b[33m[\xc5\xbc]\x1b[0m\r\n"));
    const SessionNotices n = SessionNotices::english();
    EXPECT_EQ(n.goneFor(QStringLiteral("history_off")), n.historyOff);
    EXPECT_EQ(n.goneFor(QStringLiteral("history_off ")), n.gone);
    EXPECT_EQ(n.goneFor(QString()), n.gone);
}

} // namespace
