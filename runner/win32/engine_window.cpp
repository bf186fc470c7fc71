/*
 * Hosts the engine's view inside the main window. onOpened creates and wires up the view.
 * handleMessage gives the engine and the two task queues their turn before the base class.
 * onClosing shuts the push channel down before the view is destroyed.
 */
#include "runner/win32/engine_window.h"

#include "runner/window_task_queue.h"

namespace nuvrel::win32 {

EngineProject engineProjectOn(const std::wstring& dataFolder) {
    return {dataFolder + L"\\assets", dataFolder + L"\\icudtl.dat", dataFolder + L"\\app.so", {}};
}

EngineWindow::EngineWindow(EngineProject project, EngineViewFactory createView)
    : project_(std::move(project)), createView_(std::move(createView)) {}

EngineWindow::~EngineWindow() {
    view_.reset();
}

bool EngineWindow::onOpened() {
    if (!Win32Window::onOpened()) return false;
    const RECT bounds = clientBounds();
    // Drops any view left from an earlier open before the factory builds one sized to the current
    // client area.
    view_.reset();
    if (createView_) view_ = createView_(bounds.right - bounds.left, bounds.bottom - bounds.top, project_);
    // A view without a native window counts as a failed start and is reported as failure.
    if (!view_ || !view_->nativeWindow()) return false;
    view_->installPlugins();
    // The channels' answers wake this window.
    routeTaskQueues();
    view_->installHardwareKeyChannel(nativeHandle());
    view_->installPushChannel(nativeHandle());
    attachContent(view_->nativeWindow());
    // Hidden until the engine has something to show.
    view_->onNextFrame([this] { makeVisible(); });
    view_->forceRedraw();
    return true;
}

void EngineWindow::onClosing() {
    if (!view_) return;
    // Push shuts down first, so no click or raw push reaches the application while the engine is
    // going.
    view_->shutdownPushChannel();
    view_.reset();
}

LRESULT EngineWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (view_)
        if (const std::optional<LRESULT> answer =
                view_->handleTopLevelMessage(window, message, wparam, lparam))
            return *answer;
    // A queue's drain answers true only for its own message, and that message then ends here with
    // 0.
    if (runner::WindowTaskQueue::hardwareKey().drain(message) ||
        runner::WindowTaskQueue::push().drain(message))
        return 0;
    if (message == WM_FONTCHANGE && view_) view_->reloadSystemFonts();
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

} // namespace nuvrel::win32
