// The Windows host program's platform units, without Qt: the URL protocol in the registry, the
// process's console and application user model id, the command line, and the title bar's theme.
// Compiled and linked with mingw-w64 in CI (scripts/check-win32); the host program calls them in its
// start-up order.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace nuvrel::win32 {

inline constexpr const wchar_t* appUserModelId = L"Brendlow.NuvrelSSH";

// Writes the four protocol values under HKEY_CURRENT_USER for this executable; failures are ignored.
void registerUrlScheme();
// Without package identity: describes the application user model id in the registry and sets it as the
// process's explicit id (toasts of an unpackaged program need both). true when it was set.
bool ensureAppUserModelId();
// Attaches to the parent's console; under a debugger without one, opens a console for stdout and stderr.
void attachConsole();
// The command line's arguments after the program, as UTF-8.
std::vector<std::string> entrypointArguments();
// Dark title bar when the system's app theme is dark: whether it was set dark; none (and unchanged) when
// the value cannot be read.
std::optional<bool> applySystemTheme(HWND window);

} // namespace nuvrel::win32
