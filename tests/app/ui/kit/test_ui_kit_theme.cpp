// Theme tests: mode resolution, readable palettes for every accent, and live switching of shown widgets.
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The downcast assumes the running core application is a QApplication, which applyTheme and widget
// creation below need.
QApplication& app() {
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// The settings' accent colours.
const QColor accents[] = {QColor(0x2E, 0xC4, 0xB6), QColor(0x4F, 0x8E, 0xF7), QColor(0x9B, 0x6C, 0xF2),
                          QColor(0xF2, 0x99, 0x4A), QColor(0x6F, 0xCF, 0x62)};

// A short name for the checks; every threshold below is a ratio, where 1.0 means no contrast at
// all.
const auto contrast = kit::contrastRatio;

// Counts the PaletteChange events reaching the objects it filters; returning false lets every
// event go on to its target.
class PaletteChanges : public QObject {
  public:
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::PaletteChange) ++count;
        return false;
    }
};

} // namespace

// "system" follows the system brightness while "light" and "dark" override it. The last three rows
// pin that an odd name never forces the opposite of the system brightness; "Dark" with a light
// system staying light shows that the name match is case-sensitive.
TEST(Theme, ModeNamesAndTheSystemChoice) {
    using kit::Brightness;
    const struct {
        const char* name;
        Brightness system;
        Brightness expected;
    } cases[] = {
        {"system", Brightness::light, Brightness::light}, {"system", Brightness::dark, Brightness::dark},
        {"light", Brightness::dark, Brightness::light},   {"dark", Brightness::light, Brightness::dark},
        {"Dark", Brightness::light, Brightness::light},   {"", Brightness::dark, Brightness::dark},
        {"black", Brightness::dark, Brightness::dark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::resolveBrightness(kit::themeModeFromName(c.name), c.system), c.expected);
    }
}

TEST(Theme, EveryAccentGivesReadablePalettesOfItsHue) {
    // Five accents times two brightnesses gives ten palettes, each checked on its own.
    for (const QColor& accent : accents) {
        for (auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            SCOPED_TRACE(accent.name().toStdString() +
                         (brightness == kit::Brightness::dark ? " dark" : " light"));
            const QPalette p = kit::themePalette(accent, brightness);
            // brightnessOf must read back the brightness the palette was built for.
            EXPECT_EQ(kit::brightnessOf(p), brightness);
            // Body text on the window and on the base needs 7:1, button text 4.5:1, highlighted
            // text 3:1, and the error colour 4.5:1 against the window.
            EXPECT_GE(contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)), 7.0);
            EXPECT_GE(contrast(p.color(QPalette::Text), p.color(QPalette::Base)), 7.0);
            EXPECT_GE(contrast(p.color(QPalette::ButtonText), p.color(QPalette::Button)), 4.5);
            EXPECT_GE(contrast(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)), 3.0);
            EXPECT_GE(contrast(kit::errorColor(brightness), p.color(QPalette::Window)), 4.5);
            // Disabled text must contrast less with the window than normal text does, so that it
            // reads as dimmed.
            EXPECT_LT(contrast(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Window)),
                      contrast(p.color(QPalette::Text), p.color(QPalette::Window)));
            // The highlight may be lightened or darkened but must keep the accent's hue within 3
            // degrees; none of these accents is grey, for which hslHue would give -1.
            EXPECT_NEAR(p.color(QPalette::Highlight).hslHue(), accent.hslHue(), 3);
        }
    }
}

TEST(Theme, SwitchingUpdatesLiveWidgetsInPlace) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The widgets are built and shown before any applyTheme call in this test, so what is checked
    // is a change reaching widgets that already exist.
    auto* body = kit::plainLabel("body");
    auto* title = kit::plainLabel("title");
    kit::setTextRole(title, kit::TextRole::title);
    auto* button = kit::makeButton("Save", kit::ButtonStyle::filled);
    layout->addWidget(body);
    layout->addWidget(title);
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaletteChanges changes;
    // The filter sees only body's events, so the count tracks palette pushes to one ordinary
    // label.
    body->installEventFilter(&changes);

    // Each call grabs anew and samples 6 pixels in from the left edge at mid-height, taken as a
    // point inside the filled button's background.
    auto fillOf = [button] { return button->grab().toImage().pixelColor(6, button->height() / 2); };
    const QColor accent = accents[1];
    const struct {
        const char* mode;
        kit::Brightness system;
        kit::Brightness shown;
    } steps[] = {
        {"light", kit::Brightness::dark, kit::Brightness::light},
        {"dark", kit::Brightness::light, kit::Brightness::dark},
        {"system", kit::Brightness::light, kit::Brightness::light},
        {"system", kit::Brightness::dark, kit::Brightness::dark},
    };
    int lastChanges = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.mode);
        kit::applyTheme(app(), accent, kit::themeModeFromName(step.mode), step.system);
        // Palette changes reach widgets as events, so the loop is run before they are read.
        QCoreApplication::processEvents();
        const QPalette expected = kit::themePalette(accent, step.shown);
        // Colours are compared by name(), the #rrggbb form, so alpha and colour spec differences
        // do not count.
        EXPECT_EQ(body->palette().color(QPalette::Window).name(), expected.color(QPalette::Window).name());
        EXPECT_EQ(body->palette().color(QPalette::WindowText).name(),
                  expected.color(QPalette::WindowText).name());
        EXPECT_EQ(fillOf().name(), expected.color(QPalette::Highlight).name());
        // Each step must deliver at least one more PaletteChange to body than the one before.
        EXPECT_GT(changes.count, lastChanges);
        lastChanges = changes.count;
        // The title role must survive every re-theme with a larger font than body text.
        EXPECT_GT(title->fontInfo().pointSizeF(), body->fontInfo().pointSizeF());
    }
}

namespace {
// The strongest contrast against `surface` in a strip of the picture.
double strongest(const QImage& image, const QRect& strip, const QColor& surface) {
    // Starting at 1.0, the lowest possible ratio, means a strip entirely outside the image reports
    // no contrast instead of failing; pixels outside the image are skipped one by one.
    double best = 1.0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x)
            if (image.rect().contains(x, y)) best = std::max(best, contrast(image.pixelColor(x, y), surface));
    return best;
}
} // namespace

// Fields, choices, boxes and scroll bars must be seen in both brightnesses: their lines stand out from the
// surface, and a choice is as flat as a field.
TEST(Theme, ControlsStandOutInBothBrightnesses) {
    for (auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        SCOPED_TRACE(brightness == kit::Brightness::dark ? "dark" : "light");
        // The theme is applied before the window is built, so the controls are created under it.
        kit::applyTheme(app(), accents[0],
                        brightness == kit::Brightness::dark ? kit::ThemeMode::dark : kit::ThemeMode::light,
                        brightness);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit("text");
        auto* combo = new QComboBox;
        combo->addItems({"One", "Two"});
        auto* box = new QCheckBox("Box");
        auto* area = new QScrollArea;
        auto* tall = new QWidget;
        // A 2000-pixel-tall child in a 120-pixel-high area makes the vertical scroll bar appear.
        tall->setMinimumSize(100, 2000);
        area->setWidget(tall);
        area->setFixedHeight(120);
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(combo),
                           static_cast<QWidget*>(box), static_cast<QWidget*>(area)})
            layout->addWidget(w);
        window.resize(320, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const QColor surface = window.palette().color(QPalette::Window);
        const QImage shot = window.grab().toImage();
        // Maps a widget's origin into window coordinates, so its rect indexes the window grab.
        const auto at = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint()), w->size()); };
        const QRect f = at(field), c = at(combo);
        // A 2x1 strip at the left edge, half way down, where the frame line of the field or choice
        // lies.
        EXPECT_GE(strongest(shot, QRect(f.left(), f.center().y(), 2, 1), surface), 1.8) << "field frame";
        EXPECT_GE(strongest(shot, QRect(c.left(), c.center().y(), 2, 1), surface), 1.8) << "choice frame";
        // Two pixels in the same column, 4 below the top and 4 above the bottom, must match
        // exactly; any vertical shading fails.
        EXPECT_EQ(shot.pixelColor(c.left() + 6, c.top() + 4).name(),
                  shot.pixelColor(c.left() + 6, c.bottom() - 4).name())
            << "a flat choice, no gradient";
        const QRect b = at(box);
        // The first 22 pixels across the check box's full height, taken as covering its indicator.
        EXPECT_GE(strongest(shot, QRect(b.left(), b.top(), 22, b.height()), surface), 1.8) << "check box";
        QScrollBar* bar = area->verticalScrollBar();
        const QRect s = at(bar);
        // The whole bar rect is searched, with the lower threshold of 1.4.
        EXPECT_GE(strongest(shot, s, surface), 1.4) << "scroll bar handle";
        // Shots land in a screenshots folder beside the test binary; the results of mkpath and
        // save are ignored, so a failed write does not fail the test.
        const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(dir);
        shot.save(dir + (brightness == kit::Brightness::dark ? "/controls_dark.png" : "/controls_light.png"));
    }
}

// A box that is on shows a mark in the accent's text colour over the accent, in both brightnesses, as the
// window system draws it.
TEST(Theme, ACheckedBoxShowsItsMark) {
    for (auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        SCOPED_TRACE(brightness == kit::Brightness::dark ? "dark" : "light");
        kit::applyTheme(app(), accents[1],
                        brightness == kit::Brightness::dark ? kit::ThemeMode::dark : kit::ThemeMode::light,
                        brightness);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* box = new QCheckBox("On");
        box->setChecked(true);
        layout->addWidget(box);
        window.resize(200, 80);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const QImage shot = box->grab().toImage();
        QStyleOptionButton option;
        option.initFrom(box);
        // The indicator rect is in the box's own coordinates, the same ones box->grab() uses.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QColor fill = window.palette().color(QPalette::Highlight);
        const QColor mark = window.palette().color(QPalette::HighlightedText);
        // Colours count as near when their summed channel difference is below 40.
        auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   40;
        };
        int filled = 0, marked = 0;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y)
            for (int x = indicator.left(); x <= indicator.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                filled += near(c, fill);
                marked += near(c, mark);
            }
        // At least a quarter of the indicator must be near the accent, and at least 4 pixels near
        // its text colour.
        EXPECT_GE(filled, indicator.width() * indicator.height() / 4) << "filled with the accent";
        EXPECT_GE(marked, 4) << "a mark on it";
        const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(dir);
        shot.save(dir + (brightness == kit::Brightness::dark ? "/checked_dark.png" : "/checked_light.png"));
    }
}
