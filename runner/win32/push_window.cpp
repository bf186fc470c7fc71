/*
 * Answers the push channel's foreground question and raises the window when a toast is clicked,
 * using only Win32 calls on the engine window's handle.
 */
#include "runner/win32/push_window.h"

namespace nuvrel::win32 {

bool windowInFront(HWND window) {
    if (!window || !IsWindow(window)) return false;
    const HWND front = GetForegroundWindow();
    if (!front || IsIconic(window)) return false;
    // GA_ROOTOWNER follows the owner chain to the top, so a dialog owned by the window counts as
    // in front.
    return front == window || GetAncestor(front, GA_ROOTOWNER) == window;
}

void restoreAndRaise(HWND window) {
    if (!window || !IsWindow(window)) return;
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

} // namespace nuvrel::win32
