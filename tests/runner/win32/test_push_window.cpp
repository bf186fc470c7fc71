// The push channel's window side on a display: "foreground" is true for the program's window or a dialog it
// owns, false while it is minimised or another window is in front; an activated toast restores and raises it.
#include "runner/win32/push_window.h"
#include "runner/win32/win32_window.h"
#include "tests/runner/win32/win32_test_support.h"

#include <gtest/gtest.h>

namespace nuvrel::win32::test {

namespace {

// A dialog is a captioned pop-up of its owner; another program's window is a plain top-level window.
HWND topLevel(HWND owner) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PUSH_WINDOW_TEST";
    RegisterClassW(&wc);
    const DWORD style = owner ? WS_POPUP | WS_CAPTION | WS_SYSMENU : WS_OVERLAPPEDWINDOW;
    return CreateWindowExW(0, wc.lpszClassName, L"other", style | WS_VISIBLE, 50, 50, 300, 200, owner,
                           nullptr, wc.hInstance, nullptr);
}

} // namespace

TEST(PushWindow, ForegroundAndRestoreOnActivation) {
    Win32Window window;
    ASSERT_TRUE(window.open(L"Nuvrel SSH", POINT{10, 10}, SIZE{1100, 720}));
    const HWND main = window.nativeHandle();
    window.makeVisible();
    const HWND dialog = topLevel(main);
    const HWND other = topLevel(nullptr);
    ASSERT_TRUE(dialog && other);

    const struct {
        const char* state;
        HWND front;
        bool minimised;
        bool inFront;
    } cases[] = {
        {"the window in front", main, false, true},
        {"its own dialog in front", dialog, false, true},
        {"another program's window in front", other, false, false},
        {"minimised", main, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ShowWindow(main, c.minimised ? SW_MINIMIZE : SW_RESTORE);
        SetForegroundWindow(c.front);
        ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == c.front || c.minimised; }));
        EXPECT_EQ(windowInFront(main), c.inFront);
    }
    EXPECT_FALSE(windowInFront(nullptr));

    // Minimised behind another window: an activated toast brings it back in front.
    ShowWindow(main, SW_MINIMIZE);
    SetForegroundWindow(other);
    restoreAndRaise(main);
    EXPECT_FALSE(IsIconic(main));
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_TRUE(windowInFront(main));

    DestroyWindow(other);
    DestroyWindow(dialog);
}

} // namespace nuvrel::win32::test
