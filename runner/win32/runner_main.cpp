/*
 * Runs the host program's start-up steps in order, then pumps the thread's messages until the loop
 * ends, and uninitializes COM before returning.
 */
#include "runner/win32/runner_main.h"

#include "runner/win32/engine_window.h"
#include "runner/win32/win32_units.h"

#include <objbase.h>

namespace nuvrel::win32 {

int runnerMain(const RunnerParts& parts) {
    // A launch handed to a running instance stops before anything is registered or opened.
    if (parts.handedToRunningInstance && parts.handedToRunningInstance()) return 0;
    registerUrlScheme();
    attachConsole();
    // The window thread is the apartment of COM's objects (toasts among them).
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ensureAppUserModelId();

    EngineProject project = engineProjectOn(L"data");
    project.entrypointArguments = entrypointArguments();
    auto window = std::make_unique<EngineWindow>(std::move(project), parts.createView);
    if (!window->open(L"Nuvrel SSH", POINT{10, 10}, SIZE{1100, 720})) return 1;
    // Closing the window then ends the loop below. GetMessageW returns 0 on quit and -1 on error,
    // and either leaves the loop.
    window->endLoopOnClose(true);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    return 0;
}

} // namespace nuvrel::win32
