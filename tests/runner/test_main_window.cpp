/*
 * Checks that the main window opens with the product title, a 1100x720 size at (10, 10) and a
 * 640x480 minimum size. It also checks that the window holds and shows the engine's root view once
 * the engine is given the window's root host. Finally, it checks that each close request is put to
 * the engine's close handler, which decides whether the window goes.
 */
#include "platform/engine/engine.h"
#include "runner/main_window.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

using nuvrel::engine::Engine;
using nuvrel::runner::MainWindow;

namespace {
// Five passes of the event loop let queued work run before the checks, such as the close handler's
// coroutine and the window's answer to it.
void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}
} // namespace

TEST(MainWindow, OpensAsTheProductWindowWithTheRootViewInside) {
    Engine engine(QString(), {});
    MainWindow window(engine);
    engine.setRootHost(window.rootHost());
    engine.setRootView(new QLabel("root"));
    window.show();
    settle();
    EXPECT_EQ(window.windowTitle(), "Nuvrel SSH");
    EXPECT_EQ(window.size(), QSize(1100, 720));
    EXPECT_EQ(window.pos(), QPoint(10, 10));
    EXPECT_EQ(window.minimumSize(), QSize(640, 480));
    // Qt keeps a resize within the minimum size, so asking for 100x100 leaves the window at
    // 640x480.
    window.resize(100, 100);
    EXPECT_EQ(window.size(), QSize(640, 480));
    ASSERT_NE(engine.rootView(), nullptr);
    EXPECT_TRUE(window.isAncestorOf(engine.rootView()));
    EXPECT_TRUE(engine.rootView()->isVisible());
}

TEST(MainWindow, TheApplicationDecidesWhetherItCloses) {
    Engine engine(QString(), {});
    MainWindow window(engine);
    window.show();
    int asked = 0;
    bool allow = false;
    // The counter shows the handler is asked on every close, and `allow` decides each time whether
    // the window may go.
    engine.setCloseHandler([&]() -> QCoro::Task<bool> {
        ++asked;
        co_return allow;
    });
    window.close();
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.isVisible());

    allow = true;
    window.close();
    settle();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(window.isVisible());
}
