// runnerMain: the Windows host program's start-up, after the entry point. In order: the single-instance
// hand-off, the URL protocol, the console, COM (apartment-threaded), the application user model id, the
// engine project on "data" with the command line's arguments, the engine window "Nuvrel SSH" at (10, 10),
// 1100 x 720, and its message loop until the window is destroyed.
// Exit codes: 0 after the window closed or when another instance took the launch; 1 when the window or
// the engine cannot be opened.
#pragma once

#include "runner/win32/engine_view.h"

namespace nuvrel::win32 {

struct RunnerParts {
    // The deep-link plug-in's hand-off: true when a running instance took this launch and its link.
    std::function<bool()> handedToRunningInstance;
    EngineViewFactory createView;
};

int runnerMain(const RunnerParts& parts);

} // namespace nuvrel::win32
