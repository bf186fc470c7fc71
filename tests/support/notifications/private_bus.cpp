/*
 * Starts a dbus-daemon in the foreground and takes its address from the first line it prints;
 * --print-address=1 sends it to standard output, which QProcess captures. Each wait is limited to
 * ten seconds.
 */
#include "tests/support/notifications/private_bus.h"

PrivateBus::PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000)) {
        reason_ = QStringLiteral("dbus-daemon did not start");
        return;
    }
    // The line is read only once it is complete, so a partly printed address is never taken.
    while (!daemon_.canReadLine())
        if (!daemon_.waitForReadyRead(10000)) {
            reason_ = QStringLiteral("dbus-daemon printed no address");
            return;
        }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.kill();
    daemon_.waitForFinished(10000);
}
