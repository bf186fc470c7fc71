// The device-link cryptography against published vectors and against the independent Python sender.
#include "app/core/link/device_offer.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/link_labels.h"
#include "tests/app/support/test_relay.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Counting bytes: range(0xf0, 10) gives f0, f1, up to f9.
QByteArray range(int from, int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += char(from + i);
    return out;
}

// Returns the problem of the DeviceLinkError that f throws. Any other exception passes through. If
// nothing is thrown, it records a failure and returns notDevice so the caller still has a value.
DeviceLinkProblem problemOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DeviceLinkError& e) {
        return e.problem();
    }
    ADD_FAILURE() << "no DeviceLinkError";
    return DeviceLinkProblem::notDevice;
}

// The label constants are checked only for length and alphabet: 16 and 22 characters of lowercase
// letters, digits and hyphens, and info strings of 3, 4 and 5 lowercase letters.
TEST(LinkLabels, HaveTheirLengthsAndCharacters) {
    const QRegularExpression word(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9-]+")));
    const QRegularExpression letters(QRegularExpression::anchoredPattern(QStringLiteral("[a-z]+")));
    EXPECT_EQ(strlen(linklabel::salt), 16u);
    EXPECT_TRUE(word.match(QLatin1String(linklabel::salt)).hasMatch());
    EXPECT_EQ(strlen(linklabel::offer), 22u);
    EXPECT_TRUE(word.match(QLatin1String(linklabel::offer)).hasMatch());
    const std::pair<const char*, size_t> infos[] = {
        {linklabel::mailboxInfo, 3}, {linklabel::authInfo, 4}, {linklabel::offerKeyInfo, 5}};
    for (const auto& [info, length] : infos) {
        EXPECT_EQ(strlen(info), length) << info;
        EXPECT_TRUE(letters.match(QLatin1String(info)).hasMatch()) << info;
    }
}

TEST(LinkCrypto, X25519MatchesRfc7748) {
    // Section 5.2, first vector: a scalar times a u-coordinate.
    EXPECT_EQ(linkcrypto::shared(hex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
                                 hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"))
                  .toHex(),
              "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
    // Section 6.1: both public keys and the shared secret.
    const auto alice =
        LinkKeyPair::fromPrivate(hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    // fromPrivate derives the public key from the given scalar; the two EXPECTs below check that
    // derivation.
    const auto bob =
        LinkKeyPair::fromPrivate(hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    EXPECT_EQ(alice.publicKey.toHex(), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(bob.publicKey.toHex(), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    EXPECT_EQ(linkcrypto::shared(alice.privateKey, bob.publicKey).toHex(),
              "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    // A low-order point gives an all-zero secret, which OpenSSL refuses: a damaged key.
    EXPECT_EQ(problemOf([&] { linkcrypto::shared(alice.privateKey, QByteArray(32, '\0')); }),
              DeviceLinkProblem::corrupted);
}

// Cases of ikm, salt, info and expected output; the third one has an empty salt and an empty info.
TEST(LinkCrypto, HkdfMatchesRfc5869) {
    struct Case {
        QByteArray ikm, salt, info;
        const char* okm;
    } cases[] = {
        {QByteArray(22, '\x0b'), range(0, 13), range(0xf0, 10),
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {range(0, 80), range(0x60, 80), range(0xb0, 80),
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3"
         "275600c2f"
         "09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {QByteArray(22, '\x0b'),
         {},
         {},
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const Case& c : cases) {
        const QByteArray want = hex(c.okm);
        // The output length comes from the expected bytes (42 or 82), so each case also tests a
        // length that is not a multiple of the hash size.
        EXPECT_EQ(linkcrypto::hkdf(c.ikm, c.salt, c.info, int(want.size())).toHex(), want.toHex());
    }
}

TEST(LinkCrypto, AesGcmMatchesItsVectorAndRefusesShortOrForgedInput) {
    // The published AES-256-GCM vector with associated data (test case 16).
    const QByteArray key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray nonce = hex("cafebabefacedbaddecaf888");
    const QByteArray plain =
        hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2"
            "449a6b525b16aedf5aa0de657ba637b39");
    const QByteArray aad = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    // With an explicit nonce the result is fixed. The output is the 12-byte nonce, then the
    // ciphertext, then a 16-byte tag, which is why an empty plaintext seals to 12 + 16 = 28 bytes.
    const QByteArray sealed = linkcrypto::seal(key, plain, aad, nonce);
    EXPECT_EQ(sealed.toHex(),
              nonce.toHex() +
                  "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b"
                  "1056828838c5f61e6393ba7a0abcc9f662"
                  "76fc6ece0f4e1768cddf8853bb2d551b");
    EXPECT_EQ(linkcrypto::open(key, sealed, aad), plain);
    // An empty plaintext is 28 bytes and opens; 27 bytes, a flipped bit or other associated data do not.
    const QByteArray empty = linkcrypto::seal(key, {}, aad);
    EXPECT_EQ(empty.size(), 28);
    EXPECT_EQ(linkcrypto::open(key, empty, aad), QByteArray());
    QByteArray forged = sealed;
    // Byte 20 is inside the ciphertext (past the 12 nonce bytes), so the tag check must fail.
    forged[20] = char(forged[20] ^ 1);
    for (const QByteArray& bad : {empty.left(27), forged})
        EXPECT_EQ(problemOf([&] { linkcrypto::open(key, bad, aad); }), DeviceLinkProblem::badPayload);
    // The associated data is bound to the tag: one extra byte is enough to refuse.
    EXPECT_EQ(problemOf([&] { linkcrypto::open(key, sealed, aad + "x"); }), DeviceLinkProblem::badPayload);
}

TEST(LinkCode, NormalizeAndFormat) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral(" abcd efgh-jkmn "), QStringLiteral("ABCDEFGHJKMN")},
        {QStringLiteral("oooo-iiii-llll"), QStringLiteral("000011111111")},
        {QStringLiteral("ABCD-EFGH-JKMN"), QStringLiteral("ABCDEFGHJKMN")},
        {QStringLiteral("ABCD-EFGH-JKMU"), std::nullopt},
        {QStringLiteral("ABCD-EFGH-JKM"), std::nullopt},
        {QStringLiteral("ABCD-EFGH-JKMNP"), std::nullopt},
        {QStringLiteral("ABCD-EFGH-JKM\u00c9"), std::nullopt},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(normalizeLinkCode(text), want) << text.toStdString();
    EXPECT_EQ(formatLinkCode(QStringLiteral("ABCDEFGHJKMN")), QStringLiteral("ABCD-EFGH-JKMN"));
    EXPECT_EQ(formatLinkCode(QStringLiteral("ABCDE")), QStringLiteral("ABCD-E"));
    const QString fresh = newLinkCode();
    // A freshly made code is already in normal form.
    EXPECT_EQ(normalizeLinkCode(fresh), fresh);
}

TEST(LinkCrypto, Base64Url) {
    // No padding: 16 bytes give 22 characters and 32 bytes give 43.
    EXPECT_EQ(b64url(QByteArray(16, 'a')).size(), 22);
    EXPECT_EQ(b64url(QByteArray(32, 'a')).size(), 43);
    EXPECT_EQ(b64url(hex("fbff")), QStringLiteral("-_8"));
    // Decoding takes text with or without correct padding. It refuses one leftover character,
    // wrong or excess padding, the standard + and / alphabet, spaces, and "YR", whose unused
    // trailing bits are not zero.
    const std::pair<const char*, std::optional<QByteArray>> cases[] = {
        {"-_8", hex("fbff")},  {"-_8=", hex("fbff")}, {"", QByteArray()},      {"YQ", "a"},
        {"YQ==", "a"},         {"YWJj", "abc"},       {"Y", std::nullopt},     {"YWJjZ", std::nullopt},
        {"YQ=", std::nullopt}, {"+/8", std::nullopt}, {"YQ===", std::nullopt}, {"Y Q", std::nullopt},
        {"YR", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        // got stays empty only when unb64url throws Base64FormatError.
        std::optional<QByteArray> got;
        try {
            got = unb64url(QString::fromLatin1(text));
        } catch (const Base64FormatError&) {
        }
        EXPECT_EQ(got, want) << text;
    }
}

TEST(LinkCrypto, SecretsAndPayloadMatchThePythonSender) {
    // The Python sender, asked for its fixture, prints JSON with a code, every value it derived
    // from it, and its own sealed payload.
    const auto [code, fixture] = relaytest::runSender({QStringLiteral("fixture")});
    ASSERT_EQ(code, 0);
    auto str = [&](const char* k) { return QString::fromStdString(fixture[k].get<std::string>()); };
    const LinkSecrets secrets(str("code"));
    EXPECT_EQ(secrets.id, str("id"));
    EXPECT_EQ(secrets.auth, str("auth"));
    EXPECT_EQ(b64url(secrets.offerKey), str("offer_key"));
    const auto receiver = LinkKeyPair::fromPrivate(unb64url(str("receiver_private")));
    EXPECT_EQ(b64url(receiver.publicKey), str("receiver_public"));
    const json payload = json::parse(fixture["payload"].get<std::string>());
    // Fixing the ephemeral key and the nonce to the sender's makes sealing deterministic, so the
    // result must equal the Python output character for character.
    const QString sealed =
        linkcrypto::encryptWith(LinkKeyPair::fromPrivate(unb64url(str("ephemeral_private"))),
                                unb64url(str("nonce")), receiver.publicKey, secrets, payload);
    EXPECT_EQ(sealed, str("sealed"));
    EXPECT_EQ(decryptFromPhone(receiver, secrets, str("sealed")), payload);
}

TEST(LinkCrypto, PayloadRoundTripAndRefusals) {
    const LinkSecrets secrets(QStringLiteral("ABCDEFGHJKMN"));
    const auto keys = LinkKeyPair::generate();
    DeviceOffer offer;
    offer.x = keys.publicKey;
    const json good = {{"v", 1}, {"from", "phone"}, {"servers", json::array()}};
    // encryptForDevice seals to offer.x; only the holder of the matching private key, with the
    // same code's secrets, can open it.
    EXPECT_EQ(decryptFromPhone(keys, secrets, encryptForDevice(offer, secrets, good)), good);
    // One symbol of the code changed on either side.
    const LinkSecrets other(QStringLiteral("ABCDEFGHJKMP"));
    EXPECT_EQ(problemOf([&] { decryptFromPhone(keys, other, encryptForDevice(offer, secrets, good)); }),
              DeviceLinkProblem::badPayload);
    EXPECT_EQ(problemOf([&] { decryptFromPhone(keys, secrets, encryptForDevice(offer, other, good)); }),
              DeviceLinkProblem::badPayload);
    // These seal and open fine but fail the payload check: v as a string, no servers, servers as
    // an object, version 2, and a top-level array.
    const json bad[] = {
        {{"v", "1"}, {"servers", json::array()}}, {{"v", 1}},       {{"v", 1}, {"servers", json::object()}},
        {{"v", 2}, {"servers", json::array()}},   json::array({1}),
    };
    for (const json& b : bad)
        EXPECT_EQ(problemOf([&] { decryptFromPhone(keys, secrets, encryptForDevice(offer, secrets, b)); }),
                  DeviceLinkProblem::badPayload)
            << b.dump();
    // 59 bytes after decoding, text that is not base64url, and the all-zero ephemeral key.
    EXPECT_EQ(problemOf([&] { decryptFromPhone(keys, secrets, b64url(QByteArray(59, 'a'))); }),
              DeviceLinkProblem::badPayload);
    EXPECT_EQ(problemOf([&] { decryptFromPhone(keys, secrets, QStringLiteral("*")); }),
              DeviceLinkProblem::badPayload);
    EXPECT_EQ(problemOf([&] { decryptFromPhone(keys, secrets, b64url(QByteArray(60, '\0'))); }),
              DeviceLinkProblem::corrupted);
    // what() reads "DeviceLinkError(problem: detail)".
    EXPECT_EQ(QString::fromUtf8(DeviceLinkError(DeviceLinkProblem::relay, QStringLiteral("timeout")).what()),
              QStringLiteral("DeviceLinkError(relay: timeout)"));
}

} // namespace
