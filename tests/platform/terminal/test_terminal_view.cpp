// The terminal widget under the offscreen platform: what it paints, selection and copy, keys to bytes,
// the read-only switch, the key handler and shortcuts, the wheel on both screens, output in slices.
#include "platform/terminal/model/terminal.h"
#include "platform/terminal/view/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace nuvrel::terminal;

namespace {

class ViewTest : public ::testing::Test {
  protected:
    ViewTest() : view(model) {
        model.callbacks.output = [this](std::string_view b) { out += b; };
        TerminalTheme theme;
        theme.background = QColor(0, 0, 0);
        theme.foreground = QColor(200, 200, 200);
        theme.cursor = QColor(0, 255, 0);
        theme.selection = QColor(0, 0, 255);
        theme.palette[1] = QColor(255, 0, 0);
        view.setTheme(theme);
        view.setFontSize(10);
        view.resize(400, 200);
        view.show();
        view.setFocus();
        QApplication::processEvents();
    }
    QPoint cellCenter(int col, int row) const {
        QSizeF c = view.cellSize();
        const QPointF o = view.gridOrigin();
        return QPoint(static_cast<int>(o.x() + (col + 0.5) * c.width()),
                      static_cast<int>(o.y() + (row + 0.5) * c.height()));
    }
    // Just right of the left edge of a cell: where a selection boundary before that cell is grabbed.
    QPoint cellEdge(int col, int row) const {
        QSizeF c = view.cellSize();
        const QPointF o = view.gridOrigin();
        return QPoint(static_cast<int>(std::ceil(o.x() + col * c.width())) + 1,
                      static_cast<int>(o.y() + (row + 0.5) * c.height()));
    }
    void wheel(int steps) {
        QPointF pos(cellCenter(1, 1));
        QWheelEvent e(pos, view.mapToGlobal(pos), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &e);
    }
    Terminal model;
    TerminalView view;
    std::string out;
};

} // namespace

TEST_F(ViewTest, SizeFollowsTheWidgetAndIsReported) {
    std::pair<int, int> reported{0, 0};
    model.callbacks.resized = [&](int c, int r) { reported = {c, r}; };
    QSizeF cell = view.cellSize();
    const int margins = 2 * TerminalView::kInnerMargin;
    EXPECT_EQ(model.cols(), static_cast<int>((400 - margins) / cell.width()));
    EXPECT_EQ(model.rows(), static_cast<int>((200 - margins) / cell.height()));
    view.resize(300, 100);
    QApplication::processEvents();
    EXPECT_EQ(reported, (std::pair<int, int>{model.cols(), model.rows()}));
    EXPECT_EQ(model.cols(), static_cast<int>((300 - margins) / cell.width()));
}

TEST_F(ViewTest, PaintsColoursTextAndCursor) {
    model.feed("\x1b[41m  \x1b[0m WWW\r\n\x1b[?25h");
    QImage img = view.grab().toImage();
    QSizeF c = view.cellSize();
    EXPECT_EQ(img.pixelColor(cellCenter(0, 0)), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(1, 1), QColor(0, 0, 0)) << "the inner margin has the terminal's background";
    // text cells have foreground pixels in them
    bool ink = false;
    const QPoint o = view.gridOrigin().toPoint();
    for (int x = o.x() + static_cast<int>(3 * c.width()); x < o.x() + static_cast<int>(6 * c.width()); ++x)
        for (int y = o.y(); y < o.y() + static_cast<int>(c.height()); ++y)
            if (img.pixelColor(x, y) != QColor(0, 0, 0)) ink = true;
    EXPECT_TRUE(ink);
    // block cursor at the start of the second row
    QPoint cur = cellCenter(0, 1);
    EXPECT_EQ(img.pixelColor(cur), QColor(0, 255, 0));
}

TEST_F(ViewTest, MouseSelectionCopiesTrimmedText) {
    model.feed("hello world   \r\nsecond line");
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, cellEdge(6, 0));
    QTest::mouseMove(&view, cellEdge(6, 1));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, cellEdge(6, 1));
    ASSERT_TRUE(view.hasSelection());
    EXPECT_EQ(view.selectedText(), "world\nsecond");
    view.copySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), "world\nsecond");
    EXPECT_FALSE(view.hasSelection());
    // double click takes the word, select all takes everything with trailing blanks trimmed
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, cellCenter(8, 0));
    EXPECT_EQ(view.selectedText(), "world");
    view.selectAll();
    EXPECT_EQ(view.selectedText(), "hello world\nsecond line");
    // a soft-wrapped line copies as one line
    view.clearSelection();
    model.feed("\r\n" + std::string(static_cast<size_t>(model.cols()), 'x') + "yz");
    view.selectAll();
    EXPECT_TRUE(view.selectedText().endsWith(QString(model.cols(), 'x') + "yz"));
}

TEST_F(ViewTest, KeysBecomeBytes) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        std::string bytes;
    } cases[] = {
        {Qt::Key_Up, Qt::NoModifier, "", "\x1b[A"},
        {Qt::Key_Left, Qt::ControlModifier, "", "\x1b[1;5D"},
        {Qt::Key_F5, Qt::NoModifier, "", "\x1b[15~"},
        {Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
        {Qt::Key_Tab, Qt::NoModifier, "\t", "\t"},
        {Qt::Key_Backspace, Qt::NoModifier, "\x08", "\x7f"},
        {Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
        {Qt::Key_B, Qt::AltModifier, "b",
         "\x1b"
         "b"},
        {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "ą", "ą"}, // AltGr text, not a chord
        {Qt::Key_A, Qt::NoModifier, "a", "a"},
    };
    for (const auto& c : cases) {
        out.clear();
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods, c.text);
        QApplication::sendEvent(&view, &e);
        EXPECT_EQ(out, c.bytes) << c.key;
    }
    out.clear();
    model.feed("\x1b[?1h");
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(out, "\x1bOB");
}

TEST_F(ViewTest, HandlerShortcutsAndReadOnly) {
    int handled = 0, pasted = 0;
    view.setKeyHandler([&](QKeyEvent* e) {
        if (e->key() != Qt::Key_F9) return false;
        ++handled;
        return true;
    });
    view.setShortcuts({{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [&] { ++pasted; }}});
    QTest::keyClick(&view, Qt::Key_F9);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(pasted, 1);
    EXPECT_EQ(out, "");
    view.setReadOnly(true);
    QTest::keyClick(&view, Qt::Key_X);
    QTest::keyClick(&view, Qt::Key_F9);
    model.feed("\x1b[?1000h");
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, cellCenter(2, 2));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(out, "");
    // selecting still works
    model.feed("abc");
    view.selectAll();
    EXPECT_EQ(view.selectedText(), "abc");
    // and so does an explicit paste (the session decides what happens to it)
    QApplication::clipboard()->setText("p\n");
    view.pasteClipboard();
    EXPECT_EQ(out, "p\r");
}

TEST_F(ViewTest, WheelScrollsMainAndBecomesArrowsOrCallbackOnAlt) {
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    model.feed(lines);
    wheel(2);
    EXPECT_EQ(view.scrollOffset(), 2 * TerminalView::kWheelLines);
    EXPECT_EQ(out, "");
    model.feed("more\r\n"); // output keeps the view on the same text
    EXPECT_EQ(view.scrollOffset(), 2 * TerminalView::kWheelLines + 1);
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_EQ(view.scrollOffset(), 0);
    out.clear();

    model.feed("\x1b[?1049h");
    wheel(2);
    wheel(-1);
    EXPECT_EQ(out, "\x1b[A\x1b[A\x1b[B");
    out.clear();
    std::vector<bool> steps;
    view.setAltWheel(AltWheel::Callback);
    view.setWheelFallback([&](bool up) { steps.push_back(up); });
    wheel(1);
    wheel(-2);
    EXPECT_EQ(steps, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(out, "");
    // an application that takes mouse reports gets the wheel itself
    model.feed("\x1b[?1000h\x1b[?1006h");
    wheel(1);
    EXPECT_EQ(out, "\x1b[<64;2;2M");
    EXPECT_EQ(steps.size(), 3u);
}

// Text drawn a run at a time lands where each character drawn alone would: no drift along the row, and a
// run that starts after a wide character or in another style starts on its own cell.
TEST_F(ViewTest, TextRunsStayOnTheCellGrid) {
    model.feed("\x1b[?25l");
    const QSizeF c = view.cellSize();
    const QPoint o = view.gridOrigin().toPoint();
    // The middle of a cell, clear of what neighbouring glyphs may bleed into its edges.
    auto middle = [&](const QImage& img, int col, int row) {
        return img.copy(QRect(o.x() + int(std::ceil((col + 0.25) * c.width())),
                              o.y() + int(std::ceil(row * c.height())), int(c.width() * 0.5),
                              int(c.height())));
    };
    auto alone = [&](const std::string& style, const std::string& ch, int col) {
        model.feed("\x1b[2J\x1b[1;" + std::to_string(col + 1) + "H" + style + ch + "\x1b[0m");
        return middle(view.grab().toImage(), col, 0);
    };
    const int cols = model.cols();
    struct Case {
        std::string line; // written from the first column
        std::string style;
        std::string ch;
        std::vector<int> at; // columns holding ch in that style
    };
    const std::vector<Case> cases = {
        {std::string(size_t(cols), 'M'), "", "M", {0, 1, cols / 2, cols - 1}},
        {"\x1b[1m" + std::string(size_t(cols), 'W'), "\x1b[1m", "W", {0, cols - 1}},
        {"ab \x1b[31mMM\x1b[0m gM", "\x1b[31m", "M", {3, 4}},
        {"ab \x1b[31mMM\x1b[0m gM", "", "M", {7}},
        {"\xe4\xb8\xad"
         "MMM z\xc3\xb3MM",
         "",
         "M",
         {2, 4, 8, 9}},
    };
    for (const Case& k : cases) {
        model.feed("\x1b[2J\x1b[H" + k.line + "\x1b[0m");
        const QImage run = view.grab().toImage();
        for (int col : k.at)
            EXPECT_EQ(middle(run, col, 0), alone(k.style, k.ch, col)) << k.line << " column " << col;
    }
}

// Output that comes while a frame is still waiting is painted with it; nothing waits for more output.
TEST_F(ViewTest, OutputWithinAFrameIsPaintedByItself) {
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    view.installEventFilter(&paints);
    for (int round = 0; round < 3; ++round) {
        model.feed("one ");
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 5000));
        paints.count = 0;
        model.feed("two ");
        model.feed("three\r\n");
        EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 5000)) << "round " << round;
        paints.count = 0;
    }
    EXPECT_EQ(model.lineText(model.historySize() + 2), "one two three");
    view.removeEventFilter(&paints);
}

// Box-drawing and block characters fill their cells, so that lines and blocks join from cell to cell (panel
// frames, pane borders): at small to large font sizes and at scales 1, 1.5 and 2, the drawn pixels of every
// vertical line run without a gap from the middle of its top corner to the middle of its bottom one, those
// of every horizontal line from the middle of its left corner to the middle of its right one, single and
// double lines alike, and stacked full blocks leave no pixel of the terminal's ground between them.
TEST_F(ViewTest, BoxDrawingAndBlocksJoinFromCellToCell) {
    model.feed("\x1b[?25l");
    view.resize(640, 420);
    const char* lines[] = {
        "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\xac\xe2\x94\x80\xe2\x94\x90", // ┌──┬─┐
        "\xe2\x94\x82\xe2\x96\x88\xe2\x96\x88\xe2\x94\x82 \xe2\x94\x82",            // │██│ │
        "\xe2\x94\x9c\xe2\x96\x88\xe2\x96\x88\xe2\x94\xbc\xe2\x94\x80\xe2\x94\xa4", // ├██┼─┤
        "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\xb4\xe2\x94\x80\xe2\x94\x98", // └──┴─┘
        "\xe2\x95\x94\xe2\x95\x90\xe2\x95\xa6\xe2\x95\x90\xe2\x95\x97",             // ╔═╦═╗
        "\xe2\x95\x91 \xe2\x95\x91 \xe2\x95\x91",                                   // ║ ║ ║
        "\xe2\x95\x9f\xe2\x94\x80\xe2\x95\xab\xe2\x94\x80\xe2\x95\xa2",             // ╟─╫─╢
        "\xe2\x95\x9a\xe2\x95\x90\xe2\x95\xa9\xe2\x95\x90\xe2\x95\x9d",             // ╚═╩═╝
    };
    struct Line {
        bool vertical;
        int at, from, to; // the column (or row) of the line, and the cells of its two ends
        // Single lines are measured from the middles of their end cells; a double corner or crossing has
        // the gap between its two lines in its middle, so those are measured from the end cells' edges.
        bool fromMiddles = true;
    };
    const Line joined[] = {{true, 0, 0, 3},         {true, 3, 0, 3},        {true, 5, 0, 3},
                           {false, 0, 0, 5},        {false, 3, 0, 5},       {true, 0, 4, 7, false},
                           {true, 2, 4, 7, false},  {true, 4, 4, 7, false}, {false, 4, 0, 4, false},
                           {false, 6, 0, 4, false}, {false, 7, 0, 4, false}};
    for (const double size : {7.0, 10.0, 13.0, 17.5, 24.0})
        for (const double scale : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE("font " + std::to_string(size) + " at scale " + std::to_string(scale));
            view.setFontSize(size);
            QApplication::processEvents();
            model.feed("\x1b[2J\x1b[H");
            for (const char* line : lines)
                model.feed(std::string(line) + "\r\n");
            QImage img((QSizeF(view.size()) * scale).toSize(), QImage::Format_RGB32);
            img.setDevicePixelRatio(scale);
            img.fill(Qt::red);
            view.render(&img);
            const QSizeF c = view.cellSize();
            const QPointF o = view.gridOrigin();
            // The device pixel at the middle of a cell, a pixel inwards along the line: the cell's middle is
            // found on whole pixels, a line's width is centred there as evenly as whole pixels allow.
            const auto middle = [&](double origin, double size, int cell, bool starts) {
                const double at = (origin + (cell + 0.5) * size) * scale;
                return starts ? int(std::floor(at)) + 1 : int(std::ceil(at)) - 2;
            };
            const auto middleX = [&](int col, bool starts) { return middle(o.x(), c.width(), col, starts); };
            const auto middleY = [&](int row, bool starts) { return middle(o.y(), c.height(), row, starts); };
            const auto ink = [&](int x, int y) { return img.pixelColor(x, y) != QColor(0, 0, 0); };
            for (const Line& l : joined) {
                const int across0 =
                    int(std::ceil((l.vertical ? o.x() + l.at * c.width() : o.y() + l.at * c.height()) *
                                  scale)) +
                    1;
                const int across1 = int(std::floor((l.vertical ? o.x() + (l.at + 1) * c.width()
                                                               : o.y() + (l.at + 1) * c.height()) *
                                                   scale)) -
                                    1;
                const auto edge = [&](int cell) {
                    return int(std::floor(
                        (l.vertical ? o.y() + cell * c.height() : o.x() + cell * c.width()) * scale));
                };
                const int from = l.fromMiddles ? (l.vertical ? middleY(l.from, true) : middleX(l.from, true))
                                               : edge(l.from + 1) - 1;
                const int to = l.fromMiddles ? (l.vertical ? middleY(l.to, false) : middleX(l.to, false))
                                             : edge(l.to) + 1;
                int gaps = 0;
                for (int along = from; along <= to; ++along) {
                    bool any = false;
                    for (int a = across0; a <= across1 && !any; ++a)
                        any = l.vertical ? ink(a, along) : ink(along, a);
                    if (!any) ++gaps;
                }
                EXPECT_EQ(gaps, 0) << (l.vertical ? "column " : "row ") << l.at << " from " << l.from
                                   << " to " << l.to;
            }
            int ground = 0;
            const int x0 = int(std::ceil((o.x() + c.width()) * scale)) + 1;
            const int x1 = int(std::floor((o.x() + 3 * c.width()) * scale)) - 1;
            const int y0 = int(std::ceil((o.y() + c.height()) * scale)) + 1;
            const int y1 = int(std::floor((o.y() + 3 * c.height()) * scale)) - 1;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (img.pixelColor(x, y) != QColor(200, 200, 200)) ++ground;
            EXPECT_EQ(ground, 0) << "pixels of the four blocks that are not the foreground";
            if (size == 13.0)
                img.save(QStringLiteral("%1/box-drawing-%2.png")
                             .arg(QCoreApplication::applicationDirPath())
                             .arg(scale));
        }
}
