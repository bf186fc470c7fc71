// The terminal tabs screen with stand-in pages (a line edit per tab, holding the host's name): the index
// rules of closing, reordering, selecting and cycling; replacing in place; openTerminal and closeTerminal
// from inside and outside the tabs and from a page above them; the shortcuts with auto-repeat; the leave
// and window-close questions answered later; the "New tab" dialog; the strip under the mouse and through a
// change of language and theme.
#include "app/ui/terminal/new_session_dialog.h"
#include "app/ui/terminal/sessions_sheet.h"
#include "app/ui/terminal/terminal_tabs.h"

#include "app/core/base/spawn.h"
#include "app/ui/kit/dialog.h"
#include "tests/app/support/test_screenshots.h"
#include "tests/app/support/test_ui_host_fixture.h"

#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <algorithm>

namespace {

using namespace hosttest;

QLineEdit* pageEdit(const TerminalTabPtr& tab) {
    return qobject_cast<QLineEdit*>(tab->page());
}

// Runs a task without waiting for it; `done` and `value` tell how it ended.
template <class T> struct Pending {
    bool done = false;
    T value{};
};
template <class T> std::shared_ptr<Pending<T>> start(QCoro::Task<T> task) {
    auto p = std::make_shared<Pending<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Pending<T>> out) -> QCoro::Task<void> {
        out->value = co_await std::move(t);
        out->done = true;
    }(std::move(task), p);
    return p;
}

struct TabsTest : ::testing::Test {
    State st;
    kit::Screen* home = new kit::Screen;
    std::unique_ptr<Window> w;
    std::vector<HostPtr> hosts;

    static AppServicesPtr stubPages() {
        auto s = std::make_shared<AppServices>();
        s->pages = [](AppState&, const TerminalTarget& t, const AppServices&) -> QWidget* {
            auto* edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("stubPage"));
            edit->setText(t.host ? t.host->name : QString());
            return edit;
        };
        return s;
    }

    void SetUp() override {
        useLanguage("en");
        w = std::make_unique<Window>(home, QSize{900, 700}, stubPages());
    }
    void TearDown() override {
        w.reset();
        drain();
    }

    kit::Navigator* nav() const { return w->nav; }
    HostPtr host(const QString& name) {
        auto h =
            std::make_shared<Host>(QStringList{QStringLiteral("10.0.0.1")}, name, QStringLiteral("root"));
        hosts.push_back(h);
        return h;
    }
    // A tabs screen opened from the home screen with one tab per name; the last one is active.
    TerminalTabsScreen* openTabs(const QStringList& names) {
        openTerminal(home, *st.state, TerminalTarget{host(names.first())});
        auto* tabs = TerminalTabsScreen::current();
        EXPECT_NE(tabs, nullptr);
        for (int i = 1; i < names.size(); ++i)
            openTerminal(home, *st.state, TerminalTarget{host(names[i])});
        drain();
        return tabs;
    }
    static QStringList titles(const TerminalTabsScreen* tabs) {
        QStringList out;
        for (const auto& t : tabs->tabs())
            out << t->title();
        return out;
    }
    static std::vector<QWidget*> chips(TerminalTabsScreen* tabs) {
        std::vector<QWidget*> out;
        for (auto* c : tabs->findChildren<QWidget*>(QStringLiteral("tabChip")))
            if (c->isVisible()) out.push_back(c);
        std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        return out;
    }
    // The active tab is the one shown, the only one flagged active, and its page has the keyboard.
    static void expectShown(TerminalTabsScreen* tabs, const QString& title) {
        const auto active = tabs->activeTab();
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->title(), title);
        auto* stack = tabs->findChild<QStackedWidget*>(QStringLiteral("tabPages"));
        EXPECT_EQ(stack->currentWidget(), active->page());
        for (const auto& t : tabs->tabs()) {
            EXPECT_EQ(t->isActive(), t == active) << t->title().toStdString();
            EXPECT_EQ(t->page()->isVisible(), t == active) << t->title().toStdString();
        }
        EXPECT_EQ(QApplication::focusWidget(), active->page()) << title.toStdString();
    }
};

TEST_F(TabsTest, ClosingFollowsTheIndexRules) {
    struct Case {
        const char* name;
        QStringList open;
        int active;
        int close;
        QStringList left;
        QString nowActive;
    };
    const QStringList abc{"a", "b", "c"}, abcd{"a", "b", "c", "d"};
    const Case cases[] = {
        {"left of the active one", abcd, 2, 0, {"b", "c", "d"}, "c"},
        {"left of the active last one", abc, 2, 1, {"a", "c"}, "c"},
        {"right of the active one", abc, 0, 2, {"a", "b"}, "a"},
        {"the active one in the middle", abcd, 1, 1, {"a", "c", "d"}, "c"},
        {"the active first one", abc, 0, 0, {"b", "c"}, "b"},
        {"the active last one", abc, 2, 2, {"a", "b"}, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tabs = openTabs(c.open);
        tabs->select(c.active);
        drain();
        QPointer<QWidget> closedPage = tabs->tabs()[c.close]->page();
        std::weak_ptr<TerminalTab> closed = tabs->tabs()[c.close];
        tabs->closeTab(tabs->tabs()[c.close]);
        EXPECT_EQ(titles(tabs), c.left);
        EXPECT_EQ(tabs->index(), c.left.indexOf(c.nowActive));
        drain();
        expectShown(tabs, c.nowActive);
        EXPECT_TRUE(closedPage.isNull());
        EXPECT_TRUE(closed.expired());
        EXPECT_EQ(chips(tabs).size(), static_cast<size_t>(c.left.size()));
        tabs->closeTab(closed.lock()); // a tab that is gone changes nothing
        EXPECT_EQ(titles(tabs), c.left);
        tabs->dismiss();
        drain();
    }
}

TEST_F(TabsTest, ClosingTheOnlyTabLeavesWithoutAQuestion) {
    auto* tabs = openTabs({"a"});
    QPointer<TerminalTabsScreen> guard(tabs);
    EXPECT_EQ(nav()->depth(), 2);
    tabs->closeTab(tabs->activeTab());
    EXPECT_EQ(topOverlay(nav()), nullptr);
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_EQ(TerminalTabsScreen::current(), nullptr);
    drain();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(TabsTest, ReorderKeepsTheActiveTabAndItsPage) {
    struct Case {
        int from, to, active;
        QStringList order;
        QString nowActive;
    };
    const Case cases[] = {
        {0, 2, 0, {"b", "c", "a"}, "a"}, // the active tab itself
        {2, 0, 0, {"c", "a", "b"}, "a"}, // another tab in front of it
        {1, 2, 2, {"a", "c", "b"}, "c"}, // past the active one
        {1, 1, 1, {"a", "b", "c"}, "b"}, // dropped on its own place
        {0, 3, 0, {"a", "b", "c"}, "a"}, // out of range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order.join(QLatin1Char(',')).toStdString());
        auto* tabs = openTabs({"a", "b", "c"});
        tabs->select(c.active);
        drain();
        auto active = tabs->activeTab();
        QWidget* page = active->page();
        pageEdit(active)->setText(QStringLiteral("typed"));
        tabs->reorder(c.from, c.to);
        drain();
        EXPECT_EQ(titles(tabs), c.order);
        EXPECT_EQ(tabs->activeTab(), active);
        EXPECT_EQ(tabs->index(), c.order.indexOf(c.nowActive));
        EXPECT_EQ(active->page(), page);
        EXPECT_EQ(pageEdit(active)->text(), QStringLiteral("typed"));
        QStringList chipTitles;
        for (auto* chip : chips(tabs))
            chipTitles << chip->accessibleName();
        EXPECT_EQ(chipTitles, c.order);
        tabs->dismiss();
        drain();
    }
}

TEST_F(TabsTest, SelectAndCycleWrapAround) {
    auto* tabs = openTabs({"a", "b", "c"});
    struct Step {
        const char* what;
        std::function<void()> run;
        int index;
    };
    const Step steps[] = {
        {"select 0", [&] { tabs->select(0); }, 0},
        {"select past the end", [&] { tabs->select(3); }, 0},
        {"select -1", [&] { tabs->select(-1); }, 0},
        {"cycle -1 from the first", [&] { tabs->cycle(-1); }, 2},
        {"cycle +1 from the last", [&] { tabs->cycle(1); }, 0},
        {"cycle +4", [&] { tabs->cycle(4); }, 1},
        {"cycle -5", [&] { tabs->cycle(-5); }, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        drain();
        EXPECT_EQ(tabs->index(), s.index);
        expectShown(tabs, QStringList({"a", "b", "c"})[s.index]);
    }
}

TEST_F(TabsTest, ReplaceTabInPlace) {
    auto* tabs = openTabs({"a", "b", "c"});
    tabs->select(0);
    auto old = tabs->tabs()[1];
    QPointer<QWidget> oldPage = old->page();
    tabs->replaceTab(old, TerminalTarget{host("b2"), std::nullopt, QStringLiteral("session · b2")});
    EXPECT_EQ(titles(tabs), QStringList({"a", "session · b2", "c"}));
    EXPECT_EQ(tabs->index(), 1);
    EXPECT_NE(tabs->tabs()[1], old);
    drain();
    expectShown(tabs, QStringLiteral("session · b2"));
    EXPECT_TRUE(oldPage.isNull());

    // A tab that is no longer there: the target opens as a new tab.
    tabs->replaceTab(old, TerminalTarget{host("d")});
    EXPECT_EQ(titles(tabs), QStringList({"a", "session · b2", "c", "d"}));
    EXPECT_EQ(tabs->index(), 3);
}

TEST_F(TabsTest, OpenTerminalFromEverywhere) {
    // No tabs screen: one is pushed with a single tab.
    openTerminal(home, *st.state, TerminalTarget{host("a")});
    auto* tabs = TerminalTabsScreen::current();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(nav()->top(), tabs);
    EXPECT_EQ(titles(tabs), QStringList({"a"}));
    drain();
    expectShown(tabs, "a");

    // From a page and a dialog above the tabs (a push tap while the file manager is open).
    auto* above = new kit::Screen;
    nav()->open(above);
    spawn(kit::confirm(above, "over", {}, "no", "yes"));
    drain();
    ASSERT_NE(topOverlay(nav()), nullptr);
    openTerminal(nav(), *st.state, TerminalTarget{host("b")});
    drain();
    EXPECT_EQ(nav()->top(), tabs);
    EXPECT_EQ(nav()->depth(), 2);
    EXPECT_EQ(topOverlay(nav()), nullptr);
    EXPECT_EQ(titles(tabs), QStringList({"a", "b"}));
    expectShown(tabs, "b");

    // From inside a tab with replace: that tab is replaced in place; without replace a tab is added.
    tabs->select(0);
    drain();
    openTerminal(pageEdit(tabs->tabs()[0]), *st.state, TerminalTarget{host("a2")}, true);
    EXPECT_EQ(titles(tabs), QStringList({"a2", "b"}));
    EXPECT_EQ(tabs->index(), 0);
    openTerminal(pageEdit(tabs->tabs()[0]), *st.state, TerminalTarget{host("c")});
    EXPECT_EQ(titles(tabs), QStringList({"a2", "b", "c"}));
    // Replace from outside any tab adds.
    openTerminal(home, *st.state, TerminalTarget{host("d")}, true);
    EXPECT_EQ(titles(tabs), QStringList({"a2", "b", "c", "d"}));
    drain();

    // closeTerminal: inside a tab closes it; elsewhere pops the current route.
    closeTerminal(pageEdit(tabs->tabs()[1]));
    EXPECT_EQ(titles(tabs), QStringList({"a2", "c", "d"}));
    auto* other = new kit::Screen;
    nav()->open(other);
    closeTerminal(other);
    EXPECT_EQ(nav()->top(), tabs);
    drain();
}

TEST_F(TabsTest, OpenTerminalWithReplaceAndNoTabsTakesThePlaceOfTheRoute) {
    auto* ended = new kit::Screen;
    nav()->open(ended);
    QPointer<kit::Screen> guard(ended);
    openTerminal(ended, *st.state, TerminalTarget{host("a")}, true);
    drain();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(nav()->depth(), 2);
    EXPECT_EQ(nav()->routeAt(0), home);
    EXPECT_EQ(nav()->top(), TerminalTabsScreen::current());
}

TEST_F(TabsTest, FindingTheTabFromBelow) {
    auto* tabs = openTabs({"a", "b"});
    auto* inner = new QWidget(tabs->tabs()[0]->page());
    EXPECT_EQ(TerminalTabs::maybeOf(inner), tabs);
    EXPECT_EQ(TerminalTabs::tabOf(inner), tabs->tabs()[0]);
    EXPECT_FALSE(TerminalTabs::isActive(inner));
    EXPECT_TRUE(TerminalTabs::isActive(tabs->tabs()[1]->page()));
    auto* strip = tabs->findChild<QWidget*>(QStringLiteral("tabStrip"));
    EXPECT_EQ(TerminalTabs::tabOf(strip), nullptr);
    EXPECT_TRUE(TerminalTabs::isActive(strip));
    EXPECT_EQ(TerminalTabs::maybeOf(home), nullptr);
    EXPECT_TRUE(TerminalTabs::isActive(home));

    int changes = 0;
    QObject::connect(tabs->tabs()[0].get(), &TerminalTab::activeChanged, [&](bool) { ++changes; });
    tabs->select(0);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(TerminalTabs::isActive(inner));

    // Hidden pages cannot take the keyboard.
    drain();
    pageEdit(tabs->tabs()[1])->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), tabs->tabs()[0]->page());
}

TEST_F(TabsTest, KeyFocusGoesBackToTheActivePage) {
    auto* outside = new QLineEdit(w->window.get()); // a field of the window outside the navigator
    w->window->layout()->addWidget(outside);
    auto* tabs = openTabs({"a", "b"});
    QWidget* page = tabs->activeTab()->page();
    EXPECT_EQ(QApplication::focusWidget(), page);

    outside->setFocus();
    tabs->ensureKeyFocus();
    EXPECT_EQ(QApplication::focusWidget(), page);
    delete outside;

    // Not the top route: nothing; when the page above goes, the keyboard comes back to the page.
    auto* above = new kit::Screen;
    auto* field = new QLineEdit(above);
    nav()->open(above);
    field->setFocus();
    drain();
    tabs->ensureKeyFocus();
    EXPECT_EQ(QApplication::focusWidget(), field);
    nav()->pop();
    drain();
    EXPECT_EQ(QApplication::focusWidget(), page);

    // A page that gives the keyboard up (an ended session) leaves it with the screen, where the
    // shortcuts still work.
    page->clearFocus();
    tabs->ensureKeyFocus();
    EXPECT_EQ(QApplication::focusWidget(), tabs);
    QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    drain();
    EXPECT_EQ(tabs->index(), 0);
    EXPECT_EQ(QApplication::focusWidget(), tabs->activeTab()->page()) << "the other page wants the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    drain();
    EXPECT_EQ(QApplication::focusWidget(), tabs) << "the page that gave it up does not get it back";
    // Until it takes the keyboard itself again.
    page->setFocus();
    tabs->cycle(1);
    tabs->cycle(1);
    drain();
    EXPECT_EQ(QApplication::focusWidget(), page);
}

TEST_F(TabsTest, Shortcuts) {
    auto* tabs = openTabs({"a", "b", "c"});
    tabs->select(0);
    drain();
    auto press = [](bool repeat, Qt::Key key, Qt::KeyboardModifiers mods) {
        QWidget* target = QApplication::focusWidget();
        QKeyEvent e(QEvent::KeyPress, key, mods, QString(), repeat);
        QApplication::sendEvent(target, &e);
        drain();
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    drain();
    EXPECT_EQ(tabs->index(), 2) << "Ctrl+Shift+Tab on the first tab goes to the last";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    drain();
    EXPECT_EQ(tabs->index(), 0);
    press(true, Qt::Key_Tab, Qt::ControlModifier);
    press(true, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->index(), 2) << "a held Ctrl+Tab keeps cycling";
    expectShown(tabs, "c");

    // With Alt, or without Ctrl, the keys are the terminal's.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "x");
    drain();
    EXPECT_EQ(tabs->index(), 2);
    EXPECT_EQ(pageEdit(tabs->activeTab())->text(), QStringLiteral("cx"));

    // Ctrl+Shift+W closes the active tab; its auto-repeat does not close more.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    press(true, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(titles(tabs), QStringList({"a", "b"}));
    expectShown(tabs, "b");

    // A held Ctrl+Shift+T opens one dialog.
    QWidget* page = QApplication::focusWidget();
    QTest::keyPress(page, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    drain();
    for (int i = 0; i < 5; ++i) {
        press(true, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QKeyEvent e(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, QString(), true);
        QApplication::sendEvent(page, &e);
    }
    drain();
    EXPECT_EQ(kit::openOverlayCount(nav()), 1);
    // Keys go to the dialog now, not to the tabs.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->index(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drain();
    EXPECT_EQ(kit::openOverlayCount(nav()), 0);
    EXPECT_EQ(titles(tabs), QStringList({"a", "b"}));
    EXPECT_EQ(QApplication::focusWidget(), tabs->activeTab()->page());
}

TEST_F(TabsTest, LeavingWithSeveralTabsAsksFirst) {
    auto* tabs = openTabs({"a", "b"});
    tabs->tabs()[0]->target().host->mode = SessionMode::agent;
    QPointer<TerminalTabsScreen> guard(tabs);
    auto* back = tabs->findChild<QToolButton*>(QStringLiteral("tabsBack"));
    EXPECT_EQ(back->toolTip(), QStringLiteral("Servers"));

    QTest::mouseClick(back, Qt::LeftButton);
    drain();
    auto* o = topOverlay(nav());
    ASSERT_NE(o, nullptr);
    auto* dialog = qobject_cast<kit::Dialog*>(o->content());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Close all tabs?"));
    EXPECT_EQ(
        dialog->textLabel()->text(),
        QStringLiteral("2 tabs are open. Agent sessions keep running on the server; plain SSH shells end."));
    // A second back request while asking asks nothing more.
    EXPECT_TRUE(nav()->maybePop());
    drain();
    EXPECT_EQ(kit::openOverlayCount(nav()), 1);
    ASSERT_TRUE(answer(nav(), "Cancel"));
    EXPECT_EQ(nav()->top(), tabs);
    EXPECT_EQ(tabs->tabs().size(), 2u);
    EXPECT_FALSE(tabs->leaveConfirmed());

    // A back request through the navigator is held the same way; Close leaves without a second question.
    EXPECT_TRUE(nav()->maybePop());
    drain();
    EXPECT_EQ(nav()->top(), tabs);
    ASSERT_TRUE(answer(nav(), "Close"));
    drain();
    EXPECT_EQ(kit::openOverlayCount(nav()), 0);
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_TRUE(guard.isNull());

    // One tab: the back button leaves at once.
    auto* one = openTabs({"a"});
    QTest::mouseClick(one->findChild<QToolButton*>(QStringLiteral("tabsBack")), Qt::LeftButton);
    EXPECT_EQ(kit::openOverlayCount(nav()), 0);
    EXPECT_EQ(nav()->depth(), 1);
}

// The question says what really ends: an agent's session keeps running, a tmux host's session stays on the
// server, only a plain shell ends; it names the kinds among the tabs being closed and no other.
TEST_F(TabsTest, TheLeaveQuestionSaysWhatEnds) {
    const shots::ShotDir shots;
    enum Kind { agent, tmux, shell };
    struct Case {
        std::vector<Kind> kinds;
        const char* en;
        const char* pl;
    };
    const Case cases[] = {
        {{agent, shell},
         "2 tabs are open. Agent sessions keep running on the server; plain SSH shells end.",
         "Otwartych kart: 2. Sesje agenta działają dalej na serwerze; zwykłe powłoki SSH się zakończą."},
        {{tmux, tmux},
         "2 tabs are open. The tmux sessions stay on the server.",
         "Otwartych kart: 2. Sesje tmux zostają na serwerze."},
        {{shell, tmux, shell},
         "3 tabs are open. The tmux sessions stay on the server; plain SSH shells end.",
         "Otwartych kart: 3. Sesje tmux zostają na serwerze; zwykłe powłoki SSH się zakończą."},
        {{agent, agent},
         "2 tabs are open. Agent sessions keep running on the server.",
         "Otwartych kart: 2. Sesje agenta działają dalej na serwerze."},
        {{shell, shell},
         "2 tabs are open. Plain SSH shells end.",
         "Otwartych kart: 2. Zwykłe powłoki SSH się zakończą."},
        {{agent, tmux, shell},
         "3 tabs are open. Agent sessions keep running on the server; the tmux sessions stay on the server; "
         "plain SSH shells end.",
         "Otwartych kart: 3. Sesje agenta działają dalej na serwerze; sesje tmux zostają na serwerze; zwykłe "
         "powłoki SSH się zakończą."},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        for (const char* lang : {"en", "pl"}) {
            SCOPED_TRACE(std::string(lang) + " " + c.en);
            useLanguage(lang);
            QStringList names;
            for (size_t i = 0; i < c.kinds.size(); ++i)
                names << QStringLiteral("server %1").arg(i);
            auto* tabs = openTabs(names);
            for (size_t i = 0; i < c.kinds.size(); ++i) {
                const HostPtr& h = tabs->tabs()[i]->target().host;
                h->mode = c.kinds[i] == agent ? SessionMode::agent : SessionMode::plain;
                h->tmux = c.kinds[i] == tmux;
            }
            QTest::mouseClick(tabs->findChild<QToolButton*>(QStringLiteral("tabsBack")), Qt::LeftButton);
            drain();
            auto* dialog = qobject_cast<kit::Dialog*>(topOverlay(nav())->content());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->textLabel()->text(),
                      QString::fromUtf8(std::string(lang) == "en" ? c.en : c.pl));
            EXPECT_TRUE(
                shots.save(w->window->grab(), QStringLiteral("close-all-%1-%2.png").arg(n).arg(lang)));
            ASSERT_TRUE(answer(nav(), std::string(lang) == "en" ? "Close" : "Zamknij"));
            drain();
            EXPECT_EQ(nav()->depth(), 1);
        }
    }
    useLanguage("en");
}

TEST_F(TabsTest, BackRequestsThatNoRouteHolds) {
    EXPECT_FALSE(nav()->maybePop()) << "the first route stays";
    auto* tabs = openTabs({"a", "b"});
    auto* plain = new kit::Screen;
    nav()->open(plain);
    EXPECT_TRUE(nav()->maybePop());
    EXPECT_EQ(nav()->top(), tabs);
    EXPECT_EQ(kit::openOverlayCount(nav()), 0);
}

TEST_F(TabsTest, LeaveQuestionInPolish) {
    useLanguage("pl");
    auto* tabs = openTabs({"a", "b", "c"});
    tabs->tabs()[1]->target().host->mode = SessionMode::agent;
    tabs->requestPop();
    drain();
    auto* dialog = qobject_cast<kit::Dialog*>(topOverlay(nav())->content());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Zamknąć wszystkie karty?"));
    EXPECT_EQ(
        dialog->textLabel()->text(),
        QStringLiteral(
            "Otwartych kart: 3. Sesje agenta działają dalej na serwerze; zwykłe powłoki SSH się zakończą."));
    EXPECT_EQ(tabs->findChild<QToolButton*>(QStringLiteral("tabsBack"))->toolTip(),
              QStringLiteral("Serwery"));
    ASSERT_TRUE(answer(nav(), "Anuluj"));
    useLanguage("en");
}

TEST_F(TabsTest, WindowCloseRequest) {
    auto none = start(terminalTabsCloseRequested());
    drain();
    EXPECT_TRUE(none->done && none->value) << "no tabs screen: the window closes";

    auto* tabs = openTabs({"a"});
    auto one = start(terminalTabsCloseRequested());
    drain();
    EXPECT_TRUE(one->done && one->value);
    EXPECT_EQ(kit::openOverlayCount(nav()), 0);
    tabs->addTab(TerminalTarget{host("b")});
    tabs->addTab(TerminalTarget{host("c")});

    // Three tabs with the file manager and a dialog of it above: those close, the question is on the tabs.
    auto* files = new kit::Screen;
    nav()->open(files);
    spawn(kit::confirm(files, "files", {}, "no", "yes"));
    drain();
    auto cancelled = start(terminalTabsCloseRequested());
    drain();
    EXPECT_FALSE(cancelled->done);
    EXPECT_EQ(nav()->top(), tabs);
    ASSERT_EQ(kit::openOverlayCount(nav()), 1);
    EXPECT_EQ(qobject_cast<kit::Dialog*>(topOverlay(nav())->content())->titleLabel()->text(),
              QStringLiteral("Close all tabs?"));
    ASSERT_TRUE(answer(nav(), "Cancel"));
    drain();
    EXPECT_TRUE(cancelled->done);
    EXPECT_FALSE(cancelled->value);
    EXPECT_EQ(tabs->tabs().size(), 3u);

    // Dismissed by a click outside: stays open too.
    auto dismissed = start(tabs->onExitRequested());
    drain();
    topOverlay(nav())->content()->dismiss();
    drain();
    EXPECT_TRUE(dismissed->done && !dismissed->value);

    auto closed = start(terminalTabsCloseRequested());
    drain();
    ASSERT_TRUE(answer(nav(), "Close"));
    drain();
    EXPECT_TRUE(closed->done && closed->value);
    // The window closes again after the yes: no second question.
    auto again = start(terminalTabsCloseRequested());
    drain();
    EXPECT_TRUE(again->done && again->value);
    EXPECT_EQ(kit::openOverlayCount(nav()), 0);
}

TEST_F(TabsTest, NewTabDialog) {
    auto* tabs = openTabs({"a"});
    // No saved hosts: only the title.
    auto* button = tabs->findChild<QToolButton*>(QStringLiteral("newTab"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("New tab"));
    QTest::mouseClick(button, Qt::LeftButton);
    drain();
    auto* dialog = qobject_cast<kit::Dialog*>(topOverlay(nav())->content());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->titleLabel()->isVisible());
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("New tab"));
    EXPECT_FALSE(dialog->textLabel()->isVisible());
    EXPECT_TRUE(dialog->findChildren<QAbstractButton*>().isEmpty());
    dialog->dismiss();
    drain();
    EXPECT_EQ(titles(tabs), QStringList({"a"}));

    // Saved hosts in their order; one agent host, one without addresses.
    st.add(QStringLiteral("plain & <b>bold</b>"));
    // Refused at once: the sessions sheet's list fails without waiting for a time limit.
    auto agent = st.add(QStringLiteral("agent"), QStringLiteral("127.0.0.1"));
    agent->mode = SessionMode::agent;
    agent->port = 1;
    auto bare = std::make_shared<Host>(QStringList{}, QStringLiteral("bare"), QStringLiteral("ops"));
    nuvrel::test::wait(st.state->upsert(bare));
    spawn(tabs->newTab());
    drain();
    dialog = qobject_cast<kit::Dialog*>(topOverlay(nav())->content());
    auto rows = dialog->findChildren<QAbstractButton*>(QStringLiteral("newTabHost"));
    ASSERT_EQ(rows.size(), 3);
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("plain & <b>bold</b>"));
    EXPECT_EQ(rows[0]->accessibleDescription(), QStringLiteral("root@10.0.0.1"));
    EXPECT_EQ(rows[2]->accessibleDescription(), QStringLiteral("ops@"));
    // An agent host: its sessions sheet, whose "New session" asks for the session and opens it here.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    SessionsSheet* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        sheet = topOverlay(nav()) ? qobject_cast<SessionsSheet*>(topOverlay(nav())->content()) : nullptr;
        return sheet && !sheet->model().busy();
    }));
    EXPECT_TRUE(sheet->model().failure());
    drain();
    for (auto* row : sheet->findChildren<QWidget*>(QStringLiteral("newSession")))
        if (row->isVisible()) QTest::mouseClick(row, Qt::LeftButton);
    drain();
    auto* ask = qobject_cast<NewSessionDialog*>(topOverlay(nav())->content());
    ASSERT_TRUE(ask);
    QTest::mouseClick(ask->startButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(kit::openOverlayCount(nav()), 0);
    EXPECT_EQ(titles(tabs), QStringList({"a", "agent"}));
    ASSERT_TRUE(tabs->activeTab()->target().newSession);
    EXPECT_EQ(tabs->activeTab()->target().host, agent);
    expectShown(tabs, "agent");

    // One dialog at a time; Escape dismisses: nothing added. The screen gone while choosing: nothing happens.
    spawn(tabs->newTab());
    spawn(tabs->newTab());
    drain();
    EXPECT_EQ(kit::openOverlayCount(nav()), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drain();
    EXPECT_EQ(tabs->tabs().size(), 2u);
    spawn(tabs->newTab());
    drain();
    auto* choice = topOverlay(nav())->content();
    tabs->closeTab(tabs->tabs()[0]);
    tabs->closeTab(tabs->tabs()[0]);
    drain();
    EXPECT_EQ(TerminalTabsScreen::current(), nullptr);
    if (choice && !choice->findChildren<QAbstractButton*>().isEmpty())
        QTest::mouseClick(choice->findChildren<QAbstractButton*>().first(), Qt::LeftButton);
    drain();
    EXPECT_EQ(nav()->depth(), 1);
}

TEST_F(TabsTest, StripUnderTheMouse) {
    auto* tabs = openTabs({"a", "b", "a much longer server name that does not fit in one chip"});
    auto c = chips(tabs);
    ASSERT_EQ(c.size(), 3u);
    for (auto* chip : c) {
        EXPECT_GE(chip->width(), 100);
        EXPECT_LE(chip->width(), 220);
    }
    EXPECT_EQ(c[0]->width(), 100);
    EXPECT_EQ(c[2]->width(), 220);
    auto* close = c[1]->findChild<QToolButton*>(QStringLiteral("tabClose"));
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close tab"));
    EXPECT_EQ(close->height(), 16);

    // A click selects; the keyboard moves to the page of the chosen tab.
    QTest::mouseClick(c[0], Qt::LeftButton, {}, QPoint(20, 12));
    drain();
    expectShown(tabs, "a");

    // Press and drag the active chip past the others: it moves, stays active and keeps its page.
    QWidget* page = tabs->activeTab()->page();
    QWidget* row = c[0]->parentWidget();
    auto send = [](QWidget* to, QEvent::Type type, QPoint rowPos, Qt::MouseButtons buttons) {
        const QPoint local = to->mapFrom(to->parentWidget(), rowPos);
        QMouseEvent e(type, local, to->mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
    };
    QPoint at = c[0]->geometry().center();
    send(c[0], QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int x = at.x(); x <= c[1]->geometry().right() + 40; x += 10)
        send(c[0], QEvent::MouseMove, QPoint(x, at.y()), Qt::LeftButton);
    EXPECT_EQ(titles(tabs)[0], QStringLiteral("a")) << "the order changes on the drop";
    send(c[0], QEvent::MouseButtonRelease, QPoint(c[1]->geometry().right() + 40, at.y()), Qt::NoButton);
    drain();
    EXPECT_EQ(titles(tabs).mid(0, 2), QStringList({"b", "a"}));
    EXPECT_EQ(tabs->index(), 1);
    EXPECT_EQ(tabs->activeTab()->page(), page);
    EXPECT_EQ(chips(tabs)[1], c[0]);
    (void)row;

    // Middle button closes; the close button closes.
    QTest::mouseClick(c[2], Qt::MiddleButton, {}, QPoint(20, 12));
    drain();
    EXPECT_EQ(titles(tabs), QStringList({"b", "a"}));
    QTest::mouseClick(c[1]->findChild<QToolButton*>(QStringLiteral("tabClose")), Qt::LeftButton);
    drain();
    EXPECT_EQ(titles(tabs), QStringList({"a"}));

    // Titles are plain text, and a page may rename its tab.
    tabs->activeTab()->setTitle(QStringLiteral("R&D <b>x</b>"));
    EXPECT_EQ(chips(tabs)[0]->accessibleName(), QStringLiteral("R&D <b>x</b>"));
}

// The colour an icon is drawn in: that of its most opaque pixel.
QRgb inkOf(const QAbstractButton* button) {
    const QImage image =
        button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    QRgb ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(ink)) ink = image.pixel(x, y);
    return ink;
}

// An open strip follows a change of language and of theme: its texts, and its icons drawn in the new text
// colour, on chips made before the change and after it.
// Whichever chip is active shows its whole title, and a row wider than the strip says that more chips lie
// beyond each end.
TEST_F(TabsTest, ActiveTitlesFitAndOverflowShows) {
    w->window->resize(700, 480);
    QStringList names;
    for (int i = 0; i < 9; ++i)
        names << QStringLiteral("Local test %1").arg(i);
    auto* tabs = openTabs(names);
    const auto fits = [](QWidget* chip, const QString& title) {
        QFont bold = chip->font();
        bold.setWeight(QFont::DemiBold);
        return chip->width() >= 12 + QFontMetricsF(bold).horizontalAdvance(title) + 6 + 16 + 6;
    };
    for (int i = 0; i < 9; ++i) {
        tabs->select(i);
        drain();
        EXPECT_TRUE(fits(chips(tabs)[static_cast<size_t>(i)], names[i])) << i;
    }
    auto* left = tabs->findChild<QWidget*>(QStringLiteral("tabsMoreLeft"));
    auto* right = tabs->findChild<QWidget*>(QStringLiteral("tabsMoreRight"));
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(left->isVisible()) << "the last tab is active, the first ones lie beyond the left end";
    EXPECT_FALSE(right->isVisible());
    tabs->select(0);
    drain();
    EXPECT_FALSE(left->isVisible());
    EXPECT_TRUE(right->isVisible());
    w->window->resize(2400, 480);
    drain();
    EXPECT_FALSE(left->isVisible());
    EXPECT_FALSE(right->isVisible()) << "everything fits";
}

TEST_F(TabsTest, StripFollowsLanguageAndTheme) {
    auto* tabs = openTabs({"a", "b"});
    auto* back = tabs->findChild<QToolButton*>(QStringLiteral("tabsBack"));
    auto* plus = tabs->findChild<QToolButton*>(QStringLiteral("newTab"));
    auto closeOf = [&](int i) {
        return chips(tabs)[static_cast<size_t>(i)]->findChild<QToolButton*>(QStringLiteral("tabClose"));
    };
    useLanguage("pl");
    tabs->addTab(TerminalTarget{host("c")});
    drain();
    EXPECT_EQ(back->toolTip(), QStringLiteral("Serwery"));
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Serwery"));
    EXPECT_EQ(plus->toolTip(), QStringLiteral("Nowa karta"));
    EXPECT_EQ(plus->accessibleName(), QStringLiteral("Nowa karta"));
    EXPECT_EQ(closeOf(0)->toolTip(), QStringLiteral("Zamknij kartę"));
    EXPECT_EQ(closeOf(2)->accessibleName(), QStringLiteral("Zamknij kartę"));
    useLanguage("en");
    EXPECT_EQ(back->toolTip(), QStringLiteral("Servers"));
    EXPECT_EQ(closeOf(0)->toolTip(), QStringLiteral("Close tab"));

    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    std::vector<QRgb> inks;
    for (auto mode : {kit::ThemeMode::dark, kit::ThemeMode::light}) {
        kit::applyTheme(*app, QColor(0x3a, 0x6e, 0xa5), mode);
        drain();
        if (mode == kit::ThemeMode::dark) tabs->addTab(TerminalTarget{host("d")});
        drain();
        const QRgb text = tabs->palette().color(QPalette::WindowText).rgb();
        inks.push_back(text);
        for (auto* button : {back, plus, closeOf(0), closeOf(3)})
            EXPECT_EQ(inkOf(button), text) << button->objectName().toStdString();
    }
    EXPECT_NE(inks[0], inks[1]);
}

// Two tabs of one title cannot be told apart by it: each chip adds its number in the order the tabs were
// opened, drawn and named, also when a title changes later; a title that is alone again is shown plain.
TEST_F(TabsTest, TabsOfOneTitleShowWhichIsWhich) {
    const shots::ShotDir shots;
    w->window->resize(900, 480);
    auto* tabs = openTabs({"Walk server", "Walk server", "other"});
    const auto names = [&] {
        QStringList out;
        for (QWidget* chip : chips(tabs))
            out << chip->accessibleName();
        return out;
    };
    const auto picture = [](QWidget* chip) { return chip->grab().toImage(); };
    EXPECT_EQ(names(), (QStringList{"Walk server (1)", "Walk server (2)", "other"}));
    EXPECT_NE(picture(chips(tabs)[0]), picture(chips(tabs)[1])) << "the two inactive chips are drawn apart";
    EXPECT_TRUE(shots.save(w->window->grab(), QStringLiteral("tabs-of-one-server.png")));

    tabs->tabs()[2]->setTitle(QStringLiteral("Walk server"));
    drain();
    EXPECT_EQ(names(), (QStringList{"Walk server (1)", "Walk server (2)", "Walk server (3)"}));
    tabs->reorder(0, 2);
    drain();
    EXPECT_EQ(names(), (QStringList{"Walk server (2)", "Walk server (3)", "Walk server (1)"}))
        << "a tab keeps its number where it goes";
    tabs->closeTab(tabs->tabs()[0]);
    tabs->closeTab(tabs->tabs()[0]);
    drain();
    EXPECT_EQ(names(), (QStringList{"Walk server"}));
}

// Pictures of three tabs (light and dark), kept when NUVREL_SHOT_DIR names a folder.
TEST_F(TabsTest, Screenshots) {
    const shots::ShotDir shots;
    w->window->resize(900, 480);
    auto* tabs = openTabs({"web-01", "db primary · R&D", "a much longer server name that does not fit"});
    tabs->select(1);
    drain();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    for (auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        kit::applyTheme(*app, QColor(0x3a, 0x6e, 0xa5), mode);
        drain();
        const QString name = mode == kit::ThemeMode::light ? "tabs_light" : "tabs_dark";
        EXPECT_TRUE(shots.save(w->window->grab(), name + ".png"));
    }
    kit::applyTheme(*app, QColor(0x3a, 0x6e, 0xa5), kit::ThemeMode::light);
    tabs->requestPop();
    drain();
    EXPECT_TRUE(shots.save(w->window->grab(), "tabs_close_all.png"));
    ASSERT_TRUE(answer(nav(), "Cancel"));
    st.add(QStringLiteral("web-01"));
    st.add(QStringLiteral("build box"), QStringLiteral("build.example.org"))->mode = SessionMode::agent;
    spawn(tabs->newTab());
    drain();
    EXPECT_TRUE(shots.save(w->window->grab(), "tabs_new_tab.png"));
    kit::applyTheme(*app, QColor(0x3a, 0x6e, 0xa5), kit::ThemeMode::light);
}

} // namespace
