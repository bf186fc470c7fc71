// The diagnostics screen and the one-time shipping question, as widgets under the offscreen platform.
#include "app/core/base/diag.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/settings/diag_screen.h"

#include "tests/app/support/test_ui_host_fixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>

namespace {

using namespace hosttest;

TEST(DiagScreen, ShowsTheLogNewestFirstCopiesItAndSwitchesShipping) {
    useLanguage("en");
    State s({diagShippingHook()});
    Diag::log("connect ok");
    Diag::log("typed 12 chars");
    auto* screen = new DiagScreen(*s.state);
    Window w(screen);
    // Logged after the screen was built, so it must stay off the list: the screen shows a snapshot
    // taken at construction, which is why its count is the log's size minus one.
    Diag::log("after the screen opened");

    ASSERT_GE(screen->lines()->count(), 2);
    // Row 0 is the newest line of the snapshot; each row ends with the message after a
    // space-separated prefix.
    EXPECT_TRUE(screen->lines()->item(0)->text().endsWith(" typed 12 chars"));
    EXPECT_TRUE(screen->lines()->item(1)->text().endsWith(" connect ok"));
    EXPECT_EQ(screen->lines()->count(), Diag::instance().lines().size() - 1) << "a snapshot of the log";
    EXPECT_EQ(screen->copyButton()->toolTip(), "Copy");

    // Cleared first so a leftover clipboard text cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(screen->copyButton(), Qt::LeftButton);
    // The copy is the full dump, including the line logged after the snapshot, and it opens with a
    // "device: " header.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Diag::instance().dump());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("device: "));

    EXPECT_FALSE(screen->shippingSwitch()->isChecked());
    screen->shippingSwitch()->click();
    // The setting is written asynchronously, so pending work is drained before checking both the
    // setting and Diag's shipping flag.
    drain();
    EXPECT_TRUE(s.state->settings().diagShipping);
    EXPECT_TRUE(Diag::instance().shipping());
    // A change made elsewhere shows on the switch.
    nuvrel::test::wait(s.state->settings().update([](AppSettings& v) { v.diagShipping = false; }));
    drain();
    EXPECT_FALSE(screen->shippingSwitch()->isChecked());
    EXPECT_FALSE(Diag::instance().shipping());

    // The language switches while the screen stays open, so the title and tooltip must retranslate
    // in place.
    useLanguage("pl");
    EXPECT_EQ(w.window->findChild<QLabel*>("diagTitle")->text(), "Diagnostyka");
    EXPECT_EQ(screen->copyButton()->toolTip(), "Kopiuj");
    screenshot(w.window.get(), "diag_screen_pl");
    // English is restored so later tests match English texts.
    useLanguage("en");
}

// A line longer than the page is wider wraps inside it: nothing runs past the right edge.
TEST(DiagScreen, LongLinesWrapInsideThePage) {
    useLanguage("en");
    State s;
    QStringList words;
    // Forty words make one log line far wider than the 420-pixel window.
    for (int i = 0; i < 40; ++i)
        words << QStringLiteral("word%1").arg(i);
    Diag::log(words.join(QLatin1Char(' ')));
    auto* screen = new DiagScreen(*s.state);
    Window w(screen, {420, 600});
    drain();
    QListWidget* lines = screen->lines();
    ASSERT_GE(lines->count(), 1);
    const QRect shown = lines->viewport()->rect();
    const QRect item = lines->visualItemRect(lines->item(0));
    EXPECT_LE(item.right(), shown.right()) << "the line ends inside the page";
    // Being taller than two text lines shows the line wrapped rather than being clipped.
    EXPECT_GT(item.height(), 2 * lines->fontMetrics().height()) << "it wraps onto more lines";
    EXPECT_FALSE(lines->horizontalScrollBar()->isVisible());
}

TEST(DiagConsent, AskedOnceWhenAHostRunsTheAgent) {
    useLanguage("en");
    // Runs once declining and once accepting, each with fresh state.
    for (const bool turnOn : {false, true}) {
        SCOPED_TRACE(turnOn);
        State s;
        auto* home = new kit::Screen;
        Window w(home);

        HostPtr host = s.add("plain host");
        maybeAskDiagConsent(home, *s.state);
        drain();
        EXPECT_EQ(topOverlay(w.nav), nullptr) << "no host runs the agent";

        // Only a host in agent mode makes the question appear.
        host->mode = SessionMode::agent;
        maybeAskDiagConsent(home, *s.state);
        // A second call while the dialog is open must not stack another one; the count of one
        // below checks this.
        maybeAskDiagConsent(home, *s.state); // one question at a time
        drain();
        kit::Overlay* o = topOverlay(w.nav);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(kit::openOverlayCount(w.nav), 1);
        auto* dialog = qobject_cast<kit::Dialog*>(o->content());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), "Diagnostic log");
        // The dialog text holds five paragraphs separated by blank lines.
        EXPECT_EQ(dialog->textLabel()->text().split("\n\n").size(), 5);

        // A click beside the dialog does not answer it.
        QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(3, 3));
        drain();
        EXPECT_EQ(topOverlay(w.nav), o);

        ASSERT_TRUE(answer(w.nav, turnOn ? "Turn on" : "Don't send"));
        drain();
        EXPECT_EQ(s.state->settings().diagShipping, turnOn);
        // diagAsked is set whichever answer was given, which is why the last call shows nothing.
        EXPECT_TRUE(s.state->settings().diagAsked);

        maybeAskDiagConsent(home, *s.state);
        drain();
        EXPECT_EQ(topOverlay(w.nav), nullptr) << "never asked again";
    }
}

} // namespace
