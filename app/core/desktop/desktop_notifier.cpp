#include "app/core/desktop/desktop_notifier.h"

#include "app/core/base/diag.h"

#include <nlohmann/json.hpp>

void LoggingNotifier::showLocal(const QString&, const QString&, const nlohmann::ordered_json&) {
    // The body may hold what a server said: it stays out of the log.
    Diag::log(QStringLiteral("local notice"));
}
