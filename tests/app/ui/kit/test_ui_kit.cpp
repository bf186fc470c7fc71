// Widget tests of the kit: navigator results, mounted checks, in-window dialogs and sheets, message bar.
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/navigator_key.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/screen.h"

#include "tests/support/coro_wait.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

using nuvrel::test::drain;

// Holds one task's result for the tests. `done` is set only after `value` has been assigned, so
// check `done` before reading `value`.
template <class T> struct Captured {
    bool done = false;
    T value{};
};

// Starts a coroutine that awaits `task` and stores its result in a shared `Captured`. The returned
// `QCoro::Task<void>` is discarded. The shared pointer is held by both the coroutine and the test,
// so the result stays valid whether the task ends before or after the test reads it. The tests
// depend on the coroutine running up to its first suspension inside this call; for example, `push`
// has already changed the depth when `capture` returns.
template <class T> std::shared_ptr<Captured<T>> capture(QCoro::Task<T> task) {
    auto out = std::make_shared<Captured<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Captured<T>> out) -> QCoro::Task<void> {
        out->value = co_await std::move(t);
        out->done = true;
    }(std::move(task), out);
    return out;
}

// A route with a text field, so focus has somewhere to be.
class FieldScreen : public kit::Screen {
  public:
    // The layout and the field are parented to the screen, so deleting the screen also deletes
    // them.
    FieldScreen() : field(new QLineEdit(this)) { (new QVBoxLayout(this))->addWidget(field); }
    QLineEdit* field;
};

// A shown, active top-level window whose navigator fills it, with a `FieldScreen` already open as
// the first route. `qWaitForWindowExposed` and `setActiveWindow` must come first, or focus checks
// such as "the focus is back where it was" would find no focus widget. The root field takes focus
// last, so tests can check that focus returns to it.
struct Window {
    Window()
        : window(std::make_unique<QWidget>()), nav(new kit::Navigator(window.get())), root(new FieldScreen) {
        (new QVBoxLayout(window.get()))->addWidget(nav);
        window->resize(800, 600);
        nav->open(root);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        root->field->setFocus();
    }
    // Only `window` is owned here. `nav` and `root` are deleted through Qt's parent chain when
    // `window` is reset, which some tests use to destroy the navigator under a pending task.
    std::unique_ptr<QWidget> window;
    kit::Navigator* nav;
    FieldScreen* root;
};

// Returns the last open overlay among the navigator's direct children, taken as the one on top.
// Closed overlays that are still children are skipped, and the result is nullptr when none is
// open, which tests compare against to confirm every dialog has gone.
kit::Overlay* topOverlay(QWidget* host) {
    kit::Overlay* top = nullptr;
    for (auto* o : host->findChildren<kit::Overlay*>(Qt::FindDirectChildrenOnly))
        if (o->isOpen()) top = o;
    return top;
}

// Matches a button by its style property, not by its text, so it finds the answer buttons in any
// language. Returns nullptr if no button has that style.
QPushButton* buttonOf(kit::Overlay* overlay, kit::ButtonStyle style) {
    for (auto* b : overlay->findChildren<QPushButton*>())
        if (b->property(kit::buttonStyleProperty).toString() == kit::styleName(style)) return b;
    return nullptr;
}

} // namespace

// Each case ends the pushed screen a different way. Only `finish(7)` and `pop(9)` carry a value;
// every other way of leaving, including deleting the screen, completes the push with an empty
// optional.
TEST(Navigator, PushCompletesWithTheResultWhenTheScreenLeaves) {
    struct Case {
        const char* name;
        std::function<void(kit::Navigator*, kit::Screen*)> leave;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"finish", [](kit::Navigator*, kit::Screen* s) { s->finish(7); }, 7},
        {"pop with value", [](kit::Navigator* n, kit::Screen*) { EXPECT_TRUE(n->pop(9)); }, 9},
        {"pop without value", [](kit::Navigator* n, kit::Screen*) { EXPECT_TRUE(n->pop()); }, std::nullopt},
        {"dismiss", [](kit::Navigator*, kit::Screen* s) { s->dismiss(); }, std::nullopt},
        {"popToFirst", [](kit::Navigator* n, kit::Screen*) { n->popToFirst(); }, std::nullopt},
        {"deleted", [](kit::Navigator*, kit::Screen* s) { delete s; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        QPointer<kit::Screen> pushed = new FieldScreen;
        // Depth 2 means the root plus the pushed screen. Focus must have moved into the pushed
        // screen.
        auto result = capture(w.nav->push<int>(pushed));
        ASSERT_EQ(w.nav->depth(), 2);
        EXPECT_EQ(w.nav->top(), pushed.data());
        EXPECT_TRUE(pushed->isVisible());
        EXPECT_FALSE(w.root->isVisible()); // only the top route is shown
        EXPECT_TRUE(pushed->isAncestorOf(QApplication::focusWidget()) ||
                    QApplication::focusWidget() == pushed);

        c.leave(w.nav, pushed);
        // The awaiting code never runs inside the call that ended the screen.
        EXPECT_FALSE(result->done);
        EXPECT_EQ(w.nav->depth(), 1);
        EXPECT_EQ(w.nav->top(), w.root);
        EXPECT_TRUE(w.root->isVisible());
        // The result only arrives once posted events are processed, and the pushed screen is
        // deleted by then as well.
        drain();
        ASSERT_TRUE(result->done);
        EXPECT_EQ(result->value, c.expected);
        EXPECT_TRUE(pushed.isNull());
    }
}

// The first route cannot be popped: `pop(1)` returns false and the top is still the root.
TEST(Navigator, TheFirstRouteStaysAndTheStackCanBeReset) {
    Window w;
    EXPECT_FALSE(w.nav->pop(1));
    EXPECT_FALSE(w.nav->canPop());
    EXPECT_EQ(w.nav->top(), w.root);

    auto a = capture(w.nav->push<int>(new FieldScreen));
    auto b = capture(w.nav->push<QString>(new FieldScreen));
    auto c = capture(w.nav->push<int>(new FieldScreen));
    // A dialog open over the top screen is closed by `popToFirst` too, and its answer counts as
    // no.
    auto dialog = capture(kit::confirm(w.nav->top(), "t", "x", "No", "Yes"));
    EXPECT_EQ(w.nav->depth(), 4);
    w.nav->popToFirst();
    drain();
    // `a` and `c` await `int`, while `b` awaits `QString`. All three end with an empty optional
    // whatever their type.
    for (const auto& r : {a, c})
        EXPECT_TRUE(r->done && !r->value);
    EXPECT_TRUE(b->done && !b->value);
    EXPECT_TRUE(dialog->done && !dialog->value);
    EXPECT_EQ(topOverlay(w.nav), nullptr);
    EXPECT_EQ(w.nav->depth(), 1);
    EXPECT_EQ(w.nav->top(), w.root);

    // `replaceRoot` ends every screen above the root with no result and deletes the old root.
    QPointer<kit::Screen> oldRoot = w.root;
    auto above = capture(w.nav->push<int>(new FieldScreen));
    auto* home = new FieldScreen;
    w.nav->replaceRoot(home);
    drain();
    EXPECT_TRUE(above->done && !above->value);
    EXPECT_TRUE(oldRoot.isNull());
    EXPECT_EQ(w.nav->depth(), 1);
    EXPECT_EQ(w.nav->top(), home);
    EXPECT_TRUE(home->isVisible());
}

// A screen whose work is running: no navigation from outside takes it away, nor anything below it; what
// lies above it still goes. It leaves by itself once the work is done.
TEST(Navigator, EveryNavigationLeavesABusyScreenAndWhatIsBelowIt) {
    // The navigator asks `isBusy` before taking a screen away. The flag is cleared later in the
    // test to let the screen go.
    class BusyScreen : public FieldScreen {
      public:
        bool busy = true;
        bool isBusy() const override { return busy; }
    };
    enum class Above { none, goes, stays };
    struct Case {
        const char* name;
        std::function<bool(kit::Navigator*, kit::Screen* below)> go;
        bool answer;
        Above above;
    };
    // `answer` is what the navigation call returns; `maybePop` reports true even though the busy
    // screen stays. `Above::goes` means the screen above the busy one is removed while the busy
    // one stops the navigation. Take the `replaceRoot` case: root, below, busy and above give
    // depth 4 with nothing removed, while the other cases end at depth 3 (root, below, busy).
    const Case cases[] = {
        {"pop", [](kit::Navigator* n, kit::Screen*) { return n->pop(); }, false, Above::none},
        {"back request, held", [](kit::Navigator* n, kit::Screen*) { return n->maybePop(); }, true,
         Above::none},
        {"popToFirst", [](kit::Navigator* n, kit::Screen*) { return n->popToFirst(); }, false, Above::goes},
        {"popAbove the screen below it",
         [](kit::Navigator* n, kit::Screen* below) { return n->popAbove(below); }, false, Above::goes},
        {"replaceRoot", [](kit::Navigator* n, kit::Screen*) { return n->replaceRoot(new FieldScreen); },
         false, Above::stays},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        auto* below = new FieldScreen;
        w.nav->open(below);
        QPointer<BusyScreen> busy = new BusyScreen;
        w.nav->open(busy);
        QPointer<kit::Screen> above;
        if (c.above != Above::none) w.nav->open(above = new FieldScreen);
        EXPECT_EQ(c.go(w.nav, below), c.answer);
        drain();
        ASSERT_TRUE(busy);
        // Route 0 is the root, so route 1 must still be `below` and route 2 the busy screen.
        EXPECT_EQ(w.nav->routeAt(1), below);
        EXPECT_EQ(w.nav->routeAt(2), busy.data());
        EXPECT_EQ(above.isNull(), c.above != Above::stays);
        EXPECT_EQ(w.nav->depth(), c.above == Above::stays ? 4 : 3);
        // Once the screen is no longer busy, `popToFirst` succeeds, and the screen is deleted
        // after the drain.
        busy->busy = false;
        EXPECT_TRUE(w.nav->popToFirst());
        drain();
        EXPECT_TRUE(busy.isNull());
    }
}

// Both wrong calls throw before changing anything, so the stack is still just the root.
TEST(Navigator, WrongUseIsRefusedAtTheCall) {
    Window w;
    EXPECT_THROW((void)w.nav->pushAny(nullptr), std::logic_error);
    EXPECT_THROW(w.nav->open(w.root), std::logic_error); // already presented
    EXPECT_EQ(w.nav->depth(), 1);

    // A result of another type than the one awaited is an error, not "no result".
    auto* s = new FieldScreen;
    bool threw = false;
    // The coroutine runs until its `co_await` and is resumed during the drain, while `threw` is
    // still in scope.
    [](kit::Navigator* nav, kit::Screen* s, bool& threw) -> QCoro::Task<void> {
        try {
            (void)co_await nav->push<int>(s);
        } catch (const std::logic_error&) {
            threw = true;
        }
    }(w.nav, s, threw);
    // The screen is awaited as `int` but finishes with a `QString`, so the awaiting `push` throws
    // `logic_error`.
    s->finish(QStringLiteral("text"));
    drain();
    EXPECT_TRUE(threw);
}

// A screen that awaits another one and then touches itself, guarded by kit::Mounted.
class AwaitingScreen : public kit::Screen {
  public:
    explicit AwaitingScreen(int* silentEnds) : label(new QLabel(this)), silentEnds_(silentEnds) {}

    QCoro::Task<void> openChild(kit::Screen* child) {
        kit::Mounted alive(label);     // a widget inside the screen answers for the screen
        int* silentEnds = silentEnds_; // members are off limits until `alive` says so
        const auto answer = co_await navigator()->push<int>(child);
        // `alive` is false once the label has been unmounted or deleted. The coroutine then counts
        // a silent end and returns without touching `this`, which may already be gone.
        if (!alive) {
            ++*silentEnds;
            co_return;
        }
        // An empty result is shown as -1.
        label->setNum(answer.value_or(-1));
    }

    QLabel* label;

  private:
    int* silentEnds_;
};

// Three orders: resumeFirst pops the screen but lets the coroutine resume before the deferred
// delete; deleteFirst runs the deferred delete first; navigatorDeleted destroys the whole window.
// In all three cases the coroutine must finish having counted exactly one silent end.
TEST(Navigator, AScreenGoneWhileAwaitingEndsSilently) {
    enum class Order { resumeFirst, deleteFirst, navigatorDeleted };
    for (Order order : {Order::resumeFirst, Order::deleteFirst, Order::navigatorDeleted}) {
        SCOPED_TRACE(static_cast<int>(order));
        Window w;
        int silentEnds = 0;
        auto* screen = new AwaitingScreen(&silentEnds);
        w.nav->open(screen);
        QPointer<AwaitingScreen> alive = screen;
        auto task = screen->openChild(new FieldScreen);
        // Depth 3 is the root, the awaiting screen and its child.
        ASSERT_EQ(w.nav->depth(), 3);
        EXPECT_TRUE(kit::isMounted(screen->label));

        if (order == Order::navigatorDeleted) {
            w.window.reset();
        } else {
            w.nav->popToFirst();
            EXPECT_FALSE(kit::isMounted(screen->label)); // popped, though not deleted yet
            if (order == Order::deleteFirst)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // After `popToFirst` the screen is only scheduled for deletion, so it still exists in the
        // resumeFirst case alone.
        EXPECT_EQ(alive.isNull(), order != Order::resumeFirst);
        drain();
        EXPECT_TRUE(task.isReady());
        EXPECT_EQ(silentEnds, 1);
        EXPECT_TRUE(alive.isNull());
    }
}

// The key reports the navigator it was attached to. `navigatorChanged` fires once on `attach` and
// once when the window is destroyed, which gives `changes == 2`. `Navigator::of` finds the
// navigator from any widget inside it.
TEST(Navigator, TheKeyFollowsTheNavigator) {
    kit::NavigatorKey key;
    EXPECT_EQ(key.navigator(), nullptr);
    int changes = 0;
    QObject::connect(&key, &kit::NavigatorKey::navigatorChanged, [&] { ++changes; });
    {
        Window w;
        key.attach(w.nav);
        EXPECT_EQ(key.navigator(), w.nav);
        EXPECT_EQ(kit::Navigator::of(w.root->field), w.nav);
    }
    EXPECT_EQ(key.navigator(), nullptr);
    EXPECT_FALSE(key.hasNavigator());
    EXPECT_EQ(changes, 2);
}

// By convention the text button answers false, the filled button answers true, and both a click on
// the scrim and Escape answer false.
TEST(Dialogs, ConfirmAnswersByTheConvention) {
    enum class Act { textButton, filledButton, scrim, escape };
    const struct {
        Act act;
        bool expected;
    } cases[] = {
        {Act::textButton, false}, {Act::filledButton, true}, {Act::scrim, false}, {Act::escape, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.act));
        Window w;
        // Markup and an ampersand in the title and text must be shown literally, as the
        // `PlainText` format checks confirm.
        const QString title = QStringLiteral("Delete <b>web</b> & co?");
        const QString text = QStringLiteral("<i>srv-1</i> goes away.");
        auto answer = capture(kit::confirm(w.root, title, text, "Cancel", "Delete"));
        kit::Overlay* overlay = topOverlay(w.nav);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->window(), w.window.get());
        // The overlay covers the navigator's whole area.
        EXPECT_TRUE(overlay->geometry() == w.nav->rect());
        auto* dialog = qobject_cast<kit::Dialog*>(overlay->content());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), title);
        EXPECT_EQ(dialog->titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialog->textLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(QApplication::focusWidget(), overlay->panel()); // no answer is preselected

        // A click on the card itself is not a click outside.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->panel()->geometry().topLeft() + QPoint(4, 4));
        EXPECT_TRUE(overlay->isOpen());

        switch (c.act) {
        case Act::textButton:
            QTest::mouseClick(buttonOf(overlay, kit::ButtonStyle::text), Qt::LeftButton);
            break;
        case Act::filledButton:
            QTest::mouseClick(buttonOf(overlay, kit::ButtonStyle::filled), Qt::LeftButton);
            break;
        case Act::scrim:
            // A point in the overlay's corner, outside the card, counts as a click on the scrim.
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
            break;
        case Act::escape:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        }
        drain();
        ASSERT_TRUE(answer->done);
        EXPECT_EQ(answer->value, c.expected);
        EXPECT_EQ(topOverlay(w.nav), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), w.root->field); // the focus is back where it was
    }
}

// Dialogs are overlays inside the window. Opening one returns at once without running a nested
// event loop, and no new top-level widget is created.
TEST(Dialogs, OpenWithoutANestedEventLoopAndStayInTheWindow) {
    Window w;
    const auto windows = QApplication::topLevelWidgets().size();
    const int loopLevel = QThread::currentThread()->loopLevel();
    int levelInsideButton = -1;

    auto* outer = new kit::Dialog("Outer");
    // The button's callback opens an inner dialog over the outer one. The loop level recorded
    // there shows that nothing blocked inside the click.
    outer->addButton("Inner", kit::ButtonStyle::outlined, [&] {
        levelInsideButton = QThread::currentThread()->loopLevel();
        (void)kit::showDialogAny(outer, new kit::Dialog("Inner"));
    });
    auto outerResult = capture(kit::showDialog<int>(w.root, outer));
    // Back here at once: no exec() ran, the answer is pending, no window was made.
    EXPECT_FALSE(outerResult->done);
    EXPECT_EQ(QThread::currentThread()->loopLevel(), loopLevel);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);

    QTest::mouseClick(buttonOf(topOverlay(w.nav), kit::ButtonStyle::outlined), Qt::LeftButton);
    EXPECT_EQ(levelInsideButton, loopLevel);
    // Both overlays are direct children of the navigator.
    EXPECT_EQ(w.nav->findChildren<kit::Overlay*>(Qt::FindDirectChildrenOnly).size(), 2);

    // Escape ends the inner dialog only; the focus returns to the outer one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drain();
    EXPECT_EQ(topOverlay(w.nav)->content(), outer);
    EXPECT_TRUE(outer->isAncestorOf(QApplication::focusWidget()));
    EXPECT_FALSE(outerResult->done);
    // `finish(3)` completes `showDialog<int>` with 3.
    outer->finish(3);
    drain();
    EXPECT_EQ(outerResult->value, 3);
}

// The field, "No" and "Yes" are three focus stops. Four presses of Tab and then four of Backtab
// each wrap around at least once, and focus must never leave the panel.
TEST(Dialogs, TabStaysInsideTheCard) {
    Window w;
    auto* dialog = new kit::Dialog("Fields");
    auto* field = new QLineEdit(dialog);
    dialog->body()->addWidget(field);
    dialog->addAnswer("No", kit::ButtonStyle::text, false);
    dialog->addAnswer("Yes", kit::ButtonStyle::filled, true);
    auto answer = capture(kit::showDialog<bool>(w.root, dialog));
    kit::Overlay* overlay = topOverlay(w.nav);
    EXPECT_EQ(QApplication::focusWidget(), field); // a field takes the focus first
    for (auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_TRUE(overlay->panel()->isAncestorOf(QApplication::focusWidget())) << key << " " << i;
        }
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drain();
    EXPECT_TRUE(answer->done && !answer->value);
}

// A dismissible sheet ends with no value on a scrim click or Escape. A non-dismissible one ignores
// both, and only its own `finish` ends it.
TEST(Dialogs, SheetsSitAtTheBottomAndCanRefuseDismissal) {
    for (bool dismissible : {true, false}) {
        SCOPED_TRACE(dismissible);
        Window w;
        auto* sheet = new kit::Screen;
        auto* pick = kit::makeButton("Pick", kit::ButtonStyle::filled, sheet);
        (new QVBoxLayout(sheet))->addWidget(pick);
        QObject::connect(pick, &QPushButton::clicked, sheet,
                         [sheet] { sheet->finish(QStringLiteral("picked")); });
        auto result = capture(kit::showSheet<QString>(w.root, sheet, {.dismissible = dismissible}));
        kit::Overlay* overlay = topOverlay(w.nav);
        ASSERT_EQ(overlay->kind(), kit::Overlay::Kind::sheet);
        // The sheet's panel is flush with the bottom of the overlay.
        EXPECT_EQ(overlay->panel()->geometry().bottom(), overlay->rect().bottom());

        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        drain();
        EXPECT_EQ(result->done, dismissible);
        if (!dismissible) {
            QTest::mouseClick(pick, Qt::LeftButton);
            drain();
            EXPECT_EQ(result->value, QStringLiteral("picked"));
        } else {
            EXPECT_FALSE(result->value);
        }
    }
}

// Destroying the window that hosts a dialog completes the pending `confirm` with false.
TEST(Dialogs, AHostDestroyedUnderADialogAnswersNo) {
    auto w = std::make_unique<Window>();
    auto answer = capture(kit::confirm(w->root, "t", "x", "No", "Yes"));
    w.reset();
    drain();
    EXPECT_TRUE(answer->done);
    EXPECT_FALSE(answer->value);
}

// The dialog's own caller and anyone else waiting for the same dialog all get the answer the user gave.
TEST(Dialogs, EveryWaiterGetsTheAnswer) {
    Window w;
    auto answer = capture(kit::confirm(w.root, "Delete?", "srv-1 goes away.", "Cancel", "Delete"));
    kit::Overlay* overlay = topOverlay(w.nav);
    ASSERT_NE(overlay, nullptr);
    // A second waiter reads the same overlay outcome, typed as `bool`. It receives
    // `optional<bool>(true)` from the filled button, just as the caller does.
    auto alsoWaiting = capture(kit::detail::typedResult<bool>(kit::detail::outcomeTask(overlay->outcome())));
    QTest::mouseClick(buttonOf(overlay, kit::ButtonStyle::filled), Qt::LeftButton);
    drain();
    ASSERT_TRUE(alsoWaiting->done);
    EXPECT_EQ(alsoWaiting->value, std::optional<bool>(true));
    ASSERT_TRUE(answer->done);
    EXPECT_TRUE(answer->value);
}

// The bar is parented to the navigator even when shown from a widget deep inside it. Markup and a
// link are kept as literal text, and the bar lies within the navigator's area.
TEST(MessageBar, ShowsOutsideTextLiterallyAndGoesAway) {
    Window w;
    const QString text = QStringLiteral("<b>x</b> & <a href=\"file:///etc\">y</a>");
    QPointer<kit::MessageBar> bar = kit::showMessage(w.root->field, text);
    EXPECT_EQ(bar->parentWidget(), w.nav);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->label()->text(), text);
    EXPECT_EQ(bar->label()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(w.nav->rect().contains(bar->geometry()));

    // A second message replaces the first; with no time left it goes by itself.
    EXPECT_EQ(kit::showMessage(w.root, "second", 0ms), bar.data());
    // The existing bar now shows the new text, and it is still the only `MessageBar` under the
    // navigator.
    EXPECT_EQ(bar->text(), "second");
    EXPECT_EQ(w.nav->findChildren<kit::MessageBar*>().size(), 1);
    // With a zero duration, the bar goes away while posted events and timers are processed during
    // the drain.
    drain();
    EXPECT_TRUE(bar.isNull());
}

// `escapeMnemonics` doubles every ampersand, so "R&D && co" becomes "R&&D &&&& co". `makeButton`
// applies the same escaping, so "Save & close" is shown literally rather than as a shortcut.
TEST(PlainText, LabelsAndMnemonics) {
    std::unique_ptr<QLabel> label(kit::plainLabel("<h1>big</h1>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Shown literally, the markup takes more room than the rendered word.
    EXPECT_GT(label->sizeHint().width(), QLabel("big").sizeHint().width() * 2);
    EXPECT_EQ(kit::escapeMnemonics("R&D && co"), "R&&D &&&& co");
    std::unique_ptr<QPushButton> button(kit::makeButton("Save & close", kit::ButtonStyle::text));
    EXPECT_EQ(button->text(), "Save && close");
}
