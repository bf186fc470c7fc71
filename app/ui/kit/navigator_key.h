// The handle through which code outside the screens (link and push handlers) reaches the navigator,
// owned by the application instead of a global: the current navigator, or none before it exists or
// after it is gone.
#pragma once

#include <QObject>
#include <QPointer>

namespace kit {

class Navigator;

class NavigatorKey : public QObject {
    Q_OBJECT
  public:
    explicit NavigatorKey(QObject* parent = nullptr);

    Navigator* navigator() const { return navigator_.data(); }
    bool hasNavigator() const { return !navigator_.isNull(); }
    // Attaches the navigator that is now shown (nullptr detaches). A destroyed navigator detaches itself.
    void attach(Navigator* navigator);

  signals:
    void navigatorChanged(kit::Navigator* navigator);

  private:
    QPointer<Navigator> navigator_;
    QMetaObject::Connection destroyed_;
};

} // namespace kit
