// How this device is named toward servers, phones and browsers.
#pragma once

#include <QString>

// "Windows": the platform's name.
QString deviceName();
// deviceName, " · " and the computer's network host name; deviceName alone when there is no host name.
QString sessionDeviceLabel();
QString sessionDeviceLabel(const QString& hostName);
