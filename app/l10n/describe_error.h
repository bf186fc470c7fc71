// describeError: any failure as one sentence in the user's language, for message bars, dialogs and the
// terminal. The application's own errors give their text through AppError::localizedText; errors of the
// libraries below app/ are matched here by exact class. Anything else shows its own text. Never throws.
#pragma once

#include <QString>
#include <exception>

class AppLocalizations;

QString describeError(const AppLocalizations& l10n, const std::exception& error);
QString describeError(const AppLocalizations& l10n, std::exception_ptr error);
