// describeLinkError: the user's text for a failure of device linking, relay access or browser access;
// anything that is no DeviceLinkError goes to describeError.
#pragma once

#include <QString>
#include <exception>

class AppLocalizations;

QString describeLinkError(const AppLocalizations& l10n, std::exception_ptr error);
