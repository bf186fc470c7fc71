// The application's lifecycle as the lock gate sees it: in the foreground (resumed) or away from the user
// (inactive, hidden, paused). The toolkit's source follows the application state of the window system;
// tests drive their own.
#pragma once

#include <QObject>

enum class LifecycleState { resumed, inactive, hidden, paused };

class AppLifecycle : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    void changed(LifecycleState state);
};

// Changes of QGuiApplication::applicationState.
class ToolkitLifecycle final : public AppLifecycle {
    Q_OBJECT
  public:
    explicit ToolkitLifecycle(QObject* parent = nullptr);
};
