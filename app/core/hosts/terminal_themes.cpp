/*
 * Builds the fixed list of terminal colour themes once and looks themes up by key. terminalThemes
 * keeps the list in a function-local static that is initialised on the first call. The pointers
 * that terminalThemeByKey returns therefore point into a vector that never changes and live for
 * the rest of the program. Each theme is built from 24-bit RGB values by adding the alpha byte.
 */
#include "app/core/hosts/terminal_themes.h"

namespace {

constexpr uint32_t opaque(uint32_t rgb) {
    // This sets the alpha byte to full, turning a 24-bit RGB value into opaque ARGB.
    return 0xFF000000u | rgb;
}

// The selection colour is the cursor colour with a 0x66 alpha, so the text stays visible under it.
// This works only because cursor is passed without alpha bits.
TerminalTheme make(uint32_t bg, uint32_t fg, uint32_t cursor, std::array<uint32_t, 16> pal) {
    TerminalTheme t{};
    t.background = opaque(bg);
    t.foreground = opaque(fg);
    t.cursor = opaque(cursor);
    t.selection = 0x66000000u | cursor;
    for (size_t i = 0; i < 16; ++i)
        t.palette[i] = opaque(pal[i]);
    return t;
}

std::vector<std::pair<QString, TerminalTheme>> build() {
    std::vector<std::pair<QString, TerminalTheme>> v;
    // The default theme is built by hand because its cursor is translucent, its selection equals
    // that cursor, and it has fifteen palette entries. Value-initialising the theme leaves
    // palette[15] empty.
    TerminalTheme def{};
    def.background = opaque(0x1E1E1E);
    def.foreground = opaque(0xCCCCCC);
    def.cursor = 0xAA000000u | 0xAEAFAD;
    def.selection = def.cursor;
    const uint32_t defPal[15] = {0x000000, 0xCD3131, 0x0DBC79, 0xE5E510, 0x2472C8,
                                 0xBC3FBC, 0x11A8CD, 0xE5E5E5, 0x666666, 0xF14C4C,
                                 0x23D18B, 0xF5F543, 0x3B8EEA, 0xD670D6, 0x29B8DB};
    for (size_t i = 0; i < 15; ++i)
        def.palette[i] = opaque(defPal[i]);
    v.emplace_back(QStringLiteral("default"), def);
    v.emplace_back(QStringLiteral("dracula"),
                   make(0x282A36, 0xF8F8F2, 0xF8F8F2,
                        {0x21222C, 0xFF5555, 0x50FA7B, 0xF1FA8C, 0xBD93F9, 0xFF79C6, 0x8BE9FD, 0xF8F8F2,
                         0x6272A4, 0xFF6E6E, 0x69FF94, 0xFFFFA5, 0xD6ACFF, 0xFF92DF, 0xA4FFFF, 0xFFFFFF}));
    v.emplace_back(QStringLiteral("solarized-dark"),
                   make(0x002B36, 0x839496, 0x93A1A1,
                        {0x073642, 0xDC322F, 0x859900, 0xB58900, 0x268BD2, 0xD33682, 0x2AA198, 0xEEE8D5,
                         0x002B36, 0xCB4B16, 0x586E75, 0x657B83, 0x839496, 0x6C71C4, 0x93A1A1, 0xFDF6E3}));
    v.emplace_back(QStringLiteral("gruvbox"),
                   make(0x282828, 0xEBDBB2, 0xEBDBB2,
                        {0x282828, 0xCC241D, 0x98971A, 0xD79921, 0x458588, 0xB16286, 0x689D6A, 0xA89984,
                         0x928374, 0xFB4934, 0xB8BB26, 0xFABD2F, 0x83A598, 0xD3869B, 0x8EC07C, 0xEBDBB2}));
    v.emplace_back(QStringLiteral("solarized-light"),
                   make(0xFDF6E3, 0x586E75, 0x586E75,
                        {0x073642, 0xDC322F, 0x859900, 0xB58900, 0x268BD2, 0xD33682, 0x2AA198, 0xEEE8D5,
                         0x657B83, 0xCB4B16, 0x93A1A1, 0x839496, 0x586E75, 0x6C71C4, 0x073642, 0x002B36}));
    v.emplace_back(QStringLiteral("gruvbox-light"),
                   make(0xFBF1C7, 0x3C3836, 0x3C3836,
                        {0xFBF1C7, 0xCC241D, 0x98971A, 0xD79921, 0x458588, 0xB16286, 0x689D6A, 0x7C6F64,
                         0x928374, 0x9D0006, 0x79740E, 0xB57614, 0x076678, 0x8F3F71, 0x427B58, 0x3C3836}));
    v.emplace_back(QStringLiteral("ocean"),
                   make(0x14212B, 0xD3DEE6, 0x2EC4B6,
                        {0x1E2F3B, 0xE86A6A, 0x7FC97F, 0xE8C46A, 0x5FA8E8, 0xC08AE0, 0x2EC4B6, 0xC4D0D8,
                         0x4A6272, 0xFF8A8A, 0x9EE09E, 0xFFDB8A, 0x86C2FF, 0xD9A8F5, 0x6FE3D6, 0xF2F6F9}));
    v.emplace_back(QStringLiteral("light"),
                   make(0xFAFAFA, 0x383A42, 0x526FFF,
                        {0x383A42, 0xE45649, 0x50A14F, 0xC18401, 0x0184BC, 0xA626A4, 0x0997B3, 0xFAFAFA,
                         0x4F525E, 0xE06C75, 0x98C379, 0xE5C07B, 0x61AFEF, 0xC678DD, 0x56B6C2, 0xFFFFFF}));
    return v;
}

} // namespace

const std::vector<std::pair<QString, TerminalTheme>>& terminalThemes() {
    // The list is built only on the first call. Later calls return the same object.
    static const auto themes = build();
    return themes;
}

// This is a linear search in list order that returns nullptr for an unknown key. The result stays
// valid for the whole program.
const TerminalTheme* terminalThemeByKey(const QString& key) {
    for (const auto& [k, t] : terminalThemes())
        if (k == key) return &t;
    return nullptr;
}
