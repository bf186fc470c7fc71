// The device key: Ed25519 against RFC 8032's vector and ssh-keygen, the hardware key through a fake
// "nuvrelid/hwkey" handler backed by an OpenSSL P-256 key, DER reading, and the start-up choice.
#include "app/core/device/device_key.h"
#include "app/core/device/device_key_load.h"
#include "app/core/device/hardware_key.h"
#include "app/core/secrets/secret_file_store.h"
#include "app/core/secrets/secret_select.h"
#include "platform/engine/method_channel.h"

#include "tests/support/coro_wait.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

using nuvrel::engine::Messenger;
using nuvrel::engine::MethodChannel;
using nuvrel::engine::MethodResult;
using nuvrel::engine::Value;
using nuvrel::engine::ValueMap;

namespace {

// Runs a coroutine to completion on the event loop and returns its value, or rethrows its
// exception.
template <typename T> T run(QCoro::Task<T> task) {
    return nuvrel::test::wait(std::move(task));
}

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

// Deleter that lets unique_ptr own an EVP_PKEY and free it with OpenSSL's own call.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // An ASSERT in a void helper returns only from the helper; the calling test goes on and then
    // fails on the missing file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Exit code and the merged stdout plus stderr of a tool run.
struct Result {
    int code;
    QString out;
};

// Output channels are merged so that ssh-keygen's error text reaches the failure message. Input is
// written and the write channel closed, so a tool reading stdin, as -Y verify does, sees end of
// input. It waits 10 s to start and 30 s to finish.
Result runTool(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted(10000));
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAll()).trimmed()};
}

// The fingerprint form ssh-keygen -l prints: SHA-256 of the key blob, standard base64 with the '='
// padding stripped, prefixed with "SHA256:".
QString fingerprint(const QByteArray& blob) {
    QString b64 = QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toBase64());
    while (b64.endsWith('='))
        b64.chop(1);
    return "SHA256:" + b64;
}

// SSH wire string: a 4-byte big-endian length, then the bytes. For example, "sha512" becomes 00 00
// 00 06 followed by its six bytes.
void appendString(QByteArray& out, const QByteArray& s) {
    const quint32 n = static_cast<quint32>(s.size());
    const char len[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    out.append(len, 4);
    out.append(s);
}

// ssh-keygen's own check of a key line and of a signature the key made: an SSHSIG over `message`,
// verified with `ssh-keygen -Y verify` against an allowed-signers file holding the key line.
void expectSshKeygenAccepts(const DeviceKey& key, const char* type) {
    // Everything goes into a temporary directory that is removed when the helper returns.
    QTemporaryDir dir;
    const QString line = key.authorizedKey();
    writeFile(dir.filePath("key.pub"), line.toUtf8() + "\n");
    const Result listed = runTool("ssh-keygen", {"-l", "-f", dir.filePath("key.pub")});
    EXPECT_EQ(listed.code, 0) << listed.out.toStdString();
    // ssh-keygen -l prints bits, fingerprint, comment and the type in parentheses. Both key kinds
    // tested are 256-bit.
    EXPECT_EQ(listed.out, "256 " + fingerprint(key.publicKeyBlob()) + " nuvrel-ssh (" + type + ")");

    const QByteArray message = "the message to sign\n";
    const QByteArray ns = "file";
    // The bytes actually signed are the magic, the namespace, an empty reserved field, the hash
    // name, and the SHA-512 of the message rather than the message itself.
    QByteArray signedData = "SSHSIG";
    appendString(signedData, ns);
    appendString(signedData, "");
    appendString(signedData, "sha512");
    appendString(signedData, QCryptographicHash::hash(message, QCryptographicHash::Sha512));
    // sign returns a full SSH signature (type name plus signature data), which is embedded here as
    // one string.
    const QByteArray sig = run(key.sign(signedData));

    // The file blob is the magic, a uint32 version of 1, the public key, the namespace, the
    // reserved field, the hash name, and the signature.
    QByteArray blob = "SSHSIG";
    blob.append("\0\0\0\1", 4);
    appendString(blob, key.publicKeyBlob());
    appendString(blob, ns);
    appendString(blob, "");
    appendString(blob, "sha512");
    appendString(blob, sig);
    QByteArray armored = "-----BEGIN SSH SIGNATURE-----\n";
    const QByteArray b64 = blob.toBase64();
    // The base64 body is cut into 70-character lines between the armor markers.
    for (qsizetype i = 0; i < b64.size(); i += 70)
        armored += b64.mid(i, 70) + "\n";
    armored += "-----END SSH SIGNATURE-----\n";
    writeFile(dir.filePath("msg.sig"), armored);
    // An allowed-signers line is a principal followed by key type and base64 only; section(' ', 0,
    // 1) drops the comment.
    writeFile(dir.filePath("allowed"), "me@test " + line.section(' ', 0, 1).toUtf8() + "\n");

    // "-n file" must match ns, or verification fails even for a correct signature.
    const QStringList verify = {"-Y", "verify", "-f", dir.filePath("allowed"), "-I", "me@test",
                                "-n", "file",   "-s", dir.filePath("msg.sig")};
    const Result good = runTool("ssh-keygen", verify, message);
    EXPECT_EQ(good.code, 0) << good.out.toStdString();
    // Feeding other bytes on stdin must fail, so a success above cannot come from ssh-keygen
    // ignoring the signature.
    const Result bad = runTool("ssh-keygen", verify, "another message\n");
    EXPECT_NE(bad.code, 0) << "a signature over other bytes must not verify";
}

// ---- Ed25519 ----

TEST(Ed25519Key, MatchesRfc8032AndItsSshForms) {
    // RFC 8032, section 7.1, test 1.
    const auto key =
        Ed25519Key::fromSeed(hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
    EXPECT_EQ(key.publicKey(), hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
    EXPECT_EQ(key.signRaw(""),
              hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc6"
                  "1e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
    // 51 = 4 + 11 for "ssh-ed25519" plus 4 + 32 for the public key.
    EXPECT_EQ(key.publicKeyBlob().size(), 51);
    const QString line = key.authorizedKey();
    EXPECT_TRUE(line.startsWith("ssh-ed25519 "));
    EXPECT_TRUE(line.endsWith(" nuvrel-ssh"));
    // 51 bytes of base64 with padding take ceil(51/3)*4 = 68 characters.
    EXPECT_EQ(line.section(' ', 1, 1).size(), 68);
    // A given comment replaces the default after the second space.
    EXPECT_EQ(key.authorizedKey("nuvrel-ssh-windows").section(' ', 2), "nuvrel-ssh-windows");
    EXPECT_EQ(key.storage(), KeyStorage::software);

    const DeviceIdentity id = key.identity();
    EXPECT_EQ(id.keyType, "ssh-ed25519");
    EXPECT_EQ(id.publicKeyBlob, key.publicKeyBlob());
    EXPECT_EQ(id.comment, "nuvrel-ssh");
    // The identity's signature is SSH-wrapped: the type name as a wire string, then the 64-byte
    // raw signature as a wire string.
    QByteArray expected;
    appendString(expected, "ssh-ed25519");
    appendString(expected, key.signRaw("data"));
    EXPECT_EQ(run(id.sign("data")), expected);
}

TEST(Ed25519Key, GeneratedKeysAreSshKeygenValidAndSurviveTheirSeed) {
    const auto a = Ed25519Key::generate();
    const auto b = Ed25519Key::generate();
    EXPECT_NE(a.seed(), b.seed());
    const auto again = Ed25519Key::fromSeed(a.seed());
    EXPECT_EQ(again.publicKey(), a.publicKey());
    EXPECT_EQ(again.signRaw("x"), a.signRaw("x")); // Ed25519 signatures are deterministic
    expectSshKeygenAccepts(a, "ED25519");
    // Seeds of 31 and 33 bytes throw, so only exactly 32 bytes are accepted.
    EXPECT_THROW(Ed25519Key::fromSeed(QByteArray(31, 'x')), DeviceKeyError);
    EXPECT_THROW(Ed25519Key::fromSeed(QByteArray(33, 'x')), DeviceKeyError);
}

// ---- DER ----

TEST(ParseDerSignature, Table) {
    // r32 starts with 0x8a, so its top bit is set; s32 starts with 0x01, so its top bit is clear.
    const QByteArray r32 = hex("8a1b2c3d4e5f60718293a4b5c6d7e8f90112233445566778899aabbccddeeff0");
    const QByteArray s32 = hex("0102030405060708091011121314151617181920212223242526272829303132");
    // Lengths in the table: 0x45 = 69 = 2+33+2+32 with r's leading zero, and 0x44 = 68 without it.
    // In the long form, 0x81 0x46 gives 70 = (3+33)+(2+32). "zero" has an r of 00 that comes back
    // empty. 02 05 claims five bytes where fewer remain, so it is truncated.
    const struct {
        const char* name;
        QByteArray der;
        QByteArray r, s;
        const char* error;
    } cases[] = {
        {"top-bit r with its leading zero", hex("3045022100") + r32 + hex("0220") + s32, r32, s32, nullptr},
        {"the same r without the zero", hex("30440220") + r32 + hex("0220") + s32, r32, s32, nullptr},
        {"leading zero bytes dropped", hex("300a020400000102020201ff"), hex("0102"), hex("01ff"), nullptr},
        {"zero", hex("3006020100020101"), QByteArray(), hex("01"), nullptr},
        {"long-form lengths", hex("308146028121") + QByteArray(1, '\0') + r32 + hex("0220") + s32, r32, s32,
         nullptr},
        {"trailing bytes ignored", hex("3006020101020102ffff"), hex("01"), hex("02"), nullptr},
        {"SET instead of SEQUENCE", hex("3106020101020102"), {}, {}, "DER: expected SEQUENCE"},
        {"BIT STRING instead of INTEGER", hex("3006030101020102"), {}, {}, "DER: expected INTEGER"},
        {"s missing", hex("3003020101"), {}, {}, "DER: truncated"},
        {"integer longer than the bytes", hex("3006020501020102"), {}, {}, "DER: truncated"},
        {"empty", QByteArray(), {}, {}, "DER: truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An error case must throw HardwareKeyError with exactly this text; any other exception
        // type escapes the catch and fails the test.
        if (c.error) {
            try {
                parseDerSignature(c.der);
                ADD_FAILURE() << "no error";
            } catch (const HardwareKeyError& e) {
                EXPECT_EQ(e.text(), c.error);
            }
            continue;
        }
        const DerSignature sig = parseDerSignature(c.der);
        // Compared as hex so that a failure prints readable values.
        EXPECT_EQ(sig.r.toHex(), c.r.toHex());
        EXPECT_EQ(sig.s.toHex(), c.s.toHex());
    }
}

// ---- Hardware key through the channel ----

// The host program's side of "nuvrelid/hwkey", with an OpenSSL P-256 key standing in for the TPM.
struct FakeHwKey {
    // Each answer a host can give to "load" or "create". The load tests show that null, error and
    // notImplemented mean no key, while badStorage, shortPub, fault and busy throw, with busy
    // first retried by the start-up load.
    enum class Answer { key, null, error, notImplemented, badStorage, shortPub, busy, fault };
    // With these defaults the fake starts with no key and makes one on "create", as on a fresh
    // installation.
    Answer load = Answer::null;
    Answer create = Answer::key;
    enum class Sign { der, null, error } sign = Sign::der;
    QByteArray fixedDer; // answered by "sign" instead of a real signature when set
    int busyLoads = 0;   // this many "load" calls answer "busy" first
    // P-256 key made on the first key answer and shared by "load", "create" and "sign"; "delete"
    // clears it.
    Pkey key;
    // One "method:alias" entry per call, with "?" when no alias was sent; tests compare the exact
    // sequence.
    QStringList calls;

    // The encoded public point. The 65-byte buffer fits an uncompressed P-256 point, 0x04 followed
    // by X and Y.
    QByteArray pub() const {
        unsigned char buf[65];
        size_t len = 0;
        EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, buf, sizeof buf, &len);
        return QByteArray(reinterpret_cast<const char*>(buf), static_cast<qsizetype>(len));
    }
    MethodResult keyAnswer(Answer a) {
        switch (a) {
        case Answer::key:
            // The key is made only once, so "load" and "create" answer with the same public key
            // that sign uses.
            if (!key) key.reset(EVP_EC_gen("P-256"));
            return MethodResult::success(Value(ValueMap{{"pub", Value(pub())}, {"storage", Value("tpm")}}));
        case Answer::null:
            return MethodResult::success();
        case Answer::error:
            return MethodResult::error("unavailable", "TPM 0x80090030");
        case Answer::notImplemented:
            return MethodResult::notImplemented();
        case Answer::busy:
            return MethodResult::error("busy", "TPM busy 0x80280921");
        case Answer::fault:
            return MethodResult::error("hwkey", "public key 0x80090005");
        // 65 bytes but an unknown storage name, which the loader must reject even though the key
        // bytes have the right size.
        case Answer::badStorage:
            return MethodResult::success(
                Value(ValueMap{{"pub", Value(QByteArray(65, '\4'))}, {"storage", Value("cloud")}}));
        // A storage value the loader accepts, but 33 bytes is too short for the uncompressed key,
        // so the load must fail on size.
        case Answer::shortPub:
            return MethodResult::success(
                Value(ValueMap{{"pub", Value(QByteArray(33, '\2'))}, {"storage", Value("tpm")}}));
        }
        return MethodResult::notImplemented();
    }
    MethodResult handle(const QString& method, const Value& args) {
        // Recorded before anything else, so calls that fail or answer busy are still logged.
        calls << method + ":" + args.stringAt("alias").value_or("?");
        // Busy answers are checked before the load mode, so the first busyLoads loads are busy
        // whatever load is set to.
        if (method == "load" && busyLoads > 0) {
            --busyLoads;
            return keyAnswer(Answer::busy);
        }
        if (method == "load") return keyAnswer(load);
        if (method == "create") return keyAnswer(create);
        if (method == "delete") {
            key.reset();
            return MethodResult::success();
        }
        if (method == "sign") {
            // Success with no value; the signing tests require this to become an error.
            if (sign == Sign::null) return MethodResult::success();
            const auto data = args.bytesAt("data");
            // A missing key, for example after "delete", also fails signing.
            if (sign == Sign::error || !data || !key) return MethodResult::error("nokey", "no device key");
            if (!fixedDer.isEmpty()) return MethodResult::success(Value(fixedDer));
            std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
            EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get());
            size_t len = 0;
            const auto* in = reinterpret_cast<const unsigned char*>(data->constData());
            // The first call only reports the maximum length. The second writes the signature, and
            // the resize trims to the real length, since a DER ECDSA signature's size varies with
            // its leading bytes.
            EVP_DigestSign(ctx.get(), nullptr, &len, in, static_cast<size_t>(data->size()));
            QByteArray der(static_cast<qsizetype>(len), '\0');
            EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &len, in,
                           static_cast<size_t>(data->size()));
            der.resize(static_cast<qsizetype>(len));
            return MethodResult::success(Value(der));
        }
        return MethodResult::notImplemented();
    }
};

// Turns the fake's plain answer into the coroutine shape the channel handler needs.
QCoro::Task<MethodResult> answer(FakeHwKey* fake, QString method, Value args) {
    co_return fake->handle(method, args);
}

// One channel name with its two ends. app is what the code under test talks to; without a handler,
// native calls go unanswered.
struct Channel {
    Messenger messenger;
    FakeHwKey fake;
    MethodChannel* app = nullptr;
    explicit Channel(bool withHandler = true) {
        app = messenger.appEnd(HardwareKey::channelName);
        if (withHandler)
            messenger.nativeEnd(HardwareKey::channelName)->setHandler([f = &fake](QString m, Value a) {
                return answer(f, std::move(m), std::move(a));
            });
    }
};

// Each row fixes the order of calls. A key from "load" means no "create". Only a null load leads
// to "create". An error or notImplemented load ends with no key and no "create". Every call
// carries the alias "device".
TEST(HardwareKey, LoadOrCreateTable) {
    using A = FakeHwKey::Answer;
    const struct {
        const char* name;
        A load, create;
        bool key;
        QStringList calls;
    } cases[] = {
        {"existing key", A::key, A::key, true, {"load:device"}},
        {"none yet: created", A::null, A::key, true, {"load:device", "create:device"}},
        {"none and none made", A::null, A::null, false, {"load:device", "create:device"}},
        {"load error", A::error, A::key, false, {"load:device"}},
        {"create error", A::null, A::error, false, {"load:device", "create:device"}},
        {"not implemented", A::notImplemented, A::key, false, {"load:device"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Channel ch;
        ch.fake.load = c.load;
        ch.fake.create = c.create;
        const auto key = run(HardwareKey::loadOrCreate(ch.app));
        EXPECT_EQ(key != nullptr, c.key);
        EXPECT_EQ(ch.fake.calls, c.calls);
        if (key) {
            EXPECT_EQ(key->pub(), ch.fake.pub());
            EXPECT_EQ(key->storage(), KeyStorage::tpm);
        }
    }
    // An unanswered channel and a null channel both end with no key rather than throwing.
    Channel unanswered(false);
    EXPECT_FALSE(run(HardwareKey::loadOrCreate(unanswered.app)));
    EXPECT_FALSE(run(HardwareKey::loadOrCreate(nullptr)));
}

TEST(HardwareKey, MalformedAnswersAndFaultsFailTheLoad) {
    for (auto bad : {FakeHwKey::Answer::badStorage, FakeHwKey::Answer::shortPub, FakeHwKey::Answer::fault,
                     FakeHwKey::Answer::busy}) {
        Channel ch;
        ch.fake.load = bad;
        EXPECT_THROW(run(HardwareKey::loadOrCreate(ch.app)), HardwareKeyError);
    }
}

TEST(HardwareKey, KeyLineAndSignaturesAreAcceptedBySshKeygen) {
    Channel ch;
    const auto key = run(HardwareKey::loadOrCreate(ch.app));
    ASSERT_TRUE(key);
    // 104 = 4+19 for "ecdsa-sha2-nistp256", plus 4+8 for "nistp256", plus 4+65 for the
    // uncompressed point.
    EXPECT_EQ(key->publicKeyBlob().size(), 104);
    EXPECT_TRUE(key->authorizedKey().startsWith("ecdsa-sha2-nistp256 "));
    expectSshKeygenAccepts(*key, "ECDSA");
    EXPECT_TRUE(ch.fake.calls.contains("sign:device"));
}

TEST(HardwareKey, SignatureBlobCarriesRAndSAsMpints) {
    Channel ch;
    const auto key = run(HardwareKey::loadOrCreate(ch.app));
    ASSERT_TRUE(key);
    // r starts with 0x80 and becomes a 33-byte mpint with 00 in front. s loses its two zero bytes,
    // leaving 30 bytes whose 0x22 lead needs no prefix. Header 30 44 = 68 = 2+32+2+32.
    const QByteArray r = hex("80") + QByteArray(31, '\x11');   // top bit set: needs a leading zero as mpint
    const QByteArray s = hex("0000") + QByteArray(30, '\x22'); // leading zeros: dropped
    ch.fake.fixedDer = hex("30440220") + r + hex("0220") + s;
    QByteArray inner;
    appendString(inner, hex("00") + r);
    appendString(inner, s.mid(2));
    QByteArray expected;
    appendString(expected, "ecdsa-sha2-nistp256");
    appendString(expected, inner);
    EXPECT_EQ(run(key->sign("data")).toHex(), expected.toHex());
}

TEST(HardwareKey, SigningFailuresAreErrors) {
    for (auto mode : {FakeHwKey::Sign::null, FakeHwKey::Sign::error}) {
        Channel ch;
        const auto key = run(HardwareKey::loadOrCreate(ch.app));
        ASSERT_TRUE(key);
        ch.fake.sign = mode;
        EXPECT_THROW(run(key->sign("data")), HardwareKeyError);
    }
    // A SET tag in place of SEQUENCE makes the DER reader throw, so a malformed host answer fails
    // signing too.
    Channel ch;
    const auto key = run(HardwareKey::loadOrCreate(ch.app));
    ch.fake.fixedDer = hex("3106020101020102");
    EXPECT_THROW(run(key->sign("data")), HardwareKeyError);
    // Removal sends "delete" for the same "device" alias.
    run(HardwareKey::remove(ch.app));
    EXPECT_EQ(ch.fake.calls.last(), "delete:device");
}

// ---- Start-up choice ----

TEST(LoadDeviceKey, SeedIsMadeOnceAndKeptEvenWhenAHardwareKeyAppears) {
    QTemporaryDir dir;
    FileSecretStore secrets(dir.filePath("secrets.json"));

    // With no channel and an empty store, a software key is made and its 32-byte seed is stored as
    // standard padded base64: 44 characters ending in '='.
    const auto first = run(loadDeviceKey(secrets, nullptr));
    EXPECT_EQ(first->storage(), KeyStorage::software);
    const auto seed = run(secrets.read("device_key_seed"));
    ASSERT_TRUE(seed);
    EXPECT_EQ(QByteArray::fromBase64(seed->toLatin1()).size(), 32);
    EXPECT_TRUE(seed->endsWith('=')) << "standard base64 with padding";

    const auto second = run(loadDeviceKey(secrets, nullptr));
    EXPECT_EQ(second->authorizedKey(), first->authorizedKey());

    // The host program now offers a hardware key: servers trust the seed's key, so it stays.
    Channel ch;
    ch.fake.load = FakeHwKey::Answer::key;
    // The stored seed wins. The hardware channel is never even asked, so calls stays empty.
    const auto third = run(loadDeviceKey(secrets, ch.app));
    EXPECT_EQ(third->authorizedKey(), first->authorizedKey());
    EXPECT_EQ(run(secrets.read("device_key_seed")), seed);
    EXPECT_TRUE(ch.fake.calls.isEmpty());
}

TEST(LoadDeviceKey, HardwareKeyOnAFreshInstallationAndEd25519WithoutOne) {
    QTemporaryDir dir;
    FileSecretStore secrets(dir.filePath("secrets.json"));
    Channel ch;
    // Fresh store, and the fake's defaults (load null, create key) give a TPM key with no seed
    // written.
    const auto hw = run(loadDeviceKey(secrets, ch.app));
    EXPECT_EQ(hw->storage(), KeyStorage::tpm);
    EXPECT_EQ(hw->keyType(), "ecdsa-sha2-nistp256");
    EXPECT_EQ(run(secrets.read("device_key_seed")), std::nullopt);

    Channel broken;
    // The same store is reused, so the error answer on load falls back to Ed25519 and writes the
    // seed.
    broken.fake.load = FakeHwKey::Answer::error;
    const auto soft = run(loadDeviceKey(secrets, broken.app));
    EXPECT_EQ(soft->storage(), KeyStorage::software);
    EXPECT_TRUE(run(secrets.read("device_key_seed")).has_value());
}

// A TPM that is busy at start must not cost the identity that servers trust: it is asked again, and
// when it stays busy the start fails without making a software key.
TEST(LoadDeviceKey, ABusyHardwareKeyIsRetriedAndNeverReplaced) {
    std::vector<std::chrono::milliseconds> waits;
    KeyLoadRetry retry;
    // The stub records each requested wait and returns a Wake that has already fired, so retries
    // run without real delay.
    retry.clock = [&](std::chrono::milliseconds ms) {
        waits.push_back(ms);
        auto over = std::make_shared<nuvrel::async::Wake>();
        over->fire();
        return over;
    };
    {
        QTemporaryDir dir;
        FileSecretStore secrets(dir.filePath("secrets.json"));
        Channel ch;
        ch.fake.load = FakeHwKey::Answer::key;
        ch.fake.busyLoads = 2;
        // Two busy answers then a key: three loads and two recorded waits, ending with the TPM key
        // and no seed.
        const auto key = run(loadDeviceKey(secrets, ch.app, retry));
        EXPECT_EQ(key->storage(), KeyStorage::tpm);
        EXPECT_EQ(ch.fake.calls, (QStringList{"load:device", "load:device", "load:device"}));
        EXPECT_EQ(waits.size(), 2u);
        EXPECT_EQ(run(secrets.read("device_key_seed")), std::nullopt);
    }
    waits.clear();
    QTemporaryDir dir;
    FileSecretStore secrets(dir.filePath("secrets.json"));
    Channel ch;
    ch.fake.load = FakeHwKey::Answer::key;
    // Three busy answers use up the attempts this retry allows, so the load throws HardwareKeyBusy
    // after three calls.
    ch.fake.busyLoads = 3;
    EXPECT_THROW(run(loadDeviceKey(secrets, ch.app, retry)), HardwareKeyBusy);
    EXPECT_EQ(ch.fake.calls.size(), 3);
    EXPECT_EQ(run(secrets.read("device_key_seed")), std::nullopt) << "no software key replaces it";
    Channel broken;
    // A fault is not retried as busy is; it throws HardwareKeyError and also leaves no seed.
    broken.fake.load = FakeHwKey::Answer::fault;
    EXPECT_THROW(run(loadDeviceKey(secrets, broken.app, retry)), HardwareKeyError);
    EXPECT_EQ(run(secrets.read("device_key_seed")), std::nullopt);
}

// A store that has held the app's secrets and answers without the seed is locked or not itself: no new
// key of either kind, only a hardware key made before.
TEST(LoadDeviceKey, AStoreThatHeldTheSecretsButAnswersWithoutTheSeedMakesNoKey) {
    const struct {
        const char* name;
        bool channel;
        FakeHwKey::Answer load;
        bool hardware; // the hardware key made before is the device key
    } cases[] = {
        {"no hardware key channel", false, FakeHwKey::Answer::null, false},
        {"no hardware key here", true, FakeHwKey::Answer::notImplemented, false},
        {"none made yet, one could be", true, FakeHwKey::Answer::null, false},
        {"the hardware key made before", true, FakeHwKey::Answer::key, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        FileSecretStore secrets(dir.filePath("secrets.json"));
        // A different secret is stored so the store is not empty, alongside the held flag passed
        // below.
        run(secrets.write("pw_1", "x"));
        Channel ch;
        ch.fake.load = c.load;
        // Default retry settings, with held set to true. Only a hardware key that "load" returns
        // is accepted; every other row throws SecureStorageAway.
        auto loading = loadDeviceKey(secrets, c.channel ? ch.app : nullptr, {}, {.held = true});
        if (c.hardware) {
            EXPECT_EQ(run(std::move(loading))->storage(), KeyStorage::tpm);
        } else {
            EXPECT_THROW(run(std::move(loading)), SecureStorageAway);
        }
        EXPECT_FALSE(ch.fake.calls.contains("create:device"));
        EXPECT_EQ(run(secrets.read("device_key_seed")), std::nullopt) << "no seed made";
    }
}

TEST(LoadDeviceKey, DamagedSeedStopsTheLoadAndIsNotReplaced) {
    // A value that isn't base64, one too short for a 32-byte seed, and an empty one each stop the
    // load. The stored text is left exactly as it was.
    for (const char* stored : {"not base64!", "AAAA", ""}) {
        SCOPED_TRACE(stored);
        QTemporaryDir dir;
        FileSecretStore secrets(dir.filePath("secrets.json"));
        run(secrets.write("device_key_seed", stored));
        EXPECT_THROW(run(loadDeviceKey(secrets, nullptr)), DeviceKeyError);
        EXPECT_EQ(run(secrets.read("device_key_seed")), QString(stored));
    }
}

} // namespace
