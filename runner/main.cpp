// nuvrelssh: hands the launch to a running instance, or opens the window, registers the plug-ins and
// channels, loads the application module from the data folder and runs the event loop.
// Exit codes: 0 after the window closed or when another instance took the launch; 1 when the
// application module cannot be loaded or started.
#include "platform/engine/engine.h"
#include "platform/plugins/linux/keychain_storage.h"
#include "platform/plugins/linux/platform_services.h"
#include "platform/plugins/linux/single_instance_links.h"
#include "platform/plugins/linux/widget_file_drop.h"
#include "runner/arguments.h"
#include "runner/linux/hwkey_stand_in.h"
#include "runner/linux/push_stand_in.h"
#include "runner/main_window.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

using namespace nuvrel;

int main(int argc, char** argv) {
    const std::optional<QString> link = runner::linkFromArguments(runner::argumentsFromArgv(argc, argv));
    if (plugins::SingleInstanceLinks::handOff(link.value_or(QString()))) return 0;

    // Qt gets the program name only.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    engine::Engine engine(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")),
                          link ? QStringList{*link} : QStringList{});

    auto links = std::make_unique<plugins::SingleInstanceLinks>();
    links->listen();
    if (link) links->setInitialLink(*link);
    plugins::DeepLinks* linkStream = links.get();

    engine.plugins().registerPlugin<plugins::DeepLinks>(std::move(links));
    engine.plugins().registerPlugin<plugins::FileDrop>(std::make_unique<plugins::WidgetFileDrop>());
    engine.plugins().registerPlugin<plugins::SecureStorage>(std::make_unique<plugins::KeychainStorage>());
    engine.plugins().registerPlugin<plugins::UserVerification>(
        std::make_unique<plugins::NoUserVerification>());
    engine.plugins().registerPlugin<plugins::Share>(std::make_unique<plugins::ClipboardShare>());
    engine.plugins().registerPlugin<plugins::UrlLauncher>(std::make_unique<plugins::DesktopUrlLauncher>());

    runner::MainWindow window(engine);
    QObject::connect(linkStream, &plugins::DeepLinks::activationRequested, &window,
                     &runner::MainWindow::bringToFront);
    engine.setRootHost(window.rootHost());

    runner::installHardwareKeyStandIn(engine.messenger());
    runner::installPushStandIn(engine.messenger(),
                               [&window] { return window.isActiveWindow() && !window.isMinimized(); });

    const engine::ModuleLoadResult loaded = engine.loadModule();
    if (!loaded.ok) {
        std::fprintf(stderr, "nuvrelssh: %s\n", qUtf8Printable(loaded.error));
        return 1;
    }
    window.show();
    app.exec();
    return 0;
}
