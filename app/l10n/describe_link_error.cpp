#include "app/l10n/describe_link_error.h"

#include "app/core/link/link_crypto.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"

QString describeLinkError(const AppLocalizations& l10n, std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const DeviceLinkError& e) {
        switch (e.problem()) {
        case DeviceLinkProblem::notDevice:
            return l10n.pairingNotNuvrel();
        case DeviceLinkProblem::unsupportedVersion:
            return l10n.pairingUnsupportedVersion();
        case DeviceLinkProblem::expired:
            return l10n.sendExpired();
        case DeviceLinkProblem::gone:
            return l10n.linkUnknownCode();
        case DeviceLinkProblem::badPayload:
            return l10n.linkBadPayload();
        case DeviceLinkProblem::relay:
            return l10n.linkRelayUnreachable(e.message().value_or(QStringLiteral("?")));
        case DeviceLinkProblem::corrupted:
        case DeviceLinkProblem::badCode:
            return l10n.pairingDamaged();
        }
    } catch (...) {
    }
    return describeError(l10n, error);
}
