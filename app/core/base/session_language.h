// The language code an agent session is started with: the chosen interface language, or the system's
// when it follows the system, with deprecated ISO 639 codes replaced by their current ones.
#pragma once

#include <QString>
#include <optional>

// chosen: AppSettings::locale() (none: follow the system); system: a locale name such as "pl_PL".
QString sessionLanguage(const std::optional<QString>& chosen, const QString& system);
