// The manifest's signature check against signatures made by the openssl tool, the manifest's rules, and
// the comparison of versions.
#include "app/core/update/update_manifest.h"

#include "tests/app/support/test_update_host.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// A fixed manifest whose exact bytes are signed; the tests depend on these bytes, not only on the
// JSON they parse to.
const QByteArray manifest = R"({"product":"nuvrel-ssh-desktop","version":"1.4.2","build":57,"artifacts":{)"
                            R"("windows-x64":{"url":"https://get.example/setup.exe","sha256":")" +
                            QByteArray(64, 'a') + R"(","size":10}}})";

class ManifestSignature : public ::testing::Test {
  protected:
    // Two signing keys are made once for the suite; only `key` signs, while `other` provides a
    // public key that signed nothing.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        key = new updatehost::SigningKey(dir->filePath("a.key"));
        other = new updatehost::SigningKey(dir->filePath("b.key"));
    }
    static void TearDownTestSuite() {
        delete other;
        delete key;
        delete dir;
    }
    // Signs with `key` and returns the signature as Latin-1 text, the form the verifier takes.
    static QString signature(const QByteArray& bytes) { return QString::fromLatin1(key->sign(bytes)); }
    static inline QTemporaryDir* dir = nullptr;
    static inline updatehost::SigningKey* key = nullptr;
    static inline updatehost::SigningKey* other = nullptr;
};

// The failure `check` ends in: the error and message of an UpdateException.
template <typename F> std::pair<UpdateError, QString> updateFailure(F check) {
    // Returns the error and message of the UpdateException that check throws; if none is thrown it
    // records a failure and returns a pair no case expects, while other exception types pass
    // through.
    try {
        check();
    } catch (const UpdateException& e) {
        return {e.error(), e.message()};
    }
    ADD_FAILURE() << "no UpdateException";
    return {UpdateError::install, QStringLiteral("none")};
}

TEST_F(ManifestSignature, VerifiesTheExactBytesUnderAnyTrustedKey) {
    const QString sig = signature(manifest);
    // Whitespace around the signature, here a trailing newline, is tolerated; only the manifest
    // bytes are signed.
    const UpdateManifest m = verifyUpdateManifest(manifest, sig + "\n", {key->publicKey()});
    EXPECT_EQ(m.label(), "1.4.2 (57)");
    ASSERT_NE(m.artifact("windows-x64"), nullptr);
    EXPECT_EQ(m.artifact("windows-x64")->size, 10);
    // Keys are tried in order; a key that is not 32 bytes is skipped.
    EXPECT_NO_THROW(
        verifyUpdateManifest(manifest, "  " + sig + "\r\n", {"AAAA", other->publicKey(), key->publicKey()}));

    // Flipping the low bit of a single byte of the signed text must break the signature.
    QByteArray flipped = manifest;
    flipped[20] = flipped[20] ^ 0x01;
    // The same data re-serialized with an indent of 1, so only the bytes differ.
    const QByteArray respaced =
        QByteArray::fromStdString(nlohmann::ordered_json::parse(manifest.toStdString()).dump(1));
    // 63 bytes, one short of the 64 a signature needs, so it is reported as malformed rather than
    // as a mismatch.
    const QByteArray shortSig = QByteArray(63, 'x').toBase64();
    struct Case {
        const char* name;
        QByteArray bytes;
        QString sig;
        QStringList keys;
        QString message;
    } cases[] = {
        {"one flipped byte", flipped, sig, {key->publicKey()}, ""},
        {"the same JSON with other spacing", respaced, sig, {key->publicKey()}, ""},
        {"another key's signature", manifest, signature(manifest), {other->publicKey()}, ""},
        {"no trusted key", manifest, sig, {}, ""},
        {"not base64", manifest, "!!" + sig, {key->publicKey()}, "malformed"},
        {"63 bytes", manifest, QString::fromLatin1(shortSig), {key->publicKey()}, "malformed"},
        {"signed bytes that are no object", "[1,2]", signature("[1,2]"), {key->publicKey()}, "json"},
        {"signed bytes that are no UTF-8",
         "{\"a\":\"\xff\"}",
         signature("{\"a\":\"\xff\"}"),
         {key->publicKey()},
         "json"},
    };
    // Every case fails as UpdateError::signature; the message separates malformed signatures and
    // signed bytes that are no JSON object or no UTF-8, and stays empty for a plain mismatch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [error, message] = updateFailure([&] { verifySignedJson(c.bytes, c.sig, c.keys); });
        EXPECT_EQ(error, UpdateError::signature);
        EXPECT_EQ(message, c.message);
    }
}

nlohmann::ordered_json parsed(const char* text) {
    return nlohmann::ordered_json::parse(text);
}

TEST(UpdateManifestParse, RefusesWrongFieldsInOrderAndSkipsBadArtifacts) {
    struct Refused {
        const char* json;
        const char* message;
    } refused[] = {
        {R"({"product":"other","version":"x","build":1,"artifacts":{}})", "product"},
        {R"({"version":"1","build":1,"artifacts":{}})", "product"},
        {R"({"product":"nuvrel-ssh-desktop","version":"1.2.3.4.5","build":1,"artifacts":{}})", "version"},
        {R"({"product":"nuvrel-ssh-desktop","version":"1.2\n","build":1,"artifacts":{}})", "version"},
        {R"({"product":"nuvrel-ssh-desktop","version":"1.2","build":-1,"artifacts":{}})", "version"},
        {R"({"product":"nuvrel-ssh-desktop","version":"1.2","build":1.5,"artifacts":{}})", "version"},
        {R"({"product":"nuvrel-ssh-desktop","version":"1.2","build":1,"artifacts":[]})", "artifacts"},
    };
    // Fields are checked in order and the message names the first that fails: "product", then
    // "version", which also covers a negative or fractional build, then "artifacts".
    for (const auto& c : refused) {
        SCOPED_TRACE(c.json);
        const auto [error, message] = updateFailure([&] { UpdateManifest::parse(parsed(c.json)); });
        EXPECT_EQ(error, UpdateError::signature);
        EXPECT_EQ(message, c.message);
    }

    const std::string digest(64, 'b');
    auto artifact = [&](const std::string& url, const std::string& sha, const std::string& size) {
        return R"({"url":")" + url + R"(","sha256":")" + sha + R"(","size":)" + size + "}";
    };
    // Only "good" and "first" survive, in manifest order: "plain" uses http, "upper" an uppercase
    // digest, "empty" size 0, "huge" one byte over 536870912, and "text" is not an object.
    const std::string text =
        R"({"product":"nuvrel-ssh-desktop","version":"2.0","build":3,"extra":1,"artifacts":{)"
        R"("plain":)" +
        artifact("http://h/a", digest, "5") + R"(,"upper":)" +
        artifact("https://h/a", std::string(64, 'B'), "5") + R"(,"empty":)" +
        artifact("https://h/a", digest, "0") + R"(,"huge":)" + artifact("https://h/a", digest, "536870913") +
        R"(,"text":"x","good":)" + artifact("https://h/a", digest, "536870912") + R"(,"first":)" +
        artifact("https://h/b", digest, "1") + "}}";
    const UpdateManifest m = UpdateManifest::parse(nlohmann::ordered_json::parse(text));
    ASSERT_EQ(m.artifacts.size(), 2u);
    EXPECT_EQ(m.artifacts[0].first, "good");
    EXPECT_EQ(m.artifacts[1].first, "first");

    // A url that is not a text breaks the whole manifest, and not as a signature problem.
    const char* badUrl =
        R"({"product":"nuvrel-ssh-desktop","version":"2.0","build":3,"artifacts":{"w":{"url":5,"sha256":"","size":1}}})";
    // A url of the wrong JSON type must throw an AppError that is not an UpdateException, so it is
    // not reported as a signature problem.
    EXPECT_THROW(
        {
            try {
                UpdateManifest::parse(parsed(badUrl));
            } catch (const UpdateException&) {
                ADD_FAILURE() << "an UpdateException";
            }
        },
        AppError);
}

TEST(CompareVersions, ReadsEachPartAsANumber) {
    const QString thirty(30, QLatin1Char('9'));
    struct Case {
        QString a;
        qint64 buildA;
        QString b;
        qint64 buildB;
        int expected;
    } cases[] = {
        {"1.10", 1, "1.9", 1, 1},
        {"1.2", 4, "1.2.0", 4, 0},
        {"1.2", 5, "1.2.0", 4, 1},
        {"1.2.3.4", 0, "1.2.3.4.9", 9, -1}, // a fifth part is never compared; the builds decide
        {"1.x", 0, "1.0", 0, 0},
        {"01.2", 0, "1.2", 0, 0},
        {thirty, 0, "1", 0, 1},
        {"1." + thirty, 0, "1." + thirty + "9", 0, -1},
        {thirty + "8", 0, thirty + "9", 0, -1},
    };
    // Parts compare as numbers of any length: 1.10 beats 1.9, leading zeros do not count, missing
    // parts and "x" compare as zero, and thirty-digit parts still order correctly; only four parts
    // are compared, so the builds decide the fifth-part case.
    for (const auto& c : cases) {
        SCOPED_TRACE((c.a + " / " + c.b).toStdString());
        EXPECT_EQ(compareVersions(c.a, c.buildA, c.b, c.buildB), c.expected);
        // Each case is also checked with its sides swapped, which must negate the result.
        EXPECT_EQ(compareVersions(c.b, c.buildB, c.a, c.buildA), -c.expected);
    }
}

TEST(UpdateException, ReadsAsErrorAndMessage) {
    // what() reads "update <error>: <message>", or just "update <error>" without a message.
    EXPECT_STREQ(UpdateException(UpdateError::network, "HTTP 503").what(), "update network: HTTP 503");
    EXPECT_STREQ(UpdateException(UpdateError::checksum).what(), "update checksum");
}

} // namespace
