// describeError: any failure as one sentence in the user's language, for message bars, dialogs and the
// terminal. The application's errors are told apart by their code (AppError::code), the SSH layer's by
// their kind (SshError::kind), never by their English text; key-file and secure-storage errors by exact
// class. Anything else shows its own text. Never throws.
#pragma once

#include <QString>
#include <exception>

class AppLocalizations;

QString describeError(const AppLocalizations& l10n, const std::exception& error);
QString describeError(const AppLocalizations& l10n, std::exception_ptr error);
