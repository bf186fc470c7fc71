// Engine: what the runner hands the application module. One per process, made by the runner (tests
// make their own); reached only through the pointer given to the module's entry point, never as a
// global. It owns the channels and the plug-ins, knows the data folder, places the application's root
// view in the main window, and loads the module.
//
// The module exports its entry point with
//   NUVREL_APP_ENTRY int nuvrelAppMain(nuvrel::engine::Engine* engine) { ...; return 0; }
// returning 0 when it started, anything else when it cannot run.
#pragma once

#include "platform/engine/export.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class QLibrary;

#if defined(_WIN32)
#define NUVREL_APP_ENTRY extern "C" __declspec(dllexport)
#else
#define NUVREL_APP_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace nuvrel::engine {

class Engine;
using AppEntryPoint = int (*)(Engine*);
inline constexpr char appEntrySymbol[] = "nuvrelAppMain";

struct ModuleLoadResult {
    bool ok = false;
    QString error; // why the module could not be loaded or started; empty when ok
};

// QObject so that the module can parent its long-lived objects to it: they are destroyed first when
// the engine goes, while the channels and plug-ins still exist.
class NUVREL_ENGINE_EXPORT Engine : public QObject {
    Q_OBJECT
  public:
    Engine(QString dataFolder, QStringList arguments, QObject* parent = nullptr);
    ~Engine() override;

    const QString& dataFolder() const { return dataFolder_; }
    const QStringList& arguments() const { return arguments_; }

    Messenger& messenger() { return *messenger_; }
    MethodChannel* appChannel(const QString& name) { return messenger_->appEnd(name); }
    MethodChannel* nativeChannel(const QString& name) { return messenger_->nativeEnd(name); }

    PluginRegistry& plugins() { return plugins_; }
    template <typename T> T* plugin() const { return plugins_.plugin<T>(); }

    // The runner gives the main window's central area; the application puts its root view there.
    void setRootHost(QWidget* host);
    QWidget* rootHost() const;
    // Places view in the root host, filling it, and takes ownership; an earlier root view is deleted.
    // Without a root host the view is kept hidden until one is set.
    void setRootView(QWidget* view);
    QWidget* rootView() const;

    // Closing the window asks this first (the application may refuse, e.g. several open tabs).
    // Without a handler the window closes.
    using CloseHandler = std::function<QCoro::Task<bool>()>;
    void setCloseHandler(CloseHandler handler) { closeHandler_ = std::move(handler); }
    bool hasCloseHandler() const { return static_cast<bool>(closeHandler_); }
    QCoro::Task<bool> requestClose();

    // "libapp.so" here, "app.dll" on Windows.
    static QString moduleFileName();
    // Loads the module from folder (the data folder when empty) and calls its entry point. The library
    // stays loaded until the process ends: its code backs live widgets. One module per engine.
    ModuleLoadResult loadModule(const QString& folder = {});

  private:
    void attachRootView();

    QString dataFolder_;
    QStringList arguments_;
    std::unique_ptr<Messenger> messenger_;
    PluginRegistry plugins_;
    struct Roots; // the host and view, watched so that a deleted widget reads as none
    std::unique_ptr<Roots> roots_;
    CloseHandler closeHandler_;
    std::unique_ptr<QLibrary> module_;
};

} // namespace nuvrel::engine
