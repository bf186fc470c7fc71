// Colours the terminal view paints with: default foreground and background, cursor, selection and the
// 16-colour palette (an invalid entry falls back to the xterm colour). Set by the application's theme.
#pragma once
#include <QColor>

#include <array>

namespace nuvrel::terminal {

struct TerminalTheme {
    QColor background{0x1E, 0x1E, 0x1E};
    QColor foreground{0xCC, 0xCC, 0xCC};
    QColor cursor{0xAE, 0xAF, 0xAD};
    QColor selection{0x26, 0x4F, 0x78, 0xAA};
    std::array<QColor, 16> palette{};
    // Entries 0-15 as drawn on the default background where the entry itself is hard to read there (black
    // on a dark theme); an invalid one draws the entry as it is. Text on a background of its own keeps the
    // entry.
    std::array<QColor, 16> readable{};
};

// Palette index 0-255 as RGB: theme entries for 0-15, then the xterm 6x6x6 cube and grey ramp.
QColor paletteColor(const TerminalTheme& theme, int index);

} // namespace nuvrel::terminal
