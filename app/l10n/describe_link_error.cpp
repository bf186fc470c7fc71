/*
 * Maps a device-link or relay failure held in an exception_ptr to a sentence. It rethrows the
 * failure and catches the relay network, device-link and relay answer classes in turn. Network
 * failures become a short clause inside the "Relay not reachable" sentence. Relay answer errors
 * are split into TLS and the rest. Anything else is handed to describeError.
 */
#include "app/l10n/describe_link_error.h"

#include "app/core/link/link_crypto.h"
#include "app/core/link/relay_client.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_errors.h"

namespace {

// The relay's refusal of a browser grant because a server did not confirm it.
constexpr char notConfirmed[] = "a server did not confirm";

QString describe(const ErrorTexts& l10n, const DeviceLinkError& e) {
    switch (e.problem()) {
    case DeviceLinkProblem::notDevice:
        return l10n.pairingNotNuvrel();
    case DeviceLinkProblem::unsupportedVersion:
        return l10n.pairingUnsupportedVersion();
    case DeviceLinkProblem::expired:
        return l10n.linkErrorExpired();
    case DeviceLinkProblem::gone:
        return l10n.linkErrorGone();
    case DeviceLinkProblem::badPayload:
        return l10n.linkErrorBadPayload();
    case DeviceLinkProblem::relay:
        // Only a relay message exactly equal to notConfirmed gets its own sentence. Any other
        // message, or none at all, goes into linkErrorRelay, with "?" standing for none.
        if (e.message() == QLatin1String(notConfirmed)) return l10n.linkErrorNotConfirmed();
        return l10n.linkErrorRelay(e.message().value_or(QStringLiteral("?")));
    case DeviceLinkProblem::corrupted:
    case DeviceLinkProblem::badCode:
        return l10n.linkErrorOfferDamaged();
    }
    // Only a problem value that the switch does not list reaches this line.
    return l10n.unknownError();
}

// Returns only the clause that linkErrorRelay wraps. For example, timeout gives "Relay not
// reachable: no answer in time".
QString networkText(const ErrorTexts& l10n, RelayNetworkError::Kind kind) {
    using K = RelayNetworkError::Kind;
    switch (kind) {
    case K::refused:
        return l10n.linkRelayRefused();
    case K::hostNotFound:
        return l10n.linkRelayNotFound();
    case K::closed:
        return l10n.linkRelayClosed();
    case K::timeout:
        return l10n.linkRelayTimeout();
    case K::offline:
        return l10n.linkRelayOffline();
    case K::proxy:
        return l10n.linkRelayProxy();
    }
    return l10n.unknownError();
}

} // namespace

QString describeLinkError(const AppLocalizations& catalogue, std::exception_ptr error) {
    const ErrorTexts l10n(catalogue);
    try {
        std::rethrow_exception(error);
    } catch (const RelayNetworkError& e) {
        return l10n.linkErrorRelay(networkText(l10n, e.kind()));
    } catch (const DeviceLinkError& e) {
        return describe(l10n, e);
    } catch (const RelayAnswerError& e) {
        return e.kind() == RelayAnswerError::Kind::tls ? l10n.linkErrorRelayTls(e.detail())
                                                       : l10n.linkErrorRelayAnswer(e.detail());
    } catch (...) {
        // current_exception hands the same exception on, so describeError's dispatch and fallbacks
        // apply to it.
        return describeError(catalogue, std::current_exception());
    }
}
