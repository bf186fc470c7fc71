// The sentence for a failure of the device-link road (relay, offer, payload) in the user's language.
#pragma once

#include <QString>
#include <exception>

class AppLocalizations;

QString linkErrorText(const AppLocalizations& l10n, std::exception_ptr error);
