// What the Windows units' tests share: this program run again as a child in a scenario, the current user's
// registry, text conversions and a message loop that runs until a condition holds.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nuvrel::win32::test {

// This program's full path.
std::wstring selfPath();
// A fresh, empty folder for one test (under the prefix's temporary folder).
std::wstring freshFolder(const std::wstring& name);

// Runs program (this one when empty) with the command line's arguments after it, each quoted; waits for
// it within a minute. The exit code, or none when it could not start or did not end.
std::optional<DWORD> runChild(const std::vector<std::wstring>& arguments, const std::wstring& program = {});
// Under Wine (null elsewhere): its loader's path as Windows sees it, and a Windows path as Linux sees it.
std::optional<std::wstring> wineLoader();
std::optional<std::string> unixPath(const std::wstring& windowsPath);
// A child's last act: tells a parent that started it through Wine's loader how it ended (0 or not).
void reportExit(int code);
// The argument as CommandLineToArgvW splits it back.
std::wstring quoted(const std::wstring& argument);

// The children's scenarios (the arguments after "--child" and the scenario's name); each answers its exit
// code.
int childRegisterUrlScheme(const std::vector<std::wstring>& arguments);
int childArguments(const std::vector<std::wstring>& arguments);
int childRunner(const std::vector<std::wstring>& arguments);
int childWindowAtDpi(const std::vector<std::wstring>& arguments);

// HKEY_CURRENT_USER. Read with RegGetValueW; bytes as it answers (it counts a terminating null, adding one
// that was not stored), stored as RegQueryValueExW answers.
struct RegString {
    std::wstring text;
    DWORD bytes = 0;
    DWORD stored = 0;
};
std::optional<RegString> readString(const std::wstring& key, const std::wstring& valueName);
void writeDword(const std::wstring& key, const std::wstring& valueName, DWORD value);
void deleteTree(const std::wstring& key);
bool keyExists(const std::wstring& key);

std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& text);
std::string readFile(const std::wstring& path);
void writeFile(const std::wstring& path, const std::string& text);
std::vector<std::string> lines(const std::string& text);

// Dispatches the thread's messages until done() holds; false when a minute passed first (a safety net).
bool pumpUntil(const std::function<bool()>& done);

} // namespace nuvrel::win32::test
