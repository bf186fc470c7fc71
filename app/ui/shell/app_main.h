// The application's start-up: the diagnostics log, the toolkit's error reports, loading the state, the
// root view, and the link listener. Called by the module's entry point with the engine the runner made.
#pragma once

#include "app/core/base/damaged_file.h"
#include "app/core/device/device_key_load.h"
#include "app/ui/shell/nuvrel_app.h"
#include "app/ui/terminal/app_services.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace nuvrel::engine {
class Engine;
}
namespace kit {
class NavigatorKey;
}
class AppState;
class AppLifecycle;
class LinkFilter;
class NuvrelApp;

// How the application starts (empty members: the platform's own).
struct AppMainOptions {
    QString folder;                       // the application-support folder; the platform's when empty
    std::function<int64_t()> monotonicUs; // link de-duplication clock; the system's when empty
    // The services handed to the screens; this machine's (window notices, terminal pages) when empty.
    std::shared_ptr<AppServices> services;
    // Made once the root view is shown; MobileUpdater::instance and AppImageIntegration::run when empty.
    std::function<void()> mobileUpdater;
    std::function<QCoro::Task<void>()> desktopIntegration;
    // What the lock gate listens to for time away; the toolkit's application state when null.
    AppLifecycle* lifecycle = nullptr;
    // Ends the process after the lock's reset; QCoreApplication::exit(0) when empty.
    std::function<void()> endProcess;
    // How a busy hardware key is asked again before start-up gives up.
    KeyLoadRetry keyRetry;
};

class AppMain : public QObject {
    Q_OBJECT
  public:
    using Options = AppMainOptions;
    // Starts the application; lives as long as the engine (its parent).
    static AppMain* start(nuvrel::engine::Engine& engine, Options options = {});

    ~AppMain() override;
    static QString defaultSupportFolder();

    AppState* state() const { return state_.get(); }
    NuvrelApp* root() const { return root_; }
    const AppServices& services() const { return *services_; }
    kit::NavigatorKey& navKey() const { return *navKey_; }
    // Incoming link, after the scheme and repeat rule (the deep-link stream calls this).
    void onLink(const QString& link);

  signals:
    void started();                  // the root view is shown
    void failed(const QString& why); // the state could not be loaded
    void linkRouted(const QString& link);

  private:
    AppMain(nuvrel::engine::Engine& engine, Options options);
    void run();
    void listenForLinks();
    void listenForTaps();
    void handUpdaterItsHooks();
    // What the error screen offers for the file that stopped the start; nothing for other failures.
    StartupErrorOffer keepAsideOffer(std::exception_ptr error);

    nuvrel::engine::Engine& engine_;
    Options options_;
    std::unique_ptr<AppState> state_;
    std::shared_ptr<AppServices> services_;
    kit::NavigatorKey* navKey_;
    std::unique_ptr<LinkFilter> links_;
    NuvrelApp* root_ = nullptr;
    std::vector<SetAsideFile> keptAside_; // kept aside at the user's choice, told once the state loads
};
