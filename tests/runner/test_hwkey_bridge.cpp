// The hardware-key channel over a software P-256 provider: the operations' answers, the DER and blob
// forms, and the whole path up to a login to the real sshd with the key the channel holds.
#include "app/core/connect/connect_options.h"
#include "app/core/device/hardware_key.h"
#include "platform/ssh/ssh_client.h"
#include "runner/hwkey_bridge.h"
#include "runner/hwkey_ops.h"
#include "tests/support/coro_wait.h"
#include "tests/support/hwkey/soft_key_provider.h"
#include "tests/support/sshd/sshd_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace nuvrel::engine;
using namespace nuvrel::runner;
using nuvrel::test::wait;

namespace {

// Builds bytes from the listed ints and then pads with fill up to padTo: bytes({0x80}, 32, 0x11)
// gives 0x80 followed by 31 bytes of 0x11.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list, std::size_t padTo = 0, int fill = 0) {
    std::vector<std::uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<std::uint8_t>(b));
    while (v.size() < padTo)
        v.push_back(static_cast<std::uint8_t>(fill));
    return v;
}

// An argument map with alias "device", plus "data" only when it is given.
Value aliasArgs(std::optional<QByteArray> data = std::nullopt) {
    ValueMap m{{"alias", Value("device")}};
    if (data) m["data"] = Value(*data);
    return Value(m);
}

// A messenger with the hardware-key bridge installed over a fresh software provider; call invokes
// a method on the app end of the channel and waits for its result, and start is passed on to
// install.
struct Bridge {
    Messenger messenger;
    std::shared_ptr<SoftKeyProvider> provider = std::make_shared<SoftKeyProvider>();
    explicit Bridge(HardwareKeyBridge::StartThread start = {}) {
        HardwareKeyBridge::install(messenger, provider, std::move(start));
    }
    MethodChannel* app() { return messenger.appEnd(hardwareKeyChannelName); }
    MethodResult call(const QString& method, Value args = aliasArgs()) {
        return wait(app()->invoke(method, std::move(args)));
    }
};

SshdFixture& sshd() {
    // The fixture is created on first use and never deleted, so one sshd serves every test in the
    // program.
    static SshdFixture* f = new SshdFixture; // one server for the program; its time limit stops it
    return *f;
}

} // namespace

// Each case sets whether a key exists, a status the provider fails with and a length the public
// blob is cut to, then checks the reply's kind, code and message.
TEST(HardwareKeyOps, StatusesBecomeTheChannelsAnswers) {
    using K = HwReply::Kind;
    const struct {
        const char* name;
        const char* method;
        bool keyExists;
        std::optional<KeyStatus> fail;
        std::optional<std::size_t> cut;
        K kind;
        const char* code;
        const char* message;
    } cases[] = {
        {"load, never created", "load", false, {}, {}, K::null, "", ""},
        {"load, existing", "load", true, {}, {}, K::value, "", ""},
        {"load, no TPM", "load", true, 0x8028400F, {}, K::error, "unavailable", "TPM 0x8028400F"},
        {"load, TPM service not started",
         "load",
         true,
         0x80284008,
         {},
         K::error,
         "busy",
         "TPM busy 0x80284008"},
        {"load, TPM locked out", "load", true, 0x80280921, {}, K::error, "busy", "TPM busy 0x80280921"},
        {"load, provider says missing key", "load", true, 0x8009000D, {}, K::null, "", ""},
        {"load, short public blob", "load", true, {}, 71, K::error, "hwkey", "public key 0x80090005"},
        {"create, new", "create", false, {}, {}, K::value, "", ""},
        {"create, TPM busy", "create", false, 0x80090030, {}, K::error, "busy", "TPM busy 0x80090030"},
        {"create, no TPM", "create", false, 0x80090013, {}, K::error, "unavailable", "TPM 0x80090013"},
        {"sign, no key", "sign", false, {}, {}, K::error, "nokey", "no device key"},
        {"sign, key", "sign", true, {}, {}, K::value, "", ""},
        {"delete, no key", "delete", false, {}, {}, K::null, "", ""},
        {"delete, key", "delete", true, {}, {}, K::null, "", ""},
        {"other method", "rename", true, {}, {}, K::notImplemented, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoftKeyProvider provider;
        std::unique_ptr<ProviderKey> key;
        if (c.keyExists) {
            ASSERT_EQ(provider.create(hardwareKeyName("device"), key), 0u);
        }
        provider.failWith(c.fail);
        // A cut to 71 bytes makes the public blob one byte short, which load reports as the
        // "hwkey" error with the "public key" message.
        provider.cutBlobs(c.cut);
        const HwReply r = runHardwareKeyOperation(&provider, c.method, "device", bytes({1, 2, 3}));
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        // load and create answer with an uncompressed point, 65 bytes that begin with 0x04; a
        // signature has another form and is not checked here.
        if (r.kind == K::value && std::string(c.method) != "sign") {
            ASSERT_EQ(r.bytes.size(), 65u);
            EXPECT_EQ(r.bytes[0], 0x04);
        }
    }
    SoftKeyProvider provider;
    std::unique_ptr<ProviderKey> key;
    provider.create(hardwareKeyName("device"), key);
    // A sign with no data gets the same reply as a sign with no key.
    EXPECT_EQ(runHardwareKeyOperation(&provider, "sign", "device", std::nullopt),
              HwReply::error("nokey", "no device key"))
        << "no data";
    // Without a provider every method answers notImplemented.
    EXPECT_EQ(runHardwareKeyOperation(nullptr, "load", "device", std::nullopt).kind, K::notImplemented)
        << "a machine without a key provider";
}

// A create on an existing key returns the same public key without a second provider create; only
// an explicit delete lets a later create make a new key.
TEST(HardwareKeyOps, CreateNeverReplacesAKeyAndDeleteIsExplicit) {
    SoftKeyProvider provider;
    const HwReply first = runHardwareKeyOperation(&provider, "create", "device", std::nullopt);
    const HwReply again = runHardwareKeyOperation(&provider, "create", "device", std::nullopt);
    ASSERT_EQ(first.kind, HwReply::Kind::value);
    EXPECT_EQ(again, first);
    EXPECT_EQ(provider.creates(), 1);
    EXPECT_EQ(runHardwareKeyOperation(&provider, "load", "device", std::nullopt), first);

    runHardwareKeyOperation(&provider, "delete", "device", std::nullopt);
    EXPECT_EQ(runHardwareKeyOperation(&provider, "load", "device", std::nullopt).kind, HwReply::Kind::null);
    const HwReply fresh = runHardwareKeyOperation(&provider, "create", "device", std::nullopt);
    EXPECT_NE(fresh.bytes, first.bytes);
    EXPECT_EQ(provider.creates(), 2);
}

// appendDerInteger turns a 32-byte big-endian value into tag 0x02, a length and the content,
// dropping leading zeros and adding a 0x00 when the top bit is set: 0x80 then 31 bytes of 0x11
// becomes 02 21 00 80 11 and so on, 33 content bytes.
TEST(HardwareKeyOps, DerIntegersAndSignatures) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> value;
        std::vector<std::uint8_t> der;
    } cases[] = {
        {"top bit set: a zero in front", bytes({0x80}, 32, 0x11),
         [] {
             auto d = bytes({0x02, 33, 0x00, 0x80});
             d.resize(35, 0x11);
             return d;
         }()},
        {"leading zeros dropped", bytes({0, 0, 0x7f}, 32, 0x22),
         [] {
             auto d = bytes({0x02, 30, 0x7f});
             d.resize(32, 0x22);
             return d;
         }()},
        {"leading zeros, then a top bit", bytes({0, 0xff}, 32, 0x01),
         [] {
             auto d = bytes({0x02, 32, 0x00, 0xff});
             d.resize(34, 0x01);
             return d;
         }()},
        {"zero keeps one byte", bytes({}, 32, 0), bytes({0x02, 1, 0})},
        {"one",
         [] {
             auto v = bytes({}, 31, 0);
             v.push_back(1);
             return v;
         }(),
         bytes({0x02, 1, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 0xAA already in the vector shows the call appends rather than overwrites; it is
        // skipped before the comparison.
        std::vector<std::uint8_t> out{0xAA};
        appendDerInteger(out, c.value.data());
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 1, out.end()), c.der);
    }
    // The longest (both 33) and the shortest (both 1) signatures: the length byte counts the content.
    auto longest = bytes({0x80}, 32, 0x80);
    longest.insert(longest.end(), longest.begin(), longest.end());
    const auto der = derSignature(longest);
    EXPECT_EQ(der.size(), 72u);
    EXPECT_EQ(der[0], 0x30);
    EXPECT_EQ(der[1], 70);
    EXPECT_EQ(derSignature(bytes({}, 64, 0)), bytes({0x30, 6, 0x02, 1, 0, 0x02, 1, 0}));
}

TEST(HardwareKeyOps, PublicBlobParser) {
    // The header is the letters ECS1 followed by a four-byte key length with its low byte first; 8
    // header bytes plus a 32-byte X and a 32-byte Y give the 72 bytes required.
    const auto header = [](int len) { return bytes({'E', 'C', 'S', '1', len, 0, 0, 0}); };
    const struct {
        const char* name;
        std::vector<std::uint8_t> blob;
        KeyStatus status;
    } cases[] = {
        {"72 bytes",
         [&] {
             auto b = header(32);
             b.resize(72, 7);
             return b;
         }(),
         0},
        {"longer is fine",
         [&] {
             auto b = header(32);
             b.resize(80, 7);
             return b;
         }(),
         0},
        {"71 bytes",
         [&] {
             auto b = header(32);
             b.resize(71, 7);
             return b;
         }(),
         keystatus::badData},
        {"key length 48",
         [&] {
             // A key length of 48 is rejected even when 8 + 96 = 104 bytes are present.
             auto b = header(48);
             b.resize(104, 7);
             return b;
         }(),
         keystatus::badData},
        {"key length with a high byte",
         [&] {
             auto b = header(32);
             b[5] = 1;
             b.resize(72, 7);
             return b;
         }(),
         keystatus::badData},
        {"empty", {}, keystatus::badData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> point;
        EXPECT_EQ(pointFromPublicBlob(c.blob, point), c.status);
        if (c.status == 0) {
            ASSERT_EQ(point.size(), 65u);
            EXPECT_EQ(point[0], 0x04);
            // The point is 0x04 followed by the blob's bytes from offset 8.
            EXPECT_TRUE(std::equal(point.begin() + 1, point.end(), c.blob.begin() + 8));
        }
    }
    // statusText writes 0x and eight uppercase hex digits.
    EXPECT_EQ(statusText(0), "0x00000000");
    EXPECT_EQ(statusText(0x8009000d), "0x8009000D");
    EXPECT_EQ(hardwareKeyName("device"), u"nuvrelid.device");
    // Each byte of the alias becomes one char16_t without UTF-8 decoding, so the two bytes of ł
    // give two code units.
    EXPECT_EQ(hardwareKeyName("\xc5\x82"), std::u16string(u"nuvrelid.") + char16_t(0xc5) + char16_t(0x82));
}

TEST(HardwareKeyBridge, ArgumentsAndAnswersOverTheChannel) {
    Bridge b;
    EXPECT_EQ(b.call("load"), MethodResult::success());
    // A value that is not a map is read as alias "device"; the alias 7 below is read the same way,
    // so load returns the key that was just created.
    const MethodResult created = b.call("create", Value("not a map"));
    ASSERT_TRUE(created.isSuccess()) << created.debugText().toStdString();
    EXPECT_EQ(created.value().stringAt("storage"), QString("tpm"));
    EXPECT_EQ(created.value().bytesAt("pub")->size(), 65);
    EXPECT_TRUE(b.provider->has(u"nuvrelid.device")) << "a missing alias means \"device\"";
    EXPECT_EQ(b.call("load", Value(ValueMap{{"alias", Value(7)}})), created);

    // Data given as text rather than bytes counts as no data, and the reply is the no-key error.
    EXPECT_EQ(b.call("sign", Value(ValueMap{{"alias", Value("device")}, {"data", Value("text")}})),
              MethodResult::error("nokey", "no device key"))
        << "data that is not bytes";
    // A signature reply starts with 0x30, the DER sequence tag.
    EXPECT_EQ(b.call("sign", aliasArgs(QByteArray("x"))).value().toBytes()[0], '\x30');
    EXPECT_EQ(b.call("frobnicate"), MethodResult::notImplemented());

    // Two calls at once are both answered.
    auto first = b.app()->invoke("sign", aliasArgs(QByteArray("one")));
    auto second = b.app()->invoke("sign", aliasArgs(QByteArray("two")));
    EXPECT_TRUE(wait(std::move(second)).isSuccess());
    EXPECT_TRUE(wait(std::move(first)).isSuccess());
}

TEST(HardwareKeyBridge, AThreadThatCannotStartStillAnswers) {
    // A start function that throws still yields an answer, the error "hwkey"/"thread", instead of
    // leaving the call pending.
    Bridge b([](std::function<void()>) { throw std::runtime_error("no threads left"); });
    EXPECT_EQ(b.call("load"), MethodResult::error("hwkey", "thread"));
}

TEST(HardwareKeyBridge, SoftwareKeyThroughTheAppLogsInToSshd) {
    // The test is skipped with the fixture's reason when sshd is not running.
    if (!sshd().running()) GTEST_SKIP() << sshd().reason().toStdString();
    Bridge b;
    const auto key = wait(HardwareKey::loadOrCreate(b.app()));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->keyType(), "ecdsa-sha2-nistp256");
    EXPECT_EQ(key->storage(), KeyStorage::tpm);
    // A later start finds the same key; "create" on it changes nothing.
    EXPECT_EQ(wait(HardwareKey::loadOrCreate(b.app()))->authorizedKey(), key->authorizedKey());
    // "create" through the channel returns the stored public key and makes no second provider
    // create.
    EXPECT_EQ(b.call("create").value().bytesAt("pub"), key->pub());
    EXPECT_EQ(b.provider->creates(), 1);

    // The key's authorized-key line goes to sshd, and the host is set to device-key auth with the
    // fixture's port and pinned host key fingerprint.
    sshd().authorize(key->authorizedKey().toUtf8());
    auto host = std::make_shared<Host>(QStringList{sshd().address()}, "tpm host", sshd().user());
    host->port = sshd().port();
    host->auth = AuthMethod::deviceKey;
    host->fingerprint = sshd().hostKeyFingerprint();
    ConnectSources sources;
    sources.deviceKey = key.get();
    Connected c = wait(connectSsh(wait(connectOptionsFor(sources, host))));
    // Running a command over the connection proves the device key authenticated the login.
    EXPECT_EQ(QString::fromUtf8(wait(c.client->run("echo signed-in")).output).trimmed(), "signed-in");
    wait(c.client->close());
}

// With no provider, every method answers notImplemented, and loadOrCreate gives an empty result.
TEST(HardwareKeyBridge, NoProviderHereSoTheSoftwareKeyIsUsed) {
    Messenger messenger;
    HardwareKeyBridge::install(messenger, nullptr);
    for (const char* method : {"load", "create", "sign", "delete", "rename"})
        EXPECT_TRUE(
            wait(messenger.appEnd(hardwareKeyChannelName)->invoke(method, aliasArgs())).isNotImplemented())
            << method;
    EXPECT_FALSE(wait(HardwareKey::loadOrCreate(messenger.appEnd(hardwareKeyChannelName))));
}
