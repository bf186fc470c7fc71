/*
 * Maps a palette index to a colour: indices 0-15 come from the theme, falling back to a fixed
 * xterm table; indices 16-231 come from a 6x6x6 cube; the rest come from a grey ramp.
 */
#include "platform/terminal/view/terminal_theme.h"

namespace nuvrel::terminal {

QColor paletteColor(const TerminalTheme& theme, int index) {
    static constexpr unsigned kXterm[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                            0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                            0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (index < 16) {
        const QColor& c = theme.palette[static_cast<size_t>(index)];
        return c.isValid() ? c : QColor::fromRgb(kXterm[index]);
    }
    if (index < 232) {
        int i = index - 16;
        // For example, index 196 gives i=180 and cube digits 5, 0, 0, which is colour (255, 0, 0).
        auto level = [](int v) { return v == 0 ? 0 : 55 + v * 40; };
        return QColor(level(i / 36), level((i / 6) % 6), level(i % 6));
    }
    int g = 8 + (index - 232) * 10;
    return QColor(g, g, g);
}

} // namespace nuvrel::terminal
