// The settings page as widgets under the offscreen platform: every control writes "settings.json" and
// shows changes made elsewhere; theme, language and font size reach an open terminal at once; every flow
// of the application lock leaves the right settings and PIN record; the diagnostics question is asked
// once; and pictures of the page and the lock screens in both languages and both brightnesses.
#include "app/core/base/diag.h"
#include "app/core/lock/pin_lock.h"
#include "app/core/terminal/terminal_target.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_sessions.h"
#include "app/l10n/texts_settings.h"
#include "app/l10n/texts_terminal.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/kit/tile.h"
#include "app/ui/kit/wheel_guard.h"
#include "app/ui/lock/pin_entry.h"
#include "app/ui/lock/pin_screens.h"
#include "app/ui/settings/diag_screen.h"
#include "app/ui/settings/settings_screen.h"
#include "app/ui/settings/settings_widgets.h"
#include "app/ui/terminal/agent_help_screen.h"
#include "app/ui/terminal/key_bar_editor.h"
#include "app/ui/terminal/terminal_screen.h"
#include "platform/terminal/view/terminal_view.h"

#include "tests/app/support/test_screenshots.h"
#include "tests/app/support/test_title_bar.h"
#include "tests/app/support/test_ui_host_fixture.h"
#include "tests/app/support/test_window_input.h"
#include "tests/app/ui/lock/lock_test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QThreadPool>
#include <QToolButton>

namespace {

using namespace hosttest;
using namespace locktest;
using json = nlohmann::ordered_json;

// Each Page builds a fresh state, hands the scripted verifier to the window's services and shows
// the settings screen in a 900 by 1400 window. Members are destroyed in reverse order, so the
// window goes before the state and verifier it points into.
struct Page {
    State s;
    // Each lock step sets this verifier's outcomes, which script what the system unlock prompt
    // answers.
    ScriptedVerification verifier;
    // Counts calls of the device-key callback given to the screen; the rows test expects exactly
    // one after a single click.
    int deviceKeyOpened = 0;
    SettingsScreen* screen;
    std::unique_ptr<Window> w;

    // prepare edits the settings before the screen exists, so the controls start from those
    // values. The values-outside-the-choices test relies on these edits leaving no settings.json
    // behind.
    explicit Page(std::function<void(AppSettings&)> prepare = {}) {
        if (prepare) prepare(s.state->settings());
        auto services = std::make_shared<AppServices>();
        // The services keep the address of verifier and the screen's callback captures this, so a
        // Page must stay where it was built; the unique_ptr member already rules out copying it.
        services->verification = &verifier;
        screen = new SettingsScreen(*s.state, [this] { ++deviceKeyOpened; });
        // 1400 pixels tall so the whole page fits; the wheel test shrinks the window to make it
        // scroll.
        w = std::make_unique<Window>(screen, QSize(900, 1400), services);
    }
    // Saves land on a worker: the file as it is once those asked for have landed.
    static void settle() {
        // Waiting for the global pool lets every queued save finish, and the drain then runs the
        // events those saves posted back.
        QThreadPool::globalInstance()->waitForDone();
        drain();
    }
    // A missing file gives a null json rather than an object, which is what the tests poll past
    // with is_object(). ordered_json keeps the keys in file order.
    json file() const {
        settle();
        QFile f(s.dir.filePath("settings.json"));
        return f.open(QIODevice::ReadOnly) ? json::parse(f.readAll().toStdString()) : json();
    }
    // Raw bytes for the exact comparison; empty while the file does not exist yet.
    QByteArray bytes() const {
        settle();
        QFile f(s.dir.filePath("settings.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The PIN record is the "app_pin" entry of the test's in-memory secrets store.
    bool hasRecord() const { return s.secrets->values.count("app_pin") > 0; }
    // Returns null both when no overlay is open and when the top overlay holds another type, so
    // the lock helpers can poll until a dialog has closed.
    template <class T> T* dialog() const {
        kit::Overlay* o = topOverlay(w->nav);
        return o ? qobject_cast<T*>(o->content()) : nullptr;
    }
};

// Acts like a user's pick. setCurrentIndex alone never emits activated, so the signal is emitted
// by hand. A failed ASSERT returns from this helper early without picking anything.
void pick(QComboBox* box, const QVariant& data) {
    const int i = box->findData(data);
    ASSERT_GE(i, 0);
    box->setCurrentIndex(i);
    emit box->activated(i);
    drain();
}

// Clicks the centre of the widget, then drains so the slots the click queued have run before the
// caller checks anything.
void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    drain();
}

// Every pop-up list of the page, opened by a click, shows all its items: they fit on the screen here, so
// none hides behind a scroll arrow or is cut at the edge.
TEST(SettingsScreen, EveryPopUpListShowsAllItsItems) {
    // Repeated in both languages, since the item texts, and so their widths, change with the
    // language.
    for (const char* language : {"en", "pl"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        Page page;
        int opened = 0;
        for (QComboBox* box : page.screen->findChildren<QComboBox*>()) {
            // Rows that depend on the app lock stay hidden with the default settings, and their
            // lists are not checked here.
            if (!box->isVisible()) continue;
            QAbstractItemView* list = input::openDropDown(box);
            ASSERT_TRUE(list) << box->objectName().toStdString();
            ++opened;
            EXPECT_EQ(input::itemsOutOfView(box), QStringList()) << box->objectName().toStdString();
            // The popup is closed before the next box is opened, so only one list is on screen at
            // a time.
            box->hidePopup();
            drain();
        }
        EXPECT_GE(opened, 2) << "the language and the lock's time at least";
    }
    // The language is set for the whole process, so English is restored for the tests that follow.
    useLanguage("en");
}

TEST(SettingsScreen, EachControlWritesTheFileAndShowsChangesMadeElsewhere) {
    useLanguage("en");
    // Each case names a settings key, the user action on its control, and the value that key must
    // hold in the file afterwards.
    const struct {
        const char* key;
        std::function<void(SettingsScreen*, Page&)> act;
        json stored;
    } cases[] = {
        {"language", [](SettingsScreen* p, Page&) { pick(p->language(), "pl"); }, "pl"},
        {"themeMode", [](SettingsScreen* p, Page&) { click(p->themeMode()->segment("dark")); }, "dark"},
        {"accent", [](SettingsScreen* p, Page&) { click(p->accent()->disc(3)); }, 3},
        {"fontSize",
         [](SettingsScreen* p, Page&) {
             // The slider takes an integer, but the file stores the size as a float, so the
             // expected value is 17.0.
             p->fontSize()->setValue(17);
             drain();
         },
         17.0},
        {"terminalTheme", [](SettingsScreen* p, Page&) { pick(p->colorScheme(), "gruvbox"); }, "gruvbox"},
        {"cursor", [](SettingsScreen* p, Page&) { click(p->cursor()->segment("underline")); }, "underline"},
        {"keepAwake", [](SettingsScreen* p, Page&) { click(p->keepAwake()); }, true},
        {"altScroll",
         [](SettingsScreen* p, Page& pg) {
             // This control opens a choice overlay rather than toggling; answering "Arrow keys" is
             // what stores "arrows".
             click(p->altScroll());
             ASSERT_NE(topOverlay(pg.w->nav), nullptr);
             EXPECT_TRUE(answer(pg.w->nav, "Arrow keys"));
         },
         "arrows"},
        {"tmuxPrefix", [](SettingsScreen* p, Page&) { pick(p->tmuxPrefix(), "C-a"); }, "C-a"},
        {"keyBar", [](SettingsScreen* p, Page&) { click(p->keyBar()); }, true},
        {"push", [](SettingsScreen* p, Page&) { click(p->push()); }, false},
        {"lockMethod", [](SettingsScreen* p, Page&) { pick(p->lockMethod(), "pin"); }, "pin"},
    };
    // A fresh Page for each case means the file holds the defaults plus that single change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Page page;
        c.act(page.screen, page);
        drain();
        // Written on a worker: wait for it to land.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.file().is_object(); }, 20000)) << "written";
        const json stored = page.file();
        // 21 is the number of keys in the full file shown below: one change writes every setting,
        // not just the changed one.
        EXPECT_EQ(stored.size(), 21u);
        EXPECT_EQ(stored[c.key], c.stored);
        // The language case switched the UI to Polish, so English is restored before the next case
        // reads English texts.
        useLanguage("en");
    }

    // Byte for byte: one change gives the whole file in its order.
    Page page;
    // Everything in the expected text below is a default except tmuxPrefix, which shows the key
    // order and the number formats in one file.
    pick(page.screen->tmuxPrefix(), "C-Space");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.bytes().isEmpty(); }, 20000)) << "written on a worker";
    EXPECT_EQ(
        page.bytes(),
        R"({"language":"system","themeMode":"system","accent":0,"fontSize":13.0,"terminalTheme":"default",)"
        R"("cursor":"block","keepAwake":false,"appLock":false,"lockMethod":"system","lockAfter":60,)"
        R"("diagShipping":false,"push":true,"diagAsked":false,"keyboard":"email","barKeys":["esc","ctrl",)"
        R"("alt","tab","bksp","left","up","down","right","pipe","tilde","slash","dash","home","end","pgup",)"
        R"("pgdn","ctrlc"],"barRows":1,"keyBar":false,"altScroll":"auto","tmuxPrefix":"C-Space",)"
        R"("checkUpdates":true,"autoInstallUpdates":true})");
    // The file already exists at this point, so the wait looks for the new text "fontSize":9.0
    // rather than for any file at all.
    page.screen->fontSize()->setValue(9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.bytes().indexOf(R"("fontSize":9.0,)") != -1; }, 20000));

    // A change from elsewhere shows on every control.
    nuvrel::test::wait(page.s.state->settings().update([](AppSettings& v) {
        v.keepAwake = true;
        v.fontSize = 20;
        v.cursor = CursorShape::verticalBar;
        v.accent = 1;
    }));
    // The drain lets the screen's change notifications reach the controls before they are read.
    drain();
    EXPECT_TRUE(page.screen->keepAwake()->isChecked());
    EXPECT_EQ(page.screen->fontSize()->value(), 20);
    // The label follows the slider, so a value of 20 reads "Font size: 20".
    EXPECT_EQ(page.screen->fontSizeLabel()->text(), "Font size: 20");
    EXPECT_TRUE(page.screen->cursor()->segment("verticalBar")->isChecked());
    EXPECT_TRUE(page.screen->accent()->disc(1)->isChecked());
    // The accent discs are exclusive: selecting disc 1 leaves the default disc 0 unchecked.
    EXPECT_FALSE(page.screen->accent()->disc(0)->isChecked());
}

// Every value set below is one the page does not offer. Each control must show a fallback and must
// not save it.
TEST(SettingsScreen, ValuesOutsideTheChoicesShowTheDefaultsAndAreNotWritten) {
    useLanguage("en");
    Page page([](AppSettings& v) {
        v.altScroll = "sideways";
        v.tmuxPrefix = "M-x";
        v.lockAfter = 120;
        v.appLock = true;
        v.lockMethod = "pin";
        v.fontSize = 80;
        v.terminalTheme = "nord";
        v.language = "de";
    });
    SettingsScreen* p = page.screen;
    EXPECT_TRUE(p->altScroll()->subtitleLabel()->text().startsWith("Auto · "))
        << p->altScroll()->subtitleLabel()->text().toStdString();
    // "M-x" is not a listed prefix, so the box shows "C-b".
    EXPECT_EQ(p->tmuxPrefix()->currentText(), "C-b");
    // 120 seconds is not a listed delay, so the box shows the one-minute entry.
    EXPECT_EQ(p->lockAfter()->currentText(), "1 min away");
    // A size of 80 is shown as 22.
    EXPECT_EQ(p->fontSizeLabel()->text(), "Font size: 22");
    EXPECT_EQ(p->colorScheme()->currentData().toString(), "default");
    EXPECT_EQ(p->language()->currentData().toString(), "system");
    // Showing the fallbacks wrote nothing, so the stored out-of-range values stay untouched on
    // disk.
    EXPECT_FALSE(QFileInfo::exists(page.s.dir.filePath("settings.json")));

    // The rows that depend on the lock.
    EXPECT_TRUE(p->changePin()->isVisibleTo(p));
    EXPECT_TRUE(p->lockAfterTile()->isVisibleTo(p));
    // The delay items carry their seconds as qlonglong data, so the value 300 is looked up with
    // that same type.
    pick(p->lockAfter(), QVariant::fromValue<qlonglong>(300));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.file()["lockAfter"] == 300; }, 20000))
        << "written on a worker";
    nuvrel::test::wait(page.s.state->settings().update([](AppSettings& v) { v.lockMethod = "system"; }));
    drain();
    EXPECT_FALSE(p->changePin()->isVisibleTo(p));
    // The subtitle is built from the stored delay: 300 seconds reads "5 min".
    EXPECT_EQ(p->appLockTile()->subtitleLabel()->text(),
              "Require biometrics / device passcode at start and after 5 min away")
        << "what is true, not a fixed minute";
    // A delay of 0 switches the subtitle to its "as soon as you leave" wording.
    nuvrel::test::wait(page.s.state->settings().update([](AppSettings& v) { v.lockAfter = 0; }));
    drain();
    EXPECT_EQ(p->appLockTile()->subtitleLabel()->text(),
              "Require biometrics / device passcode at start and as soon as you leave the app");
    nuvrel::test::wait(page.s.state->settings().update([](AppSettings& v) { v.appLock = false; }));
    drain();
    // Turning the lock off hides the delay row again.
    EXPECT_FALSE(p->lockAfterTile()->isVisibleTo(p));
}

TEST(SettingsScreen, ThemeLanguageAndFontSizeReachAnOpenTerminalAtOnce) {
    useLanguage("en");
    Page page;
    // A tab on a host that cannot be reached: the terminal view exists and follows the settings.
    auto host = page.s.add("unreachable", "127.0.0.1");
    host->port = 1;
    AppServices services;
    services.terminal = services.terminal.completed();
    auto* tab =
        qobject_cast<TerminalScreen*>(makeTerminalScreen(*page.s.state, TerminalTarget{host}, services));
    ASSERT_NE(tab, nullptr);
    tab->resize(600, 400);
    tab->show();
    drain();
    // Taken at the default size of 13; raising the size to 20 must make the cell taller.
    const QSizeF before = tab->view()->cellSize();
    page.screen->fontSize()->setValue(20);
    drain();
    EXPECT_GT(tab->view()->cellSize().height(), before.height());

    // The light window colour is stored first, so the dark theme can be compared against it.
    const QColor light = QApplication::palette().color(QPalette::Window);
    click(page.screen->themeMode()->segment("dark"));
    // The root view applies the theme; here the settings' listener does what it does.
    kit::applyTheme(*qApp, QColor::fromRgba(page.s.state->settings().accentColor()), kit::ThemeMode::dark);
    drain();
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), light.lightness());

    pick(page.screen->language(), "pl");
    // Installs the translators as the app would after a language change; the labels then show
    // their Polish text.
    installAppTranslators("pl");
    drain();
    // findChild returns the first section label, which is expected to read "Wygląd".
    EXPECT_EQ(page.w->window->findChild<QLabel*>("settingsSection")->text(), "Wygląd");
    EXPECT_EQ(page.screen->fontSizeLabel()->text(), "Rozmiar czcionki: 20");
    // The tab is deleted here while the page and its state still exist.
    delete tab;
    useLanguage("en");
}

TEST(SettingsScreen, LockFlowsLeaveTheRightSettingsAndRecord) {
    useLanguage("en");
    // Each step gives the settings before the flow, whether a PIN is stored, the verifier's
    // scripted answers and the user actions. It also gives the expected lock switch, lock method
    // and presence of a PIN record afterwards.
    struct Step {
        const char* name;
        std::function<void(AppSettings&)> before;
        bool storedPin; // a PIN record before the flow
        std::deque<Outcome> outcomes;
        std::function<void(Page&)> act;
        bool appLock;
        const char* method;
        bool record;
    };
    // Types the same new PIN, 1357, into both fields and saves. It then waits for the dialog to
    // close, because the save does not finish within the click.
    auto setPin = [](Page& p) {
        auto* d = p.dialog<SetPinDialog>();
        ASSERT_NE(d, nullptr) << "the PIN dialog";
        QTest::keyClicks(d->first(), "1357");
        QTest::keyClicks(d->repeat(), "1357");
        click(d->saveButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.dialog<SetPinDialog>() == nullptr; }, 20000));
        drain();
    };
    // Enters 2468, the PIN the loop stores when storedPin is set, so the check passes. The helper
    // then waits for the dialog to close.
    auto verifyPin = [](Page& p) {
        auto* d = p.dialog<VerifyPinDialog>();
        ASSERT_NE(d, nullptr) << "the PIN is asked first";
        QTest::keyClicks(d->entry()->field(), "2468");
        QTest::keyClick(d->entry()->field(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.dialog<VerifyPinDialog>() == nullptr; }, 20000));
        drain();
    };
    const Step steps[] = {
        {"on with the PIN",
         [](AppSettings& v) { v.lockMethod = "pin"; },
         false,
         {},
         [&](Page& p) {
             // Switching the lock on with the PIN method opens the PIN dialog. Saving in it turns
             // the lock on and creates the record.
             click(p.screen->appLock());
             setPin(p);
         },
         true,
         "pin",
         true},
        {"on with the PIN, cancelled",
         [](AppSettings& v) { v.lockMethod = "pin"; },
         false,
         {},
         [&](Page& p) {
             click(p.screen->appLock());
             // Cancelling the dialog leaves the lock off, and no record is made.
             EXPECT_TRUE(answer(p.w->nav, "Cancel"));
         },
         false,
         "pin",
         false},
        {"off with the PIN",
         [](AppSettings& v) {
             v.lockMethod = "pin";
             v.appLock = true;
         },
         true,
         {},
         [&](Page& p) {
             click(p.screen->appLock());
             // Turning the lock off first asks for the stored PIN. Once it is entered, the record
             // is removed.
             verifyPin(p);
         },
         false,
         "pin",
         false},
        {"on with the system",
         {},
         false,
         {Outcome::Verified},
         [](Page& p) { click(p.screen->appLock()); },
         true,
         "system",
         false},
        {"system prompt cancelled",
         {},
         false,
         {Outcome::Refused},
         [](Page& p) {
             // A refused system prompt leaves the lock off and leaves no overlay behind.
             click(p.screen->appLock());
             EXPECT_EQ(topOverlay(p.w->nav), nullptr);
         },
         false,
         "system",
         false},
        {"system unavailable: the PIN instead",
         {},
         false,
         {Outcome::Unavailable},
         [&](Page& p) {
             // When system unlock is unavailable, the page says so and offers a PIN instead. The
             // method then ends up as "pin".
             click(p.screen->appLock());
             EXPECT_EQ(messageText(p.w->nav),
                       "System unlock is not available on this computer — set an app PIN instead.");
             setPin(p);
         },
         true,
         "pin",
         true},
        {"off with a system that cannot verify and no PIN: off, and said so",
         [](AppSettings& v) { v.appLock = true; },
         false,
         {Outcome::Unavailable},
         [&](Page& p) {
             // With no way to verify, the lock is still turned off, and a message says so. The
             // wait covers the time until that message is shown.
             click(p.screen->appLock());
             EXPECT_TRUE(QTest::qWaitFor([&] { return !messageText(p.w->nav).isEmpty(); }, 20000));
             EXPECT_EQ(messageText(p.w->nav),
                       "System unlock is not available on this computer, so the app lock was turned off "
                       "without it.");
         },
         false,
         "system",
         false},
        {"off with a system that cannot verify: the stored PIN is asked",
         [](AppSettings& v) { v.appLock = true; },
         true,
         {Outcome::Unavailable},
         [&](Page& p) {
             // Here the stored PIN stands in for the unavailable system check. The record survives
             // while the method stays "system".
             click(p.screen->appLock());
             verifyPin(p);
         },
         false,
         "system",
         true},
        {"system to PIN while the system cannot verify",
         [](AppSettings& v) { v.appLock = true; },
         false,
         {Outcome::Unavailable},
         [&](Page& p) {
             // Moving to the PIN method needs only a new PIN, so the unavailable system check does
             // not block the change.
             pick(p.screen->lockMethod(), "pin");
             setPin(p);
         },
         true,
         "pin",
         true},
        {"method while off: nothing asked",
         {},
         false,
         {},
         [](Page& p) {
             // With the lock off, changing the method opens nothing; only the stored method
             // changes.
             pick(p.screen->lockMethod(), "pin");
             EXPECT_EQ(topOverlay(p.w->nav), nullptr);
         },
         false,
         "pin",
         false},
        {"PIN to system while on",
         [](AppSettings& v) {
             v.lockMethod = "pin";
             v.appLock = true;
         },
         true,
         {Outcome::Verified},
         [&](Page& p) {
             // Leaving the PIN method asks for the PIN, then for the system check. When that check
             // is Verified, the method becomes "system" and the record is removed.
             pick(p.screen->lockMethod(), "system");
             verifyPin(p);
         },
         true,
         "system",
         false},
        {"PIN to system, system refused",
         [](AppSettings& v) {
             v.lockMethod = "pin";
             v.appLock = true;
         },
         true,
         {Outcome::Refused},
         [&](Page& p) {
             // When the system prompt is refused, the PIN method and its record are both kept.
             pick(p.screen->lockMethod(), "system");
             verifyPin(p);
         },
         true,
         "pin",
         true},
        {"system to PIN while on",
         [](AppSettings& v) { v.appLock = true; },
         false,
         {Outcome::Verified},
         [&](Page& p) {
             // With the system check Verified, moving to the PIN method then asks for a new PIN.
             pick(p.screen->lockMethod(), "pin");
             setPin(p);
         },
         true,
         "pin",
         true},
        {"change the PIN",
         [](AppSettings& v) {
             v.lockMethod = "pin";
             v.appLock = true;
         },
         true,
         {},
         [&](Page& p) {
             // Changing the PIN asks for the old PIN first, then takes the new one.
             click(p.screen->changePin());
             verifyPin(p);
             setPin(p);
         },
         true,
         "pin",
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        Page page(step.before);
        page.verifier.outcomes = step.outcomes;
        // Stores 2468 before the flow; this is the PIN that verifyPin types.
        if (step.storedPin) nuvrel::test::wait(page.s.state->pinLock().set("2468", true));
        step.act(page);
        drain();
        const AppSettings& v = page.s.state->settings();
        EXPECT_EQ(v.appLock, step.appLock);
        EXPECT_EQ(v.lockMethod, step.method);
        EXPECT_EQ(page.hasRecord(), step.record);
        // The switch must match the stored setting, including after a cancelled or refused flow.
        EXPECT_EQ(page.screen->appLock()->isChecked(), step.appLock);
        if (std::string(step.name) == "change the PIN") {
            // Only this step changed the PIN, so only here is the new PIN, 1357, checked against
            // the lock.
            EXPECT_EQ(nuvrel::test::wait(page.s.state->pinLock().verify("1357")).check, PinCheck::ok);
        }
    }
}

TEST(SettingsScreen, RowsOpenTheirPagesAndSayWhereSecretsAre) {
    useLanguage("en");
    Page page;
    click(page.screen->keyBarEditor());
    // The key bar row pushes the editor page onto the navigation stack.
    EXPECT_NE(qobject_cast<KeyBarEditor*>(page.w->nav->top()), nullptr);
    page.w->nav->pop();
    drain();
    click(page.screen->diagnostics());
    EXPECT_NE(qobject_cast<DiagScreen*>(page.w->nav->top()), nullptr);
    page.w->nav->pop();
    drain();
    // The device-key row calls the callback given to the screen instead of pushing a page.
    click(page.w->window->findChild<kit::Tile*>("settingsDeviceKey"));
    EXPECT_EQ(page.deviceKeyOpened, 1);
    // With no imported keys, the row hides its subtitle instead of showing a count of zero.
    EXPECT_EQ(page.screen->importedKeys()->subtitleLabel()->isVisibleTo(page.screen), false)
        << "no keys, no count";
    EXPECT_TRUE(
        page.screen->secretsPlace()->subtitleLabel()->text().startsWith("In the system's credential storage"))
        << "an in-memory store stands for the platform's";
    // About opens an overlay, not a page; the overlay holds the "aboutName" label.
    click(page.screen->about());
    ASSERT_NE(topOverlay(page.w->nav), nullptr);
    EXPECT_NE(page.w->window->findChild<QLabel*>("aboutName"), nullptr);
}

// The settings, the diagnostics, the key bar's and the agent's help pages wear the one title bar, in both
// languages and both looks; the diagnostics' copy action sits in it, drawn like the arrow; each back button,
// clicked, goes back.
TEST(SettingsScreen, ItsPagesWearTheOneTitleBar) {
    for (const char* language : {"en", "pl"})
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(language) + (dark ? " dark" : " light"));
            useLanguage(language);
            // The dark look is applied before the Page is built, so the page starts out dark.
            if (dark) darkTheme();
            Page page;
            EXPECT_TRUE(titlebar::hasTheTitleBar(page.screen, SettingsTexts().settingsTitle()));

            click(page.screen->diagnostics());
            auto* diag = qobject_cast<DiagScreen*>(page.w->nav->top());
            ASSERT_NE(diag, nullptr);
            EXPECT_TRUE(titlebar::hasTheTitleBar(diag, SettingsTexts().diagTitle()));
            QToolButton* copy = diag->copyButton();
            EXPECT_TRUE(qobject_cast<kit::TitleBar*>(copy->parentWidget()))
                << "the copy action is in the bar";
            EXPECT_EQ(copy->toolTip(), CommonTexts().commonCopy());
            EXPECT_GE(titlebar::inkOf(copy, titlebar::textColor(diag)), 20) << "drawn in the text colour";
            // The copy button must have the same icon size as the title bar's back arrow.
            EXPECT_EQ(copy->iconSize(), diag->findChild<kit::TitleBar*>()->back()->iconSize());
            // The clipboard is cleared first, so a text left over from earlier cannot satisfy the
            // check.
            QGuiApplication::clipboard()->clear();
            click(copy);
            // The copy action puts the current diagnostics dump on the clipboard.
            EXPECT_EQ(QGuiApplication::clipboard()->text(), Diag::instance().dump());
            click(diag->findChild<kit::TitleBar*>()->back());
            EXPECT_EQ(page.w->nav->top(), page.screen);

            click(page.screen->keyBarEditor());
            auto* keys = qobject_cast<KeyBarEditor*>(page.w->nav->top());
            ASSERT_NE(keys, nullptr);
            EXPECT_TRUE(titlebar::hasTheTitleBar(keys, TerminalTexts().keyBarTitle()));
            click(keys->backButton());
            EXPECT_EQ(page.w->nav->top(), page.screen);

            click(page.w->window->findChild<kit::Tile*>("installAgent"));
            auto* help = qobject_cast<AgentHelpScreen*>(page.w->nav->top());
            ASSERT_NE(help, nullptr);
            EXPECT_TRUE(titlebar::hasTheTitleBar(help, SessionsTexts().agentHelpTitle()));
            click(help->findChild<kit::TitleBar*>()->back());
            EXPECT_EQ(page.w->nav->top(), page.screen);
        }
    useLanguage("en");
}

TEST(HostsScreenSettings, TheSettingsButtonOpensThePageAndTheConsentIsAskedOnce) {
    useLanguage("en");
    State s;
    auto host = s.add("agent host");
    // A host in agent mode is saved before the hosts screen is built. The diagnostics question is
    // expected as soon as that screen is shown.
    host->mode = SessionMode::agent;
    nuvrel::test::wait(s.state->persist());
    auto* home = new HostsScreen(*s.state);
    Window w(home);
    drain();
    kit::Overlay* question = topOverlay(w.nav);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->content()->objectName(), "diagConsent");
    // Declining records that the question was asked and leaves diagnostics shipping off.
    EXPECT_TRUE(answer(w.nav, "Don't send"));
    EXPECT_TRUE(s.state->settings().diagAsked);
    EXPECT_FALSE(s.state->settings().diagShipping);
    // Saving again redraws the list; with diagAsked already set, no second question appears.
    nuvrel::test::wait(s.state->persist()); // the list is drawn again
    drain();
    EXPECT_EQ(topOverlay(w.nav), nullptr) << "asked once";

    // The settings button pushes a SettingsScreen onto the hosts window's navigation stack.
    click(home->settingsButton());
    EXPECT_NE(qobject_cast<SettingsScreen*>(w.nav->top()), nullptr);
}

// Wheel turns through the window system over every choice of the page scroll the page and change nothing,
// until the user focused the choice (Tab); a click on an empty spot of the page takes that focus away.
TEST(SettingsScreen, RealWheelTurnsScrollThePageUntilAChoiceIsFocused) {
    useLanguage("en");
    // The wheel guard is installed on the whole application, as the test needs for real wheel
    // events.
    kit::installWheelGuard(*qApp);
    // With the lock on and the PIN method set, the unlock-method and lock-delay choices are
    // visible and among the controls checked.
    Page page([](AppSettings& v) {
        v.appLock = true;
        v.lockMethod = "pin";
    });
    // 420 pixels is shorter than the page, so the scroll bar gets a range to scroll through.
    page.w->window->resize(900, 420);
    drain();
    auto* area = page.screen->findChild<QScrollArea*>();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const std::vector<QWidget*> controls = input::wheelValueControls(page.screen);
    ASSERT_GE(controls.size(), 6u) << "language, font size, colours, prefix, unlock method, lock delay";
    // turnOver reports whether a wheel turn over the given control moved the page.
    const auto turnOver = [&](QWidget* w) { return input::wheelScrollsPage(area, w, [] { drain(); }); };
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QString before = input::valueText(w);
        // The file may not exist yet, and then both snapshots are null json and still compare
        // equal.
        const json stored = page.file();
        // Focus is cleared first, so an earlier focused control cannot catch the wheel.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        EXPECT_TRUE(turnOver(w)) << "the page scrolls";
        EXPECT_EQ(input::valueText(w), before);
        EXPECT_FALSE(w->hasFocus());
        EXPECT_EQ(page.file(), stored) << "nothing was written";
        // Turning the unlock method would open the PIN dialog, so its focused-wheel part is
        // skipped.
        if (w->objectName() == QLatin1String("lockMethod")) continue; // a change asks for the PIN

        area->ensureWidgetVisible(w);
        drain();
        w->setFocus(Qt::TabFocusReason);
        // One notch up. At the end of its range the control would not move, so the opposite notch
        // is tried next.
        input::turnWheel(w, -120);
        if (input::valueText(w) == before) input::turnWheel(w, 120);
        drain();
        EXPECT_NE(input::valueText(w), before) << "a focused choice moves";

        // A click beside the list, on the page's empty margin.
        const QString moved = input::valueText(w);
        area->ensureWidgetVisible(w);
        drain();
        QWidget* content = area->widget();
        // Two pixels in from the viewport's left edge, at half its height, is taken to be the
        // page's empty margin.
        const QPoint margin(2, area->viewport()->height() / 2);
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, margin);
        drain();
        // On failure, the message says whether the click landed on a child widget or on the page
        // itself.
        ASSERT_FALSE(w->hasFocus()) << "the click took the focus "
                                    << (content->childAt(content->mapFrom(area->viewport(), margin))
                                            ? "from a child"
                                            : "from the page");
        // Once the focus is gone, the wheel scrolls the page again and the moved value stays as it
        // was.
        EXPECT_TRUE(turnOver(w));
        EXPECT_EQ(input::valueText(w), moved);
        // Turning the language choice may have switched the UI language, so English is restored
        // for the next control.
        useLanguage("en");
    }
}

TEST(SettingsScreenshots, PageAndLockScreensInBothLanguagesAndBrightnesses) {
    const shots::ShotDir dir;
    for (const char* lang : {"en", "pl"})
        for (const bool dark : {false, true}) {
            // Translators and theme are set directly, so every picture in the loop uses the same
            // accent, disc 0.
            installAppTranslators(lang);
            kit::applyTheme(*qApp, QColor::fromRgba(AppSettings::accentColors[0]),
                            dark ? kit::ThemeMode::dark : kit::ThemeMode::light);
            drain();
            const QString suffix = QStringLiteral("_%1_%2").arg(lang, dark ? "dark" : "light");
            {
                Page page([](AppSettings& v) {
                    v.appLock = true;
                    v.lockMethod = "pin";
                });
                // 2000 pixels tall so the whole settings page fits in one picture.
                page.w->window->resize(900, 2000);
                drain();
                EXPECT_TRUE(dir.save(page.w->window->grab().toImage(), "settings" + suffix + ".png"));
            }
            State s;
            PinLock pin(*s.secrets, cheap);
            // The unlock callback does nothing, since the screen is only drawn here, never
            // unlocked.
            PinLockScreen pinScreen(pin, []() -> QCoro::Task<void> { co_return; });
            pinScreen.resize(700, 560);
            pinScreen.show();
            drain();
            EXPECT_TRUE(dir.save(pinScreen.grab().toImage(), "pin_lock" + suffix + ".png"));
            SystemLockScreen systemScreen;
            systemScreen.resize(700, 560);
            systemScreen.show();
            drain();
            EXPECT_TRUE(dir.save(systemScreen.grab().toImage(), "system_lock" + suffix + ".png"));
        }
    // English is restored for the tests that follow.
    useLanguage("en");
}

} // namespace
