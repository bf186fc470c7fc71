/*
 * Stands in for the desktop notification service on the given D-Bus connection, exporting its
 * slots and signals at the standard object path and service name. registered_ is true only when
 * both registrations succeed. Each Notify call is recorded in shown under an id that rises by one
 * per call and is also returned to the caller.
 */
#include "tests/support/notifications/fake_notifications.h"

FakeNotifications::FakeNotifications(QDBusConnection bus, QStringList capabilities)
    : bus_(std::move(bus)), capabilities_(std::move(capabilities)) {
    registered_ = bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotifications::Notify(const QString& appName, uint, const QString&, const QString& summary,
                               const QString& body, const QStringList& actions, const QVariantMap&, int) {
    shown.push_back({next_, appName, summary, body, actions});
    return next_++;
}

QString FakeNotifications::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake notifications");
}
