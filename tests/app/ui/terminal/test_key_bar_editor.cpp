// The key-bar editor page as a widget under the offscreen platform: what it shows for the settings it is
// given, and that every control changes the settings and the saved "settings.json" as one update.
#include "app/core/hosts/bar_keys.h"
#include "app/ui/terminal/key_bar_editor.h"

#include "tests/app/support/test_ui_host_fixture.h"
#include "tests/support/qt_print.h"

#include <QCheckBox>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolButton>
#include <ostream>

namespace {

using namespace hosttest;

QStringList ids(const char* text) {
    return QString::fromUtf8(text).split(' ', Qt::SkipEmptyParts);
}

QStringList defaults() {
    return AppSettings::defaultBarKeys();
}

struct Page {
    State s;
    KeyBarEditor* editor = new KeyBarEditor(*s.state);
    Window w;

    explicit Page(QSize size = {600, 1400}) : w(editor, size) {}

    AppSettings& settings() { return s.state->settings(); }
    void set(QStringList keys, int64_t rows = 1) {
        nuvrel::test::wait(settings().update([&](AppSettings& v) {
            v.barKeys = keys;
            v.barRows = rows;
        }));
        drain();
    }
    // Saves land on a worker: waits for those asked for and for what their callers do next.
    static void settle() {
        QThreadPool::globalInstance()->waitForDone();
        drain();
    }
    // barKeys and barRows as saved, or none when the file was never written.
    std::optional<std::pair<QStringList, int64_t>> saved() const {
        settle();
        QFile f(s.dir.filePath("settings.json"));
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        const auto j = nlohmann::ordered_json::parse(f.readAll().toStdString());
        QStringList keys;
        for (const auto& k : j.at("barKeys"))
            keys << QString::fromStdString(k.get<std::string>());
        return std::pair{keys, j.at("barRows").get<int64_t>()};
    }
    QStringList shownLabels() const {
        QStringList out;
        for (QFrame* row : editor->keyRows())
            out << KeyBarEditor::rowLabel(row)->text();
        return out;
    }
    QStringList addLabels() const {
        QStringList out;
        for (QPushButton* b : editor->addButtons())
            if (!b->isHidden()) out << b->text();
        return out;
    }
    QFrame* row(int i) const { return editor->keyRows().value(i); }
    void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        // Near the left edge: a switch's box and text take only the start of its row.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(std::min(8, b->width() / 2), b->height() / 2));
        settle();
    }
    // Presses row `from`, drags the pointer to height `y` of the key list and lets go there.
    void drag(int from, int y) {
        QFrame* r = row(from);
        ASSERT_NE(r, nullptr);
        const QPoint start = r->rect().center();
        const QPoint end(start.x(), y - r->y());
        QTest::mousePress(r, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(r, start + (end - start) * step / 4);
        QTest::mouseRelease(r, Qt::LeftButton, {}, end);
        settle();
    }
};

QStringList labelsOf(const QStringList& keys) {
    QStringList out;
    for (const auto& id : keys)
        out << barKeyLabel(id);
    return out;
}

TEST(KeyBarEditor, ShowsTheBarTheCatalogueAndTheTextsInBothLanguages) {
    useLanguage("en");
    Page p;
    EXPECT_EQ(p.w.window->findChild<QLabel*>("keyBarTitle")->text(), "Key bar");
    EXPECT_EQ(p.editor->defaultsButton()->text(), "Defaults");
    EXPECT_EQ(p.editor->twoRowsSwitch()->text(), "Two rows");
    EXPECT_FALSE(p.editor->twoRowsSwitch()->isChecked());
    EXPECT_EQ(p.w.window->findChild<QLabel*>("keyBarHint")->text(), "Drag to reorder; ✕ removes a key.");
    EXPECT_EQ(p.shownLabels(), labelsOf(defaults()));
    for (QFrame* row : p.editor->keyRows()) {
        EXPECT_TRUE(KeyBarEditor::rowRemove(row)->isEnabled());
        EXPECT_TRUE(QFontInfo(KeyBarEditor::rowLabel(row)->font()).fixedPitch());
    }
    // Missing keys in catalogue order, "&" shown as itself.
    QStringList missing;
    for (const auto& [id, label] : barKeyLabels())
        if (!defaults().contains(id)) missing << kit::escapeMnemonics(label);
    EXPECT_EQ(missing.size(), 36);
    EXPECT_EQ(p.addLabels(), missing);
    ASSERT_NE(p.editor->addHeading(), nullptr);
    EXPECT_TRUE(p.editor->addHeading()->isVisible());
    EXPECT_EQ(p.editor->addHeading()->text(), "Add key");
    // The buttons wrap over several lines within the page's width.
    const auto buttons = p.editor->addButtons();
    EXPECT_GT(buttons.back()->y(), buttons.front()->y());
    for (auto* b : buttons)
        EXPECT_LE(b->geometry().right(), b->parentWidget()->width());
    EXPECT_EQ(p.saved(), std::nullopt) << "opening the page changes nothing";

    useLanguage("pl");
    EXPECT_EQ(p.w.window->findChild<QLabel*>("keyBarTitle")->text(), "Pasek klawiszy");
    EXPECT_EQ(p.editor->defaultsButton()->text(), "Domyślne");
    EXPECT_EQ(p.editor->twoRowsSwitch()->text(), "Dwa rzędy");
    EXPECT_EQ(p.w.window->findChild<QLabel*>("keyBarHint")->text(),
              "Przeciągnij, aby zmienić kolejność; ✕ usuwa klawisz.");
    EXPECT_EQ(p.editor->addHeading()->text(), "Dodaj klawisz");
    EXPECT_EQ(KeyBarEditor::rowRemove(p.row(0))->toolTip(), "Usuń klawisz");
    screenshot(p.w.window.get(), "key_bar_editor_pl");
    useLanguage("en");
}

TEST(KeyBarEditor, NeverEmptiesTheBar) {
    useLanguage("en");
    Page p;
    p.set({"esc", "tab"});
    p.click(KeyBarEditor::rowRemove(p.row(1)));
    EXPECT_EQ(p.settings().barKeys, ids("esc"));
    EXPECT_EQ(p.saved(), std::pair(ids("esc"), int64_t(1)));

    ASSERT_EQ(p.editor->keyRows().size(), 1);
    QToolButton* last = KeyBarEditor::rowRemove(p.row(0));
    EXPECT_FALSE(last->isEnabled());
    p.click(last);
    p.editor->removeKey("esc"); // the step itself refuses too
    drain();
    EXPECT_EQ(p.settings().barKeys, ids("esc"));
    EXPECT_EQ(p.saved(), std::pair(ids("esc"), int64_t(1)));
}

TEST(KeyBarEditor, DefaultsRestoreTheKeysAndOneRow) {
    useLanguage("en");
    Page p;
    p.click(p.editor->twoRowsSwitch());
    EXPECT_EQ(p.settings().barRows, 2);
    EXPECT_EQ(p.saved(), std::pair(defaults(), int64_t(2)));
    p.click(p.editor->twoRowsSwitch());
    EXPECT_EQ(p.saved(), std::pair(defaults(), int64_t(1)));

    // A change made elsewhere redraws the page.
    p.set(ids("f5 nope ctrlc"), 2);
    EXPECT_TRUE(p.editor->twoRowsSwitch()->isChecked());
    EXPECT_EQ(p.shownLabels(), (QStringList{"F5", "nope", "^C"}));

    p.click(p.editor->defaultsButton());
    EXPECT_EQ(p.settings().barKeys, defaults());
    EXPECT_EQ(p.settings().barRows, 1);
    EXPECT_EQ(p.saved(), std::pair(defaults(), int64_t(1)));
    EXPECT_EQ(p.settings().barKeys.size(), 18);
    EXPECT_FALSE(p.editor->twoRowsSwitch()->isChecked());
    EXPECT_EQ(p.shownLabels(), labelsOf(defaults()));
}

TEST(KeyBarEditor, ListsUnknownIdsUnderTheirIdAndRemovesThem) {
    useLanguage("en");
    Page p;
    p.set({"esc", "<b>nope</b>", "tab", "<b>nope</b>"});
    ASSERT_EQ(p.editor->keyRows().size(), 4);
    QLabel* unknown = KeyBarEditor::rowLabel(p.row(1));
    EXPECT_EQ(unknown->text(), "<b>nope</b>");
    EXPECT_EQ(unknown->textFormat(), Qt::PlainText) << "an id from the file is shown as it is";
    EXPECT_TRUE(QFontInfo(unknown->font()).fixedPitch());

    p.click(KeyBarEditor::rowRemove(p.row(3))); // the first occurrence goes, whichever row was clicked
    EXPECT_EQ(p.saved(), std::pair(QStringList{"esc", "tab", "<b>nope</b>"}, int64_t(1)));
    p.click(KeyBarEditor::rowRemove(p.row(2)));
    EXPECT_EQ(p.saved(), std::pair(ids("esc tab"), int64_t(1)));
    EXPECT_EQ(p.shownLabels(), (QStringList{"Esc", "Tab"}));
}

TEST(KeyBarEditor, AddKeyShowsOnlyWhileCatalogueKeysAreMissing) {
    useLanguage("en");
    Page p;
    QStringList all;
    for (const auto& [id, label] : barKeyLabels())
        all << id;
    p.set(all);
    EXPECT_EQ(p.editor->keyRows().size(), 54);
    EXPECT_FALSE(p.editor->addHeading()->isVisible());
    EXPECT_TRUE(p.addLabels().isEmpty());

    p.click(KeyBarEditor::rowRemove(p.row(all.indexOf("amp"))));
    EXPECT_TRUE(p.editor->addHeading()->isVisible());
    EXPECT_EQ(p.addLabels(), QStringList{"&&"});

    // Adding appends at the end of the bar.
    p.set(ids("esc ctrl"));
    p.click(p.w.window->findChild<QPushButton*>("add_f2"));
    p.click(p.w.window->findChild<QPushButton*>("add_amp"));
    EXPECT_EQ(p.saved(), std::pair(ids("esc ctrl f2 amp"), int64_t(1)));
    EXPECT_EQ(p.shownLabels(), (QStringList{"Esc", "Ctrl", "F2", "&"}));
    EXPECT_FALSE(p.addLabels().contains("F2"));
    EXPECT_EQ(p.addLabels().size(), 50);
}

TEST(KeyBarEditor, DraggingARowMovesItsKey) {
    useLanguage("en");
    Page p;
    auto below = [&](int i) { return p.row(i)->geometry().center().y() + 3; };
    auto above = [&](int i) { return p.row(i)->geometry().center().y() - 3; };

    // The first key dropped below the third is third.
    p.drag(0, below(2));
    EXPECT_EQ(p.settings().barKeys.mid(0, 4), ids("ctrl alt esc tab"));
    EXPECT_EQ(p.saved()->first.mid(0, 4), ids("ctrl alt esc tab"));
    EXPECT_FALSE(p.w.window->findChild<QWidget*>("keyBarDropMark")->isVisible());

    // Up to the top, and down to the very end.
    p.drag(3, above(0));
    EXPECT_EQ(p.saved()->first.mid(0, 4), ids("tab ctrl alt esc"));
    p.drag(0, p.row(17)->geometry().bottom() + 20);
    EXPECT_EQ(p.saved()->first.mid(0, 3), ids("ctrl alt esc"));
    EXPECT_EQ(p.saved()->first.back(), "tab");

    // In a list longer than the page, the view follows a row dragged past its edge.
    {
        Page small({600, 400});
        QStringList all;
        for (const auto& [id, label] : barKeyLabels())
            all << id;
        small.set(all);
        auto* scroll = small.w.window->findChild<QScrollArea*>("keyBarScroll");
        ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);
        const int y = scroll->viewport()->height() + 40;
        const int to = small.editor->dropIndex(0, y);
        EXPECT_GT(to, 2);
        small.drag(0, y);
        EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "and keeps its place when the page redraws";
        EXPECT_EQ(small.settings().barKeys.indexOf("esc"), to);
        EXPECT_EQ(small.saved()->first.indexOf("esc"), to);
    }

    // A drop on its own place, a press without a drag and a right-button drag change nothing.
    p.set(defaults());
    const QByteArray before = [&] {
        QFile f(p.s.dir.filePath("settings.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    p.drag(4, above(5));
    p.drag(4, below(3));
    QTest::mouseClick(p.row(2), Qt::LeftButton);
    QTest::mousePress(p.row(1), Qt::RightButton, {}, p.row(1)->rect().center());
    QTest::mouseMove(p.row(1), p.row(1)->rect().center() + QPoint(0, 120));
    QTest::mouseRelease(p.row(1), Qt::RightButton, {}, p.row(1)->rect().center() + QPoint(0, 120));
    Page::settle();
    EXPECT_EQ(p.settings().barKeys, defaults());
    QFile f(p.s.dir.filePath("settings.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "no write";

    // The drop place as the drop counts it: among the rows without the dragged one.
    struct Case {
        int from;
        int y;
        int to;
    } cases[] = {{0, below(2), 2}, {0, above(2), 1},    {2, above(0), 0}, {2, below(1), 2}, {2, above(3), 2},
                 {2, below(3), 3}, {17, below(17), 17}, {5, 100000, 17},  {5, -100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " at " + std::to_string(c.y));
        EXPECT_EQ(p.editor->dropIndex(c.from, c.y), c.to);
    }
}

TEST(KeyBarEditor, AFailedSaveIsToldAndTheChangeStaysInForce) {
    useLanguage("en");
    Page p;
    ASSERT_TRUE(QDir(p.s.dir.path()).mkdir("settings.json")); // nothing can be renamed over a folder
    p.click(KeyBarEditor::rowRemove(p.row(0)));
    EXPECT_EQ(p.settings().barKeys, defaults().mid(1));
    EXPECT_EQ(p.shownLabels(), labelsOf(defaults().mid(1)));
    EXPECT_FALSE(messageText(p.w.nav).isEmpty());
    EXPECT_EQ(QDir(p.s.dir.path()).entryList(QDir::Files), QStringList()) << "no temporary file left";
}

} // namespace
