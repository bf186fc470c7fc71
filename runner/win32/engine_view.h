// The user-interface engine as the Windows host program sees it: the project the engine starts from and
// the view controller that EngineWindow hosts. On Windows the engine is Qt for Windows; its adapter
// implements EngineView. No Qt here, so the window and the start-up run (and are tested) over any view.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nuvrel::win32 {

// Paths relative to the executable's folder.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring modulePath;
    std::vector<std::string> entrypointArguments; // UTF-8
    bool operator==(const EngineProject&) const = default;
};

// The project on a data folder: its "assets" folder, "icudtl.dat" and "app.so"; no arguments yet.
EngineProject engineProjectOn(const std::wstring& dataFolder);

class EngineView {
  public:
    virtual ~EngineView() = default;
    // The view's native window; null when the engine did not start.
    virtual HWND nativeWindow() const = 0;
    // The engine's hook on the top-level window's messages: an answer ends the message's handling.
    virtual std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wparam,
                                                         LPARAM lparam) = 0;
    // The six outside plug-ins, in their order: deep links with single-instance forwarding, file drop,
    // secure storage, user verification, share, URL launcher.
    virtual void installPlugins() = 0;
    // "nuvrelid/hwkey" and "nuvrelid/push"; their answers come back through the task queues of topLevel.
    virtual void installHardwareKeyChannel(HWND topLevel) = 0;
    virtual void installPushChannel(HWND topLevel) = 0;
    // Before the engine goes: nothing is shown or delivered on the push channel afterwards.
    virtual void shutdownPushChannel() = 0;
    // Calls back once, after the engine's next frame.
    virtual void onNextFrame(std::function<void()> callback) = 0;
    virtual void forceRedraw() = 0;
    virtual void reloadSystemFonts() = 0;
};

// Starts the engine with a view of that client size (pixels); null when it cannot.
using EngineViewFactory =
    std::function<std::unique_ptr<EngineView>(int width, int height, const EngineProject& project)>;

} // namespace nuvrel::win32
