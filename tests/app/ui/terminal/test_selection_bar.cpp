// The selection bar over a real terminal view (offscreen): which edge it takes, Copy and Cancel with the
// clipboard, its texts in both languages; the desktop shortcuts and paste through the terminal model,
// also on a read-only view.
#include "app/l10n/app_localizations.h"
#include "app/l10n/translators.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/theme.h"
#include "app/ui/terminal/selection_bar.h"
#include "app/ui/terminal/terminal_shortcuts.h"
#include "platform/terminal/model/terminal.h"
#include "platform/terminal/view/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using nuvrel::terminal::Terminal;
using nuvrel::terminal::TerminalView;

namespace {

class BarTest : public ::testing::Test {
  protected:
    BarTest() : view(model) {
        model.callbacks.output = [this](std::string_view b) { out += b; };
        view.setFontSize(10);
        view.resize(480, 320);
        view.show();
        QApplication::processEvents();
        for (int r = 0; r < model.rows(); ++r) {
            std::string line = "row " + std::to_string(r) + " text  ";
            model.feed(r == 0 ? line : "\r\n" + line);
        }
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }
    ~BarTest() override {
        installAppTranslators("en");
        kit::applyTheme(*qApp, QColor(0x3a, 0x6e, 0xa5), kit::ThemeMode::light);
    }

    // Drags over a few cells of one screen row.
    void selectInRow(int row) {
        const QSizeF c = view.cellSize();
        const QPointF o = view.gridOrigin();
        const int y = static_cast<int>(o.y() + (row + 0.5) * c.height());
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier,
                          QPoint(static_cast<int>(std::ceil(o.x() + c.width())) + 1, y));
        QTest::mouseMove(&view, QPoint(static_cast<int>(o.x() + 6 * c.width()) + 1, y));
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier,
                            QPoint(static_cast<int>(o.x() + 6 * c.width()) + 1, y));
    }
    kit::MessageBar* message() const {
        for (auto* b : view.window()->findChildren<kit::MessageBar*>())
            if (!b->isClosing()) return b;
        return nullptr;
    }

    Terminal model;
    TerminalView view;
    std::string out;
};

const auto contrast = kit::contrastRatio;

} // namespace

// Selections made with the mouse, one after another: the bar stays at the edge it had, and moves only when
// it would lie over the selected text or the row under the pointer.
TEST_F(BarTest, StaysAtItsEdgeAndNeverCoversTheSelectionOrThePointersRow) {
    SelectionBar bar(view);
    EXPECT_FALSE(bar.isVisible());
    const int rows = model.rows();
    ASSERT_GE(rows, 10);
    const QSizeF c = view.cellSize();
    const QPointF o = view.gridOrigin();
    const auto rowBand = [&](int first, int last) {
        return QRect(0, static_cast<int>(o.y() + first * c.height()), view.width(),
                     static_cast<int>(std::ceil((last - first + 1) * c.height())));
    };
    struct Case {
        int row;
        bool bottom;
    };
    // A selection low on the screen keeps the bar at the bottom only while it is not there; then the bar
    // keeps the top until a selection reaches the top rows.
    const Case cases[] = {{0, true},  {rows / 2, true}, {rows - 1, false}, {rows / 2, false},
                          {3, false}, {0, true},        {rows - 1, false}};
    for (const Case k : cases) {
        SCOPED_TRACE(k.row);
        selectInRow(k.row);
        ASSERT_TRUE(view.hasSelection());
        ASSERT_TRUE(bar.isVisible());
        EXPECT_EQ(bar.atBottom(), k.bottom);
        EXPECT_EQ(bar.geometry().width(), view.width());
        EXPECT_EQ(k.bottom ? bar.geometry().bottom() : bar.geometry().top(),
                  k.bottom ? view.height() - 1 : 0);
        EXPECT_FALSE(bar.geometry().intersects(rowBand(k.row, k.row))) << "it covers the selected text";
    }
    // The pointer's row counts too: a word picked in the row above the bar, released one row lower.
    view.clearSelection();
    EXPECT_FALSE(bar.isVisible());
    const int y = static_cast<int>(o.y() + (0.5) * c.height());
    const int below = static_cast<int>(o.y() + (1.5) * c.height());
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(o.x() + c.width()) + 1, y));
    QTest::mouseMove(&view, QPoint(static_cast<int>(o.x() + 6 * c.width()) + 1, y));
    QTest::mouseMove(&view, QPoint(0, below));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(0, below));
    ASSERT_TRUE(view.hasSelection());
    EXPECT_FALSE(bar.geometry().intersects(rowBand(1, 1))) << "it covers the row under the pointer";

    // A selection of the whole screen and more keeps the bar where it was; the bar follows the view's size.
    model.feed("\r\nmore\r\nand more\r\n\r\n\r\n");
    ASSERT_GT(model.historySize(), 0u);
    const bool before = bar.atBottom();
    view.selectAll();
    EXPECT_LT(view.selectionTopRow(), 0);
    EXPECT_EQ(bar.atBottom(), before);
    view.resize(400, 240);
    QApplication::processEvents();
    EXPECT_EQ(bar.geometry().width(), 400);
    EXPECT_EQ(bar.geometry().height(), bar.sizeHint().height());
    view.clearSelection();
    EXPECT_FALSE(bar.isVisible());
}

TEST_F(BarTest, CopyPutsTrimmedTextOnTheClipboardAndCancelOnlyClears) {
    bool earlierCallback = false;
    view.onSelectionChanged = [&] { earlierCallback = true; };
    SelectionBar bar(view);
    EXPECT_EQ(bar.copyButton()->text(), "Copy");
    EXPECT_FALSE(bar.copyButton()->icon().isNull());
    EXPECT_EQ(bar.cancelButton()->toolTip(), "Cancel");

    // Cancel: the selection goes, the clipboard stays.
    selectInRow(4);
    EXPECT_TRUE(earlierCallback);
    QTest::mouseClick(bar.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(view.hasSelection());
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_EQ(message(), nullptr);

    // Copy of the last rows, blank ones included: no white space at the end of the copied text.
    model.feed("\r\nlast one   \r\n\r\n");
    const QSizeF c = view.cellSize();
    const int rows = model.rows();
    const QPointF o = view.gridOrigin();
    const QPoint from(1, static_cast<int>(o.y() + (rows - 3 + 0.5) * c.height()));
    const QPoint to(view.width() - 2, static_cast<int>(o.y() + (rows - 1 + 0.5) * c.height()));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(view.hasSelection());
    QTest::mouseClick(bar.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "last one");
    EXPECT_FALSE(view.hasSelection());
    EXPECT_FALSE(bar.isVisible());
    ASSERT_NE(message(), nullptr);
    EXPECT_EQ(message()->text(), "Copied");
    message()->dismiss();

    // With no selection Copy changes nothing.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    bar.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST_F(BarTest, TextsFollowTheLanguage) {
    SelectionBar bar(view);
    installAppTranslators("pl");
    QApplication::processEvents();
    EXPECT_EQ(bar.copyButton()->text(), QStringLiteral("Kopiuj"));
    EXPECT_EQ(bar.cancelButton()->toolTip(), QStringLiteral("Anuluj"));
    selectInRow(5);
    bar.copy();
    ASSERT_NE(message(), nullptr);
    EXPECT_EQ(message()->text(), QStringLiteral("Skopiowano"));
    message()->dismiss();
}

TEST_F(BarTest, ShortcutsCopyPasteAndSelectAll) {
    int pastes = 0;
    view.setShortcuts(desktopTerminalShortcuts(view, [&] {
        ++pastes;
        pasteClipboardInto(view);
    }));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(view.hasSelection());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(view.hasSelection());
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("row 0 text\nrow 1 text\n")) << copied.toStdString();
    EXPECT_FALSE(copied.back().isSpace());
    EXPECT_EQ(out, ""); // none of it reached the application

    // Paste with bracketed paste on: ESC inside is removed, line ends become CR.
    model.feed("\x1b[?2004h");
    QApplication::clipboard()->setText(QStringLiteral("echo a\x1b[201~b\r\nls\n"));
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(out, "\x1b[200~echo a[201~b\rls\r\x1b[201~");
    // Plain Ctrl+V is the terminal's own key.
    out.clear();
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(out, "\x16");
    // An empty clipboard sends nothing.
    out.clear();
    QApplication::clipboard()->clear();
    EXPECT_FALSE(pasteClipboardInto(view));
    EXPECT_EQ(out, "");
}

TEST_F(BarTest, ReadOnlyViewIgnoresKeysButSelectsCopiesAndPastes) {
    SelectionBar bar(view);
    view.setShortcuts(desktopTerminalShortcuts(view, [this] { pasteClipboardInto(view); }));
    view.setReadOnly(true);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_X);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(view.hasSelection());
    selectInRow(1);
    ASSERT_TRUE(bar.isVisible());
    bar.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "ow 1");
    // The app bar's paste button stays active: the text still goes out (the session decides).
    QApplication::clipboard()->setText(QStringLiteral("pwd\n"));
    EXPECT_TRUE(pasteClipboardInto(view));
    EXPECT_EQ(out, "pwd\r");
}

// "Copied" over the terminal is read as easily as any text of the theme, and its bar is seen against the
// terminal, in the light and the dark look over a dark and a light terminal: computed from the drawn pixels,
// the text against the bar is at least 4.5 and the bar against the terminal at least 3.
TEST_F(BarTest, TheCopiedMessageKeepsItsContrastInEveryTheme) {
    SelectionBar bar(view);
    nuvrel::terminal::TerminalTheme darkTerminal, lightTerminal;
    darkTerminal.background = QColor(0x1E, 0x1E, 0x1E);
    darkTerminal.foreground = QColor(0xCC, 0xCC, 0xCC);
    lightTerminal.background = QColor(0xFA, 0xFA, 0xFA);
    lightTerminal.foreground = QColor(0x38, 0x3A, 0x42);
    for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark})
        for (const auto* terminal : {&darkTerminal, &lightTerminal}) {
            const QString name = QStringLiteral("%1_over_%2")
                                     .arg(mode == kit::ThemeMode::dark ? "dark" : "light",
                                          terminal == &darkTerminal ? "dark" : "light");
            SCOPED_TRACE(name.toStdString());
            kit::applyTheme(*qApp, QColor(0x3a, 0x6e, 0xa5), mode);
            view.setTheme(*terminal);
            QApplication::processEvents();
            selectInRow(4);
            QTest::mouseClick(bar.copyButton(), Qt::LeftButton);
            QApplication::processEvents();
            kit::MessageBar* shown = message();
            ASSERT_NE(shown, nullptr);
            ASSERT_EQ(shown->text(), "Copied");
            const QImage picture = view.window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect box(shown->mapTo(view.window(), QPoint(0, 0)), shown->size());
            const QColor surface = picture.pixelColor(box.center().x(), box.top() + 3);
            const QColor ground = picture.pixelColor(box.right() - 4, box.top() - 3);
            const QRect text(shown->label()->mapTo(view.window(), QPoint(0, 0)), shown->label()->size());
            double best = 1.0;
            for (int y = text.top(); y <= text.bottom(); ++y)
                for (int x = text.left(); x <= text.right(); ++x)
                    best = std::max(best, contrast(picture.pixelColor(x, y), surface));
            EXPECT_GE(best, 4.5) << "text on " << surface.name().toStdString();
            EXPECT_GE(contrast(surface, ground), 3.0)
                << "a bar of " << surface.name().toStdString() << " over " << ground.name().toStdString();
            const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
            QDir().mkpath(dir);
            picture.save(dir + "/copied_" + name + ".png");
            shown->dismiss();
            QApplication::processEvents();
        }
}
