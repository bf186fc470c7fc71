#include "app/ui/shell/window_notifier.h"

#include <QApplication>

std::optional<bool> WindowNotifier::windowInFront() {
    return QApplication::activeWindow() != nullptr;
}
