/*
 * Holds a QPointer to the current navigator plus a single connection to its destroyed signal,
 * replaced on each attach. Attaching the same navigator again does nothing and emits nothing.
 */
#include "app/ui/kit/navigator_key.h"

#include "app/ui/kit/navigator.h"

namespace kit {

NavigatorKey::NavigatorKey(QObject* parent) : QObject(parent) {}

void NavigatorKey::attach(Navigator* navigator) {
    if (navigator == navigator_) return;
    disconnect(destroyed_);
    navigator_ = navigator;
    if (navigator) {
        destroyed_ = connect(navigator, &QObject::destroyed, this, [this] {
            navigator_.clear();
            emit navigatorChanged(nullptr);
        });
    }
    emit navigatorChanged(navigator);
}

} // namespace kit
