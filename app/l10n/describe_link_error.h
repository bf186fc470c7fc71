// describeLinkError: the user's sentence for a failure of device linking, relay access or browser access;
// anything that is not a device-link or relay error goes to describeError. Never throws.
#pragma once

#include <QString>
#include <exception>

class AppLocalizations;

QString describeLinkError(const AppLocalizations& l10n, std::exception_ptr error);
