// FakeNotifications: org.freedesktop.Notifications on its own connection to a bus. It records every
// notice shown and plays the user's click (ActionInvoked with "default").
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Shown {
        uint id;
        QString app;
        QString summary;
        QString body;
        QStringList actions;
    };

    // Takes the service's name on `bus`; registered() is false when that failed.
    explicit FakeNotifications(QDBusConnection bus,
                               QStringList capabilities = {"body", "actions", "body-markup"});
    bool registered() const { return registered_; }

    std::vector<Shown> shown;
    std::vector<uint> closed; // the notices the application took away
    void click(uint id) { emit ActionInvoked(id, QStringLiteral("default")); }

  public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities() { return capabilities_; }
    void CloseNotification(uint id) { closed.push_back(id); }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

  signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

  private:
    QDBusConnection bus_;
    QStringList capabilities_;
    bool registered_ = false;
    uint next_ = 100;
};
