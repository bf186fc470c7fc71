#include "platform/plugins/deep_links.h"

#include <QMetaObject>

namespace nuvrel::plugins {

DeepLinks::DeepLinks(QObject* parent) : QObject(parent) {}

DeepLinks::~DeepLinks() = default;

void DeepLinks::subscribe(QObject* context, Listener listener) {
    connect(this, &DeepLinks::linkReceived, context,
            [listener = std::move(listener)](const QString& link) { listener(link); });
    if (subscribed_) return;
    subscribed_ = true;
    // Later, so that the subscriber has returned and set itself up before the first link arrives.
    QMetaObject::invokeMethod(this, &DeepLinks::flushPending, Qt::QueuedConnection);
}

void DeepLinks::deliver(const QString& link) {
    if (subscribed_ && pending_.empty()) {
        emit linkReceived(link);
        return;
    }
    // Before the first subscriber (or while its backlog is still queued): keep the order.
    pending_.push_back(link);
    while (pending_.size() > static_cast<std::size_t>(maxPendingLinks))
        pending_.pop_front();
}

void DeepLinks::flushPending() {
    while (!pending_.empty()) {
        QString link = std::move(pending_.front());
        pending_.pop_front();
        emit linkReceived(link);
    }
}

} // namespace nuvrel::plugins
