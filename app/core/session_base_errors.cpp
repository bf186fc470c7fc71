/*
 * Builds the two host-key refusals: each gives the base error an English message, and
 * localizedText hands the wording to the app's localizations, the mismatch passing along both
 * keys.
 */
#include "app/core/session_base_errors.h"

#include "app/l10n/app_localizations.h"

HostKeyMismatch::HostKeyMismatch(QString expected, QString got)
    : AppError(QStringLiteral("Host key changed: expected ") + expected + QStringLiteral(", got ") + got),
      expected_(std::move(expected)), got_(std::move(got)) {}

std::optional<QString> HostKeyMismatch::localizedText(const AppLocalizations& l10n) const {
    return l10n.hostKeyMismatch(expected_, got_);
}

TrustDeclined::TrustDeclined() : AppError(QStringLiteral("Host key not trusted")) {}

std::optional<QString> TrustDeclined::localizedText(const AppLocalizations& l10n) const {
    return l10n.trustDeclined();
}
