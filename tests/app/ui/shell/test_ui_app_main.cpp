// Start-up of the application module against a real engine: root view, start-up failure, live theme and
// language, and the incoming-link rule.
#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/core/desktop/push.h"
#include "app/core/lock/pin_lock.h"
#include "app/core/secrets/secret_file_store.h"
#include "app/core/secrets/secret_select.h"
#include "app/core/update/desktop_updater.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/translators.h"
#include "app/state/app_state.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/navigator_key.h"
#include "app/ui/kit/screen.h"
#include "app/ui/kit/theme.h"
#include "app/ui/lock/lock_gate.h"
#include "app/ui/lock/pin_entry.h"
#include "app/ui/lock/pin_screens.h"
#include "app/ui/shell/app_main.h"
#include "app/ui/shell/nuvrel_app.h"
#include "app/ui/shell/push_taps.h"
#include "app/ui/terminal/app_services.h"
#include "app/ui/terminal/terminal_tabs.h"
#include "platform/engine/engine.h"
#include "platform/engine/method_channel.h"
#include "platform/plugins/color_scheme.h"
#include "platform/plugins/deep_links.h"
#include "tests/app/support/test_files.h"
#include "tests/app/support/test_screenshots.h"
#include "tests/support/child_mode.h"
#include "tests/support/coro_wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

// Re-exports deliver() as public, so tests can push incoming links as if the platform had
// delivered them.
class FakeLinks : public nuvrel::plugins::DeepLinks {
  public:
    using DeepLinks::deliver;
};

// The desktop's light or dark preference as the test sets it; counts how often the application asked to
// watch it.
class FakeColorScheme : public nuvrel::plugins::ColorScheme {
  public:
    // now is what the desktop prefers; watched counts calls to watch(). Until the first watch()
    // scheme() reports none, so a test can tell whether the application watched before reading.
    Scheme now = Scheme::none;
    int watched = 0;
    Scheme scheme() const override { return watched > 0 ? now : Scheme::none; }
    void watch() override { ++watched; }
    // Changes the preference; changed is emitted only once the application is watching, e.g.
    // switchTo(dark) before any watch() only updates now.
    void switchTo(Scheme next) {
        now = next;
        if (watched > 0) emit changed();
    }
};

// One start of the module on a fresh temporary folder. host is the root window and engine owns the
// plugins, including the fake links that links points to. nowUs is the clock the start-up reads,
// which tests move forward by hand.
struct Started {
    QTemporaryDir dir;
    QWidget host;
    std::unique_ptr<nuvrel::engine::Engine> engine;
    FakeLinks* links = nullptr;
    AppMain* app = nullptr;
    int64_t nowUs = 0;

    // Files are written first, then the engine is built, then the fake links are registered, then
    // plug may register further plugins, then the options are built and tune may change them
    // before start. Nothing is written when hostsJson is empty.
    explicit Started(const QByteArray& hostsJson = {}, std::function<void(QTemporaryDir&)> prepare = {},
                     std::function<void(AppMain::Options&)> tune = {},
                     std::function<void(nuvrel::engine::Engine&)> plug = {}) {
        if (!hostsJson.isEmpty()) {
            QFile f(dir.filePath("hosts.json"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(hostsJson);
        }
        if (prepare) prepare(dir);
        engine = std::make_unique<nuvrel::engine::Engine>(dir.path(), QStringList{});
        auto fake = std::make_unique<FakeLinks>();
        links = fake.get();
        engine->plugins().registerPlugin<nuvrel::plugins::DeepLinks>(std::move(fake));
        host.resize(1100, 720);
        engine->setRootHost(&host);
        if (plug) plug(*engine);
        // The clock lambda captures this and reads nowUs on each call, so advancing s.nowUs moves
        // the time the module sees.
        AppMain::Options options{dir.path(), [this] { return nowUs; }};
        if (tune) tune(options);
        app = AppMain::start(*engine, std::move(options));
    }
    // Polls up to 500 times, 10 ms each (about 5 s), for any root view. It is true only when the
    // state loaded and that root view is the NuvrelApp; an error screen as root gives false.
    bool waitStarted() {
        for (int i = 0; i < 500 && !engine->rootView(); ++i)
            QTest::qWait(10);
        return app->state() != nullptr && qobject_cast<NuvrelApp*>(engine->rootView());
    }
};

} // namespace

TEST(AppStart, ShowsTheHostsOnceTheStateIsLoaded) {
    Started s(
        R"([{"id":"a","name":"alpha","addresses":["x"],"port":22,"user":"u","auth":"password","mode":"plain"}])");
    ASSERT_TRUE(s.waitStarted());
    auto* root = qobject_cast<NuvrelApp*>(s.engine->rootView());
    ASSERT_NE(root, nullptr);
    auto* list = root->findChild<QAbstractItemView*>("hostList");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->model(), nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    // Row 0 shows the one host from the file, named alpha.
    EXPECT_TRUE(list->model()->index(0, 0).data().toString().contains("alpha"));
    // The navigator key resolves to the very navigator the root view owns.
    EXPECT_EQ(s.app->navKey().navigator(), root->navigator());
}

TEST(AppStart, AStateThatCannotLoadShowsItsError) {
    // A folder where the hosts file should be can be neither read nor set aside.
    Started s({}, [](QTemporaryDir& dir) { QDir().mkpath(dir.filePath("hosts.json/x")); });
    // False, because start-up ends on the error screen instead of the NuvrelApp.
    EXPECT_FALSE(s.waitStarted());
    auto* text = s.engine->rootView()->findChild<QLabel*>("startupErrorText");
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->text().isEmpty());
    // Plain text, so the error is never read as markup.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
}

// Whatever stops the start reaches the user only on this screen: all of its text is drawn, at the widths a
// window usually has, in the language and the theme of the settings.
TEST(AppStart, TheErrorScreenDrawsItsWholeTextInTheUsersLanguageAndTheme) {
    const struct {
        const char* language;
        const char* theme;
        const char* title;
        const char* retry;
    } cases[] = {
        {"en", "light", "Nuvrel SSH could not start", "Try again"},
        {"en", "dark", "Nuvrel SSH could not start", "Try again"},
        {"pl", "light", "Nie udało się uruchomić Nuvrel SSH", "Spróbuj ponownie"},
        {"pl", "dark", "Nie udało się uruchomić Nuvrel SSH", "Spróbuj ponownie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.theme);
        installAppTranslators("en"); // what the previous case left must not decide
        // The credential storage held the secrets and is gone: the longest of the start-up errors.
        Started s({}, [&](QTemporaryDir& dir) {
            // The case's language and theme go into the settings, and the storage record claims
            // secrets were held, which stops start-up with the secure-storage error.
            testfiles::write(dir.filePath("settings.json"), QByteArray("{\"language\":\"") + c.language +
                                                                "\",\"themeMode\":\"" + c.theme + "\"}");
            testfiles::write(dir.filePath("secure-storage.json"), "{\"holdsSecrets\":true}");
        });
        // Any root view, then it must be the error screen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.engine->rootView() != nullptr; }, 5000));
        QWidget* error = s.engine->rootView();
        ASSERT_EQ(error->objectName(), "startupError");
        auto* text = error->findChild<QLabel*>("startupErrorText");
        auto* again = error->findChild<QPushButton*>("startupRetry");
        ASSERT_TRUE(text && again);
        // Every label other than the error text counts as a title; there must be exactly one, in
        // the case's language.
        QStringList titles;
        for (auto* label : error->findChildren<QLabel*>())
            if (label != text) titles << label->text();
        EXPECT_EQ(titles, QStringList{QString::fromUtf8(c.title)});
        EXPECT_EQ(again->text(), QString::fromUtf8(c.retry));
        // The screen shows the same text that describeError gives for this error in the current
        // language.
        EXPECT_EQ(text->text(),
                  describeError(AppLocalizations::current(), SecureStorageAway("no secure storage")));
        EXPECT_EQ(AppLocalizations::current().localeName(), c.language);
        const bool dark = std::string(c.theme) == "dark";
        // The window colour the theme palette gives for the case's brightness; pixel (2,2) of the
        // grabbed window must match it.
        const QColor window = kit::themePalette(QColor::fromRgba(AppSettings(QString()).accentColor()),
                                                dark ? kit::Brightness::dark : kit::Brightness::light)
                                  .color(QPalette::Window);
        s.host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.host));
        // Checked at three common window widths, each after a resize.
        for (int width : {800, 1024, 1280}) {
            SCOPED_TRACE(width);
            s.host.resize(width, 720);
            // A few event rounds let the layout settle after the resize before grabbing.
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
            const QImage screen = s.host.grab().toImage();
            EXPECT_TRUE(shots::ShotDir().save(
                screen, QStringLiteral("startup_error_%1_%2_%3.png").arg(c.language, c.theme).arg(width)));
            EXPECT_EQ(screen.pixelColor(2, 2).name(), window.name()) << "not the theme of the settings";
            // The lines the text needs at the width it was given, each one drawn.
            QTextLayout lines(text->text(), text->font());
            lines.beginLayout();
            int count = 0;
            for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine(), ++count)
                line.setLineWidth(text->contentsRect().width());
            lines.endLayout();
            // At least three lines below 1280 px and two at 1280, so the checks below test real
            // wrapping.
            ASSERT_GE(count, width >= 1280 ? 2 : 3) << "the text should need a few lines";
            const int lineHeight = QFontMetrics(text->font()).lineSpacing();
            ASSERT_GE(text->height(), text->heightForWidth(text->width()));
            // The content rectangle must hold count lines; the one-pixel slack allows for
            // rounding.
            ASSERT_GE(text->contentsRect().height(), count * lineHeight - 1) << "lines cut off";
            const QRect onScreen(text->mapTo(&s.host, QPoint()), text->size());
            EXPECT_TRUE(QRect(QPoint(), s.host.size()).contains(onScreen))
                << "the text runs out of the window";
            // The last line's band holds drawn text, not only background.
            const QImage drawn = text->grab().toImage();
            const QColor background = drawn.pixelColor(0, 0);
            int inked = 0;
            // The band of the last line starts count-1 line heights below the content top, e.g.
            // with 3 lines of 20 px it starts 40 px down; pixels whose lightness differs from the
            // corner pixel's by more than 60 count as ink, and more than 20 are needed.
            const int top = text->contentsRect().top() + (count - 1) * lineHeight;
            for (int y = top; y < std::min(drawn.height(), top + lineHeight); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor p = drawn.pixelColor(x, y);
                    if (std::abs(p.lightness() - background.lightness()) > 60) ++inked;
                }
            EXPECT_GT(inked, 20) << "the last line is not drawn";
        }
    }
}

// A file that stops every start (a damaged secrets file, a folder where a store's file belongs): the screen
// names it and its folder and offers to keep it aside, says first what that costs, and on yes starts without
// it. Nothing is deleted: the file is there under its new name as it was.
TEST(AppStart, AFileThatStopsEveryStartIsKeptAsideOnlyOnceTheUserSaysSo) {
    const struct {
        const char* name;
        const char* file;
        bool folder;    // a folder in the file's place, else a damaged file
        bool deviceKey; // the file holds the device key
    } cases[] = {
        {"damaged secrets", "secrets.json", false, true},
        {"a folder for the secrets", "secrets.json", true, true},
        {"a folder for the hosts", "hosts.json", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installAppTranslators("en");
        // A JSON object cut off inside a string, so the file cannot be read.
        const QByteArray damaged = "{\"device_key_seed\":\"";
        Started s({}, [&](QTemporaryDir& dir) {
            // For a folder case a file "mine" is written inside a folder at the store file's path,
            // so the path exists but is not a file.
            if (c.folder)
                testfiles::write(dir.filePath(QString(c.file) + "/mine"), "mine");
            else
                testfiles::write(dir.filePath(c.file), damaged);
        });
        // The messages show the folder with the platform's separators, so it is compared in that
        // form.
        const QString folder = QDir::toNativeSeparators(s.dir.path());
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.engine->rootView() != nullptr; }, 5000));
        QWidget* error = s.engine->rootView();
        ASSERT_EQ(error->objectName(), "startupError");
        s.host.show();
        // The window is made active so that the Space key below reaches the focused button.
        QApplication::setActiveWindow(&s.host);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.host));
        const QString text = error->findChild<QLabel*>("startupErrorText")->text();
        EXPECT_TRUE(text.contains(c.file) && text.contains(folder)) << text.toStdString();
        auto* keep = error->findChild<QPushButton*>("startupKeepAside");
        auto* question = error->findChild<QWidget*>("startupKeepAsideQuestion");
        ASSERT_TRUE(keep && question);
        ASSERT_TRUE(keep->isVisible());
        EXPECT_FALSE(question->isVisible());
        // Lists the copies set aside, named after the file with ".damaged-" and a suffix, hidden
        // entries included.
        const auto asideCopies = [&] {
            return QDir(s.dir.path())
                .entryList({QString(c.file) + ".damaged-*"}, QDir::AllEntries | QDir::Hidden);
        };

        // Asked first; the safe answer holds the focus, and a key press takes it.
        QTest::mouseClick(keep, Qt::LeftButton);
        ASSERT_TRUE(question->isVisible());
        const QString cost = error->findChild<QLabel*>("startupKeepAsideText")->text();
        EXPECT_TRUE(cost.contains(c.file) && cost.contains(folder)) << cost.toStdString();
        // The cost names pairing again only when the file holds the device key, i.e. only for
        // secrets.json.
        EXPECT_EQ(cost.contains("must be paired again"), c.deviceKey) << cost.toStdString();
        EXPECT_EQ(QApplication::focusWidget(), error->findChild<QPushButton*>("startupKeepAsideCancel"));
        // Space presses the focused Cancel button: the question closes, nothing is moved and the
        // error screen stays root.
        QTest::keyClick(s.host.windowHandle(), Qt::Key_Space);
        EXPECT_FALSE(question->isVisible());
        EXPECT_TRUE(keep->isVisible());
        EXPECT_TRUE(asideCopies().isEmpty()) << "kept aside unasked";
        EXPECT_EQ(s.engine->rootView(), error);

        QTest::mouseClick(keep, Qt::LeftButton);
        // Confirming sets the file aside and starts again; the wait ends once the NuvrelApp is the
        // root view.
        QTest::mouseClick(error->findChild<QPushButton*>("startupKeepAsideConfirm"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<NuvrelApp*>(s.engine->rootView()); }, 10000));
        ASSERT_NE(s.app->state(), nullptr);
        const QStringList copies = asideCopies();
        // Exactly one copy, holding the folder's file or the damaged bytes unchanged.
        ASSERT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
        const QString aside = s.dir.filePath(copies[0]);
        if (c.folder) {
            QFile mine(aside + "/mine");
            ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
            EXPECT_EQ(mine.readAll(), "mine");
        } else {
            QFile f(aside);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), damaged);
        }
        // The start without the file still ends with a device key.
        EXPECT_NE(s.app->state()->deviceKey(), nullptr);
        // The home screen says where the file went.
        auto* home = s.engine->rootView()->findChild<HostsScreen*>();
        ASSERT_NE(home, nullptr);
        // The notice on the home screen names the copy's path, with the platform's separators.
        EXPECT_TRUE(home->setAsideNotice()->isVisible());
        EXPECT_TRUE(home->setAsideText()->text().contains(QDir::toNativeSeparators(aside)))
            << home->setAsideText()->text().toStdString();
    }
}

// A hardware key still busy after every try ends start-up on the error screen; "Try again" loads once more
// without a restart, as often as it takes.
TEST(AppStart, ABusyHardwareKeyIsTriedAgainFromTheErrorScreen) {
    using nuvrel::engine::MethodResult;
    int busyLoadsLeft = 6; // the first start and the first retry, three tries each
    int loads = 0;
    Started s(
        {}, {},
        [](AppMain::Options& o) {
            // Every retry wait is handed a Wake that has already fired, so the tries follow each
            // other without delay.
            o.keyRetry.clock = [](std::chrono::milliseconds) {
                auto over = std::make_shared<nuvrel::async::Wake>();
                over->fire();
                return over;
            };
        },
        [&](nuvrel::engine::Engine& engine) {
            // Only "load" is handled. The first six loads answer with the busy error; after that
            // the answer is "not implemented", which the start-up takes as no hardware key and
            // goes on with the software key.
            engine.nativeChannel("nuvrelid/hwkey")
                ->setHandler([&](QString method, nuvrel::engine::Value) -> QCoro::Task<MethodResult> {
                    if (method != "load") co_return MethodResult::notImplemented();
                    ++loads;
                    if (busyLoadsLeft-- > 0) co_return MethodResult::error("busy", "TPM busy 0x80280922");
                    co_return MethodResult::notImplemented(); // no TPM after all: the software key
                });
        });
    // After the first start three loads have run, after the first retry six.
    for (int expectedLoads : {3, 6}) {
        SCOPED_TRACE(expectedLoads);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.engine->rootView() != nullptr; }, 5000));
        QWidget* error = s.engine->rootView();
        EXPECT_EQ(error->objectName(), "startupError");
        EXPECT_EQ(loads, expectedLoads);
        EXPECT_EQ(s.app->state(), nullptr);
        auto* text = error->findChild<QLabel*>("startupErrorText");
        ASSERT_NE(text, nullptr);
        // The error text carries the code the channel returned.
        EXPECT_TRUE(text->text().contains("0x80280922")) << text->text().toStdString();
        auto* again = error->findChild<QPushButton*>("startupRetry");
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(again->isEnabled());
        again->click();
        // The button is disabled at once, so a double click cannot start a second load.
        EXPECT_FALSE(again->isEnabled()) << "a second click would start a second load";
        // The error screen leaves the root while the next load runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.engine->rootView() != error; }, 5000));
    }
    // The second retry makes the seventh load, which answers "not implemented", so start-up
    // completes with a device key.
    ASSERT_TRUE(s.waitStarted());
    EXPECT_EQ(loads, 7);
    EXPECT_NE(s.app->state()->deviceKey(), nullptr);
}

TEST(AppStart, ThemeAndLanguageSwitchLive) {
    Started s;
    ASSERT_TRUE(s.waitStarted());
    auto* root = qobject_cast<NuvrelApp*>(s.engine->rootView());
    ASSERT_NE(root, nullptr);
    // A live widget with a translated standard text.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel, root);
    const QString english = box->button(QDialogButtonBox::Cancel)->text();
    const QColor lightWindow = QApplication::palette().color(QPalette::Window);

    // Language and theme change in one update; processEvents() lets the change be applied before
    // the checks.
    nuvrel::test::wait(s.app->state()->settings().update([](AppSettings& v) {
        v.language = "pl";
        v.themeMode = ThemeMode::dark;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(AppLocalizations::current().localeName(), "pl");
    EXPECT_NE(box->button(QDialogButtonBox::Cancel)->text(), english);
    // The mnemonic marker is removed before the text is compared.
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text().remove('&'), "Anuluj");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(qobject_cast<NuvrelApp*>(s.engine->rootView()), root) << "the root view is kept, not rebuilt";

    nuvrel::test::wait(s.app->state()->settings().update([](AppSettings& v) {
        v.language = "en";
        v.themeMode = ThemeMode::light;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), english);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    Q_UNUSED(lightWindow);
}

// A toolkit warning and an error that escapes a task that nobody awaits are logged with the text and,
// after a blank, the top four frames of the stack joined by " | ".
TEST(AppStart, ToolkitAndUncaughtErrorsAreLoggedWithTheTopOfTheStack) {
    Started s;
    ASSERT_TRUE(s.waitStarted());
    // Goes through the toolkit's message handler, which records it with Diag.
    qWarning("a toolkit warning %d", 7);
    // A spawned task that throws before its co_return; nobody awaits it, so the error has nowhere
    // to go but the log.
    spawn([]() -> QCoro::Task<void> {
        throw std::runtime_error("escaped the task");
        co_return;
    }());
    QCoreApplication::processEvents();
    // Returns the text after the first log line's start string split on " | ", or an empty list
    // when no line has that start.
    const auto stackAfter = [](const QString& start) -> QStringList {
        for (const QString& line : Diag::instance().lines())
            if (const int at = line.indexOf(start); at >= 0) return line.mid(at + start.size()).split(" | ");
        return {};
    };
    // Each start string ends with the blank that separates the text from the frames.
    for (const char* start : {"Qt error: a toolkit warning 7 ", "uncaught: escaped the task "}) {
        SCOPED_TRACE(start);
        const QStringList frames = stackAfter(QString::fromLatin1(start));
        // On failure the last 600 characters of the log are printed to show what was logged.
        ASSERT_EQ(frames.size(), 4) << Diag::instance().dump().right(600).toStdString();
        for (const QString& f : frames) {
            EXPECT_FALSE(f.trimmed().isEmpty());
            // No frame may be the logging call itself.
            EXPECT_FALSE(f.startsWith("QMessageLogger")) << "the logging itself is left out";
        }
    }
}

// A change of theme puts the new colours in place at once and lays the picture of the old look over the
// window, fading out over 200 ms; a change of another setting fades nothing.
TEST(AppStart, AThemeChangeFadesTheOldLookOut) {
    Started s;
    ASSERT_TRUE(s.waitStarted());
    s.host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.host));
    auto* root = qobject_cast<NuvrelApp*>(s.engine->rootView());
    ASSERT_NE(root, nullptr);
    QCoreApplication::processEvents();
    // Looked at before the save is waited for: the fade may end while the file is written.
    auto saving = s.app->state()->settings().update([](AppSettings& v) { v.themeMode = ThemeMode::dark; });
    // The palette is already dark before the save finishes.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128) << "at once";
    auto* cover = root->findChild<QLabel*>("themeFade");
    // Tracks the cover's deletion, so the wait below needs no pointer that might dangle.
    QPointer<QLabel> gone(cover);
    // In a lambda an ASSERT returns from the lambda only, so the save below is still waited for
    // when one of these checks fails.
    [&] {
        ASSERT_NE(cover, nullptr);
        // The picture of the old look covers the whole root view, fading to opacity 0 over 200 ms.
        EXPECT_EQ(cover->geometry(), root->rect());
        auto* fade = root->findChild<QPropertyAnimation*>("themeFadeAnimation");
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->duration(), 200);
        EXPECT_EQ(fade->endValue().toDouble(), 0.0);
    }();
    nuvrel::test::wait(std::move(saving));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 10000)) << "removed once faded";

    // A change of font size does not create a fade.
    nuvrel::test::wait(s.app->state()->settings().update([](AppSettings& v) { v.fontSize = 17; }));
    EXPECT_EQ(root->findChild<QLabel*>("themeFade"), nullptr);
}

// In the "system" theme the window follows a light or dark switch of the desktop while it runs, fading as
// any change of theme; in a fixed theme it stays, and the desktop is not even watched.
TEST(AppStart, TheSystemThemeFollowsTheDesktopWhileRunning) {
    using Scheme = nuvrel::plugins::ColorScheme::Scheme;
    // Dark means the window colour's lightness is below 128.
    const auto dark = [] { return QApplication::palette().color(QPalette::Window).lightness() < 128; };
    for (const ThemeMode fixed : {ThemeMode::light, ThemeMode::dark}) {
        SCOPED_TRACE(fixed == ThemeMode::light ? "light" : "dark");
        FakeColorScheme* desktop = nullptr;
        Started s(
            {},
            [&](QTemporaryDir& dir) {
                QFile f(dir.filePath("settings.json"));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // The fixed theme of this round is in the settings before start.
                f.write(fixed == ThemeMode::light ? R"({"themeMode":"light"})" : R"({"themeMode":"dark"})");
            },
            {},
            [&](nuvrel::engine::Engine& engine) {
                // Registered in plug, after the links and before start, so the start-up finds this
                // fake as the colour scheme.
                auto fake = std::make_unique<FakeColorScheme>();
                desktop = fake.get();
                engine.plugins().registerPlugin<nuvrel::plugins::ColorScheme>(std::move(fake));
            });
        ASSERT_TRUE(s.waitStarted());
        // With a fixed theme the desktop was never watched.
        EXPECT_EQ(desktop->watched, 0) << "a fixed theme leaves the desktop alone";
        // The desktop switches to the opposite look; not being watched, the fake emits nothing,
        // and the window keeps the fixed theme.
        desktop->switchTo(fixed == ThemeMode::light ? Scheme::dark : Scheme::light);
        QCoreApplication::processEvents();
        EXPECT_EQ(dark(), fixed == ThemeMode::dark);

        // "Auto" in the settings: the desktop's scheme now, and every switch after.
        s.host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.host));
        auto* root = qobject_cast<NuvrelApp*>(s.engine->rootView());
        // Switching to "system" starts the watch, and scheme() now reports the look set above,
        // e.g. dark for a fixed light round.
        nuvrel::test::wait(
            s.app->state()->settings().update([](AppSettings& v) { v.themeMode = ThemeMode::system; }));
        EXPECT_GE(desktop->watched, 1);
        EXPECT_EQ(dark(), desktop->now == Scheme::dark) << "the desktop's scheme";
        for (int flip = 0; flip < 3; ++flip) {
            const Scheme next = dark() ? Scheme::light : Scheme::dark;
            SCOPED_TRACE(next == Scheme::dark ? "to dark" : "to light");
            // The picture of the look before goes first.
            for (auto* stale : root->findChildren<QLabel*>("themeFade"))
                ASSERT_TRUE(QTest::qWaitFor([p = QPointer<QLabel>(stale)] { return p.isNull(); }, 10000));
            // Being watched now, the fake emits the change, and the palette must follow at once.
            desktop->switchTo(next);
            EXPECT_EQ(dark(), next == Scheme::dark) << "at once";
            auto* cover = root->findChild<QLabel*>("themeFade");
            ASSERT_NE(cover, nullptr) << "faded as any change of theme";
            QPointer<QLabel> gone(cover);
            EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 10000));
        }
        // Back to the fixed theme: the desktop switches again and emits, but the window keeps the
        // fixed look.
        nuvrel::test::wait(
            s.app->state()->settings().update([fixed](AppSettings& v) { v.themeMode = fixed; }));
        desktop->switchTo(fixed == ThemeMode::light ? Scheme::dark : Scheme::light);
        EXPECT_EQ(dark(), fixed == ThemeMode::dark) << "a fixed theme again";
    }
}

TEST(AppStart, LinksAreFilteredAndRoutedOnce) {
    Started s;
    // Records each link the module routes, with the link as the first argument.
    QSignalSpy routed(s.app, &AppMain::linkRouted);
    s.links->deliver("nuvrel://pair?c=1"); // before the state has loaded: kept by the stream
    ASSERT_TRUE(s.waitStarted());
    // The link delivered before start-up is routed once the state has loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return routed.count() == 1; }, 3000));
    // With the clock at 2 s, four links arrive. routed.at(1) below shows the device link is the
    // second one routed, so neither the repeat of the first link, nor the ssh link, nor the
    // upper-case scheme took that place.
    s.nowUs += 2'000'000;
    s.links->deliver("nuvrel://pair?c=1");
    s.links->deliver("ssh://elsewhere");
    s.links->deliver("NUVREL://pair?c=2");
    s.links->deliver("nuvrel://device?x=1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return routed.count() == 2; }, 3000));
    // With the clock at 3 s in all, the same pair link is expected to make the third route.
    s.nowUs += 1'000'000;
    s.links->deliver("nuvrel://pair?c=1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return routed.count() == 3; }, 3000));
    EXPECT_EQ(routed.at(1).at(0).toString(), "nuvrel://device?x=1");
}

TEST(AppStart, TheUpdaterAndTheDesktopIntegrationStartOnceTheRootViewIsShown) {
    struct Case {
        const char* name;
        bool loads;
    };
    for (const Case& c : {Case{"state loads", true}, Case{"state cannot load", false}}) {
        SCOPED_TRACE(c.name);
        QStringList events;
        nuvrel::engine::Engine* engine = nullptr;
        // Records the event together with whether the NuvrelApp was already the root view at that
        // moment.
        auto seen = [&](const char* what) {
            events << QString::fromLatin1(what) + (engine && qobject_cast<NuvrelApp*>(engine->rootView())
                                                       ? " after root"
                                                       : " before root");
        };
        Started s(
            {},
            [&](QTemporaryDir& dir) {
                // A folder at the hosts file's path stops the state from loading, as in the
                // error-screen test.
                if (!c.loads) QDir().mkpath(dir.filePath("hosts.json/x"));
            },
            [&](AppMain::Options& o) {
                o.mobileUpdater = [&] { seen("updater"); };
                o.desktopIntegration = [&]() -> QCoro::Task<void> {
                    seen("integration");
                    co_return;
                };
            });
        engine = s.engine.get();
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->rootView() != nullptr; }, 5000));
        const QStringList expected =
            c.loads ? QStringList{"updater after root", "integration after root"} : QStringList{};
        EXPECT_EQ(events, expected);
        // The screens find the services start-up made.
        if (c.loads) {
            // The screens reach the services through the root view, and they are the very services
            // the start-up holds.
            EXPECT_EQ(servicesOf(s.engine->rootView()).get(), &s.app->services());
        }
    }
}

TEST(AppStart, DiagnosticsShippingFollowsTheSettingFromTheStart) {
    Started s({}, [](QTemporaryDir& dir) {
        QFile f(dir.filePath("settings.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"diagShipping":true})");
    });
    ASSERT_TRUE(s.waitStarted());
    // Shipping is on from the start and follows the setting when it is turned off.
    EXPECT_TRUE(Diag::instance().shipping());
    nuvrel::test::wait(s.app->state()->settings().update([](AppSettings& v) { v.diagShipping = false; }));
    EXPECT_FALSE(Diag::instance().shipping());
}

// ---- The lock at start-up ----

namespace {

// A PIN record as the lock stores it, in the file store the start-up picks without a keyring.
void storePin(const QString& folder, const QString& pin) {
    // A PinLock over the file store in the folder's secrets.json sets the PIN. set() is awaited so
    // the record is on disk before the module starts.
    FileSecretStore file(folder + "/secrets.json");
    PinLock lock(file, {8, 1});
    nuvrel::test::wait(lock.set(pin, true));
}

// Null when the gate shows a lock screen other than the PIN screen, or none at all.
PinLockScreen* lockScreenOf(AppMain* app) {
    return qobject_cast<PinLockScreen*>(app->root()->lockGate()->lockScreen());
}

} // namespace

TEST(AppStartLock, APinRecordLocksTheAppWhateverTheSettingsSayAndLinksWaitForTheUnlock) {
    Started s({}, [](QTemporaryDir& dir) {
        // The settings say the lock is off and the method is "system", while a PIN record is
        // stored.
        testfiles::write(dir.filePath("settings.json"), R"({"appLock":false,"lockMethod":"system"})");
        storePin(dir.path(), "8642");
    });
    ASSERT_TRUE(s.waitStarted());
    LockGate* gate = s.app->root()->lockGate();
    // The PIN record wins: the app is locked, and the settings are corrected to the lock on and
    // the "pin" method.
    ASSERT_TRUE(gate->isLocked()) << "editing settings.json does not switch the lock off";
    EXPECT_TRUE(s.app->state()->settings().appLock);
    EXPECT_EQ(s.app->state()->settings().lockMethod, "pin");
    ASSERT_NE(lockScreenOf(s.app), nullptr);
    // The navigator is hidden behind the lock.
    EXPECT_FALSE(s.app->root()->navigator()->isVisible());

    QSignalSpy routed(s.app, &AppMain::linkRouted);
    s.links->deliver("nuvrel://pair?c=2");
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents(); // the navigator is there: the link now waits for the gate alone
    // No link is routed while the gate is locked.
    EXPECT_EQ(routed.count(), 0);
    QLineEdit* field = lockScreenOf(s.app)->entry()->field();
    // Typing the stored PIN and pressing Return unlocks; the waiting link is then routed once.
    QTest::keyClicks(field, "8642");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gate->isLocked(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return routed.count() == 1; }, 3000));
}

TEST(AppStartLock, LockOnWithoutSystemVerificationNeverLocksOutForGood) {
    Started s({}, [](QTemporaryDir& dir) {
        testfiles::write(dir.filePath("settings.json"), R"({"appLock":true})");
    });
    ASSERT_TRUE(s.waitStarted());
    ASSERT_TRUE(s.app->root()->lockGate()->isLocked()) << "the lock is on from the first frame";
    s.host.show(); // the system prompt, which finds no verifier here, waits for the first frame
    // No PIN and no verifier: the way out is setting a PIN, not the reset.
    auto systemScreen = [&] {
        return qobject_cast<SystemLockScreen*>(s.app->root()->lockGate()->lockScreen());
    };
    // Waits up to 10 s for a visible "systemSetPin" button.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            SystemLockScreen* screen = systemScreen();
            auto* setPin = screen ? screen->findChild<QPushButton*>("systemSetPin") : nullptr;
            return setPin && setPin->isVisible();
        },
        10000))
        << "a PIN can be set, so the reset is not the only way out";
}

// The reset in a process of its own: it forgets every secret of the lock, passwords and keys, turns the
// lock off and ends the process with 0.
TEST(AppStartLock, ResetInARealProcessLeavesNoSecretsAndTheLockOff) {
    QTemporaryDir dir;
    const QByteArray hosts =
        R"([{"id":"00112233aabbccdd","name":"alpha","addresses":["x"],"port":22,"user":"u","auth":"password","mode":"plain"}])";
    testfiles::write(dir.filePath("hosts.json"), hosts);
    testfiles::write(dir.filePath("settings.json"), R"({"appLock":true,"lockMethod":"pin"})");
    {
        FileSecretStore file(dir.filePath("secrets.json"));
        // The password sits under "pw_" plus the host id; a device key seed and a push key are
        // stored beside it, and the PIN record is added below.
        nuvrel::test::wait(file.write("pw_00112233aabbccdd", "hunter2"));
        nuvrel::test::wait(file.write("device_key_seed", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
        nuvrel::test::wait(file.write("push_key", "kept"));
    }
    storePin(dir.path(), "1111");

    // The child is this same test binary in its "lock-reset" mode, told the folder through the
    // environment and drawing offscreen.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUVREL_RESET_FOLDER", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    // The child's output is forwarded, so its failure messages show in this test's log.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), nuvrel::test::childModeArguments("lock-reset"));
    // Waits up to 120 s, longer than the child's own 60 s limit.
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);

    QFile secrets(dir.filePath("secrets.json"));
    ASSERT_TRUE(secrets.open(QIODevice::ReadOnly));
    // Exactly an empty JSON object is left: password, device key seed, push key and PIN record are
    // all gone.
    EXPECT_EQ(secrets.readAll(), QByteArray("{}")) << "the push key goes with the reset";
    QFile settings(dir.filePath("settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const auto written = nlohmann::ordered_json::parse(settings.readAll().toStdString());
    EXPECT_EQ(written["appLock"], false);
    QFile hostsFile(dir.filePath("hosts.json"));
    ASSERT_TRUE(hostsFile.open(QIODevice::ReadOnly));
    // The host list is kept as it was.
    EXPECT_TRUE(hostsFile.readAll().contains("\"alpha\"")) << "the server list stays";
}

namespace {

// The child half of the reset test: the module started on the folder the parent prepared, the reset
// confirmed on the PIN screen, and the process ended the way the reset ends it.
int confirmResetOnThePinScreen() {
    // Each failing step returns its own exit code, 4 to 7, so a failed run shows which step
    // stopped it; the parent expects 0.
    const QString folder = qEnvironmentVariable("NUVREL_RESET_FOLDER");
    if (folder.isEmpty()) {
        std::fprintf(stderr, "NUVREL_RESET_FOLDER is not set\n");
        return 4;
    }
    QWidget host;
    nuvrel::engine::Engine engine(folder, QStringList{});
    host.resize(800, 600);
    engine.setRootHost(&host);
    // Started with only the folder in its options.
    AppMain* app = AppMain::start(engine, AppMain::Options{folder});
    if (!QTest::qWaitFor([&] { return app->root() != nullptr; }, 10000)) {
        std::fprintf(stderr, "the module did not start\n");
        return 5;
    }
    PinLockScreen* screen = lockScreenOf(app);
    if (!screen) {
        std::fprintf(stderr, "no PIN screen\n");
        return 6;
    }
    // "Forgot" must switch the screen to confirming the reset before the reset button is pressed.
    QTest::mouseClick(screen->forgotButton(), Qt::LeftButton);
    if (!screen->confirmingReset()) {
        std::fprintf(stderr, "the reset is not being confirmed\n");
        return 7;
    }
    QTest::mouseClick(screen->resetButton(), Qt::LeftButton);
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); }); // a reset that never ends fails the parent
    const int rc = QCoreApplication::exec();                      // as the host program runs the module
    // Output is flushed first, then the process ends with the loop's code without running
    // destructors or exit handlers.
    std::fflush(nullptr);
    std::_Exit(rc);
}
// Registers the child under "lock-reset", the name the parent passes in its arguments.
const nuvrel::test::ChildMode resetChild("lock-reset", confirmResetOnThePinScreen);

} // namespace

TEST(AppStart, AutomaticUpdatesWaitUntilOnlyTheHomeScreenIsShown) {
    Started s;
    ASSERT_TRUE(s.waitStarted());
    auto& updater = DesktopUpdater::instance();
    kit::Navigator* nav = s.app->navKey().navigator();
    ASSERT_NE(nav, nullptr);
    // Installing is allowed with only the home screen shown, refused once another screen is open,
    // and allowed again after the pop.
    EXPECT_TRUE(updater.canInstallNow());
    nav->open(new kit::Screen);
    EXPECT_FALSE(updater.canInstallNow());
    nav->pop();
    EXPECT_TRUE(updater.canInstallNow());
}

TEST(PushTaps, TheTapsFingerprintChoosesTheHost) {
    // Builds a host with one address, the given id as its name, and the given fingerprint and
    // session mode.
    auto host = [](const char* id, std::optional<QString> fp, SessionMode mode) {
        auto h = std::make_shared<Host>(QStringList{"x"}, id, "u", QString(id));
        h->fingerprint = fp;
        h->mode = mode;
        return h;
    };
    // "plain" and "agent" have the same fingerprint once normalised, one written with "SHA256:"
    // and the standard alphabet, the other in base64url; "unpinned" has no fingerprint.
    const std::vector<HostPtr> hosts = {
        host("plain", "SHA256:ab+/cd", SessionMode::plain), host("agent", "ab-_cd", SessionMode::agent),
        host("other", "SHA256:zz", SessionMode::plain), host("unpinned", std::nullopt, SessionMode::agent)};
    const struct {
        const char* name;
        Push::TapData tap;
        const char* host;
    } cases[] = {
        {"padded standard base64 with the prefix: the agent host of the two",
         {{"fp", "SHA256:ab+/cd=="}},
         "agent"},
        {"unpadded base64url", {{"fp", "ab-_cd"}}, "agent"},
        {"only one match", {{"fp", "zz="}}, "other"},
        {"no match", {{"fp", "SHA256:nope"}}, nullptr},
        {"no fp", {{"session", "s"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Padded, prefixed input still matches; when two hosts match, the case expects the
        // agent-mode one, and no match or a tap without "fp" gives null.
        const HostPtr chosen = hostForTap(hosts, c.tap);
        EXPECT_EQ(chosen ? chosen->name : QString(), c.host ? QString(c.host) : QString());
    }
    // Normalising drops the prefix and the padding and maps "+" to "-" and "/" to "_":
    // "SHA256:a+b/c==" becomes "a-b_c".
    EXPECT_EQ(normalizedFingerprint("SHA256:a+b/c=="), "a-b_c");
}

// A finished command in a tab that is not shown goes to the desktop's notifications; clicking the notice
// brings that tab forward instead of opening another.
TEST(PushTaps, ANoticeOfAHiddenTabGoesToTheDesktopAndItsClickSelectsThatTab) {
    Started s(
        R"([{"id":"a","name":"alpha","addresses":["x"],"port":22,"user":"u","auth":"password","mode":"plain","fingerprint":"SHA256:AAAA+/B"},)"
        R"({"id":"b","name":"beta","addresses":["y"],"port":22,"user":"u","auth":"password","mode":"plain","fingerprint":"SHA256:BBBB"}])",
        {}, [](AppMain::Options& o) {
            auto services = std::make_shared<AppServices>();
            // Each page is an empty widget, so tabs open without a real terminal.
            services->pages = [](AppState&, const TerminalTarget&, const AppServices&) {
                return new QWidget;
            };
            o.services = services;
        });
    std::vector<nuvrel::engine::Value> shown;
    // Records every "show" call on the push channel and answers success to every method.
    nuvrel::engine::MethodChannel* host = s.engine->nativeChannel("nuvrelid/push");
    host->setHandler(
        [&](QString method, nuvrel::engine::Value args) -> QCoro::Task<nuvrel::engine::MethodResult> {
            if (method == "show") shown.push_back(args);
            co_return nuvrel::engine::MethodResult::success();
        });
    ASSERT_TRUE(s.waitStarted());
    AppState& state = *s.app->state();
    kit::Navigator* nav = s.app->navKey().navigator();
    // alpha's tab opens first, then beta's is added and selected, so alpha's tab is hidden.
    openTerminal(nav, state, TerminalTarget{state.hosts[0]});
    ASSERT_TRUE(QTest::qWaitFor([&] { return TerminalTabsScreen::current(); }, 3000));
    TerminalTabsScreen* tabs = TerminalTabsScreen::current();
    tabs->addTab(TerminalTarget{state.hosts[1]});
    ASSERT_EQ(tabs->tabs().size(), 2u);
    ASSERT_EQ(tabs->index(), 1);

    // A notice from alpha's hidden tab, carrying alpha's fingerprint as its data.
    s.app->services().terminal.notifier->showLocal("alpha", "make finished", {{"fp", "SHA256:AAAA+/B"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 1u; }, 3000));
    EXPECT_EQ(shown[0].stringAt("title"), QString("alpha"));
    EXPECT_EQ(shown[0].stringAt("body"), QString("make finished"));
    ASSERT_NE(shown[0].mapAt("data"), nullptr);

    // Sends "tap" back on the channel with the notice's data, as the desktop would when it is
    // clicked.
    nuvrel::test::wait(host->invoke("tap", nuvrel::engine::Value(*shown[0].mapAt("data"))));
    // alpha's tab, at index 0, is brought forward, and there are still two tabs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->index() == 0; }, 3000));
    EXPECT_EQ(tabs->tabs().size(), 2u) << "the open tab is selected, not another opened";
}

TEST(PushTaps, NoticesFollowTheSettingFromTheStart) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        Started s({}, [on](QTemporaryDir& dir) {
            QFile f(dir.filePath("settings.json"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(on ? R"({"push":true})" : R"({"push":false})");
        });
        ASSERT_TRUE(s.waitStarted());
        // The push setting in the file decides from the start whether notices are on.
        EXPECT_EQ(Push::instance().enabled, on);
    }
}
