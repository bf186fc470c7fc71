/*
 * Holds what the application module needs: the data folder, the arguments, the messenger, the
 * plug-ins, and the root host and view. The host and view are tracked through QPointers, so a
 * deleted widget reads as null. setRootHost() and setRootView() may come in either order, and both
 * finish in attachRootView(), which parents, lays out and shows the view once both exist.
 * loadModule() loads the library, resolves the entry symbol and calls it with this engine.
 */
#include "platform/engine/engine.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace nuvrel::engine {

struct Engine::Roots {
    QPointer<QWidget> host;
    QPointer<QWidget> view;
};

Engine::Engine(QString dataFolder, QStringList arguments, QObject* parent)
    : QObject(parent), dataFolder_(std::move(dataFolder)), arguments_(std::move(arguments)),
      messenger_(std::make_unique<Messenger>()), roots_(std::make_unique<Roots>()) {}

QWidget* Engine::rootHost() const {
    return roots_->host;
}

QWidget* Engine::rootView() const {
    return roots_->view;
}

Engine::~Engine() {
    // The module's objects go first, while the plug-ins and channels they use still exist.
    delete roots_->view.data();
    // Children are deleted one by one, and the list is read again each time, because deleting one
    // child may already delete others.
    while (!children().isEmpty())
        delete children().first();
}

void Engine::setRootHost(QWidget* host) {
    roots_->host = host;
    // An existing layout is kept; a new one has no margins or spacing, so the view fills the host.
    if (host && !host->layout()) {
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    attachRootView();
}

void Engine::setRootView(QWidget* view) {
    if (roots_->view == view) return;
    if (roots_->view) {
        roots_->view->hide();
        // Deferred deletion lets code still running inside the old view return before the widget
        // is freed.
        roots_->view->deleteLater();
    }
    roots_->view = view;
    // Hidden so that a parentless view is not shown on its own before a host arrives.
    if (view && !roots_->host) view->hide();
    attachRootView();
}

void Engine::attachRootView() {
    if (!roots_->host || !roots_->view) return;
    if (roots_->view->parentWidget() != roots_->host) roots_->view->setParent(roots_->host);
    if (auto* layout = roots_->host->layout(); layout && layout->indexOf(roots_->view) < 0)
        layout->addWidget(roots_->view);
    roots_->view->show();
}

QCoro::Task<bool> Engine::requestClose() {
    if (!closeHandler_) co_return true;
    // A copy keeps the handler alive across the await, even if setCloseHandler replaces it in the
    // meantime.
    CloseHandler handler = closeHandler_;
    co_return co_await handler();
}

QString Engine::moduleFileName() {
#if defined(_WIN32)
    return QStringLiteral("app.dll");
#else
    return QStringLiteral("libapp.so");
#endif
}

ModuleLoadResult Engine::loadModule(const QString& folder) {
    if (module_) return {false, QStringLiteral("an application module is already loaded")};
    const QString dir = folder.isEmpty() ? dataFolder_ : folder;
    const QString path = QDir(dir).absoluteFilePath(moduleFileName());
    if (!QFileInfo(path).isFile())
        return {false, QStringLiteral("application module not found: %1").arg(path)};

    auto lib = std::make_unique<QLibrary>(path);
    // Keep the module resident: its code backs widgets and objects that live until the process ends.
    lib->setLoadHints(QLibrary::PreventUnloadHint);
    if (!lib->load())
        return {false,
                QStringLiteral("cannot load the application module %1: %2").arg(path, lib->errorString())};
    auto entry = reinterpret_cast<AppEntryPoint>(lib->resolve(appEntrySymbol));
    if (!entry)
        return {false, QStringLiteral("the application module %1 has no entry point %2")
                           .arg(path, QString::fromLatin1(appEntrySymbol))};
    // Stored before the entry point runs, so even a failed start counts as the engine's one module
    // and later calls are refused.
    module_ = std::move(lib);
    const int code = entry(this);
    if (code != 0)
        return {false,
                QStringLiteral("the application module %1 failed to start (code %2)").arg(path).arg(code)};
    return {true, {}};
}

} // namespace nuvrel::engine
