// The user's texts of device-link failures: one per problem, with the relay's refusal of a grant and a
// damaged device offer told apart from the relay being away and from a damaged pairing code.
#include "app/core/link/link_crypto.h"
#include "app/core/link/relay_client.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_link_error.h"

#include <gtest/gtest.h>

namespace {

template <typename E> QString text(const AppLocalizations& l, E error) {
    return describeLinkError(l, std::make_exception_ptr(std::move(error)));
}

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
    EXPECT_NE(en.linkErrorOfferDamaged(), en.pairingDamaged());
    EXPECT_TRUE(text(en, RelayAnswerError(RelayAnswerError::Kind::tls, QStringLiteral("bad cert")))
                    .contains("bad cert"));
    EXPECT_TRUE(text(en, RelayAnswerError(RelayAnswerError::Kind::badAnswer, QStringLiteral("not JSON")))
                    .contains("not JSON"));
    // Every text exists in Polish too.
    const AppLocalizationsPl pl;
    for (const auto& [error, want] : cases)
        EXPECT_NE(text(pl, error), want) << error.what();
}

} // namespace
