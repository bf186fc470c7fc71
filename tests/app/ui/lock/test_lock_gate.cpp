// The lock gate under the offscreen platform with its own lifecycle source, clock, timers and system
// verification: when it locks, how it opens, and that nothing behind it can be reached while it is shut.
#include "app/core/base/spawn.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/lock/lock_gate.h"
#include "app/ui/lock/pin_entry.h"
#include "app/ui/lock/pin_screens.h"

#include "platform/async/wake.h"
#include "tests/app/support/test_ui_host_fixture.h"
#include "tests/app/ui/lock/lock_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>

namespace {

using namespace hosttest;
using namespace locktest;

// A screen with a field and a button: what the gate must keep out of reach.
struct Behind : QWidget {
    // The field and the button are children of Behind and are deleted with it; the tests type into
    // the field and click the button to see whether anything reaches them while the gate is shut.
    QLineEdit* field = new QLineEdit(this);
    QPushButton* button = new QPushButton(QStringLiteral("behind"), this);
    // Counts only the clicked signals that actually arrive, so tests can compare it with 0 or 1 to
    // tell whether a click went through.
    int clicks = 0;
    Behind() {
        auto* l = new QVBoxLayout(this);
        l->addWidget(field);
        l->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
    }
};

// Members are declared in the order they depend on each other: pin is built from s.secrets, so s
// comes first. window is declared after lifecycle, timers and verifier, so it is destroyed before
// them and takes the gate with it while the gate's pointers to those fakes are still valid.
struct Gate {
    State s;
    PinLock pin{*s.secrets, cheap};
    FakeLifecycle lifecycle;
    ManualTimers timers;
    ScriptedVerification verifier;
    // A wall-clock value in milliseconds that the gate reads through nowMs; tests move it by hand,
    // for example away(60'000) adds one minute.
    int64_t now = 1'700'000'000'000;
    int resets = 0;
    std::unique_ptr<QWidget> window;
    // Both stay null until show() creates them inside window.
    Behind* behind = nullptr;
    LockGate* gate = nullptr;

    // The constructor only writes the settings and, for the PIN method with withRecord set, stores
    // the numeric PIN 1234. Nothing is shown until show(), so a test can still script the verifier
    // or store a different record, as the system-method test does.
    Gate(bool appLock, const QString& method, int64_t lockAfter = 60, bool withRecord = true) {
        AppSettings& st = s.state->settings();
        st.appLock = appLock;
        st.lockMethod = method;
        st.lockAfter = lockAfter;
        // The set is run to completion here, so the record exists before the gate first reads it.
        if (withRecord && method == "pin") nuvrel::test::wait(pin.set("1234", true));
    }
    void show() {
        window = std::make_unique<QWidget>();
        behind = new Behind;
        LockGate::Options o;
        o.lifecycle = &lifecycle;
        // The lambda captures this, so the gate sees the live value of now: any change to g.now
        // after show() counts at the next lifecycle change.
        o.nowMs = [this] { return now; };
        o.verifier = &verifier;
        // The starter captures &timers, so every timer the gate starts is added to timers.started
        // and runs only when fireLast is called.
        o.startTimer = timers.starter();
        gate = new LockGate(
            s.state->settings(), pin,
            [this]() -> QCoro::Task<void> {
                ++resets;
                co_return;
            },
            behind, std::move(o), window.get());
        auto* l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(gate);
        window->resize(600, 500);
        window->show();
        // The window must be active and exposed before any focus check means anything; the
        // exposure wait fails the test if the window never shows.
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Lets queued work run, such as the system prompt the gate opens by itself after show (the
        // system-method test expects exactly one prompt right after show()).
        drain();
    }
    // Walks through one absence: inactive, hidden, then the clock moves by ms, then resumed. The
    // clock moves only between leaving and returning, so the gate measures exactly ms away;
    // away(60'000) with lockAfter 60 locks, as the time-away table shows.
    void away(int64_t ms) {
        lifecycle.go(LifecycleState::inactive);
        lifecycle.go(LifecycleState::hidden); // further changes while away change nothing
        now += ms;
        lifecycle.go(LifecycleState::resumed);
        drain();
    }
    // Each cast returns null when the current lock screen is of the other kind or absent, so the
    // two also serve as checks of which screen is showing.
    PinLockScreen* pinScreen() const { return qobject_cast<PinLockScreen*>(gate->lockScreen()); }
    SystemLockScreen* systemScreen() const { return qobject_cast<SystemLockScreen*>(gate->lockScreen()); }
};

// Types the text key by key and presses Return, as a user submits; the check that follows runs
// asynchronously, so callers then wait with qWaitFor.
void typeAndEnter(QWidget* field, const QString& text) {
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

TEST(LockGate, PinMethodStartsOnThePinScreenAndKeepsEverythingBehindItOutOfReach) {
    useLanguage("en");
    Gate g(true, "pin");
    g.show();
    // With the lock on and the PIN method, the gate is already locked at the first show, before
    // any absence.
    ASSERT_TRUE(g.gate->isLocked());
    ASSERT_NE(g.pinScreen(), nullptr);
    EXPECT_EQ(g.verifier.prompts, 0) << "no system prompt with the PIN method";
    // The PIN field holds the focus right after show, so typing goes straight to it.
    EXPECT_EQ(QApplication::focusWidget(), g.pinScreen()->entry()->field());

    // Focus, keys and clicks do not reach the screens behind the lock.
    g.behind->field->setFocus();
    // The field sits behind the lock and is not visible (checked below), so setFocus leaves the
    // focus elsewhere.
    EXPECT_NE(QApplication::focusWidget(), g.behind->field);
    QTest::keyClicks(g.behind->field, "typed");
    EXPECT_EQ(g.behind->field->text(), "");
    QTest::mouseClick(g.behind->button, Qt::LeftButton);
    EXPECT_EQ(g.behind->clicks, 0);
    EXPECT_FALSE(g.behind->isVisible());
    // Tab from the PIN field never lands behind the lock either.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(g.behind->isAncestorOf(QApplication::focusWidget()));
    }

    // The spy counts lockedChanged from this point on; exactly one emission is expected, for the
    // unlock.
    QSignalSpy opened(g.gate, &LockGate::lockedChanged);
    typeAndEnter(g.pinScreen()->entry()->field(), "1234");
    // The PIN check runs asynchronously, so the test polls for up to 10 s until the gate opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !g.gate->isLocked(); }, 10000));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_TRUE(g.behind->isVisible());
    QTest::keyClicks(g.behind->field, "typed");
    EXPECT_EQ(g.behind->field->text(), "typed");
}

// Rows give lockAfter in seconds and the time away in milliseconds. 59'999 ms against 60 s stays
// open, and exactly 60'000 ms locks, so reaching the grace time counts. A lockAfter of -5 starts a
// 0 ms timer, and coming back after 0 ms locks.
TEST(LockGate, TimeAwayTable) {
    const struct {
        const char* name;
        int64_t lockAfter;
        int64_t awayMs;
        bool timerFires; // the lock timer runs out while away
        bool locked;
    } cases[] = {
        {"back before the grace time", 60, 59'999, false, false},
        {"back at the grace time", 60, 60'000, false, true},
        {"back after it", 300, 301'000, false, true},
        {"the timer runs out while away", 60, 61'000, true, true},
        {"zero: the timer fires at once", 0, 0, true, true},
        {"a negative delay counts as zero", -5, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row builds a fresh Gate, so timers.started begins empty and index 0 is the timer of
        // this absence.
        Gate g(true, "pin", c.lockAfter);
        g.show();
        // The gate is unlocked first, so any lock afterwards can only come from the absence.
        typeAndEnter(g.pinScreen()->entry()->field(), "1234");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !g.gate->isLocked(); }, 10000));
        g.lifecycle.go(LifecycleState::inactive);
        ASSERT_EQ(g.timers.started.size(), 1u);
        // The expected delay is max(0, lockAfter) seconds in ms: 300 gives 300'000 ms and -5 gives
        // 0 ms.
        EXPECT_EQ(g.timers.started[0]->after,
                  std::chrono::milliseconds(std::max<int64_t>(0, c.lockAfter) * 1000));
        // Going to paused after inactive must not start a second timer.
        g.lifecycle.go(LifecycleState::paused);
        EXPECT_EQ(g.timers.started.size(), 1u) << "one timer per absence";
        if (c.timerFires) {
            // Firing by hand stands for the timer running out while the app is away; the gate must
            // lock at once, before it is resumed.
            ASSERT_TRUE(g.timers.fireLast());
            EXPECT_TRUE(g.gate->isLocked()) << "locked while still away";
        }
        // Only the clock given through nowMs moves; the manual timers do not advance with it, so
        // rows without timerFires are decided by the elapsed time checked on return.
        g.now += c.awayMs;
        g.lifecycle.go(LifecycleState::resumed);
        drain();
        // Returning destroys the timer's handle, and Handle's destructor marks the timer as
        // cancelled.
        EXPECT_TRUE(g.timers.started[0]->cancelled) << "coming back ends the timer";
        EXPECT_EQ(g.gate->isLocked(), c.locked);
        // With the PIN method, a locked gate must show the PIN screen, and an open gate shows
        // none.
        EXPECT_EQ(g.pinScreen() != nullptr, c.locked);
    }
}

TEST(LockGate, TurningTheLockOnDoesNotLockAtOnceAndOffShowsTheAppAtOnce) {
    Gate g(false, "pin");
    g.show();
    EXPECT_FALSE(g.gate->isLocked());
    g.lifecycle.go(LifecycleState::inactive);
    // With appLock false, going inactive starts no timer.
    EXPECT_TRUE(g.timers.started.empty()) << "no lock, no timer";
    g.lifecycle.go(LifecycleState::resumed);

    // Turning the lock on through a settings update does not lock at once; only a later absence
    // does.
    nuvrel::test::wait(g.s.state->settings().update([](AppSettings& v) { v.appLock = true; }));
    drain();
    EXPECT_FALSE(g.gate->isLocked());
    // 60'000 ms equals the default lockAfter of 60 s, which locks, as in the time-away table.
    g.away(60'000);
    EXPECT_TRUE(g.gate->isLocked()) << "the next absence does";

    // Turning the lock off while locked opens the gate and shows the screen behind it without any
    // PIN.
    nuvrel::test::wait(g.s.state->settings().update([](AppSettings& v) { v.appLock = false; }));
    drain();
    EXPECT_FALSE(g.gate->isLocked());
    EXPECT_TRUE(g.behind->isVisible());
}

TEST(LockGate, SystemMethodPromptsAfterTheFirstFrameAndOnEveryReturnWhileLocked) {
    useLanguage("en");
    Gate g(true, "system");
    // One Refused answer is scripted; once the script is empty verify answers Refused anyway, so
    // every later prompt also stays locked until a new script is set.
    g.verifier.outcomes = {Outcome::Refused};
    g.show();
    EXPECT_EQ(g.verifier.prompts, 1) << "asked by itself once the window is drawn";
    EXPECT_EQ(g.verifier.reasons.value(0), "Unlock Nuvrel SSH");
    // Records the keep flag passed to verify on the first prompt, which must be true.
    EXPECT_EQ(g.verifier.keptAcrossBackground.at(0), true);
    ASSERT_TRUE(g.gate->isLocked()) << "a cancelled prompt stays locked";
    ASSERT_NE(g.systemScreen(), nullptr);

    // Clicking Unlock starts a new prompt; drain lets the verify coroutine finish.
    QTest::mouseClick(g.systemScreen()->unlockButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(g.verifier.prompts, 2) << "\"Unlock\" asks again";
    EXPECT_TRUE(g.gate->isLocked());

    // While a prompt is open, the focus it takes is no time away, and a second prompt does not open.
    g.verifier.hold = true;
    g.verifier.outcomes = {Outcome::Verified};
    // Coming back while locked, even after only 10 ms away, opens the third prompt.
    g.away(10);
    EXPECT_EQ(g.verifier.prompts, 3);
    // prompting() stays true while that verify call is suspended.
    ASSERT_TRUE(g.gate->prompting());
    const size_t timers = g.timers.started.size();
    // The inactive state that the prompt's own window causes must not start a lock timer, so the
    // count stays unchanged.
    g.lifecycle.go(LifecycleState::inactive);
    EXPECT_EQ(g.timers.started.size(), timers);
    // Clicking Unlock while a prompt is open does not start a second one: prompts stays at 3.
    QTest::mouseClick(g.systemScreen()->unlockButton(), Qt::LeftButton);
    EXPECT_EQ(g.verifier.prompts, 3);
    // release fires the Wake; the held verify then takes Verified from the script, and after drain
    // the gate is open and no longer prompting.
    g.verifier.release();
    drain();
    EXPECT_FALSE(g.gate->isLocked());
    EXPECT_FALSE(g.gate->prompting());
}

// A system that cannot verify: the stored PIN opens the gate; without one the gate says so and offers to
// set a PIN, which then keeps the lock on. Never a lock-out, and never the reset as the only way in.
TEST(LockGate, SystemThatCannotVerifyOffersThePinNeverALockOut) {
    useLanguage("en");
    // Runs once with a stored PIN and once without; each pass builds a fresh Gate, and with the
    // system method the constructor stores no record.
    for (const bool withPin : {true, false}) {
        SCOPED_TRACE(withPin);
        Gate g(true, "system");
        // The PIN stored here is not 1234, so only the record set in this pass can open the gate.
        if (withPin) nuvrel::test::wait(g.pin.set("4321", true));
        g.verifier.outcomes = {Outcome::Unavailable};
        g.show();
        ASSERT_TRUE(g.gate->isLocked());
        if (withPin) {
            PinLockScreen* screen = g.pinScreen();
            ASSERT_NE(screen, nullptr) << "the PIN screen instead of a button that can never work";
            // The PIN screen opens on the entry itself, not on the reset question.
            EXPECT_FALSE(screen->confirmingReset());
            typeAndEnter(screen->entry()->field(), "4321");
            ASSERT_TRUE(QTest::qWaitFor([&] { return !g.gate->isLocked(); }, 10000));
            continue;
        }
        SystemLockScreen* screen = g.systemScreen();
        ASSERT_NE(screen, nullptr) << "offered a PIN, not sent to the reset";
        // The notice and the set-PIN button are found by object name; the notice must show while
        // the Unlock button is hidden.
        auto* text = screen->findChild<QLabel*>("systemUnlockUnavailable");
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isVisible());
        EXPECT_EQ(text->text(), "System unlock is not available on this computer — set an app PIN instead.");
        EXPECT_FALSE(screen->unlockButton()->isVisible());
        auto* setPin = screen->findChild<QPushButton*>("systemSetPin");
        ASSERT_NE(setPin, nullptr);
        ASSERT_TRUE(setPin->isVisible());
        QTest::mouseClick(setPin, Qt::LeftButton);
        drain();
        // The dialog is searched among the window's children and must be visible above the lock.
        auto* dialog = g.window->findChild<SetPinDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible()) << "above the lock, where it can be used";
        QTest::keyClicks(dialog->first(), "2580");
        QTest::keyClicks(dialog->repeat(), "2580");
        // Saving 2580 opens the gate, switches lockMethod to "pin" and keeps appLock on, all
        // without the reset.
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !g.gate->isLocked(); }, 10000));
        EXPECT_EQ(g.s.state->settings().lockMethod, "pin");
        EXPECT_TRUE(g.s.state->settings().appLock) << "the lock stays on, now with the PIN";
        EXPECT_EQ(g.resets, 0);
        // One hour away locks again on the PIN screen, and the new PIN opens it.
        g.away(3'600'000);
        ASSERT_TRUE(g.gate->isLocked());
        ASSERT_NE(g.pinScreen(), nullptr);
        typeAndEnter(g.pinScreen()->entry()->field(), "2580");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !g.gate->isLocked(); }, 10000));
    }
}

TEST(LockGate, ActionsFromOutsideWaitUntilTheGateOpens) {
    Gate g(true, "pin");
    g.show();
    QStringList ran;
    // One callback is queued before the loop and pendingLimit + 2 in it, so three more than the
    // limit are queued while locked.
    g.gate->whenUnlocked([&] { ran << "link"; });
    for (int i = 0; i < LockGate::pendingLimit + 2; ++i)
        g.gate->whenUnlocked([&ran, i] { ran << QString::number(i); });
    EXPECT_TRUE(ran.isEmpty());
    typeAndEnter(g.pinScreen()->entry()->field(), "1234");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !g.gate->isLocked(); }, 10000));
    // With limit L and L + 3 queued, exactly L run once the gate opens, and the last to run is the
    // newest, L + 1.
    ASSERT_EQ(ran.size(), LockGate::pendingLimit) << "a bounded queue: the oldest go first";
    EXPECT_EQ(ran.last(), QString::number(LockGate::pendingLimit + 1));
    g.gate->whenUnlocked([&] { ran << "now"; });
    // Once open, whenUnlocked runs the callback before it returns.
    EXPECT_EQ(ran.last(), "now") << "an open gate runs it at once";
}

TEST(LockGate, DialogsOfTheScreensBehindStayBehindIt) {
    Gate g(false, "pin");
    g.show();
    // Makes Behind the host of dialogs opened from it, so showDialogAny places the dialog over
    // Behind, inside the gate.
    kit::markOverlayHost(g.behind); // as the navigator is: its dialogs open over it
    auto* dialog = new kit::Dialog(QStringLiteral("from behind"));
    // spawn starts the dialog coroutine without waiting for it; drain lets the dialog show.
    spawn(kit::showDialogAny(g.behind, dialog));
    drain();
    ASSERT_TRUE(dialog->isVisible());
    // lock() is called while appLock is still false; the lock is then turned on in settings, and
    // the gate must end up locked with the dialog from behind hidden.
    g.gate->lock();
    nuvrel::test::wait(g.s.state->settings().update([](AppSettings& v) { v.appLock = true; }));
    drain();
    ASSERT_TRUE(g.gate->isLocked());
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace

namespace {

// Secrets whose reads can be held: a PIN check then stays at its first step until released.
class HeldSecrets : public SecretStore {
  public:
    // inner keeps the actual records; HeldSecrets only delays reads.
    nuvrel::test::MemorySecrets inner;
    bool hold = false;

    // With hold set, each read parks on its own Wake, kept in wakes_ so that every held read can
    // be released together; writes and removes pass straight through to inner.
    QCoro::Task<std::optional<QString>> read(QString name) override {
        if (hold) {
            auto wake = std::make_shared<nuvrel::async::Wake>();
            wakes_.push_back(wake);
            co_await *wake;
        }
        co_return co_await inner.read(std::move(name));
    }
    QCoro::Task<void> write(QString name, QString value) override {
        return inner.write(std::move(name), std::move(value));
    }
    QCoro::Task<void> remove(QString name) override { return inner.remove(std::move(name)); }
    // True while at least one read is parked; release() empties the list.
    bool holding() const { return !wakes_.empty(); }
    void release() {
        hold = false;
        // hold is cleared first and the wakes are moved out before firing, so a resumed read that
        // starts another read neither parks again nor changes the vector being looped over.
        for (auto& wake : std::exchange(wakes_, {}))
            wake->fire();
    }

  private:
    std::vector<std::shared_ptr<nuvrel::async::Wake>> wakes_;
};

} // namespace

// A click on the lock screen while the PIN is being checked was aimed at the screen about to show: it
// reaches the button it was made over once the gate opens. During a wrong PIN's check it reaches nothing.
TEST(LockGate, AClickWhileThePinIsCheckedReachesTheScreenBehindOnceOpen) {
    useLanguage("en");
    State s;
    AppSettings& st = s.state->settings();
    st.appLock = false; // open at first, so that the screen behind is laid out where it shows
    st.lockMethod = "pin";
    HeldSecrets secrets;
    PinLock pin{secrets, cheap};
    nuvrel::test::wait(pin.set("1234", true));
    FakeLifecycle lifecycle;
    QWidget window;
    auto* behind = new Behind;
    LockGate::Options o;
    o.lifecycle = &lifecycle;
    // Only the lifecycle is set in the options: no clock, timers or verifier are given.
    auto* gate = new LockGate(
        st, pin, []() -> QCoro::Task<void> { co_return; }, behind, std::move(o), &window);
    auto* l = new QVBoxLayout(&window);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(gate);
    window.resize(600, 500);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drain();
    // The button's centre is taken in window coordinates while the gate is open, so the later
    // click aims where the button will show.
    const QPoint button = behind->button->mapTo(&window, behind->button->rect().center());
    // The setting is written directly rather than through update; lock() then locks at once.
    st.appLock = true;
    gate->lock();

    // A wrong PIN first, then the right one; the wrong pass ends by unlocking with 1234 and
    // locking again, so the second pass also starts locked.
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right);
        ASSERT_TRUE(gate->isLocked());
        auto* screen = qobject_cast<PinLockScreen*>(gate->lockScreen());
        ASSERT_TRUE(screen);
        drain();
        // With hold set, the check's read of the record parks, so the entry stays busy.
        secrets.hold = true;
        typeAndEnter(screen->entry()->field(), right ? "1234" : "9999");
        ASSERT_TRUE(secrets.holding() && screen->entry()->busy()) << "the check waits for its record";
        // The click goes to the window at the button's spot while the lock screen still covers it,
        // so clicks must stay 0.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button);
        EXPECT_EQ(behind->clicks, 0);
        // Resumes the parked read, and the check then finishes.
        secrets.release();
        if (!right) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->entry()->busy(); }, 10000));
            ASSERT_TRUE(gate->isLocked());
            typeAndEnter(screen->entry()->field(), "1234");
            ASSERT_TRUE(QTest::qWaitFor([&] { return !gate->isLocked(); }, 10000));
            drain();
            // After the wrong check, opening with the right PIN must not deliver the click made
            // during the wrong check.
            EXPECT_EQ(behind->clicks, 0) << "the click of the wrong PIN's check went through";
            gate->lock();
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !gate->isLocked(); }, 10000));
        // After the right PIN, the click made during its check reaches the button after the gate
        // opens; the test waits up to 3 s, then drains to confirm it arrived only once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return behind->clicks == 1; }, 3000))
            << "waited for the click to reach the button behind";
        drain();
        EXPECT_EQ(behind->clicks, 1);
    }
}
