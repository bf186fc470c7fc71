/*
 * Shared helpers for the Windows tests: scratch folders, starting this program again as a child
 * and waiting for its exit code, current-user registry access, UTF-8 conversions, whole-file text
 * and a message pump with a deadline. runChild builds its command line with quoted. Under Wine,
 * when the program path reaches MAX_PATH, runChild hands that line to runThroughLoader, and the
 * child answers through reportExit; both sides use the event name prefix passed in
 * NUVREL_CHILD_EXIT_EVENT. freshFolder clears old contents through removeTree, which deletes
 * nothing outside the tests' own folder.
 */
#include "tests/runner/win32/win32_test_support.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace nuvrel::win32::test {

// The 32768-character buffer holds an extended-length path, and the string is cut to the count
// GetModuleFileNameW returns, so a failed call (0) gives an empty path.
std::wstring selfPath() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(n);
    return path;
}

namespace {

constexpr const wchar_t* testsFolder = L"nuvrel-win32-tests";

// Long paths too. Only under the tests' own folder.
void removeTree(const std::wstring& path) {
    // Refuses any path that lacks the tests' folder name or contains "..", so a wrong argument
    // cannot reach other files.
    if (path.find(testsFolder) == std::wstring::npos || path.find(L"..") != std::wstring::npos) return;
    WIN32_FIND_DATAW found;
    // When the folder does not exist the handle is invalid, and only the RemoveDirectoryW call at
    // the end runs, failing without effect.
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // The "." and ".." entries would otherwise make the recursion revisit the same folder
            // or climb to its parent.
            if (name == L"." || name == L"..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path + L"\\" + name);
            else
                DeleteFileW((path + L"\\" + name).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // This runs last because RemoveDirectoryW removes only an empty folder, so files and
    // subfolders go first.
    RemoveDirectoryW(path.c_str());
}

} // namespace

std::wstring freshFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Stops the whole program unless the temporary path begins with a drive letter and colon, such
    // as C:, so the folder handed to removeTree is never relative or a network share.
    if (temp[0] == 0 || temp[1] != L':') std::abort();
    const std::wstring root = std::wstring(temp) + testsFolder;
    const std::wstring folder = root + L"\\" + name;
    CreateDirectoryW(root.c_str(), nullptr);
    // The "\\?\" prefix lets entries longer than MAX_PATH be found and deleted; the root is
    // created first so that it exists on a first run.
    removeTree(L"\\\\?\\" + folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Each argument is wrapped in double quotes. Backslashes are literal unless a quote follows, so a
// run of them is held back until the next character shows how to write it.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Before a quote, n held backslashes become 2n+1, for example one backslash then a quote
        // becomes three backslashes and an escaped quote. Before any other character they are
        // written unchanged.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out.push_back(c);
    }
    // Trailing backslashes are doubled because the closing quote comes next: the argument dir
    // followed by one backslash becomes dir, two backslashes and the quote, which
    // CommandLineToArgvW reads back as dir with one backslash.
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

// The check for the wine_get_version export in ntdll makes this answer nothing on Windows.
// NUVREL_WINE64 holds the loader's Linux path, and the loop turns it into the Windows view:
// /opt/w/loader becomes Z:\opt\w\loader.
std::optional<std::wstring> wineLoader() {
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return std::nullopt;
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"NUVREL_WINE64", path, MAX_PATH);
    // n is 0 when the variable is unset, and MAX_PATH or more when it did not fit (then n is the
    // size it needs); either case gives no loader.
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    std::wstring loader = L"Z:" + std::wstring(path, n);
    for (wchar_t& c : loader)
        if (c == L'/') c = L'\\';
    return loader;
}

std::optional<std::string> unixPath(const std::wstring& windowsPath) {
    using Fn = char*(CDECL*)(const wchar_t*);
    // This export exists only under Wine, so on Windows fn is null and nothing is returned. The
    // returned buffer is the caller's to free, which HeapFree does on the process heap once the
    // text is copied.
    const auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return std::nullopt;
    char* path = fn(windowsPath.c_str());
    if (!path) return std::nullopt;
    std::string out = path;
    HeapFree(GetProcessHeap(), 0, path);
    return out;
}

namespace {

// Starts the loader and, having no process handle to wait on, waits up to a minute for either
// named event. name-0 means exit code 0 and name-other means any other code; a timeout or a failed
// start gives no code. The process id and the running count make each name distinct, for example
// Local\nuvrel-child-1234-3. The manual-reset events exist before the child starts, so its
// OpenEventW always finds them.
std::optional<DWORD> runThroughLoader(const std::wstring& loader, std::wstring commandLine) {
    static int started = 0;
    const std::wstring name =
        L"Local\\nuvrel-child-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++started);
    HANDLE ends[2] = {CreateEventW(nullptr, TRUE, FALSE, (name + L"-0").c_str()),
                      CreateEventW(nullptr, TRUE, FALSE, (name + L"-other").c_str())};
    // The child inherits the environment as it is during CreateProcessW, so the variable is set
    // only around that call, and children started directly later never see it.
    SetEnvironmentVariableW(L"NUVREL_CHILD_EXIT_EVENT", name.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL ok = CreateProcessW(loader.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &process);
    SetEnvironmentVariableW(L"NUVREL_CHILD_EXIT_EVENT", nullptr);
    std::optional<DWORD> code;
    if (ok) {
        const DWORD which = WaitForMultipleObjects(2, ends, FALSE, 60000);
        if (which == WAIT_OBJECT_0) code = 0;
        if (which == WAIT_OBJECT_0 + 1) code = 1;
    }
    CloseHandle(ends[0]);
    CloseHandle(ends[1]);
    return code;
}

} // namespace

// This is the child's side of runThroughLoader. Without the variable, as in a child started
// directly, it returns at once, so a child can call it unconditionally.
void reportExit(int code) {
    wchar_t name[200];
    const DWORD n = GetEnvironmentVariableW(L"NUVREL_CHILD_EXIT_EVENT", name, 200);
    if (n == 0 || n >= 200) return;
    const std::wstring event = std::wstring(name, n) + (code == 0 ? L"-0" : L"-other");
    if (HANDLE h = OpenEventW(EVENT_MODIFY_STATE, FALSE, event.c_str())) {
        SetEvent(h);
        CloseHandle(h);
    }
}

std::optional<DWORD> runChild(const std::vector<std::wstring>& arguments, const std::wstring& program) {
    // An empty program means this test program; the same quoted(exe) prefix is what the loader
    // branch later strips from the line.
    std::wstring exe = program.empty() ? selfPath() : program;
    std::wstring commandLine = quoted(exe);
    for (const std::wstring& a : arguments)
        commandLine += L" " + quoted(a);
    // Wine differs from Windows: its CreateProcessW takes no program path of MAX_PATH or more characters.
    // Such a program starts through Wine's own loader (its first argument the loader's Linux path, from which
    // it finds the rest of Wine); that process has no handle to wait on, so the child tells its exit code
    // through one of two named events.
    if (exe.size() >= MAX_PATH)
        if (const std::optional<std::wstring> loader = wineLoader())
            if (const std::optional<std::string> path = unixPath(L"\\\\?\\" + exe)) {
                // The loader's command line is: the loader's Linux path, the program's Linux path,
                // then the original arguments, found by dropping the quoted program from the
                // front. wineLoader has already checked that NUVREL_WINE64 fits the buffer.
                wchar_t self[MAX_PATH];
                const DWORD n = GetEnvironmentVariableW(L"NUVREL_WINE64", self, MAX_PATH);
                commandLine = quoted(std::wstring(self, n)) + L" " + quoted(wide(*path)) +
                              commandLine.substr(quoted(exe).size());
                return runThroughLoader(*loader, commandLine);
            }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Wine differs from Windows: under a parallel test run its CreateProcessW failed now and then at once;
    // the error is shown, and the start is asked again a few times.
    bool started = false;
    // Gives up to three tries, and each failure prints its error code to stderr.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process);
        if (!started) std::fprintf(stderr, "CreateProcessW failed: error %lu\n", GetLastError());
    }
    if (!started) return std::nullopt;
    // Only the process handle is waited on, so the thread handle is closed at once.
    CloseHandle(process.hThread);
    std::optional<DWORD> code;
    DWORD exitCode = 0;
    // A child that has not ended within a minute is killed with code 99 and reported as no code,
    // and so is one whose exit code cannot be read.
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process.hProcess, &exitCode))
        code = exitCode;
    else
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    return code;
}

// Reads a REG_SZ value of HKEY_CURRENT_USER in two passes: first only the size in bytes, then the
// data into a buffer one character larger. An empty valueName reads the key's default value. For
// "abc" stored without a null, stored is 6 while bytes is 8, because RegGetValueW counts the
// terminator it adds.
std::optional<RegString> readString(const std::wstring& key, const std::wstring& valueName) {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), valueName.empty() ? nullptr : valueName.c_str(),
                     RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = bytes;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), valueName.empty() ? nullptr : valueName.c_str(),
                     RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The text is cut at its first null, dropping the terminator and the spare character.
    text.resize(wcslen(text.c_str()));
    HKEY h = nullptr;
    DWORD stored = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    const LONG queried = RegQueryValueExW(h, valueName.empty() ? nullptr : valueName.c_str(), nullptr,
                                          nullptr, nullptr, &stored);
    RegCloseKey(h);
    if (queried != ERROR_SUCCESS) return std::nullopt;
    return RegString{text, size, stored};
}

void writeDword(const std::wstring& key, const std::wstring& valueName, DWORD value) {
    // RegSetKeyValueW creates the key when it is missing; the result is not checked.
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), valueName.c_str(), REG_DWORD, &value, sizeof value);
}

// The two calls together remove the key and everything under it, and their failures, such as on a
// missing key, are ignored.
void deleteTree(const std::wstring& key) {
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}

bool keyExists(const std::wstring& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// The first call measures the output and the second converts. An empty input returns early because
// a zero-length call fails. wide works the same way.
std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string readFile(const std::wstring& path) {
    // Binary mode keeps carriage returns as stored, and a file that cannot be opened gives an
    // empty string.
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::wstring& path, const std::string& text) {
    // An existing file is truncated first; a failure to open is not reported.
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << text;
}

// Splits on newlines only. A final newline adds no empty last line, and carriage returns stay at
// line ends.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The condition is checked before each wait. MsgWaitForMultipleObjects sleeps until input or a
// message arrives or the time left runs out. Then every queued message is dispatched, which is
// where window procedures and posted tasks run. The one-minute deadline uses GetTickCount64, which
// does not wrap.
bool pumpUntil(const std::function<bool()>& done) {
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (!done()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

} // namespace nuvrel::win32::test
