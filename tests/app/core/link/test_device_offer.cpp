// Device offers: the link form and its codec, every check of the readers, key blobs and device names.
#include "app/core/link/device_offer.h"
#include "app/core/link/link_crypto.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

constexpr qint64 now = 1'800'000'000;

QByteArray sshString(const QByteArray& s) {
    QByteArray len(4, '\0');
    qToBigEndian<quint32>(quint32(s.size()), len.data());
    return len + s;
}

QByteArray keyBlob(const QByteArray& type) {
    return sshString(type) + sshString(QByteArray(32, '\x07'));
}

DeviceOffer sampleOffer() {
    DeviceOffer o;
    o.code = QStringLiteral("ABCDEFGHJKMN");
    o.key = QStringLiteral("ssh-ed25519 ") + QString::fromLatin1(keyBlob("ssh-ed25519").toBase64());
    o.x = QByteArray(32, '\x11');
    o.name = QStringLiteral("Windows · PC");
    o.platform = QStringLiteral("windows");
    o.expires = now + 300;
    return o;
}

struct OfferOutcome {
    std::optional<DeviceLinkProblem> problem;
    std::optional<QString> message;
};

OfferOutcome offerOutcome(const std::function<void()>& f) {
    try {
        f();
    } catch (const DeviceLinkError& e) {
        return {e.problem(), e.message()};
    }
    return {};
}

TEST(DeviceOffer, UrlFormAndItsCodec) {
    const DeviceOffer o = sampleOffer();
    const QString url = o.toUrl();
    EXPECT_TRUE(url.startsWith(QStringLiteral("nuvrel://device?v=1&c=ABCDEFGHJKMN&k=")));
    EXPECT_TRUE(url.contains(QStringLiteral("&n=Windows+%C2%B7+PC&p=windows&e=1800000300")));
    const DeviceOffer back = DeviceOffer::parseUrl(QStringLiteral("  ") + url + QStringLiteral("\n"), now);
    EXPECT_EQ(back.key, o.key);
    EXPECT_EQ(back.x, o.x);
    EXPECT_EQ(back.name, o.name);
    EXPECT_EQ(back.expires, o.expires);
    // "+" is a blank and "%2B" a plus; a malformed escape is not a device link.
    const auto pairs = formDecode(QStringLiteral("a=1+2&b=%2B%7e&c&=x"));
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].second, QStringLiteral("1 2"));
    EXPECT_EQ(pairs[1].second, QStringLiteral("+~"));
    EXPECT_EQ(formEncode({{QStringLiteral("n"), QStringLiteral("a+b c~")}}), QStringLiteral("n=a%2Bb+c~"));
    EXPECT_THROW(formDecode(QStringLiteral("a=%G1")), std::invalid_argument);
    EXPECT_THROW(formDecode(QStringLiteral("a=%FF")), std::invalid_argument);
}

TEST(DeviceOffer, ParseUrlChecksInOrder) {
    const QString good = sampleOffer().toUrl();
    auto with = [&](const QString& from, const QString& to) { return QString(good).replace(from, to); };
    const std::pair<QString, OfferOutcome> cases[] = {
        {QStringLiteral("nuvrel://pair?v=1"), {DeviceLinkProblem::notDevice}},
        {QStringLiteral("not a uri at all"), {DeviceLinkProblem::notDevice}},
        {QStringLiteral("https://device?v=1"), {DeviceLinkProblem::notDevice}},
        {with(QStringLiteral("v=1"), QStringLiteral("v=2")), {DeviceLinkProblem::unsupportedVersion}},
        {with(QStringLiteral("c=ABCDEFGHJKMN"), QStringLiteral("c=ABCDEFGHJKM")),
         {DeviceLinkProblem::badCode}},
        {with(QStringLiteral("c=ABCDEFGHJKMN"), QStringLiteral("c=abcd-efgh-jkmn")), {}},
        {with(QStringLiteral("&p=windows"), QString()), {}},
        {with(QStringLiteral("e=1800000300"), QStringLiteral("e=1799999999")), {DeviceLinkProblem::expired}},
        {with(QStringLiteral("e=1800000300"), QStringLiteral("e=") + QString::number(now)), {}},
        {with(QStringLiteral("e=1800000300"), QStringLiteral("e=soon")), {DeviceLinkProblem::corrupted}},
        {with(QStringLiteral("&n=Windows+%C2%B7+PC"), QString()),
         {DeviceLinkProblem::corrupted, QStringLiteral("n")}},
    };
    for (const auto& [url, want] : cases) {
        const OfferOutcome got = offerOutcome([&] { DeviceOffer::parseUrl(url, now); });
        EXPECT_EQ(got.problem, want.problem) << url.toStdString();
        EXPECT_EQ(got.message, want.message) << url.toStdString();
    }
    EXPECT_EQ(DeviceOffer::parseUrl(with(QStringLiteral("&p=windows"), QString()), now).platform,
              QStringLiteral("device"));
    EXPECT_FALSE(sampleOffer().expired(now + 300));
    EXPECT_TRUE(sampleOffer().expired(now + 301));
}

TEST(DeviceOffer, FromFieldsChecks) {
    const QMap<QString, QString> good{{QStringLiteral("k"), b64url(keyBlob("ssh-ed25519"))},
                                      {QStringLiteral("x"), b64url(QByteArray(32, 'x'))},
                                      {QStringLiteral("n"), QStringLiteral("Pixel")},
                                      {QStringLiteral("p"), QStringLiteral("Android")},
                                      {QStringLiteral("e"), QStringLiteral("1800000300")}};
    auto with = [&](const char* key, std::optional<QString> value) {
        auto m = good;
        if (value)
            m.insert(QLatin1String(key), *value);
        else
            m.remove(QLatin1String(key));
        return m;
    };
    const std::pair<QMap<QString, QString>, OfferOutcome> cases[] = {
        {with("x", std::nullopt), {DeviceLinkProblem::corrupted, QStringLiteral("x")}},
        {with("x", QStringLiteral("!!")), {DeviceLinkProblem::corrupted}},
        {with("x", b64url(QByteArray(31, 'x'))), {DeviceLinkProblem::corrupted, QStringLiteral("x")}},
        {with("e", QString()), {DeviceLinkProblem::corrupted, QStringLiteral("e")}},
        {with("e", QStringLiteral("12 ")), {DeviceLinkProblem::corrupted}},
        {with("k", std::nullopt), {DeviceLinkProblem::corrupted, QStringLiteral("k")}},
        {with("k", QStringLiteral("a")), {DeviceLinkProblem::corrupted}},
        {with("k", b64url(keyBlob("ssh-rsa"))),
         {DeviceLinkProblem::corrupted, QStringLiteral("key type ssh-rsa")}},
        {with("n", QString()), {DeviceLinkProblem::corrupted, QStringLiteral("n")}},
        {good, {}},
    };
    for (const auto& [fields, want] : cases) {
        const OfferOutcome got =
            offerOutcome([&] { DeviceOffer::fromFields(QStringLiteral("ABCDEFGHJKMN"), fields); });
        EXPECT_EQ(got.problem, want.problem) << fields.value(QStringLiteral("x")).toStdString();
        EXPECT_EQ(got.message, want.message);
    }
    EXPECT_EQ(DeviceOffer::fromFields(QStringLiteral("ABCDEFGHJKMN"), good).platform,
              QStringLiteral("android"));
}

TEST(DeviceOffer, SealedFormOpensOnlyWithItsCode) {
    const DeviceOffer o = sampleOffer();
    const LinkSecrets secrets(o.code);
    const DeviceOffer back = DeviceOffer::open(secrets, o.seal(secrets), now);
    EXPECT_EQ(back.toUrl(), o.toUrl());
    EXPECT_EQ(offerOutcome([&] {
                  DeviceOffer::open(LinkSecrets(QStringLiteral("ABCDEFGHJKMP")), o.seal(secrets), now);
              }).problem,
              DeviceLinkProblem::badPayload);
    EXPECT_EQ(offerOutcome([&] { DeviceOffer::open(secrets, o.seal(secrets), now + 301); }).problem,
              DeviceLinkProblem::expired);
}

TEST(DeviceOffer, SshKeyFromBlob) {
    const QByteArray accepted[] = {"ecdsa-sha2-nistp256", "ssh-ed25519", "sk-ssh-ed25519@openssh.com",
                                   "sk-ecdsa-sha2-nistp256@openssh.com"};
    for (const QByteArray& type : accepted) {
        const QByteArray blob = keyBlob(type);
        EXPECT_EQ(sshKeyFromBlob(blob), QString::fromLatin1(type + ' ' + blob.toBase64()));
    }
    QByteArray long65 = sshString(QByteArray(65, 'a'));
    const std::pair<QByteArray, QString> refused[] = {
        {QByteArray("\0\0\0", 3), QStringLiteral("k")},
        {long65, QStringLiteral("k")},
        {sshString("ssh-ed25519").left(10), QStringLiteral("k")},
        {keyBlob("ssh-rsa"), QStringLiteral("key type ssh-rsa")},
        {keyBlob("ssh-ed25519\n"), QStringLiteral("key type ssh-ed25519?")},
    };
    for (const auto& [blob, message] : refused) {
        const OfferOutcome got = offerOutcome([&] { sshKeyFromBlob(blob); });
        EXPECT_EQ(got.problem, DeviceLinkProblem::corrupted);
        EXPECT_EQ(got.message, message);
    }
}

TEST(DeviceOffer, CleanDeviceName) {
    const QString emoji = QStringLiteral("\U0001F600");
    const QString sixtyThree(63, QLatin1Char('a'));
    const std::pair<QString, QString> cases[] = {
        {QString(100, QLatin1Char('n')), QString(64, QLatin1Char('n'))},
        {QStringLiteral(" \"'  ` "), QStringLiteral("device")},
        {QStringLiteral("a\"b'c\\d`e\x01\x7f f"), QStringLiteral("abcde f")},
        {sixtyThree + emoji + QStringLiteral("tail"), sixtyThree + emoji},
        {QStringLiteral("  Pixel 8  "), QStringLiteral("Pixel 8")},
        {QString(), QStringLiteral("device")},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(cleanDeviceName(text), want) << text.toStdString();
}

} // namespace
