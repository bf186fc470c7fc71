/*
 * Implements the desktop notifier with Qt's active window and Push: the window counts as in front
 * whenever Qt reports an active window, and a local notice goes to Push carrying its data as the
 * tap payload.
 */
#include "app/ui/shell/window_notifier.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/core/desktop/push.h"

#include <QApplication>
#include <nlohmann/json.hpp>

std::optional<bool> WindowNotifier::windowInFront() {
    return QApplication::activeWindow() != nullptr;
}

void WindowNotifier::showLocal(const QString& title, const QString& body,
                               const nlohmann::ordered_json& data) {
    Push::TapData tap;
    // Only the string values of a JSON object are kept; numbers, nested values and non-object data
    // are dropped, so a click on the notice returns only those strings.
    if (data.is_object())
        for (const auto& [k, v] : data.items())
            if (v.is_string()) tap[QString::fromStdString(k)] = QString::fromStdString(v.get<std::string>());
    // The body may hold what a server said: it stays out of the log.
    Diag::log(QStringLiteral("local notice"));
    spawn(Push::instance().showLocal(title, body, std::move(tap)));
}
