// The main window's size rules in pixels: the 96-DPI layout (origin 10, 10; 1100 x 720; never smaller
// than 640 x 480) scaled by the monitor's DPI and cut toward zero. Plain C++, shared by the Windows
// window unit and its tests.
#pragma once

namespace nuvrel::runner {

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

inline constexpr WindowRect defaultWindowRect{10, 10, 1100, 720};
inline constexpr WindowRect minimumWindowSize{0, 0, 640, 480};

// Every field times dpi / 96.0, cut toward zero.
WindowRect scaledForDpi(const WindowRect& rect, unsigned dpi);

} // namespace nuvrel::runner
