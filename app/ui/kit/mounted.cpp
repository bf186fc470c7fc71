/*
 * False for null, or when the widget or any ancestor is a Screen that reports it is not mounted.
 */
#include "app/ui/kit/mounted.h"

#include "app/ui/kit/screen.h"

namespace kit {

bool isMounted(const QWidget* widget) {
    if (!widget) return false;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* screen = qobject_cast<const Screen*>(w); screen && !screen->isMounted()) return false;
    }
    return true;
}

} // namespace kit
