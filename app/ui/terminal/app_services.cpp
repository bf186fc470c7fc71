/*
 * Attaches a services pointer to a widget through a hidden child QObject, which goes away with the
 * widget, and finds it again by walking up from any widget to the nearest ancestor that holds one,
 * or returns null.
 */
#include "app/ui/terminal/app_services.h"

#include <QObject>
#include <QWidget>

namespace {

class ServicesHolder : public QObject {
  public:
    ServicesHolder(AppServicesPtr services, QObject* parent)
        : QObject(parent), services(std::move(services)) {}
    AppServicesPtr services;
};

ServicesHolder* holderOf(const QWidget* w) {
    for (QObject* child : w->children())
        if (auto* h = dynamic_cast<ServicesHolder*>(child)) return h;
    return nullptr;
}

} // namespace

// A repeated call on the same root swaps the pointer in place instead of adding a second holder.
void provideServices(QWidget* root, AppServicesPtr services) {
    if (ServicesHolder* held = holderOf(root)) {
        held->services = std::move(services);
        return;
    }
    new ServicesHolder(std::move(services), root);
}

AppServicesPtr servicesOf(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (ServicesHolder* held = holderOf(w)) return held->services;
    return nullptr;
}
