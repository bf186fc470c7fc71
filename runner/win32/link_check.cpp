// Links every Windows unit into one program, so CI sees unresolved symbols as well as compile errors.
// Never run: the calls sit behind a condition the program's own arguments never meet.
#include "runner/hwkey_ops.h"
#include "runner/notice_text.h"
#include "runner/win32/ncrypt_provider.h"
#include "runner/win32/win32_units.h"
#include "runner/win32/win32_window.h"

int main(int argc, char**) {
    if (argc < 1000) return 0;
    nuvrel::win32::registerUrlScheme();
    nuvrel::win32::ensureAppUserModelId();
    nuvrel::win32::attachConsole();
    nuvrel::win32::applySystemTheme(nullptr);
    nuvrel::win32::Win32Window window;
    window.open(L"Nuvrel SSH", POINT{10, 10}, SIZE{1100, 720});
    window.routeTaskQueues();
    window.endLoopOnClose(true);
    nuvrel::win32::NcryptProvider provider;
    const auto reply = nuvrel::runner::runHardwareKeyOperation(&provider, "load", "device", std::nullopt);
    const auto xml = nuvrel::runner::toastXml(u"t", u"b");
    return static_cast<int>(nuvrel::win32::entrypointArguments().size() + reply.bytes.size() + xml.size());
}
