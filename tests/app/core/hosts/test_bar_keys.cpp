// The key bar's catalogue, its rows and reordering rules, and the strip widget.
#include "app/core/hosts/bar_keys.h"
#include "app/state/app_settings.h"
#include "app/ui/terminal/key_bar.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Splits on single spaces and drops empty parts, so doubled spaces add no ids and an empty text
// gives an empty list, which the row cases use as "no rows".
QStringList ids(const char* text) {
    return QString::fromUtf8(text).split(' ', Qt::SkipEmptyParts);
}

// Checks that the catalogue holds the 54 keys as id/label pairs in this exact order, and that the
// single-id lookup agrees with every pair.
TEST(BarKeyCatalogue, HoldsTheKeysInOrderWithTheirLabels) {
    const QStringList expectedIds = ids(
        "esc ctrl alt tab bksp left up down right home end pgup pgdn f1 f2 f3 f4 f5 f6 f7 f8 f9 f10 f11 f12 "
        "ctrlc ctrld ctrlz ctrll ctrlb pipe tilde slash bslash dash under colon semi eq star amp dollar hash "
        "squote dquote btick lt gt lpar rpar lbrk rbrk lbrc rbrc");
    const QStringList expectedLabels = {
        "Esc", "Ctrl", "Alt", "Tab", "⌫",  "←",  "↑",  "↓",  "→",   "Home", "End", "PgUp", "PgDn", "F1",
        "F2",  "F3",   "F4",  "F5",  "F6", "F7", "F8", "F9", "F10", "F11",  "F12", "^C",   "^D",   "^Z",
        "^L",  "^B",   "|",   "~",   "/",  "\\", "-",  "_",  ":",   ";",    "=",   "*",    "&",    "$",
        "#",   "'",    "\"",  "`",   "<",  ">",  "(",  ")",  "[",   "]",    "{",   "}"};
    // Checks the expected lists themselves first: a missing or extra word in the long literals
    // would otherwise shift every index in the loop below.
    ASSERT_EQ(expectedIds.size(), 54);
    ASSERT_EQ(expectedLabels.size(), 54);

    const auto& catalogue = barKeyLabels();
    ASSERT_EQ(catalogue.size(), 54u);
    for (int i = 0; i < 54; ++i) {
        // Names the id in each failure from this loop, since all 54 comparisons share the same
        // three lines.
        SCOPED_TRACE(expectedIds[i].toStdString());
        EXPECT_EQ(catalogue[i].first, expectedIds[i]);
        EXPECT_EQ(catalogue[i].second, expectedLabels[i]);
        EXPECT_EQ(barKeyLabel(expectedIds[i]), expectedLabels[i]);
    }
    // f13 lies just past the last function key, and the lookup gives no label for it instead of
    // failing.
    EXPECT_EQ(barKeyLabel("f13"), "");
    EXPECT_EQ(barKeyLabel("ESC"), "") << "ids are compared exactly";
    EXPECT_FALSE(isBarKey(""));

    // The settings' default bar: these 18 catalogue keys, in this order.
    EXPECT_EQ(AppSettings::defaultBarKeys(),
              ids("esc ctrl alt tab bksp left up down right pipe tilde slash dash home end pgup pgdn ctrlc"));
}

// The first row takes the larger half: 7 keys give 4 and 3, and 6 keys give 3 and 3. A count above
// 2 acts as 2, while 0 or a negative count gives one row. A single key stays on one row. Unknown
// ids go first, so "nope esc f13 ctrl alt" becomes the three keys esc ctrl alt, split 2 and 1.
// Duplicates are kept.
TEST(BarKeyRows, SplitsIntoTwoRowsOnlyWhenAskedAndThereAreTwoKeys) {
    struct Case {
        const char* keys;
        int64_t rows;
        std::vector<const char*> expected;
    } cases[] = {
        {"esc ctrl alt tab bksp left up", 2, {"esc ctrl alt tab", "bksp left up"}},
        {"esc ctrl alt tab bksp left up", 1, {"esc ctrl alt tab bksp left up"}},
        {"esc ctrl alt tab bksp left", 2, {"esc ctrl alt", "tab bksp left"}},
        {"esc ctrl alt tab bksp left up", 3, {"esc ctrl alt tab", "bksp left up"}},
        {"esc ctrl", 2, {"esc", "ctrl"}},
        {"esc", 2, {"esc"}},
        {"esc ctrl", 0, {"esc ctrl"}},
        {"esc ctrl", -1, {"esc ctrl"}},
        // Unknown ids are left out before the split.
        {"nope esc f13 ctrl alt", 2, {"esc ctrl", "alt"}},
        {"nope esc", 2, {"esc"}},
        {"nope", 2, {}},
        {"", 1, {}},
        {"esc esc", 2, {"esc", "esc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " / " + std::to_string(c.rows));
        QList<QStringList> expected;
        // Each expected row is written as one space-separated string and split into ids here.
        for (const char* r : c.expected)
            expected << ids(r);
        EXPECT_EQ(keyBarRows(ids(c.keys), c.rows), expected);
    }
}

// The destination is counted in the list with the moved key already taken out. For example, 0 to 2
// on "a b c d" takes out a, leaving "b c d", and puts it at index 2, giving "b c a d". A
// destination past the end means the end. A source outside the list, a negative destination, or a
// move that leaves the order as it was returns false.
TEST(BarKeyMove, CountsTheDestinationWithoutTheMovedKey) {
    struct Case {
        int from, to;
        const char* expected;
        bool changed;
    } cases[] = {
        {0, 2, "b c a d", true}, // the first key dropped below the third is third
        {0, 1, "b a c d", true},   {0, 3, "b c d a", true},   {3, 0, "d a b c", true},
        {2, 1, "a c b d", true},   {1, 1, "a b c d", false}, // its own place
        {0, 9, "b c d a", true},                             // past the end: the end
        {3, 9, "a b c d", false},  {-1, 0, "a b c d", false}, {4, 0, "a b c d", false},
        {0, -1, "a b c d", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // Rebuilt for every case, because moveBarKey changes the list in place.
        QStringList keys = ids("a b c d");
        EXPECT_EQ(moveBarKey(keys, c.from, c.to), c.changed);
        EXPECT_EQ(keys, ids(c.expected));
    }
}

// ---- The strip ----

QList<QToolButton*> keysInRow(KeyBar& bar, int row) {
    // Each row is a scroll area named keyBarRow plus its index. A row that does not exist gives an
    // empty list, so the text comparisons fail cleanly instead of dereferencing null.
    auto* strip = bar.findChild<QScrollArea*>(QStringLiteral("keyBarRow%1").arg(row));
    if (!strip) return {};
    return strip->widget()->findChildren<QToolButton*>();
}

QStringList texts(const QList<QToolButton*>& keys) {
    QStringList out;
    for (auto* k : keys)
        out << k->text();
    return out;
}

// "nope" is dropped, which leaves 7 keys in two rows of 4 and 3. The bar's height is the row count
// times KeyBar::rowHeight.
TEST(KeyBarStrip, LaysOutRowsOfLabelledKeys) {
    KeyBar bar;
    bar.setKeys(ids("esc ctrl alt nope tab amp left up"), 2);
    EXPECT_EQ(bar.rows(), (QList<QStringList>{ids("esc ctrl alt tab"), ids("amp left up")}));
    EXPECT_EQ(texts(keysInRow(bar, 0)), (QStringList{"Esc", "Ctrl", "Alt", "Tab"}));
    // A bare '&' in a QToolButton's text marks a mnemonic, so the '&' label has to be stored
    // doubled for the '&' to be drawn.
    EXPECT_EQ(texts(keysInRow(bar, 1)), (QStringList{"&&", "←", "↑"})) << "'&' shown, not a mnemonic";
    EXPECT_EQ(bar.height(), 2 * KeyBar::rowHeight);
    EXPECT_EQ(bar.findChild<QScrollArea*>("keyBarRow0")->height(), KeyBar::rowHeight);
    EXPECT_EQ(bar.findChild<QToolButton*>("key_nope"), nullptr);
    EXPECT_TRUE(QFontInfo(bar.keyButton("esc")->font()).fixedPitch());

    // A rebuild with one row must remove the second strip, not just empty it.
    bar.setKeys(ids("esc ctrl alt tab"), 1);
    EXPECT_EQ(bar.findChild<QScrollArea*>("keyBarRow1"), nullptr);
    EXPECT_EQ(texts(keysInRow(bar, 0)), (QStringList{"Esc", "Ctrl", "Alt", "Tab"}));
    EXPECT_EQ(bar.height(), KeyBar::rowHeight);

    // Only unknown ids leave no rows, and the bar collapses to no height.
    bar.setKeys(ids("nope"), 2);
    EXPECT_TRUE(bar.rows().isEmpty());
    EXPECT_EQ(bar.height(), 0);
}

TEST(KeyBarStrip, PressesReportIdsAndLatchesShowWhileArmed) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* terminal = new QLineEdit(&window); // stands for the terminal view, which keeps the focus
    auto* bar = new KeyBar(&window);
    layout->addWidget(terminal);
    layout->addWidget(bar);
    bar->setKeys(ids("esc ctrl alt up f5 pipe"), 1);
    window.resize(600, 120);
    window.show();
    // Activates the window and waits for it to be exposed, so the focus check below means
    // something.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    terminal->setFocus();

    QSignalSpy pressed(bar, &KeyBar::keyPressed);
    // Clicking ctrl also emits its id: a latch key reports a press like any other key.
    for (const char* id : {"esc", "up", "f5", "pipe", "ctrl"})
        QTest::mouseClick(bar->keyButton(id), Qt::LeftButton);
    ASSERT_EQ(pressed.size(), 5);
    QStringList got;
    for (const auto& args : pressed)
        got << args.at(0).toString();
    EXPECT_EQ(got, ids("esc up f5 pipe ctrl"));
    EXPECT_TRUE(terminal->hasFocus()) << "the keys never take the keyboard focus";

    // The highlight follows the latches the terminal reports, not the clicks.
    EXPECT_FALSE(bar->keyButton("ctrl")->isChecked());
    // The first argument drives the ctrl button and the second the alt button, as the checks that
    // follow show.
    bar->setLatches(true, false);
    EXPECT_TRUE(bar->keyButton("ctrl")->isChecked());
    EXPECT_FALSE(bar->keyButton("alt")->isChecked());
    // Clicking an armed latch must not uncheck it; only setLatches changes the highlight.
    QTest::mouseClick(bar->keyButton("ctrl"), Qt::LeftButton);
    EXPECT_TRUE(bar->keyButton("ctrl")->isChecked()) << "until the terminal disarms it";
    bar->setLatches(false, true);
    EXPECT_FALSE(bar->keyButton("ctrl")->isChecked());
    EXPECT_TRUE(bar->keyButton("alt")->isChecked());
    // Only the latch keys are checkable.
    EXPECT_FALSE(bar->keyButton("esc")->isCheckable());

    // A rebuilt bar keeps showing the armed latch.
    bar->setKeys(ids("alt ctrl"), 2);
    // alt is still armed from setLatches(false, true) above, and the rebuilt buttons must take
    // that state.
    EXPECT_TRUE(bar->keyButton("alt")->isChecked());
    EXPECT_FALSE(bar->keyButton("ctrl")->isChecked());

    bar->setKeys(AppSettings::defaultBarKeys(), 2);
    bar->setLatches(true, false);
    QTest::qWait(0); // no time: only the posted layout of the rebuilt rows, before the picture
    // The picture is saved in a screenshots folder beside the test binary, and mkpath creates the
    // folder when it is missing.
    const QString shots = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(shots);
    EXPECT_TRUE(window.grab().save(shots + "/key_bar_two_rows.png"));
}

TEST(KeyBarStrip, ScrollsSidewaysWithTheWheel) {
    KeyBar bar;
    // All 54 catalogue keys in two rows give 27 per row, far wider than 300 pixels, so the second
    // row must scroll.
    QStringList all;
    for (const auto& [id, label] : barKeyLabels())
        all << id;
    bar.setKeys(all, 2);
    bar.resize(300, bar.height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    auto* strip = bar.findChild<QScrollArea*>("keyBarRow1");
    ASSERT_NE(strip, nullptr);
    // The scroll bar is hidden while its maximum is above zero: the content overflows, yet no bar
    // takes height from the row.
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible()) << "no bar eats into the row";
    EXPECT_GT(strip->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(strip->height(), KeyBar::rowHeight);

    const QPoint at(50, 20);
    // Both a vertical notch (0, -120) and a horizontal notch (-120, 0) must move the row towards
    // its later keys.
    for (const QPoint delta : {QPoint(0, -120), QPoint(-120, 0)}) {
        const int before = strip->horizontalScrollBar()->value();
        // The event sits at (50, 20) inside the viewport, and its global position comes from the
        // same point, so the two agree.
        QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), delta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &wheel);
        EXPECT_GT(strip->horizontalScrollBar()->value(), before);
    }
}

} // namespace
