/*
 * Wraps one child widget with no margins and repaints the child each time the mobile updater
 * reports a change. The connection uses the child as its context, so it ends when the child is
 * destroyed.
 */
#include "app/ui/update/store_update_gate.h"

#include "app/core/update/mobile_updater.h"

#include <QVBoxLayout>

StoreUpdateGate::StoreUpdateGate(MobileUpdater& updater, QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("storeUpdateGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
    connect(&updater, &MobileUpdater::changed, child_, [this] { child_->update(); });
}
