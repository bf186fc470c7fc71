// Pairing codes, and pairing against a real sshd whose test account holds the one-time key behind the
// pairing stand-in as its forced command.
#include "app/core/connect/connect_ssh.h"
#include "app/core/device/device_key.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/pairing.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "tests/app/support/test_link_server.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace linktest;
using nuvrel::test::wait;

namespace {

// A fixed seed and fingerprint of 32 bytes each. The cases below show that 31- or 33-byte values
// are rejected as corrupted.
const QByteArray seedA(32, '\x07');
const QByteArray fpA(32, '\x2a');

// A pairing link from its parts; an empty value leaves the key out, "-" (as value) makes it empty.
QString link(std::map<QString, QString> changes = {},
             const QString& start = QStringLiteral("nuvrel://pair?")) {
    // Every field of a valid link, in this order. `changes` replaces values by key and keeps that
    // order.
    std::vector<std::pair<QString, QString>> items{
        {"v", "1"},   {"k", b64url(seedA)}, {"fp", b64url(fpA)}, {"p", "22"}, {"id", "0123456789ab"},
        {"u", "ola"}, {"a", "10.0.0.5"},    {"n", "Box"}};
    QStringList parts;
    for (auto& [key, value] : items) {
        auto it = changes.find(key);
        const QString v = it == changes.end() ? value : it->second;
        // An empty replacement drops both key and value, which is how the cases test a missing
        // field.
        if (v.isEmpty()) continue;
        // "-" keeps the key with an empty value, so for example "k=" reaches the parser.
        parts << key + QLatin1Char('=') + (v == QLatin1String("-") ? QString() : v);
    }
    return start + parts.join(QLatin1Char('&'));
}

// Returns "parsed" when the text parses and otherwise the error's text, so each case compares a
// single string.
QString parseError(const QString& text) {
    try {
        PairingUrl::parse(text);
        return QStringLiteral("parsed");
    } catch (const PairingCodeError& e) {
        return e.text();
    }
}

// Each case breaks the link in one way, or in two where the order of checks matters. With u
// missing and p=0 the port error wins, so the port is checked before the user. A missing v counts
// as an unsupported version rather than a missing field. k must be base64url of exactly 32 bytes,
// so '*', a percent-encoded '+' and '/' all fail. A user or address list that is empty after
// cleaning counts as missing.
TEST(PairingCode, FirstFailingCheckDecides) {
    struct Case {
        QString text;
        const char* error;
    } cases[] = {
        {link({{"v", "2"}}), "PairingCodeError(unsupportedVersion)"},
        {link({{"v", ""}}), "PairingCodeError(unsupportedVersion)"},
        {link({}, "https://pair?"), "PairingCodeError(notNuvrel)"},
        {link({}, "nuvrel://device?"), "PairingCodeError(notNuvrel)"},
        {QString(), "PairingCodeError(notNuvrel)"},
        {QStringLiteral("not a link at all"), "PairingCodeError(notNuvrel)"},
        {link({{"k", "-"}}), "PairingCodeError(missingField: k)"},
        {link({{"k", b64url(QByteArray(31, 'a'))}}), "PairingCodeError(corrupted)"},
        {link({{"k", b64url(seedA).replace(0, 1, "*")}}), "PairingCodeError(corrupted)"},
        {link({{"k", b64url(seedA).replace(1, 1, "%2B")}}), "PairingCodeError(corrupted)"},
        {link({{"k", b64url(seedA).replace(1, 1, "/")}}), "PairingCodeError(corrupted)"},
        {link({{"fp", ""}}), "PairingCodeError(missingField: fp)"},
        {link({{"fp", b64url(QByteArray(33, 'a'))}}), "PairingCodeError(corrupted)"},
        {link({{"p", "0"}}), "PairingCodeError(badPort)"},
        {link({{"p", "65536"}}), "PairingCodeError(badPort)"},
        {link({{"p", "22x"}}), "PairingCodeError(badPort)"},
        {link({{"p", "-"}}), "PairingCodeError(missingField: p)"},
        {link({{"id", "0123456789AB"}}), "PairingCodeError(badId)"},
        {link({{"id", "0123456789a"}}), "PairingCodeError(badId)"},
        {link({{"id", ""}}), "PairingCodeError(missingField: id)"},
        {link({{"u", ""}, {"p", "0"}}), "PairingCodeError(badPort)"},
        {link({{"u", ""}}), "PairingCodeError(missingField: u)"},
        {link({{"u", "%22%0A%60"}}), "PairingCodeError(missingField: u)"},
        {link({{"a", ""}}), "PairingCodeError(missingField: a)"},
        {link({{"a", ",,%20,"}}), "PairingCodeError(missingField: a)"},
        {link({{"p", "65535"}}), "parsed"},
        {QStringLiteral("  ") + link() + QStringLiteral("\n"), "parsed"},
    };
    // The link is streamed with any failure so the breaking case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(parseError(c.text), QString::fromLatin1(c.error)) << c.text.toStdString();
}

TEST(PairingCode, FieldsAreReadAndCleaned) {
    // Empty entries between commas are dropped. With n missing, the name falls back to the first
    // address.
    const PairingUrl a = PairingUrl::parse(link({{"a", "10.0.0.5,,host.lan"}, {"n", ""}}));
    EXPECT_EQ(a.addresses, (QStringList{"10.0.0.5", "host.lan"}));
    EXPECT_EQ(a.name, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(a.port, 22);
    EXPECT_EQ(a.user, QStringLiteral("ola"));
    EXPECT_EQ(a.seed, seedA);
    // The fingerprint is rebuilt as "SHA256:" followed by the unpadded standard base64 of the fp
    // bytes.
    EXPECT_EQ(a.fingerprint, QStringLiteral("SHA256:") + QString::fromLatin1(fpA.toBase64()).remove('='));
    // Padded base64url is accepted too.
    EXPECT_EQ(PairingUrl::parse(link({{"k", b64url(seedA) + "="}})).seed, seedA);
    // Empty and whitespace-only names fall back to the first address, and '+' reads as a space.
    // Quotes, newlines, escape characters, backslashes and backticks are dropped, and a
    // 100-character name is cut to 64.
    struct Case {
        QString n, name;
    } names[] = {
        {"-", "10.0.0.5"},
        {"My+box", "My box"},
        {"%22Evil%22%0A%1Bbox%5C%60", "Evilbox"},
        {"%20%20", "10.0.0.5"},
        {QString(100, 'x'), QString(64, 'x')},
    };
    for (const Case& c : names)
        EXPECT_EQ(PairingUrl::parse(link({{"n", c.n}})).name, c.name) << c.n.toStdString();
    // The user and the addresses are cleaned the same way. Quotes, backticks and newlines vanish,
    // and an address left empty is dropped.
    const PairingUrl cleaned = PairingUrl::parse(link({{"u", "o%22la%0A"}, {"a", "%60host%60,%0A"}}));
    EXPECT_EQ(cleaned.user, QStringLiteral("ola"));
    EXPECT_EQ(cleaned.addresses, QStringList{"host"});
}

TEST(PairingCode, ErrorsReadInTheUsersLanguage) {
    const AppLocalizations& en = lookupAppLocalizations(QStringLiteral("en"));
    const AppLocalizations& pl = lookupAppLocalizations(QStringLiteral("pl"));
    // A bad port shares the wording used for a damaged code. A rejection without a reason shows
    // "(?)".
    EXPECT_EQ(describeError(en, PairingCodeError(PairingCodeProblem::badPort)),
              QStringLiteral("The pairing code is damaged — run “nuvrel-ssh” on the server again"));
    EXPECT_EQ(describeError(en, PairingCodeError(PairingCodeProblem::notNuvrel)),
              QStringLiteral("This is not a Nuvrel SSH pairing code"));
    EXPECT_EQ(describeError(pl, PairingCodeError(PairingCodeProblem::notNuvrel)),
              QStringLiteral("To nie jest kod parowania Nuvrel SSH"));
    EXPECT_EQ(describeError(en, PairingFailed(PairingProblem::rejected)),
              QStringLiteral("the server rejected pairing (?)"));
}

class Pairing : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!sshd().running()) GTEST_SKIP() << sshd().reason().toStdString();
        resetHome();
        writeHome(QStringLiteral(".local/bin/pair-standin"),
                  supportFile(QStringLiteral("pairing/pair-standin")), 0755);
    }
    // Puts the one-time key in the account's authorized_keys behind `command` (none: no forced command)
    // and answers the code for it.
    QString offerPairing(const std::optional<QString>& command, QString fingerprint = {},
                         const QString& addresses = sshd().address()) {
        // A fresh random seed on each call, so each pairing gets its own one-time key.
        QByteArray seed(32, Qt::Uninitialized);
        for (char& c : seed)
            c = char(QRandomGenerator::global()->bounded(256));
        const KeyPair oneTime =
            KeyPair::ed25519FromSeed(ByteView(reinterpret_cast<const uint8_t*>(seed.constData()), 32));
        QByteArray line = oneTime.publicKeyLine().toUtf8() + " one-time\n";
        if (command)
            line = "command=\"" + serverHome().toUtf8() + "/.local/bin/pair-standin " + command->toUtf8() +
                   "\",restrict " + line;
        // Overwrites authorized_keys, so the one-time key is the only key the account accepts
        // until pairing adds another.
        writeHome(QStringLiteral(".ssh/authorized_keys"), line, 0600);
        if (fingerprint.isEmpty()) fingerprint = sshd().hostKeyFingerprint();
        // mid(7) skips the "SHA256:" prefix. The remaining standard base64 is decoded to raw
        // bytes, which the link then carries as base64url.
        const QByteArray fp = QByteArray::fromBase64(fingerprint.mid(7).toLatin1());
        return link({{"k", b64url(seed)},
                     {"fp", b64url(fp)},
                     {"p", QString::number(sshd().port())},
                     {"u", sshd().user()},
                     {"a", addresses},
                     {"n", "Test+box"}});
    }
    // Parses the code and pairs the device key under the device name "Windows". Any error
    // propagates to the case.
    HostPtr pair(const QString& code) {
        return wait(pairWithServer(PairingUrl::parse(code), device_, QStringLiteral("Windows")));
    }
    bool deviceLogsIn() {
        // Rebuilds a key pair from the device key's seed, because keyLogsIn takes a KeyPair.
        QByteArray seed = device_.seed();
        return keyLogsIn(
            KeyPair::ed25519FromSeed(ByteView(reinterpret_cast<const uint8_t*>(seed.constData()), 32)));
    }

    Ed25519Key device_ = Ed25519Key::generate();
};

TEST_F(Pairing, SuccessTrustsTheDeviceKey) {
    // Before pairing the device key must not log in, so the last check shows that pairing
    // installed it.
    EXPECT_FALSE(deviceLogsIn());
    // The first address refuses at once; the one that answered goes first.
    const HostPtr host =
        pair(offerPairing(QStringLiteral("ok"), {}, QStringLiteral("127.0.0.3,") + sshd().address()));
    // The order is changed from the code's: the address that answered comes first, and the
    // refusing one is kept behind it.
    EXPECT_EQ(host->addresses, (QStringList{sshd().address(), "127.0.0.3"}));
    EXPECT_EQ(host->name, QStringLiteral("Test box"));
    EXPECT_EQ(host->user, sshd().user());
    EXPECT_EQ(host->port, sshd().port());
    EXPECT_EQ(host->auth, AuthMethod::deviceKey);
    EXPECT_EQ(host->mode, SessionMode::agent);
    EXPECT_EQ(host->fingerprint, sshd().hostKeyFingerprint());
    EXPECT_FALSE(host->jumpHostId);
    EXPECT_EQ(host->id.size(), 16);
    const nlohmann::ordered_json request =
        nlohmann::ordered_json::parse(readHome(QStringLiteral(".pair-requests.log")).trimmed().toStdString());
    EXPECT_EQ(request.dump(), nlohmann::ordered_json({{"v", 1},
                                                      {"pubkey", device_.authorizedKey().toStdString()},
                                                      {"device", "Windows"},
                                                      {"platform", "windows"}})
                                  .dump());
    EXPECT_TRUE(deviceLogsIn());
}

TEST_F(Pairing, UserOfTheReplyWins) {
    EXPECT_EQ(pair(offerPairing(QStringLiteral("ok deploy")))->user, QStringLiteral("deploy"));
}

TEST_F(Pairing, OtherHostKeySendsNothing) {
    const QString other =
        QStringLiteral("SHA256:") + QString::fromLatin1(QByteArray(32, 'z').toBase64()).remove('=');
    EXPECT_THROW(pair(offerPairing(QStringLiteral("ok"), other)), HostKeyMismatch);
    EXPECT_TRUE(readHome(QStringLiteral(".pair-requests.log")).isEmpty());
    EXPECT_FALSE(deviceLogsIn());
}

TEST_F(Pairing, RefusalsAndOddAnswers) {
    const AppLocalizations& en = lookupAppLocalizations(QStringLiteral("en"));
    struct Case {
        std::optional<QString> command;
        const char* error;
        const char* shown;
    } cases[] = {
        {QStringLiteral("expired"), "PairingFailed(rejected: pairing expired)",
         "The pairing code has expired — run “nuvrel-ssh” on the server again and scan the new one"},
        {QStringLiteral("finished"), "PairingFailed(rejected: unknown or finished pairing)",
         "The pairing code has expired — run “nuvrel-ssh” on the server again and scan the new one"},
        {QStringLiteral("used"), "PairingFailed(rejected: pairing already used)",
         "This pairing code was already used — generate a new one on the server"},
        {QStringLiteral("install"), "PairingFailed(rejected: could not install key)",
         "The server could not store the device key (permissions of ~/.ssh?)"},
        {QStringLiteral("other"), "PairingFailed(rejected: the stand-in says no)",
         "the server rejected pairing (the stand-in says no)"},
        {QStringLiteral("bare"), "PairingFailed(rejected)", "the server rejected pairing (?)"},
        {QStringLiteral("text"), "PairingFailed(badResponse)",
         "unexpected server response — update the nuvrel-ssh agent"},
        {std::nullopt, "PairingFailed(badResponse)",
         "unexpected server response — update the nuvrel-ssh agent"},
    };
    // Each case rewrites authorized_keys through offerPairing, so no case sees a key left by an
    // earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        try {
            pair(offerPairing(c.command));
            // Reaching this line means pairing succeeded, although every case expects it to fail.
            ADD_FAILURE() << "paired";
        } catch (const PairingFailed& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.error));
            EXPECT_EQ(describeError(en, e), QString::fromUtf8(c.shown));
        }
        // No refusal or odd answer may leave the device key installed.
        EXPECT_FALSE(deviceLogsIn());
    }
}

} // namespace
