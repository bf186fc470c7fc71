// The root view: the navigator with the host list as its home, in the theme and language of the settings.
// Applied again in place whenever the settings change (widgets are kept: recreating them would end open
// terminals).
#pragma once

#include "app/ui/lock/lock_gate.h"

#include <QWidget>
#include <chrono>
#include <functional>

class AppSettings;
class QVBoxLayout;
class AppState;
class QPixmap;
namespace kit {
class Navigator;
class NavigatorKey;
} // namespace kit
namespace nuvrel::plugins {
class ColorScheme;
}

struct NuvrelAppOptions {
    LockGateOptions gate;
    // Ends the process after the lock's reset; QCoreApplication::exit(0) when empty.
    std::function<void()> endProcess;
    // The desktop's light or dark look, which the "system" theme follows while the application runs;
    // without it the look the toolkit reported at start is kept.
    nuvrel::plugins::ColorScheme* colorScheme = nullptr;
};

class NuvrelApp : public QWidget {
    Q_OBJECT
  public:
    using Options = NuvrelAppOptions;
    NuvrelApp(AppState& state, kit::NavigatorKey& navKey, Options options = {}, QWidget* parent = nullptr);

    kit::Navigator* navigator() const { return navigator_; }
    LockGate* lockGate() const { return gate_; }
    // Theme, fonts and language from the current settings. A new theme replaces the old one at once and
    // the picture of the old one fades out over it.
    void applySettings();
    static constexpr std::chrono::milliseconds themeFadeDuration{200};

  private:
    void fadeOut(const QPixmap& old);
    AppState& state_;
    nuvrel::plugins::ColorScheme* colorScheme_;
    kit::Navigator* navigator_;
    LockGate* gate_;
    QString appliedLocale_;
    bool localeApplied_ = false;
};

// The language and theme of `settings` on the whole application, as the root view applies them; for what
// is shown before it (the start-up error screen).
void applyStartupLook(const AppSettings& settings, nuvrel::plugins::ColorScheme* desktop);

// A file that stops every start, and the way past it: kept aside under another name, and the app started
// without it.
struct StartupErrorOffer {
    QString file;  // the file (or the folder in its place)
    QString aside; // the name it is kept under, beside it
    bool holdsDeviceKey = false;
    std::function<void()> keepAside; // empty: nothing is offered
};

// Shown instead of the root view when the application state cannot be loaded; "Try again" starts the
// load once more (the view is replaced by what that load shows). With an offer, the user may keep the file
// that stops the start aside and start without it, once asked what that costs.
class StartupErrorView : public QWidget {
    Q_OBJECT
  public:
    explicit StartupErrorView(const QString& message, std::function<void()> retry = {},
                              StartupErrorOffer offer = {}, QWidget* parent = nullptr);

  private:
    void addOffer(QWidget* column, QVBoxLayout* layout, QWidget* retry, StartupErrorOffer offer);
};
