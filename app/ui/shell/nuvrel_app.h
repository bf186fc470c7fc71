// The root view: the navigator with the host list as its home, in the theme and language of the settings.
// Applied again in place whenever the settings change (widgets are kept: recreating them would end open
// terminals).
#pragma once

#include <QWidget>

class AppState;
namespace kit {
class Navigator;
class NavigatorKey;
} // namespace kit

class NuvrelApp : public QWidget {
    Q_OBJECT
  public:
    NuvrelApp(AppState& state, kit::NavigatorKey& navKey, QWidget* parent = nullptr);

    kit::Navigator* navigator() const { return navigator_; }
    // Theme, fonts and language from the current settings.
    void applySettings();

  private:
    AppState& state_;
    kit::Navigator* navigator_;
    QString appliedLocale_;
    bool localeApplied_ = false;
};

// Shown instead of the root view when the application state cannot be loaded.
class StartupErrorView : public QWidget {
    Q_OBJECT
  public:
    explicit StartupErrorView(const QString& message, QWidget* parent = nullptr);
};
