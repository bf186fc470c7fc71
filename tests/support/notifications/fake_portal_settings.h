// FakePortalSettings: the desktop portal's org.freedesktop.portal.Settings on its own connection to a bus,
// holding the appearance's colour scheme. Read answers it wrapped in one more variant, as the portal
// does; switchTo() plays the user's switch of the desktop (SettingChanged). Other settings are not found.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>

class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
  public:
    // 0 no preference, 1 dark, 2 light. registered() is false when the service's name was not taken.
    FakePortalSettings(QDBusConnection bus, uint scheme);
    bool registered() const { return registered_; }
    int reads = 0;

    void switchTo(uint scheme);
    // Another setting of the same group changes.
    void changeAccent();

  public slots:
    QDBusVariant Read(const QString& group, const QString& key);

  signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    QDBusConnection bus_;
    uint scheme_;
    bool registered_ = false;
};
