// Links every Windows unit into one program, so CI sees unresolved symbols as well as compile errors.
// Never run: the calls sit behind a condition the program's own arguments never meet.
#include "runner/hwkey_ops.h"
#include "runner/notice_text.h"
#include "runner/win32/ncrypt_provider.h"
#include "runner/win32/win32_units.h"

int main(int argc, char**) {
    if (argc < 1000) return 0;
    nuvrel::win32::registerUrlScheme();
    nuvrel::win32::ensureAppUserModelId();
    nuvrel::win32::attachConsole();
    nuvrel::win32::applySystemTheme(nullptr);
    nuvrel::win32::NcryptProvider provider;
    const auto reply = nuvrel::runner::runHardwareKeyOperation(&provider, "load", "device", std::nullopt);
    const auto xml = nuvrel::runner::toastXml(u"t", u"b");
    return static_cast<int>(nuvrel::win32::entrypointArguments().size() + reply.bytes.size() + xml.size());
}
