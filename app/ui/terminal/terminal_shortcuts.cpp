/*
 * Copy, paste and select-all for a terminal view. The copy trims trailing blanks before putting
 * text on the system clipboard, and the paste scrolls to the bottom and feeds the clipboard's text
 * to the terminal model.
 */
#include "app/ui/terminal/terminal_shortcuts.h"

#include "platform/terminal/model/terminal.h"
#include "platform/terminal/view/terminal_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>

using nuvrel::terminal::TerminalShortcut;
using nuvrel::terminal::TerminalView;

std::vector<TerminalShortcut> desktopTerminalShortcuts(TerminalView& view, std::function<void()> paste) {
    // The lambdas capture this raw pointer, so the view must outlive the returned shortcuts.
    TerminalView* v = &view;
    return {
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [v] { copyTerminalSelection(*v); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), std::move(paste)},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), [v] { v->selectAll(); }},
    };
}

bool copyTerminalSelection(TerminalView& view) {
    QString text = view.hasSelection() ? view.selectedText() : QString();
    qsizetype end = text.size();
    // Trailing white space, such as the blank ends of selected rows, is dropped: "ls -l  \n "
    // becomes "ls -l".
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
    // The selection is cleared even when nothing was copied.
    view.clearSelection();
    return !text.isEmpty();
}

bool pasteClipboardInto(TerminalView& view) {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return false;
    // Scrolled first so the pasted input lands where the prompt is visible.
    view.scrollToBottom();
    view.model().paste(text.toStdString());
    return true;
}
