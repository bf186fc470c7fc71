// The user's texts of device-link failures: one per problem, with the relay's refusal of a grant and a
// damaged device offer told apart from the relay being away and from a damaged pairing code, and a relay
// that cannot be reached told in the user's language rather than in the network library's English.
#include "app/core/link/link_crypto.h"
#include "app/core/link/relay_client.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_link_error.h"
#include "app/l10n/texts_errors.h"
#include "tests/app/support/test_relay.h"
#include "tests/support/coro_wait.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Wraps the error in an exception_ptr, since describeLinkError works from a stored exception of
// any type.
template <typename E> QString text(const AppLocalizations& l, E error) {
    return describeLinkError(l, std::make_exception_ptr(std::move(error)));
}

// A relay error without detail shows "?", and "a server did not confirm" gets a text of its own.
// corrupted and badCode share the damaged-offer text, which must differ from the damaged-pairing
// text.
TEST(LinkErrors, EveryProblemHasItsText) {
    const AppLocalizationsEn en;
    using P = DeviceLinkProblem;
    const std::pair<DeviceLinkError, QString> cases[] = {
        {DeviceLinkError(P::notDevice), QStringLiteral("This is not a Nuvrel SSH pairing code")},
        {DeviceLinkError(P::unsupportedVersion), QStringLiteral("Unsupported code version — update the app")},
        {DeviceLinkError(P::expired), QStringLiteral("The code expired — show a new one on the new device.")},
        {DeviceLinkError(P::gone), QStringLiteral("The code is unknown, already used or expired.")},
        {DeviceLinkError(P::badPayload), QStringLiteral("The data could not be verified (wrong code?).")},
        {DeviceLinkError(P::relay, QStringLiteral("timeout")),
         QStringLiteral("Relay not reachable: timeout")},
        {DeviceLinkError(P::relay), QStringLiteral("Relay not reachable: ?")},
        {DeviceLinkError(P::relay, QStringLiteral("a server did not confirm")),
         QStringLiteral("A server did not confirm the access.")},
        {DeviceLinkError(P::corrupted, QStringLiteral("x")),
         QStringLiteral("The device code is damaged — show a new code on the new device.")},
        {DeviceLinkError(P::badCode),
         QStringLiteral("The device code is damaged — show a new code on the new device.")},
    };
    for (const auto& [error, want] : cases)
        EXPECT_EQ(text(en, error), want) << error.what();
    EXPECT_NE(ErrorTexts(en).linkErrorOfferDamaged(), ErrorTexts(en).pairingDamaged());
    // RelayAnswerError texts carry their detail through.
    EXPECT_TRUE(text(en, RelayAnswerError(RelayAnswerError::Kind::tls, QStringLiteral("bad cert")))
                    .contains("bad cert"));
    EXPECT_TRUE(text(en, RelayAnswerError(RelayAnswerError::Kind::badAnswer, QStringLiteral("not JSON")))
                    .contains("not JSON"));
    // Every text exists in Polish too.
    const AppLocalizationsPl pl;
    // Only checks that the Polish text differs from the English one, meaning a translation is
    // there; it does not check the Polish words.
    for (const auto& [error, want] : cases)
        EXPECT_NE(text(pl, error), want) << error.what();
}

TEST(LinkErrors, ARelayOutOfReachIsToldInTheUsersLanguage) {
    const AppLocalizationsEn en;
    const AppLocalizationsPl pl;
    using K = RelayNetworkError::Kind;
    const std::pair<K, QString> cases[] = {
        {K::refused, QStringLiteral("Relay not reachable: the connection was refused")},
        {K::hostNotFound,
         QStringLiteral(
             "Relay not reachable: its address could not be found — check the internet connection")},
        {K::closed, QStringLiteral("Relay not reachable: the connection was closed")},
        {K::timeout, QStringLiteral("Relay not reachable: no answer in time")},
        {K::offline, QStringLiteral("Relay not reachable: no network — check the internet connection")},
        {K::proxy, QStringLiteral("Relay not reachable: the proxy did not let the connection through")},
    };
    // Qt's own English is passed as the detail on purpose: the text must come from the kind alone,
    // and the Polish text must not contain it.
    const QString qtWords = QStringLiteral("Host relay.example not found");
    for (const auto& [kind, want] : cases) {
        EXPECT_EQ(text(en, RelayNetworkError(kind, qtWords)), want);
        const QString polish = text(pl, RelayNetworkError(kind, qtWords));
        EXPECT_NE(polish, want);
        EXPECT_FALSE(polish.contains(qtWords)) << polish.toStdString();
    }

    // A real refusal on 127.0.0.1: Qt says "Connection refused"; the user reads the catalogue's words.
    quint16 port = 0;
    {
        // The server goes out of scope right after listening, so the port is free and a connection
        // to it is refused.
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        port = s.serverPort();
    }
    // A copy of the test relay's access with only the base URL pointed at the dead port.
    RelayAccess down = relaytest::relay().access();
    down.baseUrl = QStringLiteral("https://127.0.0.1:%1/nuvrel-relay").arg(port);
    const LinkSecrets secrets(newLinkCode());
    std::exception_ptr failure;
    try {
        nuvrel::test::wait(RelayBox(down).offer(secrets));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    // The Polish text must be the catalogue's relay text built around its own refused wording.
    EXPECT_EQ(describeLinkError(pl, failure),
              ErrorTexts(pl).linkErrorRelay(ErrorTexts(pl).linkRelayRefused()));
    EXPECT_EQ(describeLinkError(en, failure),
              QStringLiteral("Relay not reachable: the connection was refused"));
}

} // namespace
