// The desktop keyboard shortcuts of a terminal view (copy, paste, select all) and the copy and paste
// steps they share with the selection bar and the app bar's paste button.
#pragma once

#include <functional>
#include <vector>

namespace nuvrel::terminal {
class TerminalView;
struct TerminalShortcut;
} // namespace nuvrel::terminal

// Ctrl+Shift+C copies the selection, Ctrl+Shift+V runs paste, Ctrl+Shift+A selects all.
std::vector<nuvrel::terminal::TerminalShortcut> desktopTerminalShortcuts(nuvrel::terminal::TerminalView& view,
                                                                         std::function<void()> paste);

// Puts the selected text, trailing white space removed, on the clipboard and clears the selection.
// False when nothing was put there (no selection, or only blanks selected).
bool copyTerminalSelection(nuvrel::terminal::TerminalView& view);

// Hands the clipboard's text to the terminal's paste (bracketed when the application asked for it); the
// bytes come out of the model's output callback. False when the clipboard holds no text.
bool pasteClipboardInto(nuvrel::terminal::TerminalView& view);
