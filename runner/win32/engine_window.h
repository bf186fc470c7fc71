// EngineWindow: the main window hosting the engine. Opening starts the engine's view over the project,
// installs the plug-ins and the two native channels, makes the view its child and shows the window at the
// engine's first frame; closing shuts the push channel down and then the engine. The engine's hook sees
// every message first; the channels' task queues are drained on their private messages.
#pragma once

#include "runner/win32/engine_view.h"
#include "runner/win32/win32_window.h"

namespace nuvrel::win32 {

class EngineWindow final : public Win32Window {
  public:
    EngineWindow(EngineProject project, EngineViewFactory createView);
    ~EngineWindow() override;

    EngineView* view() const { return view_.get(); }

  protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool onOpened() override;
    void onClosing() override;

  private:
    EngineProject project_;
    EngineViewFactory createView_;
    std::unique_ptr<EngineView> view_;
};

} // namespace nuvrel::win32
