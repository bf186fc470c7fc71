// What the Windows units need and Debian's mingw-w64 headers do not declare. Our own declarations,
// from the documented values; included after <windows.h>.
#pragma once

#include <windows.h>

namespace nuvrel::win32 {

// DwmSetWindowAttribute: the title bar follows the dark theme (Windows 10 20H1 and later).
inline constexpr DWORD dwmUseImmersiveDarkMode = 20;
// GetCurrentPackageFullName: the process has no package identity.
inline constexpr LONG appModelErrorNoPackage = 15700;
// NCrypt: no user interface may be shown.
inline constexpr DWORD ncryptSilentFlag = 0x40;
inline constexpr const wchar_t* platformCryptoProvider = L"Microsoft Platform Crypto Provider";
inline constexpr const wchar_t* eccPublicBlob = L"ECCPUBLICBLOB";

// GetCurrentPackageFullName, looked up in kernel32 (absent before Windows 8: then no package either).
LONG currentPackageFullName(UINT32* length, PWSTR name);

} // namespace nuvrel::win32
