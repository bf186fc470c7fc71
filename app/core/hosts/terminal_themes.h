// The eight terminal colour themes, by key, in their fixed order. Colours are ARGB.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct TerminalTheme {
    uint32_t cursor;
    uint32_t selection;
    uint32_t foreground;
    uint32_t background;
    std::array<std::optional<uint32_t>, 16> palette; // 0-7 normal, 8-15 bright; "default" has no entry 15
};

// Ordered: "default", "dracula", "solarized-dark", "gruvbox", "solarized-light", "gruvbox-light", "ocean",
// "light".
const std::vector<std::pair<QString, TerminalTheme>>& terminalThemes();
const TerminalTheme* terminalThemeByKey(const QString& key);
