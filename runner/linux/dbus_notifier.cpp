/*
 * Sends notices to the freedesktop Notifications service and maps its ids back to the caller's
 * notice numbers. The constructor subscribes to ActionInvoked and asks GetCapabilities
 * asynchronously. show records the id in notices_ once the Notify reply arrives. withdraw closes a
 * known id, or else parks the notice in withdrawn_ so that the late reply is closed rather than
 * recorded. Both containers are capped at remembered entries.
 */
#include "runner/linux/dbus_notifier.h"

#include "runner/notice_text.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace nuvrel::runner {

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsInterface,
                                          method);
}

} // namespace

DbusNotifier::DbusNotifier(QDBusConnection bus, Clicked clicked, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), clicked_(std::move(clicked)) {
    // Subscribed before any Notify is sent, so a click on the very first notice already reaches
    // onActionInvoked.
    bus_.connect(notificationsService, notificationsPath, notificationsInterface,
                 QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QStringList> reply = *w;
        // An error reply leaves markup_ false, so bodies stay plain; capabilitiesKnown_ turns true
        // either way.
        if (!reply.isError()) markup_ = reply.value().contains(QStringLiteral("body-markup"));
        capabilitiesKnown_ = true;
        w->deleteLater();
    });
}

void DbusNotifier::show(const QString& title, const QString& body, std::uint64_t notice) {
    QDBusMessage m = call(QStringLiteral("Notify"));
    const QString shownBody = markup_ ? QString::fromStdU16String(xmlEscape(body.toStdU16String())) : body;
    // In order: application name, replaces-id 0 (a new notice), no icon, summary, body, actions as
    // key/label pairs, no hints, and timeout -1, the service's own default.
    m << QStringLiteral("Nuvrel SSH") << uint(0) << QString() << title << shownBody
      << QStringList{QStringLiteral("default"), QStringLiteral("Nuvrel SSH")} << QVariantMap() << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(m), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notice](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isError()) return; // silent, as every notice failure
        // withdraw came before this reply: the id is closed now and never recorded, so no click on
        // it can be reported.
        if (withdrawn_.erase(notice) > 0) {
            close(reply.value());
            return;
        }
        notices_[reply.value()] = notice;
        // Past the cap, the entry with the smallest notice number goes: the 65th entry evicts the
        // lowest one still held.
        while (notices_.size() > std::size_t(remembered))
            notices_.erase(
                std::min_element(notices_.begin(), notices_.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; }));
    });
}

void DbusNotifier::withdraw(std::uint64_t notice) {
    for (auto it = notices_.begin(); it != notices_.end(); ++it)
        if (it->second == notice) {
            const uint id = it->first;
            notices_.erase(it);
            close(id);
            return;
        }
    withdrawn_.insert(notice); // its id is still on the way
    // std::set keeps ascending order, so the smallest notice numbers are dropped first.
    while (withdrawn_.size() > std::size_t(remembered))
        withdrawn_.erase(withdrawn_.begin());
}

void DbusNotifier::close(uint id) {
    QDBusMessage m = call(QStringLiteral("CloseNotification"));
    m << id;
    bus_.asyncCall(m); // not waited for: a service that hangs never blocks the window
}

void DbusNotifier::onActionInvoked(uint id, const QString& action) {
    if (action != QLatin1String("default")) return;
    // Ids that were evicted, or that belong to other applications, are ignored.
    const auto it = notices_.find(id);
    if (it != notices_.end() && clicked_) clicked_(it->second);
}

} // namespace nuvrel::runner
