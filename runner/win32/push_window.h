// The push channel's window on Windows, without Qt: whether the program's window is in front ("foreground"),
// and bringing it back when one of its toasts is activated. The host program's PushWindow calls these with
// the engine window's handle.
#pragma once

#include <windows.h>

namespace nuvrel::win32 {

// True only when the window exists and is not minimised, and the foreground window is it or is owned by it
// (a dialog of its own).
bool windowInFront(HWND window);
// Un-minimises the window when it is minimised and makes it the foreground window; nothing without one.
void restoreAndRaise(HWND window);

} // namespace nuvrel::win32
