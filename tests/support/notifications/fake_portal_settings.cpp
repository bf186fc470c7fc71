/*
 * Serves the portal's Settings interface at the portal's object path and service name, answering
 * only the appearance group's colour-scheme key and counting every Read. switchTo() stores a new
 * scheme for later reads and announces it with SettingChanged; changeAccent() only announces
 * another key of the same group.
 */
#include "tests/support/notifications/fake_portal_settings.h"

#include <QDBusMessage>

namespace {
const QString appearance = QStringLiteral("org.freedesktop.appearance");
} // namespace

FakePortalSettings::FakePortalSettings(QDBusConnection bus, uint scheme)
    : bus_(std::move(bus)), scheme_(scheme) {
    // registered() is true only when both the object and the service name were taken; the && skips
    // requesting the name when exporting the object failed.
    registered_ = bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

QDBusVariant FakePortalSettings::Read(const QString& group, const QString& key) {
    ++reads;
    if (group != appearance || key != QLatin1String("color-scheme")) {
        // Once QDBusContext has sent an error reply, the caller gets that error and not the empty
        // value returned below.
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("no such setting"));
        return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
}

void FakePortalSettings::switchTo(uint scheme) {
    // The scheme is stored before the signal, so a Read made in answer to it already sees the new
    // value.
    scheme_ = scheme;
    emit SettingChanged(appearance, QStringLiteral("color-scheme"), QDBusVariant(scheme));
}

void FakePortalSettings::changeAccent() {
    emit SettingChanged(appearance, QStringLiteral("accent-color"), QDBusVariant(uint(1)));
}
