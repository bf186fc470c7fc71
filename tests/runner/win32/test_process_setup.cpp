// The process's set-up on Windows: the URL protocol's four registry values, a path cut by the 260-character
// buffer, the command line's arguments, the UTF-16 to UTF-8 conversion beside the system's own, and the
// application user model id of a program without package identity.
#include "runner/url_scheme.h"
#include "runner/win32/win32_shim.h"
#include "runner/win32/win32_units.h"
#include "tests/runner/win32/win32_test_support.h"

#include <gtest/gtest.h>

#include <shobjidl.h>

#include <cstdio>

namespace nuvrel::win32::test {

namespace {

// Deleted before each test so values left by an earlier run cannot satisfy the checks.
const std::wstring protocolKey = L"Software\\Classes\\nuvrel";

// Two lowercase digits per byte, high nibble first, e.g. 0x2f gives "2f"; this carries arbitrary
// bytes through a line-based text file and labels unprintable traces.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

struct Expected {
    std::wstring key;
    std::wstring valueName;
    std::wstring data;
};

// The same four rows as the portable table, as wide strings, to compare against what the registry
// holds.
std::vector<Expected> protocolValues(const std::wstring& exe) {
    return {
        {protocolKey, L"", L"URL:Nuvrel SSH"},
        {protocolKey, L"URL Protocol", L""},
        {protocolKey + L"\\DefaultIcon", L"", exe + L",0"},
        {protocolKey + L"\\shell\\open\\command", L"", L"\"" + exe + L"\" \"%1\""},
    };
}

// Each value's text must match, and both the reported and the stored size must be (length + 1) * 2
// bytes, so the empty "URL Protocol" value still holds 2. The ASSERT inside returns from this
// helper only.
void expectProtocolPointsAt(const std::wstring& exe) {
    for (const Expected& e : protocolValues(exe)) {
        SCOPED_TRACE(utf8(e.key + L" : " + e.valueName));
        const std::optional<RegString> value = readString(e.key, e.valueName);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(utf8(value->text), utf8(e.data));
        EXPECT_EQ(value->bytes, (e.data.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(value->stored, (e.data.size() + 1) * sizeof(wchar_t)) << "the terminating null is stored";
    }
}

} // namespace

// Registers for whichever executable the child runs from, which lets a test point the protocol at
// a copy.
int childRegisterUrlScheme(const std::vector<std::wstring>&) {
    registerUrlScheme();
    return 0;
}

// Returns 2 without an output path; otherwise writes every argument as one hex line, so empty
// arguments, quotes and spaces reach the test intact.
int childArguments(const std::vector<std::wstring>& arguments) {
    if (arguments.empty()) return 2;
    std::string out;
    for (const std::string& a : entrypointArguments())
        out += hex(a) + "\n";
    writeFile(arguments[0], out);
    return 0;
}

// First registration points at this test binary; a child started from a copy must then point all
// four values at the copy.
TEST(UrlScheme, TheFourValuesPointAtTheRunningExecutable) {
    deleteTree(protocolKey);
    registerUrlScheme();
    expectProtocolPointsAt(selfPath());

    // The next start from elsewhere points the protocol at that executable.
    const std::wstring copy = freshFolder(L"moved") + L"\\nuvrelssh.exe";
    ASSERT_TRUE(CopyFileW(selfPath().c_str(), copy.c_str(), FALSE));
    ASSERT_EQ(runChild({L"--child", L"register-url-scheme"}, copy), std::optional<DWORD>(0));
    expectProtocolPointsAt(copy);
}

// Registers from selfPath first so a known state exists; the child from the long path must leave
// it untouched and still exit 0.
TEST(UrlScheme, AnExecutablePathOf260OrMoreCharactersLeavesTheValuesAsTheyWere) {
    deleteTree(protocolKey);
    registerUrlScheme();
    // Folders of 100 characters until the executable's path is at least 260 long.
    std::wstring folder = freshFolder(L"long");
    // Each pass adds a backslash and 99 'd's; the loop stops once the folder reaches 254 units, so
    // the copy's path is at least 254 + 14 = 268. The "\\?\" prefix lets CreateDirectoryW and
    // CopyFileW take such long paths.
    while (folder.size() + 16 < 270) {
        folder += L"\\" + std::wstring(100 - 1, L'd');
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    }
    const std::wstring copy = folder + L"\\nuvrelssh.exe";
    ASSERT_GE(copy.size(), 260u);
    ASSERT_TRUE(CopyFileW(selfPath().c_str(), (L"\\\\?\\" + copy).c_str(), FALSE));

    ASSERT_EQ(runChild({L"--child", L"register-url-scheme"}, copy), std::optional<DWORD>(0))
        << "the program runs normally";
    expectProtocolPointsAt(selfPath());
}

TEST(EntrypointArguments, TheArgumentsAfterTheProgramAsUtf8ALoneSurrogateEmpty) {
    const std::wstring out = freshFolder(L"arguments") + L"\\arguments.txt";
    const std::wstring lone(1, wchar_t(0xD800));
    // Expected shows the lone surrogate becoming "" while its neighbours are kept, and the child's
    // own leading arguments appear because only the program name is dropped.
    ASSERT_EQ(runChild({L"--child", L"arguments", out, L"nuvrel://pair?c=1", L"two words", lone,
                        L"\u0142\u00f3d\u017a", L"a\"quote", L""}),
              std::optional<DWORD>(0));
    const std::vector<std::string> expected = {
        "--child", "arguments", utf8(out), "nuvrel://pair?c=1", "two words", "", "łódź", "a\"quote", ""};
    std::vector<std::string> got;
    // Each line is turned back into bytes two hex digits at a time; a trailing odd digit is
    // skipped by the i + 1 bound.
    for (const std::string& line : lines(readFile(out))) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < line.size(); i += 2)
            bytes.push_back(char(std::stoi(line.substr(i, 2), nullptr, 16)));
        got.push_back(bytes);
    }
    EXPECT_EQ(got, expected);
}

// WC_ERR_INVALID_CHARS makes the system conversion fail with 0 on any invalid surrogate, leaving
// system empty, which must match wideToUtf8's empty result; noncharacters such as U+FFFE are still
// converted.
TEST(WideToUtf8, AnswersAsTheSystemsConversionWithInvalidCharactersRefused) {
    const std::wstring cases[] = {
        L"nuvrel://pair",
        L"\u0142\u20ac",
        L"\U0001F600 and \U0010FFFF",
        std::wstring(L"a") + wchar_t(0xD800) + L"b",
        std::wstring(1, wchar_t(0xDC00)),
        std::wstring(L"ab") + wchar_t(0xDBFF),
        std::wstring(L"\uFFFE\uFFFF\u0001"),
        L"",
    };
    for (const std::wstring& c : cases) {
        SCOPED_TRACE(hex(std::string(reinterpret_cast<const char*>(c.data()), c.size() * 2)));
        std::string system;
        // The first call only measures; n is 0 for empty input or refused input.
        const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, c.data(), int(c.size()), nullptr, 0,
                                          nullptr, nullptr);
        if (n > 0) {
            system.resize(n);
            WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, c.data(), int(c.size()), system.data(), n,
                                nullptr, nullptr);
        }
        EXPECT_EQ(hex(runner::wideToUtf8(std::u16string(c.begin(), c.end()))), hex(system));
    }
}

TEST(AppUserModelId, WithoutPackageIdentityTheIdIsDescribedInTheRegistryAndSet) {
    const std::wstring idKey = L"Software\\Classes\\AppUserModelId\\Brendlow.NuvrelSSH";
    deleteTree(idKey);
    UINT32 length = 0;
    // A null buffer with length 0 must give appModelErrorNoPackage, confirming the unpackaged path
    // ensureAppUserModelId has to handle.
    ASSERT_EQ(currentPackageFullName(&length, nullptr), appModelErrorNoPackage)
        << "this program has no package";

    EXPECT_TRUE(ensureAppUserModelId());
    const std::optional<RegString> name = readString(idKey, L"DisplayName");
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(utf8(name->text), "Nuvrel SSH");
}

TEST(AppUserModelId, TheExplicitIdReadsBackAsSet) {
    ASSERT_TRUE(ensureAppUserModelId());
    PWSTR id = nullptr;
    const HRESULT got = GetCurrentProcessExplicitAppUserModelID(&id);
    // Wine differs from Windows: its shell32 keeps no explicit id, so none can be read back there.
    if (got == E_NOTIMPL) GTEST_SKIP() << "this shell32 keeps no explicit application user model id";
    ASSERT_EQ(got, S_OK);
    EXPECT_EQ(utf8(id), "Brendlow.NuvrelSSH");
    CoTaskMemFree(id);
}

} // namespace nuvrel::win32::test
