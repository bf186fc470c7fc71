// Puts a language into force for the whole user interface: the application's catalogue and Qt's own
// texts (qtbase, from the system's Qt translations), replacing those installed before. Widgets get a
// LanguageChange event and retranslate through AppLocalizations::current().
#pragma once

#include <QString>

class AppLocalizations;

// "en", "pl", or empty for the system's language (English when the system's is neither).
QString resolveAppLocale(const QString& locale);
// Installs the translators for `locale` (as resolveAppLocale reads it) and answers the catalogue in force.
const AppLocalizations& installAppTranslators(const QString& locale);
