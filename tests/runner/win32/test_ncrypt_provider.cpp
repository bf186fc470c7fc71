// The NCrypt key provider where the system has no platform crypto provider (Wine has none, like a Windows
// computer without a TPM): "load" and "create" answer "unavailable", so the application keeps its software
// key; hashing goes through BCrypt.
#include "runner/hwkey_ops.h"
#include "runner/win32/ncrypt_provider.h"

#include <gtest/gtest.h>

namespace nuvrel::win32::test {

TEST(NcryptProvider, WithoutAPlatformProviderLoadAndCreateAnswerUnavailable) {
    NcryptProvider provider;
    std::unique_ptr<runner::ProviderKey> key;
    const runner::KeyStatus opened = provider.open(u"nuvrelid.device", key);
    EXPECT_NE(opened, runner::keystatus::ok);
    EXPECT_FALSE(key);

    for (const char* method : {"load", "create"}) {
        SCOPED_TRACE(method);
        const runner::HwReply reply =
            runner::runHardwareKeyOperation(&provider, method, "device", std::nullopt);
        EXPECT_EQ(reply.kind, runner::HwReply::Kind::error);
        EXPECT_EQ(reply.code, runner::hwUnavailable) << reply.message;
    }
    const runner::HwReply sign =
        runner::runHardwareKeyOperation(&provider, "sign", "device", std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(sign.code, runner::hwNoKey) << sign.message;
}

TEST(NcryptProvider, Sha256ThroughBCrypt) {
    NcryptProvider provider;
    std::array<std::uint8_t, 32> digest{};
    ASSERT_EQ(provider.sha256({'a', 'b', 'c'}, digest), runner::keystatus::ok);
    const std::array<std::uint8_t, 32> expected = {
        0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
        0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    EXPECT_EQ(digest, expected);
}

} // namespace nuvrel::win32::test
