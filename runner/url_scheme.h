// The "nuvrel" URL protocol as the Windows registry keeps it for the current user: four string values
// under HKEY_CURRENT_USER, pointing at the running executable; and the toast identity's row. A pure table, so
// that the Windows registrar (runner/win32) only writes it and tests can read it here. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nuvrel::runner {

struct RegistryRow {
    std::u16string key;       // under HKEY_CURRENT_USER
    std::u16string valueName; // empty: the key's default value
    std::u16string data;
    // REG_SZ size: the UTF-16 units and the terminating null, in bytes.
    std::uint32_t dataBytes() const { return static_cast<std::uint32_t>((data.size() + 1) * 2); }
    bool operator==(const RegistryRow&) const = default;
};

// Paths this long or longer are cut by the system's 260-character buffer and never registered.
inline constexpr std::size_t maxExecutablePath = 260;

// The four rows in the order they are written; empty when the path is empty or too long.
std::vector<RegistryRow> urlSchemeRows(const std::u16string& executablePath);

// What lets an unpackaged program's toasts show: its application user model id described under
// HKEY_CURRENT_USER (the display name the notification centre shows). Written when the id is set.
std::vector<RegistryRow> toastIdentityRows(const std::u16string& appUserModelId);

// UTF-16 to UTF-8, at most 0x7fff units read; invalid UTF-16 (a lone surrogate) gives "".
std::string wideToUtf8(const std::u16string& text);

} // namespace nuvrel::runner
