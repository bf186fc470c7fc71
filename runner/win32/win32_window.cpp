/*
 * Runs a top-level Win32 window whose object pointer travels through CreateWindowExW's create
 * parameter. windowProcedure stores that pointer at WM_NCCREATE and hands every later message to
 * the virtual handleMessage, which first lets the two WindowTaskQueues drain their own messages.
 * open closes any earlier window, registers the class on demand, scales the 96-DPI rectangle by
 * the DPI of the monitor nearest the origin, and creates the window hidden until makeVisible. A
 * count of live objects decides when close may unregister the class.
 */
#include "runner/win32/win32_window.h"

#include "runner/win32/win32_units.h"
#include "runner/window_geometry.h"
#include "runner/window_task_queue.h"

#include <shellscalingapi.h>

namespace nuvrel::win32 {

namespace {

constexpr const wchar_t* className = L"RUNNER_WIN32_WINDOW";
constexpr int iconResource = 101;
// Counts Win32Window objects, not open windows: the constructor and destructor change it, so close
// unregisters the class only when the last object is being destroyed.
int liveWindows = 0;
bool classRegistered = false;

// Returns the horizontal DPI of the monitor nearest the point, or 96 when no monitor is found, the
// query fails, or it reports 0.
unsigned dpiNear(POINT point) {
    UINT dpiX = 96;
    UINT dpiY = 96;
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return 96;
    return dpiX;
}

} // namespace

Win32Window::Win32Window() {
    ++liveWindows;
}

Win32Window::~Win32Window() {
    --liveWindows;
    close();
}

// The flag is set only when RegisterClassW succeeds, so a failed registration is tried again on
// the next open, and until then CreateWindowExW with this name fails.
const wchar_t* Win32Window::registerClass() {
    if (classRegistered) return className;
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(iconResource));
    wc.lpszClassName = className;
    if (RegisterClassW(&wc)) classRegistered = true;
    return className;
}

// At 144 DPI, origin 10,10 and size 1100 x 720 become 15,15 and 1650 x 1080.
bool Win32Window::open(const wchar_t* title, POINT origin, SIZE size) {
    // Destroys any window this object already holds, so open may be called again.
    close();
    const wchar_t* cls = registerClass();
    const runner::WindowRect r = runner::scaledForDpi({static_cast<int>(origin.x), static_cast<int>(origin.y),
                                                       static_cast<int>(size.cx), static_cast<int>(size.cy)},
                                                      dpiNear(origin));
    // this goes in as the create parameter, and window_ is filled in during WM_NCCREATE, before
    // this call returns. There is no WS_VISIBLE, so the window stays hidden.
    HWND window = CreateWindowExW(0, cls, title, WS_OVERLAPPEDWINDOW, r.x, r.y, r.width, r.height, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    applyTheme(window);
    // A false from onOpened makes open return false but leaves the created window in place.
    return onOpened();
}

void Win32Window::close() {
    // Runs on every call, even when no window is open, including the call made from WM_DESTROY.
    onClosing();
    if (window_) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
    if (liveWindows == 0 && classRegistered) {
        UnregisterClassW(className, nullptr);
        classRegistered = false;
    }
}

void Win32Window::makeVisible() {
    ShowWindow(window_, SW_SHOWNORMAL);
}

void Win32Window::attachContent(HWND child) {
    // Stored before resizing so that later WM_SIZE and WM_ACTIVATE keep the child filling the
    // client area and focused.
    child_ = child;
    SetParent(child, window_);
    const RECT bounds = clientBounds();
    MoveWindow(child, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    SetFocus(child);
}

RECT Win32Window::clientBounds() const {
    RECT r{};
    GetClientRect(window_, &r);
    return r;
}

// Each wake captures the handle current at this call, so call it after open; the posted messages
// are what make handleMessage drain the queues.
void Win32Window::routeTaskQueues() {
    for (runner::WindowTaskQueue* queue :
         {&runner::WindowTaskQueue::hardwareKey(), &runner::WindowTaskQueue::push()})
        queue->setWake([window = window_](unsigned message) { PostMessageW(window, message, 0, 0); });
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The first message that carries the pointer: it is stored in GWLP_USERDATA, non-client DPI
    // scaling is enabled, and window_ is set. Any earlier message has no stored pointer and goes
    // to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientDpiScaling(window);
        self->window_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Window::applyTheme(HWND window) {
    // A nullopt keeps the last known value.
    if (const std::optional<bool> dark = applySystemTheme(window)) darkTitleBar_ = dark;
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Answers from worker threads: the queues run their tasks here, on the window thread.
    if (runner::WindowTaskQueue::hardwareKey().drain(message) ||
        runner::WindowTaskQueue::push().drain(message))
        return 0;
    switch (message) {
    case WM_DESTROY:
        // Cleared first so that close() does not call DestroyWindow on the window already being
        // destroyed.
        window_ = nullptr;
        close();
        if (quitOnClose_) PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // lparam points to the rectangle the system suggests for the new DPI; applying it keeps
        // the window's scaled size.
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // Keeps the attached child filling the new client area.
        if (child_) {
            const RECT bounds = clientBounds();
            MoveWindow(child_, bounds.left, bounds.top, bounds.right - bounds.left,
                       bounds.bottom - bounds.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (child_) SetFocus(child_);
        return 0;
    case WM_GETMINMAXINFO: {
        // For example, 640 x 480 at 144 DPI becomes a minimum track size of 960 x 720.
        const runner::WindowRect min =
            runner::scaledForDpi(runner::minimumWindowSize, GetDpiForWindow(window));
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize.x = min.width;
        info->ptMinTrackSize.y = min.height;
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTheme(window);
        return 0;
    case WM_SETTINGCHANGE:
        // The app theme switched: the system names "ImmersiveColorSet" (no colorization change comes then).
        if (lparam && lstrcmpW(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0)
            applyTheme(window);
        // Passed on after the theme check, so the system's own handling still runs.
        return DefWindowProcW(window, message, wparam, lparam);
    default:
        return DefWindowProcW(window_ ? window_ : window, message, wparam, lparam);
    }
}

} // namespace nuvrel::win32
