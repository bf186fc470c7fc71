// A dbus-daemon of the test's own (never the user's session bus), ended with the object.
#pragma once

#include <QProcess>
#include <QString>

class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    // Empty when the daemon could not be started; reason() says why.
    const QString& address() const { return address_; }
    const QString& reason() const { return reason_; }

  private:
    QProcess daemon_;
    QString address_;
    QString reason_;
};
