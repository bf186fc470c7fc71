// The PIN entry, the lock screen and the PIN dialogs as widgets: what the fields take, the validation
// texts, the lock-out countdown, and what the dialogs store.
#include "app/core/base/spawn.h"
#include "app/ui/lock/pin_entry.h"
#include "app/ui/lock/pin_screens.h"

#include "tests/app/support/test_gate.h"
#include "tests/app/support/test_ui_host_fixture.h"
#include "tests/app/ui/lock/lock_test_support.h"

#include <QPointer>
#include <QProgressBar>

namespace {

using namespace hosttest;
using namespace locktest;
using std::chrono::milliseconds;

// Partial seconds round up: 59'200 ms becomes 60 s, shown as "1 min", and 119'001 becomes 120 s,
// shown as "2 min", while 1 ms shows "1 s". Whole minutes drop the seconds ("2 min"), and minutes
// are never folded into hours: 3'600'000 shows "60 min".
TEST(PinScreens, FormatWaitTable) {
    const struct {
        int64_t ms;
        const char* shown;
    } cases[] = {
        {0, "0 s"},
        {1, "1 s"},
        {30'000, "30 s"},
        {59'200, "1 min"},
        {59'000, "59 s"},
        {61'000, "1 min 1 s"},
        {90'000, "1 min 30 s"},
        {120'000, "2 min"},
        {3'600'000, "60 min"},
        {119'001, "2 min"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatWait(milliseconds(c.ms)), c.shown) << c.ms;
}

// A numeric field keeps digits only and stops at eight: from "12a3b456789x" it keeps 12345678 and
// drops the letters and the ninth digit.
TEST(PinScreens, NumericFieldTakesAtMostEightDigitsAndNothingElse) {
    SecretField pin(true);
    QTest::keyClicks(&pin, "12a3b456789x");
    EXPECT_EQ(pin.text(), "12345678");
    EXPECT_EQ(pin.echoMode(), QLineEdit::Password);
    // A non-numeric field takes spaces, symbols and more than eight digits.
    SecretField password(false);
    QTest::keyClicks(&password, "pass 123456789!");
    // The result keeps the leading space and the non-ASCII letters.
    password.insert(QString::fromUtf8(" zażółć")); // typed through an input method, past the same checks
    EXPECT_EQ(password.text(), QString::fromUtf8("pass 123456789! zażółć"));
}

// A store whose reads wait for the test, like a keyring that answers a moment after the screen is shown.
class SlowSecrets final : public SecretStore {
  public:
    // The map is the whole store: read, write and remove all work on it directly.
    std::map<QString, QString> values;
    // Each read waits on answer until the test fires it; writes and removes never wait.
    nuvrel::test::Gate answer;
    QCoro::Task<std::optional<QString>> read(QString name) override {
        co_await answer.wait();
        auto it = values.find(name);
        // A name that is not stored reads as nullopt.
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<void> write(QString name, QString value) override {
        values[name] = value;
        co_return;
    }
    QCoro::Task<void> remove(QString name) override {
        values.erase(name);
        co_return;
    }
};

// Builds a PIN lock with two hand-moved clocks, wall and steady, and an entry that reads the
// steady one, so the lock-out countdown moves only when the test adds to steadyMs.
struct Entry {
    State s;
    int64_t wallMs = 1'700'000'000'000;
    int64_t steadyMs = 5'000;
    // The clock lambdas read wallMs and steadyMs live; both are declared before pin, so they are
    // set before pin is built.
    PinLock pin{*s.secrets, cheap, PinLock::Clock{[this] { return wallMs; }, [this] { return steadyMs; }}};
    std::unique_ptr<kit::Screen> screen;
    PinEntry* entry = nullptr;
    int unlocked = 0;

    // The record is stored at construction: the numeric "2468", or the password "secret!" when
    // numeric is false.
    explicit Entry(bool numeric = true) {
        nuvrel::test::wait(pin.set(numeric ? "2468" : "secret!", numeric));
    }
    void show() {
        screen = std::make_unique<kit::Screen>();
        // The entry's own clock also reads steadyMs, so the entry and the lock agree on the time
        // left.
        entry = new PinEntry(pin, false, screen.get(), [this] { return steadyMs; });
        auto* l = new QVBoxLayout(screen.get());
        l->addWidget(entry);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        QObject::connect(entry, &PinEntry::unlocked, [this] { ++unlocked; });
        drain();
    }
    // Types, presses Return, waits until the check is no longer busy, then drains, so the check's
    // results are visible by the time it returns.
    void enter(const QString& text) {
        QTest::keyClicks(entry->field(), text);
        QTest::keyClick(entry->field(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !entry->busy(); }, 10000));
        drain();
    }
    // Returns an empty string while the label is hidden, so text left over in a hidden label never
    // counts.
    QString error() const {
        return entry->errorLabel()->isVisible() ? entry->errorLabel()->text() : QString();
    }
};

// Typing starts before the record has been read: a password's letters are taken at once, and a PIN
// typed meanwhile stays once the record says it is a PIN.
TEST(PinScreens, TypingBeforeTheRecordIsReadIsKept) {
    useLanguage("en");
    const struct {
        const char* name;
        bool numeric;
        const char* secret;
        const char* early; // typed before the record is read
        const char* rest;  // typed after
    } cases[] = {
        {"password", false, "secret!", "sec", "ret!"},
        {"PIN", true, "2468", "24", "6x8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlowSecrets store;
        PinLock pin(store, cheap);
        store.answer.fire();
        nuvrel::test::wait(pin.set(c.secret, c.numeric));
        store.answer = {};
        kit::Screen screen;
        auto* entry = new PinEntry(pin, false, &screen);
        auto* l = new QVBoxLayout(&screen);
        l->addWidget(entry);
        screen.show();
        QApplication::setActiveWindow(&screen);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        int unlocked = 0;
        QObject::connect(entry, &PinEntry::unlocked, [&] { ++unlocked; });
        entry->field()->setFocus();
        // Typed while the record is still unread: the field must keep "24" or "sec" without yet
        // knowing which kind the record is.
        QTest::keyClicks(entry->field(), c.early);
        EXPECT_EQ(entry->field()->text(), c.early) << "refused while the record was being read";
        // Lets the record's read finish; from then on the field filters by the kind of record.
        store.answer.fire();
        drain();
        // For the PIN row, "6x8" adds only 6 and 8, which gives 2468: the x is dropped once the
        // field is numeric.
        QTest::keyClicks(entry->field(), c.rest);
        EXPECT_EQ(entry->field()->text(), c.secret);
        EXPECT_EQ(entry->fieldLabel()->text(), c.numeric ? "PIN" : "Password");
        QTest::keyClick(entry->field(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return unlocked == 1; }, 10000));
    }
}

TEST(PinScreens, WrongEntriesEmptyTheFieldAndLockOutWithACountdown) {
    useLanguage("en");
    Entry e;
    e.show();
    EXPECT_EQ(e.entry->fieldLabel()->text(), "PIN");
    EXPECT_EQ(e.entry->unlockButton()->text(), "Unlock");

    // Return on an empty field starts no check and writes no fail counter to the store.
    QTest::keyClick(e.entry->field(), Qt::Key_Return);
    drain();
    EXPECT_FALSE(e.entry->busy()) << "Enter on an empty field does nothing";
    EXPECT_EQ(e.s.secrets->values.count("app_pin_fails"), 0u);

    // Four wrong PINs each empty the field, keep the focus on it and show the plain error, with no
    // lock-out yet.
    for (int i = 1; i <= 4; ++i) {
        e.enter("1111");
        EXPECT_EQ(e.entry->field()->text(), "");
        EXPECT_EQ(QApplication::focusWidget(), e.entry->field()) << "ready for the next try";
        EXPECT_EQ(e.error(), "Wrong PIN or password");
    }
    e.enter("1111"); // the fifth: 30 s
    EXPECT_EQ(e.error(), "Too many attempts — try again in 30 s");
    // During the lock-out both the field and the button are disabled.
    EXPECT_FALSE(e.entry->field()->isEnabled());
    EXPECT_FALSE(e.entry->unlockButton()->isEnabled());

    // 28.5 s of the 30 s pass on the steady clock, leaving 1.5 s, which shows as "2 s" because
    // partial seconds round up.
    e.steadyMs += 28'500;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return e.error() == QString("Too many attempts — try again in 2 s"); }, 2000));
    // Both clocks move by the rest of the lock-out: the steady clock to 30 s after the fifth try
    // and the wall clock by 30 s.
    e.steadyMs += 1'500;
    e.wallMs += 30'000;
    // The countdown updates on its own, so the field is enabled again within 2 s of real time,
    // with zero remaining and the focus back on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.entry->field()->isEnabled(); }, 2000));
    EXPECT_EQ(e.entry->remaining(), milliseconds(0));
    EXPECT_EQ(QApplication::focusWidget(), e.entry->field());

    // The right PIN unlocks and clears the stored fail counter.
    e.enter("2468");
    EXPECT_EQ(e.unlocked, 1);
    EXPECT_EQ(e.s.secrets->values.count("app_pin_fails"), 0u);
}

// The lock screen's column is centred: the error that appears under the field after a wrong PIN, and the
// lock-out text after it, leave the field where it was.
TEST(PinScreens, TheLockScreensColumnStaysPutWhenTheErrorAppears) {
    useLanguage("en");
    Entry e;
    // The reset callback does nothing; only the layout is tested here.
    PinLockScreen screen(e.pin, []() -> QCoro::Task<void> { co_return; });
    screen.resize(700, 560);
    screen.show();
    QApplication::setActiveWindow(&screen);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    drain();
    auto* entry = screen.findChild<PinEntry*>();
    ASSERT_NE(entry, nullptr);
    QLineEdit* field = entry->field();
    // The field's rectangle in screen coordinates is taken before any error shows and compared
    // after each of five wrong tries, the fifth bringing the lock-out text.
    const QRect at(field->mapTo(&screen, QPoint()), field->size());
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        QTest::keyClicks(field, "1111");
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !entry->busy(); }, 10000));
        drain();
        ASSERT_TRUE(entry->errorLabel()->isVisible());
        EXPECT_EQ(QRect(field->mapTo(&screen, QPoint()), field->size()), at);
    }
    EXPECT_TRUE(entry->errorLabel()->text().startsWith("Too many attempts"));
}

TEST(PinScreens, ANewEntryTakesTheLockOutStillRunningAndAPasswordLabel) {
    useLanguage("en");
    Entry e(false);
    // Five wrong verify calls made directly on the lock, before any entry exists, start the
    // lock-out.
    for (int i = 0; i < 5; ++i)
        (void)nuvrel::test::wait(e.pin.verify("wrong one"));
    // 10 s of the 30 s pass, so an entry shown now is still locked out, with about 20 s left.
    e.steadyMs += 10'000;
    e.wallMs += 10'000;
    e.show();
    drain();
    EXPECT_EQ(e.entry->fieldLabel()->text(), "Password");
    EXPECT_FALSE(e.entry->field()->isEnabled());
    EXPECT_TRUE(e.error().startsWith("Too many attempts — try again in ")) << e.error().toStdString();
}

// The dialogs open on the nav of a Window built over a kit::Screen, with a PIN lock over the
// state's secrets.
struct Dialogs {
    State s;
    PinLock pin{*s.secrets, cheap};
    Window w{new kit::Screen};
};

// Starts the set dialog in a spawned coroutine that writes the dialog's answer into result when it
// ends, and returns the dialog found on the top overlay, or null when none opened. d and result
// are passed as pointers, so they must outlive the dialog; callers keep both in the test's scope.
SetPinDialog* openSetDialog(Dialogs& d, std::optional<bool>& result) {
    spawn([](Dialogs* d, std::optional<bool>* result) -> QCoro::Task<void> {
        *result = co_await showSetPinDialog(d->w.nav, d->pin);
    }(&d, &result));
    drain();
    kit::Overlay* o = topOverlay(d.w.nav);
    return o ? qobject_cast<SetPinDialog*>(o->content()) : nullptr;
}

// Rows cover a PIN that is too short (3 digits against 4–8), a password that is too short (5
// characters against at least 6), entries that differ, and one valid PIN and one valid password
// that get stored.
TEST(PinScreens, SetDialogValidatesAndStoresOnlyWhatItWasGiven) {
    useLanguage("en");
    const struct {
        const char* name;
        bool numeric;
        const char* first;
        const char* repeat;
        const char* error; // nullptr: stored
    } cases[] = {
        {"three digits", true, "123", "123", "PIN must have 4–8 digits"},
        {"five characters", false, "abcde", "abcde", "Password must have at least 6 characters"},
        {"entries differ", true, "1234", "1235", "The entries differ"},
        {"a PIN", true, "12345678", "12345678", nullptr},
        {"a password", false, "correct horse", "correct horse", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs d;
        std::optional<bool> result;
        SetPinDialog* dialog = openSetDialog(d, result);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), "Set app PIN");
        // The PIN choice is the default, so the password choice is clicked only for the password
        // rows.
        if (!c.numeric) QTest::mouseClick(dialog->passwordChoice(), Qt::LeftButton);
        EXPECT_EQ(dialog->firstLabel()->text(), c.numeric ? "PIN" : "Password");
        QTest::keyClicks(dialog->first(), c.first);
        QTest::keyClicks(dialog->repeat(), c.repeat);
        QTest::keyClick(dialog->repeat(), Qt::Key_Return);
        // A stored entry closes the dialog, which may be gone before the result arrives.
        const QPointer<SetPinDialog> open = dialog;
        // Waits for either a result (stored and closed) or a visible error on the dialog that is
        // still open; open turns null once the dialog is deleted, so it is checked before use.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return result.has_value() || (open && open->errorLabel()->isVisible()); }, 10000));
        if (c.error) {
            EXPECT_EQ(dialog->errorLabel()->text(), c.error);
            // After an error nothing is stored under app_pin, and Cancel ends the dialog with
            // false.
            EXPECT_EQ(d.s.secrets->values.count("app_pin"), 0u);
            EXPECT_TRUE(answer(d.w.nav, "Cancel"));
            EXPECT_EQ(result, false);
            continue;
        }
        EXPECT_EQ(result, true);
        // The stored entry verifies as ok and keeps its kind.
        EXPECT_EQ(nuvrel::test::wait(d.pin.verify(c.first)).check, PinCheck::ok);
        EXPECT_EQ(nuvrel::test::wait(d.pin.isNumeric()), c.numeric);
    }
}

TEST(PinScreens, SwitchingBetweenPinAndPasswordEmptiesBothFields) {
    useLanguage("en");
    Dialogs d;
    std::optional<bool> result;
    SetPinDialog* dialog = openSetDialog(d, result);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->first(), "1234");
    // The entries 1234 and 12 differ, so an error shows first, and the switch below is seen
    // clearing it.
    QTest::keyClicks(dialog->repeat(), "12");
    QTest::keyClick(dialog->repeat(), Qt::Key_Return);
    ASSERT_TRUE(dialog->errorLabel()->isVisible());
    QTest::mouseClick(dialog->passwordChoice(), Qt::LeftButton);
    EXPECT_EQ(dialog->first()->text(), "");
    EXPECT_EQ(dialog->repeat()->text(), "");
    EXPECT_FALSE(dialog->errorLabel()->isVisible());
    // Letters are taken in password mode; back in PIN mode the field is emptied and letters are
    // refused.
    QTest::keyClicks(dialog->first(), "letters!");
    EXPECT_EQ(dialog->first()->text(), "letters!");
    QTest::mouseClick(dialog->pinChoice(), Qt::LeftButton);
    EXPECT_EQ(dialog->first()->text(), "");
    QTest::keyClicks(dialog->first(), "letters");
    EXPECT_EQ(dialog->first()->text(), "");
    EXPECT_TRUE(answer(d.w.nav, "Cancel"));
    EXPECT_EQ(result, false);
}

TEST(PinScreens, VerifyDialogAnswersTrueOnlyForTheRightEntry) {
    useLanguage("en");
    Dialogs d;
    nuvrel::test::wait(d.pin.set("9999", true));
    // Runs a wrong entry, then the right one, against the PIN 9999, each in a new dialog.
    for (const bool right : {false, true}) {
        std::optional<bool> result;
        spawn([](Dialogs* d, std::optional<bool>* result) -> QCoro::Task<void> {
            *result = co_await showVerifyPinDialog(d->w.nav, d->pin);
        }(&d, &result));
        drain();
        kit::Overlay* o = topOverlay(d.w.nav);
        ASSERT_NE(o, nullptr);
        // The right entry closes the dialog, which may happen before the wait below looks again.
        QPointer<VerifyPinDialog> dialog = qobject_cast<VerifyPinDialog*>(o->content());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), "Confirm with the app PIN or password");
        EXPECT_EQ(dialog->entry()->unlockButton(), nullptr) << "no button of its own in a dialog";
        QTest::keyClicks(dialog->entry()->field(), right ? "9999" : "0000");
        QTest::keyClick(dialog->entry()->field(), Qt::Key_Return);
        // dialog is a QPointer: after the right entry the dialog may already be deleted, so null
        // counts as finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->entry()->busy(); }, 10000));
        drain();
        // A wrong entry leaves the dialog open with no result; Cancel then gives false, which
        // matches right.
        if (!right) {
            EXPECT_FALSE(result.has_value());
            EXPECT_TRUE(answer(d.w.nav, "Cancel"));
        }
        EXPECT_EQ(result, right);
    }
}

} // namespace

// "Forgot your PIN?" opens the question with the safe answer under the keyboard: Enter or Space, as the
// window delivers them to whatever holds the focus, never remove the lock and the keys.
TEST(PinScreens, TheResetQuestionOpensWithCancelFocused) {
    useLanguage("en");
    const struct {
        const char* name;
        bool byMouse; // the link clicked, else reached with Tab and pressed with Space
        Qt::Key key;
    } cases[] = {
        {"click, Enter", true, Qt::Key_Return},
        {"click, Space", true, Qt::Key_Space},
        {"keyboard, Enter", false, Qt::Key_Return},
        {"keyboard, Space", false, Qt::Key_Space},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Entry e;
        int resets = 0;
        // The reset callback counts its calls; the test requires none.
        PinLockScreen screen(e.pin, [&resets]() -> QCoro::Task<void> {
            ++resets;
            co_return;
        });
        screen.resize(700, 560);
        screen.show();
        QApplication::setActiveWindow(&screen);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        drain();
        QWindow* window = screen.windowHandle();
        if (c.byMouse) {
            QPushButton* forgot = screen.forgotButton();
            // The click goes through the window at the link's centre, mapped into screen
            // coordinates, as a real click would.
            QTest::mouseClick(window, Qt::LeftButton, {}, forgot->mapTo(&screen, forgot->rect().center()));
        } else {
            // Tab is pressed up to eight times, stopping once the forgot link holds the focus.
            for (int i = 0; i < 8 && QApplication::focusWidget() != screen.forgotButton(); ++i)
                QTest::keyClick(window, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), screen.forgotButton()) << "the link is not reached by Tab";
            QTest::keyClick(window, Qt::Key_Space);
        }
        drain();
        ASSERT_TRUE(screen.confirmingReset());
        EXPECT_EQ(QApplication::focusWidget(), screen.cancelResetButton());
        // Enter or Space goes to the focused Cancel button, so resets must stay at 0.
        QTest::keyClick(window, c.key);
        drain();
        EXPECT_EQ(resets, 0) << "the keys were removed by one key press";
    }
}
