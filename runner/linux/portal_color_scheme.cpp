/*
 * Follows the desktop portal's color-scheme setting. watch opens the bus once, subscribes to
 * SettingChanged, then sends an asynchronous Read. Both paths map the raw value through fromPortal
 * into take, which emits changed only when the scheme differs. changedSinceRead_ lets a signal
 * that arrives before the Read reply win over that reply.
 */
#include "runner/linux/portal_color_scheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace nuvrel::runner {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant holding the value, which older portals wrap once more.
QVariant unwrapped(QVariant value) {
    // Peels at most four nested QDBusVariant layers, so a value that is wrapped twice still yields
    // the plain number.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalColorScheme::PortalColorScheme(Bus bus, QObject* parent) : ColorScheme(parent), bus_(std::move(bus)) {}

plugins::ColorScheme::Scheme PortalColorScheme::fromPortal(const QVariant& value) {
    bool number = false;
    // A non-numeric value gives none; 1 gives dark, 2 gives light, and 0 or 7 give none.
    const uint v = unwrapped(value).toUInt(&number);
    if (!number) return Scheme::none;
    return v == 1 ? Scheme::dark : v == 2 ? Scheme::light : Scheme::none;
}

void PortalColorScheme::watch() {
    // A second call, or a missing bus factory, does nothing, so the connection is made at most
    // once.
    if (connection_ || !bus_) return;
    connection_ = bus_();
    // An unreachable session bus leaves the scheme at none, with no subscription and no Read.
    if (!connection_->isConnected()) return;
    connection_->connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(connection_->asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // The watcher is deleted later, so it outlives this handler.
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError() || changedSinceRead_) return; // no portal, or no such setting: not known
        take(fromPortal(QVariant::fromValue(reply.value())));
    });
}

void PortalColorScheme::onSettingChanged(const QString& changedGroup, const QString& changedKey,
                                         const QDBusVariant& value) {
    if (changedGroup != appearanceGroup || changedKey != colorSchemeKey) return;
    changedSinceRead_ = true;
    take(fromPortal(QVariant::fromValue(value)));
}

void PortalColorScheme::take(Scheme scheme) {
    // An equal value emits nothing, so a Read reply that repeats the current scheme is silent.
    if (scheme == scheme_) return;
    scheme_ = scheme;
    emit changed();
}

} // namespace nuvrel::runner
