#include "app/core/desktop/desktop_notifier.h"

#include "app/core/base/diag.h"

#include <nlohmann/json.hpp>

namespace {
std::shared_ptr<DesktopNotifier>& slot() {
    static std::shared_ptr<DesktopNotifier> n;
    return n;
}
} // namespace

DesktopNotifier& DesktopNotifier::current() {
    if (!slot()) slot() = std::make_shared<LoggingNotifier>();
    return *slot();
}

bool DesktopNotifier::installed() {
    return slot() != nullptr;
}

void DesktopNotifier::install(std::shared_ptr<DesktopNotifier> notifier) {
    slot() = std::move(notifier);
}

void LoggingNotifier::showLocal(const QString&, const QString&, const nlohmann::ordered_json&) {
    // The body may hold what a server said: it stays out of the log.
    Diag::log(QStringLiteral("local notice"));
}
