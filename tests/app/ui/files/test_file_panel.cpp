// One file panel over this computer's disk (a temporary folder), driven by real mouse and key events: the
// path field keeps what the user types, double clicks are matched by entry, the keys and the context
// menu, and the guarded rename, new folder and delete with their dialogs and message bar.
#include "app/core/files/local_fs.h"
#include "app/core/files/panel_controller.h"
#include "app/ui/files/file_dialogs.h"
#include "app/ui/files/file_panel.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/screen.h"
#include "tests/support/coro_wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using nuvrel::test::wait;

// Posted events alone: deleteLater()s stay pending.
void runPendingEvents() {
    // Eight rounds also run events posted while earlier ones were handled; processEvents leaves
    // DeferredDelete alone, so closed widgets remain, which is why the lookups below check
    // visibility.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// qWaitFor keeps processing events while it polls, so asynchronous work can finish; it answers
// false after 10 s.
bool waitUpTo10s(const std::function<bool()>& pred) {
    return QTest::qWaitFor(pred, 10000);
}

// Searches every widget of the application and answers the first visible match, or null when none
// shows.
QPushButton* visibleButton(const QString& text) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->isVisible() && b->text() == text) return b;
    return nullptr;
}

// The name field of the dialog shown now (a closed one may linger until it is deleted).
QLineEdit* nameField() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* e = qobject_cast<QLineEdit*>(w);
            e && e->isVisible() && e->objectName() == QLatin1String("sftpNameField"))
            return e;
    return nullptr;
}

// Bars that are closing are passed over, so a message on its way out is not read as the current
// one; empty when nothing shows.
QString shownMessage() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* bar = qobject_cast<kit::MessageBar*>(w); bar && bar->isVisible() && !bar->isClosing())
            return bar->text();
    return {};
}

class PanelOnDisk : public ::testing::Test {
  protected:
    // Each file's content is its own name, so read() can tell after a rename which file ended up
    // where.
    void SetUp() override {
        for (const char* f : {"a.txt", "b.txt", "c.txt"})
            touch(QString::fromLatin1(f), f);
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        auto* page = new kit::Screen;
        auto* column = new QVBoxLayout(page);
        FilePanel::Options options;
        options.title = QStringLiteral("This computer");
        options.sendLabel = QStringLiteral("Upload to server");
        // The callback only records the paths, so tests can check what the panel would send
        // without a second side.
        options.onSend = [this](const QStringList& paths, std::optional<QString>) { sent << paths; };
        panel = new FilePanel(controller, std::move(options), page);
        column->addWidget(panel);
        nav.resize(700, 500);
        nav.open(page);
        nav.show();
        // wait() blocks until the open finishes, so the listing is in place before any test clicks
        // rows.
        wait(controller.open(dir.path()));
        runPendingEvents();
    }
    void touch(const QString& name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray read(const QString& name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The centre of column 0 in viewport coordinates, which is what mouseClick on the viewport
    // expects.
    QPoint rowCenter(int row) const {
        QTreeView* v = panel->view();
        return v->visualRect(v->model()->index(row, 0)).center();
    }
    void click(int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(panel->view()->viewport(), Qt::LeftButton, mods, rowCenter(row));
    }
    void key(int k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(panel->view(), Qt::Key(k), mods); }
    // The controller looks the entry up by full path; a negative answer means absent, as the tests
    // read row(...) < 0.
    int row(const QString& name) const { return controller.indexOf(dir.filePath(name)); }
    bool settled() {
        return waitUpTo10s([&] { return !controller.loading(); });
    }

    QTemporaryDir dir;
    PanelController controller{std::make_shared<LocalFs>()};
    kit::Navigator nav;
    FilePanel* panel = nullptr;
    QStringList sent;
};

TEST_F(PanelOnDisk, ThePathFieldKeepsWhatTheUserTypesAndGoesBackAfterAFailedOpen) {
    QLineEdit* field = panel->pathField();
    EXPECT_EQ(field->text(), dir.path());
    field->setFocus();
    field->selectAll();
    // Typed but not confirmed; the select and refresh below must leave this text in the field.
    QTest::keyClicks(field, QStringLiteral("/no/such/pla"));
    // Notifications that change nothing about the folder shown leave the typing alone.
    controller.select(0);
    wait(controller.refresh());
    runPendingEvents();
    EXPECT_EQ(field->text(), QStringLiteral("/no/such/pla"));
    QTest::keyClicks(field, QStringLiteral("ce"));
    // Return confirms "/no/such/place"; the open fails, and the field and the controller stay on
    // the folder shown.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settled());
    runPendingEvents();
    EXPECT_EQ(field->text(), dir.path());
    EXPECT_EQ(controller.path(), dir.path());
    // The listing stays in place of the error.
    EXPECT_TRUE(panel->view()->isVisible());
    // A good path opens.
    field->setText(dir.filePath(QStringLiteral("folder")));
    QTest::keyClick(field, Qt::Key_Return);
    // Waits on the controller's path because opening runs asynchronously.
    ASSERT_TRUE(waitUpTo10s([&] { return controller.path() == dir.filePath(QStringLiteral("folder")); }));
    runPendingEvents();
    EXPECT_TRUE(panel->messageLabel()->isVisible());
    // The folder made in SetUp is empty, so the panel shows this label.
    EXPECT_EQ(panel->messageLabel()->text(), QStringLiteral("Empty folder"));
}

TEST_F(PanelOnDisk, ADoubleClickIsMatchedByEntryNotByRow) {
    // A file: sent to the other side.
    click(row(QStringLiteral("a.txt")));
    // Two clicks on one entry in quick succession make a double click; for a file it calls onSend
    // with that path.
    click(row(QStringLiteral("a.txt")));
    EXPECT_EQ(sent, QStringList{dir.filePath(QStringLiteral("a.txt"))});
    // The listing changes between two clicks on the same row: two single selections.
    sent.clear();
    const int first = row(QStringLiteral("a.txt"));
    click(first);
    // The name is chosen to sort ahead of a.txt, which the ASSERT below checks, so the same row
    // now holds a different entry.
    touch(QStringLiteral("0-new.txt"), "new");
    wait(controller.refresh());
    runPendingEvents();
    ASSERT_EQ(row(QStringLiteral("0-new.txt")), first);
    click(first);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(controller.selectedPaths(), QStringList{dir.filePath(QStringLiteral("0-new.txt"))});
    // Two different rows in quick succession: two selections.
    click(row(QStringLiteral("b.txt")));
    click(row(QStringLiteral("c.txt")));
    EXPECT_TRUE(sent.isEmpty());
    // A folder: opened.
    click(row(QStringLiteral("folder")));
    click(row(QStringLiteral("folder")));
    EXPECT_TRUE(waitUpTo10s([&] { return controller.path() == dir.filePath(QStringLiteral("folder")); }));
}

TEST_F(PanelOnDisk, KeysAndClicksWithModifiers) {
    click(row(QStringLiteral("a.txt")));
    click(row(QStringLiteral("c.txt")), Qt::ShiftModifier);
    EXPECT_EQ(controller.selected().size(), 3);
    // Return does nothing with three entries selected: sent stays empty.
    key(Qt::Key_Return); // three selected: nothing
    EXPECT_TRUE(sent.isEmpty());
    // Ctrl-click toggles b.txt out of the three selected, leaving 2.
    click(row(QStringLiteral("b.txt")), Qt::ControlModifier);
    EXPECT_EQ(controller.selected().size(), 2);
    key(Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A takes all four entries: three files and the folder.
    EXPECT_EQ(controller.selected().size(), 4);
    EXPECT_TRUE(panel->sendButton()->isEnabled());
    panel->sendButton()->click();
    EXPECT_EQ(sent.size(), 4);
    // Backspace opens the parent; cleanPath folds "/.." into that parent path for the comparison.
    key(Qt::Key_Backspace);
    ASSERT_TRUE(waitUpTo10s([&] { return controller.path() == QDir::cleanPath(dir.path() + "/.."); }));
}

TEST_F(PanelOnDisk, TheContextMenuOffersWhatFitsTheClick) {
    struct Case {
        const char* name; // the row clicked, or "" for the empty area
        bool extraSelected;
        QStringList items;
    };
    // An empty string stands for a separator, matching how the actions are collected below.
    const QStringList tail{QString(), QStringLiteral("New folder"), QStringLiteral("Refresh")};
    const Case cases[] = {
        {"folder", false, QStringList{"Open", "Upload to server", "Rename", "Delete"} + tail},
        {"a.txt", false, QStringList{"Upload to server", "Rename", "Delete"} + tail},
        {"a.txt", true, QStringList{"Upload to server", "Delete"} + tail},
        {"", false, tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same selection, so nothing left over from the case before
        // carries over.
        controller.select(row(QStringLiteral("c.txt")));
        if (!c.extraSelected) controller.select(row(QStringLiteral("c.txt")), false, true); // none selected
        // The clicked row joins c.txt, giving two selected; the expected menu then has no Rename.
        if (c.extraSelected) controller.select(row(QString::fromLatin1(c.name)), false, true);
        // An empty name gives -1, the click on the empty area.
        const int r = *c.name ? row(QString::fromLatin1(c.name)) : -1;
        // showMenu answers the menu it shows; its actions are read, then it is closed before the
        // next case.
        QMenu* menu = panel->showMenu(r, panel->mapToGlobal(QPoint(10, 10)));
        ASSERT_NE(menu, nullptr);
        QStringList items;
        for (QAction* a : menu->actions())
            items << (a->isSeparator() ? QString() : a->text());
        EXPECT_EQ(items, c.items);
        menu->close();
        runPendingEvents();
    }
}

TEST_F(PanelOnDisk, RenameNeverOverwritesAndShowsWhyInTheMessageBar) {
    click(row(QStringLiteral("a.txt")));
    key(Qt::Key_F2);
    ASSERT_TRUE(waitUpTo10s([&] { return visibleButton(QStringLiteral("Save")) != nullptr; }));
    QLineEdit* field = nameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("a.txt"));
    // The expected error names b.txt, so the padding spaces are trimmed before the name is checked
    // against existing entries.
    field->setText(QStringLiteral("  b.txt "));
    QTest::keyClick(field, Qt::Key_Return);
    // The rename is refused: the message bar reports it, and both files keep their content, as the
    // reads below show.
    ASSERT_TRUE(waitUpTo10s([&] { return !shownMessage().isEmpty(); }));
    EXPECT_EQ(shownMessage(),
              QStringLiteral("File error: Already exists: ") + dir.filePath(QStringLiteral("b.txt")));
    EXPECT_EQ(read(QStringLiteral("a.txt")), "a.txt");
    EXPECT_EQ(read(QStringLiteral("b.txt")), "b.txt");

    // An unsafe name closes the dialog without a word.
    click(row(QStringLiteral("b.txt")));
    // makeFolder opens a name dialog with the same Save button and name field.
    panel->makeFolder();
    ASSERT_TRUE(waitUpTo10s([&] { return visibleButton(QStringLiteral("Save")) != nullptr; }));
    // A name with a slash is dropped silently: the dialog closes, no message shows and no folder x
    // is made.
    nameField()->setText(QStringLiteral("x/y"));
    visibleButton(QStringLiteral("Save"))->click();
    ASSERT_TRUE(waitUpTo10s([&] { return visibleButton(QStringLiteral("Save")) == nullptr; }));
    runPendingEvents();
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("x"))).exists());

    // A good rename goes through and the panel shows it.
    click(row(QStringLiteral("a.txt")));
    key(Qt::Key_F2);
    ASSERT_TRUE(waitUpTo10s([&] { return visibleButton(QStringLiteral("Save")) != nullptr; }));
    nameField()->setText(QStringLiteral("d.txt"));
    visibleButton(QStringLiteral("Save"))->click();
    // Waits on the listing, since the rename and the refresh that follows run asynchronously.
    ASSERT_TRUE(waitUpTo10s([&] { return row(QStringLiteral("d.txt")) >= 0; }));
    EXPECT_EQ(read(QStringLiteral("d.txt")), "a.txt");
}

TEST_F(PanelOnDisk, DeleteAsksFirstAndTakesFoldersWhole) {
    // The folder gets content, so deleting it has to take the whole tree.
    touch(QStringLiteral("folder/inside.txt"), "in");
    controller.select(row(QStringLiteral("folder")));
    controller.select(row(QStringLiteral("b.txt")), false, true);
    key(Qt::Key_Delete);
    ASSERT_TRUE(waitUpTo10s([&] { return visibleButton(QStringLiteral("Delete")) != nullptr; }));
    // Cancel: nothing goes.
    visibleButton(QStringLiteral("Cancel"))->click();
    runPendingEvents();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("b.txt"))));
    key(Qt::Key_Delete);
    ASSERT_TRUE(waitUpTo10s([&] { return visibleButton(QStringLiteral("Delete")) != nullptr; }));
    visibleButton(QStringLiteral("Delete"))->click();
    ASSERT_TRUE(
        waitUpTo10s([&] { return row(QStringLiteral("b.txt")) < 0 && row(QStringLiteral("folder")) < 0; }));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("folder/inside.txt"))));
    // a.txt was not selected and stays.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("a.txt"))));
}

} // namespace

// A file name with hyphens in the delete and permission dialogs of a narrow window: the title wraps
// between words, never at a hyphen inside the name.
TEST(FileDialogs, ANameIsNeverBrokenAtItsHyphens) {
    // The 340-wide window makes the long title wrap over several lines.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = new kit::Navigator(&window);
    layout->addWidget(nav);
    auto* home = new kit::Screen;
    nav->open(home);
    window.resize(340, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    FsEntry entry;
    entry.name = QStringLiteral("release-notes-for-the-2024-spring-edition-final.txt");
    entry.path = QStringLiteral("/srv/") + entry.name;
    // A mode for the permissions dialog to show.
    entry.mode = 0644;
    struct Case {
        const char* dialog;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"sftpDelete",
         [&] {
             // The lambda coroutine takes the dialog's task and awaits it, so the dialog opens
             // while the test goes on to look for it.
             [](QCoro::Task<bool> t) -> QCoro::Task<void> {
                 co_await std::move(t);
             }(confirmDelete(home, {entry}));
         }},
        {"sftpPermissions",
         [&] {
             [](QCoro::Task<std::optional<uint32_t>> t) -> QCoro::Task<void> {
                 co_await std::move(t);
             }(askPermissions(home, entry));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        c.open();
        kit::Dialog* dialog = nullptr;
        // Takes the visible dialog of that object name; one dismissed in the earlier case may
        // still exist, hidden.
        ASSERT_TRUE(waitUpTo10s([&] {
            for (auto* d : window.findChildren<kit::Dialog*>(QLatin1String(c.dialog)))
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        }));
        runPendingEvents();
        QLabel* title = dialog->titleLabel();
        // Lays out the title text with the label's font, word wrap and content width, to get the
        // lines it breaks into.
        QTextLayout text(title->text(), title->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        text.setTextOption(option);
        text.beginLayout();
        QStringList lines;
        for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
            line.setLineWidth(title->contentsRect().width());
            // trimmed drops the space left at a break between words, so only a break at a hyphen
            // leaves a trailing '-'.
            lines << title->text().mid(line.textStart(), line.textLength()).trimmed();
        }
        text.endLayout();
        // Without at least one break the hyphen check would prove nothing.
        ASSERT_GT(lines.size(), 1) << "the title wraps in this window";
        for (const QString& l : lines)
            EXPECT_FALSE(l.endsWith(QLatin1Char('-'))) << lines.join(QStringLiteral(" | ")).toStdString();
        dialog->dismiss();
        runPendingEvents();
    }
}
