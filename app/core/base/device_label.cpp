/*
 * Builds the label naming this device, from the fixed platform name.
 */
#include "app/core/base/device_label.h"

#include <QSysInfo>

QString deviceName() {
    return QStringLiteral("Windows");
}

QString sessionDeviceLabel(const QString& hostName) {
    // "  box " gives "Windows · box".
    const QString host = hostName.trimmed();
    if (host.isEmpty()) return deviceName();
    return deviceName() + QStringLiteral(" \u00B7 ") + host;
}

QString sessionDeviceLabel() {
    return sessionDeviceLabel(QSysInfo::machineHostName());
}
