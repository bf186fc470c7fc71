// The Windows units' test program. Run with "--child" and a scenario it is one of the processes that the
// tests start (a second launch, a start from a long path, a command line of the test's choosing).
#include "tests/runner/win32/win32_test_support.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <algorithm>

int main(int argc, char** argv) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args && count >= 2 && std::wstring(args[1]) == L"--child") {
        using namespace nuvrel::win32::test;
        const std::wstring scenario = count >= 3 ? args[2] : L"";
        const std::vector<std::wstring> arguments(args + std::min(count, 3), args + count);
        LocalFree(args);
        int code = 98;
        if (scenario == L"register-url-scheme") code = childRegisterUrlScheme(arguments);
        if (scenario == L"arguments") code = childArguments(arguments);
        if (scenario == L"runner") code = childRunner(arguments);
        if (scenario == L"window-at-dpi") code = childWindowAtDpi(arguments);
        reportExit(code);
        return code;
    }
    if (args) LocalFree(args);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
