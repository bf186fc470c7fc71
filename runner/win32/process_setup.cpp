/*
 * Process-wide start-up steps on Windows. They write the URL protocol and toast identity rows to
 * the current user's registry, set the app user model id for an unpackaged run, and give the
 * process a console. They also turn the command line into UTF-8 arguments and set the title bar's
 * dark mode from the user's app theme.
 */
#include "runner/win32/win32_shim.h"
#include "runner/win32/win32_units.h"

#include "runner/url_scheme.h"

#include <dwmapi.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <io.h>

namespace nuvrel::win32 {

namespace {

// wchar_t is two bytes on Windows, so the same units read as char16_t.
std::u16string toU16(const wchar_t* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

void openDebugConsole() {
    if (!AllocConsole()) return;
    FILE* stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
}

// Failures are ignored: a row that cannot be written does not stop the others.
void writeRows(const std::vector<runner::RegistryRow>& rows) {
    for (const runner::RegistryRow& row : rows)
        RegSetKeyValueW(HKEY_CURRENT_USER, wide(row.key),
                        row.valueName.empty() ? nullptr : wide(row.valueName), REG_SZ, row.data.c_str(),
                        row.dataBytes());
}

} // namespace

LONG currentPackageFullName(UINT32* length, PWSTR name) {
    using Fn = LONG(WINAPI*)(UINT32*, PWSTR);
    // GetCurrentPackageFullName is looked up once at run time. Where kernel32 lacks it, every call
    // reports no package.
    static const Fn fn = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        return kernel ? reinterpret_cast<Fn>(
                            reinterpret_cast<void*>(GetProcAddress(kernel, "GetCurrentPackageFullName")))
                      : nullptr;
    }();
    return fn ? fn(length, name) : appModelErrorNoPackage;
}

void registerUrlScheme() {
    wchar_t path[runner::maxExecutablePath];
    const DWORD n = GetModuleFileNameW(nullptr, path, runner::maxExecutablePath);
    // n equal to the buffer size means the path was cut, so nothing is written.
    if (n == 0 || n >= runner::maxExecutablePath) return;
    writeRows(runner::urlSchemeRows(toU16(path)));
}

bool ensureAppUserModelId() {
    UINT32 length = 0;
    // Any answer other than no package returns false without writing anything, so a packaged
    // process keeps its own identity.
    if (currentPackageFullName(&length, nullptr) != appModelErrorNoPackage) return false;
    // Toasts of an unpackaged program show only for an id the registry describes.
    writeRows(runner::toastIdentityRows(toU16(appUserModelId)));
    return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(appUserModelId));
}

void attachConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) openDebugConsole();
}

std::vector<std::string> entrypointArguments() {
    std::vector<std::string> out;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return out;
    // Index 0 is the program itself and is skipped. An argument that is not valid UTF-16 becomes
    // an empty string.
    for (int i = 1; i < count; ++i)
        out.push_back(runner::wideToUtf8(toU16(argv[i])));
    LocalFree(argv);
    return out;
}

std::optional<bool> applySystemTheme(HWND window) {
    DWORD light = 1;
    DWORD size = sizeof light;
    // When the value cannot be read, the window is left as it is and nullopt says so.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // AppsUseLightTheme 0 means dark: 0 gives TRUE and the result true, and any other value gives
    // false.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, dwmUseImmersiveDarkMode, &dark, sizeof dark);
    return dark == TRUE;
}

} // namespace nuvrel::win32
