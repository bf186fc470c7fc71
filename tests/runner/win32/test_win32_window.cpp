// Win32Window on a display: its size scaled by the monitor's DPI and its minimum size, the title bar
// following the system's app theme when the system says it changed, and the window task queues drained on
// the window thread in the order each thread posted.
#include "runner/win32/win32_window.h"
#include "runner/window_task_queue.h"
#include "tests/runner/win32/win32_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace nuvrel::win32::test {

namespace {

const std::wstring personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const std::wstring desktopKey = L"Control Panel\\Desktop";

struct Measured {
    RECT outer{};
    SIZE shrunk{}; // after asking for 100 x 100
};

Measured openAndShrink() {
    Measured m;
    Win32Window window;
    if (!window.open(L"Nuvrel SSH", POINT{10, 10}, SIZE{1100, 720})) return m;
    GetWindowRect(window.nativeHandle(), &m.outer);
    SetWindowPos(window.nativeHandle(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r{};
    GetWindowRect(window.nativeHandle(), &r);
    m.shrunk = {r.right - r.left, r.bottom - r.top};
    return m;
}

} // namespace

// A process of its own: the system's DPI is read when a process starts. Aware of every monitor's DPI: to a
// program that is not, the system answers 96 whatever the monitor.
int childWindowAtDpi(const std::vector<std::wstring>& arguments) {
    if (arguments.empty()) return 2;
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const Measured m = openAndShrink();
    char text[200];
    snprintf(text, sizeof text, "%ld %ld %ld %ld %ld %ld\n", m.outer.left, m.outer.top,
             m.outer.right - m.outer.left, m.outer.bottom - m.outer.top, m.shrunk.cx, m.shrunk.cy);
    writeFile(arguments[0], text);
    return 0;
}

TEST(Win32Window, OpensScaledByTheMonitorsDpiAndKeepsItsMinimumSize) {
    const struct {
        DWORD dpi;
        const char* expected; // origin, outer size, smallest size
    } cases[] = {
        {96, "10 10 1100 720 640 480"},
        {144, "15 15 1650 1080 960 720"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        writeDword(desktopKey, L"LogPixels", c.dpi);
        const std::wstring out = freshFolder(L"dpi") + L"\\window.txt";
        const std::optional<DWORD> code = runChild({L"--child", L"window-at-dpi", out});
        RegDeleteKeyValueW(HKEY_CURRENT_USER, desktopKey.c_str(), L"LogPixels");
        ASSERT_EQ(code, std::optional<DWORD>(0));
        EXPECT_EQ(readFile(out), std::string(c.expected) + "\n");
    }
}

// What the window asks of the window manager, not what is drawn: Wine's draws no dark title bar, and its
// DwmGetWindowAttribute cannot read the setting back.
TEST(Win32Window, TheTitleBarAsksForTheAppThemeWhenTheSystemReportsAChange) {
    writeDword(personalizeKey, L"AppsUseLightTheme", 1);
    Win32Window window;
    ASSERT_TRUE(window.open(L"Nuvrel SSH", POINT{10, 10}, SIZE{1100, 720}));
    EXPECT_EQ(window.darkTitleBar(), std::optional<bool>(false));

    const struct {
        DWORD light;
        bool dark;
    } steps[] = {{0, true}, {1, false}, {0, true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.light);
        writeDword(personalizeKey, L"AppsUseLightTheme", s.light);
        // As the system tells every top-level window after the user switched the theme.
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                            reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_ABORTIFHUNG, 10000, &answer);
        EXPECT_EQ(window.darkTitleBar(), std::optional<bool>(s.dark));
    }
    // Another setting changed: the value is not read again.
    writeDword(personalizeKey, L"AppsUseLightTheme", 1);
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"),
                        SMTO_ABORTIFHUNG, 10000, &answer);
    EXPECT_EQ(window.darkTitleBar(), std::optional<bool>(true));
}

TEST(WindowTaskQueue, TasksFromSeveralThreadsRunOnTheWindowThreadInTheOrderEachPosted) {
    constexpr int threads = 4;
    constexpr int perThread = 250;
    Win32Window window;
    ASSERT_TRUE(window.open(L"Nuvrel SSH", POINT{10, 10}, SIZE{1100, 720}));
    window.routeTaskQueues();
    const DWORD windowThread = GetCurrentThreadId();

    for (runner::WindowTaskQueue* queue :
         {&runner::WindowTaskQueue::hardwareKey(), &runner::WindowTaskQueue::push()}) {
        SCOPED_TRACE(queue->message());
        std::vector<std::vector<int>> seen(threads);
        int ran = 0;
        bool offThread = false;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i)
                    queue->post([&, t, i] {
                        offThread |= GetCurrentThreadId() != windowThread;
                        seen[t].push_back(i);
                        ++ran;
                    });
            });
        ASSERT_TRUE(pumpUntil([&] { return ran == threads * perThread; }));
        for (std::thread& w : workers)
            w.join();
        EXPECT_FALSE(offThread);
        for (int t = 0; t < threads; ++t) {
            ASSERT_EQ(seen[t].size(), std::size_t(perThread));
            for (int i = 0; i < perThread; ++i)
                ASSERT_EQ(seen[t][i], i) << "thread " << t;
        }
        // Nothing runs twice: the wakes still queued find the list empty.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        EXPECT_EQ(ran, threads * perThread);
    }
}

} // namespace nuvrel::win32::test
