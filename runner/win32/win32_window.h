// Win32Window: the host program's plain top-level window on Windows. Registers its class once while
// windows live, opens DPI-scaled and hidden, keeps a minimum size, follows the system's dark title bar,
// lays an attached child over its client area, and drains the channels' window task queues when their
// messages arrive. The engine's window derives from it. No Qt.
#pragma once

#include <windows.h>

#include <optional>

namespace nuvrel::win32 {

class Win32Window {
  public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Title, origin and size in 96-DPI units; false when the window or its content cannot be made.
    bool open(const wchar_t* title, POINT origin, SIZE size);
    void close();
    void makeVisible();
    void attachContent(HWND child);
    RECT clientBounds() const;
    HWND nativeHandle() const { return window_; }
    void endLoopOnClose(bool quit) { quitOnClose_ = quit; }
    // What the title bar was last set to; none while the system's theme could not be read.
    std::optional<bool> darkTitleBar() const { return darkTitleBar_; }

    // The queues' window, told to every queue so that their posts wake this window.
    void routeTaskQueues();

  protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool onOpened() { return true; }
    virtual void onClosing() {}

  private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static const wchar_t* registerClass();
    void applyTheme(HWND window);

    HWND window_ = nullptr;
    HWND child_ = nullptr;
    bool quitOnClose_ = false;
    std::optional<bool> darkTitleBar_;
};

} // namespace nuvrel::win32
