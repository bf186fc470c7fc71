// The main window's size rules at the DPIs of common monitors.
#include "runner/window_geometry.h"

#include <gtest/gtest.h>

using namespace nuvrel::runner;

TEST(WindowGeometry, ScaledByTheMonitorsDpiAndCutTowardZero) {
    const struct {
        unsigned dpi;
        WindowRect window, minimum;
    } cases[] = {
        {96, {10, 10, 1100, 720}, {0, 0, 640, 480}},
        {120, {12, 12, 1375, 900}, {0, 0, 800, 600}},
        {144, {15, 15, 1650, 1080}, {0, 0, 960, 720}},
        {100, {10, 10, 1145, 750}, {0, 0, 666, 500}}, // 1145.83 and 666.67 are cut, not rounded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(scaledForDpi(defaultWindowRect, c.dpi), c.window);
        EXPECT_EQ(scaledForDpi(minimumWindowSize, c.dpi), c.minimum);
    }
}
