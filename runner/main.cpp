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
#include "runner/hwkey_bridge.h"
#include "runner/linux/dbus_notifier.h"
#include "runner/linux/portal_color_scheme.h"
#include "runner/linux/xdg_scheme.h"
#include "runner/main_window.h"
#include "runner/push_bridge.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

using namespace nuvrel;

int main(int argc, char** argv) {
    const std::optional<QString> link = runner::linkFromArguments(runner::argumentsFromArgv(argc, argv));
    // One launch of any number at once becomes the instance and keeps its claim until it ends; the others
    // hand their links to it. A running instance is never displaced, since two would write the same files.
    const plugins::InstanceClaim claim = plugins::InstanceClaim::decide(link.value_or(QString()));
    if (claim.outcome() == plugins::InstanceClaim::Outcome::handedOver) return 0;
    if (claim.outcome() == plugins::InstanceClaim::Outcome::noAnswer) {
        std::fprintf(stderr, "nuvrelssh: another instance is running but does not answer\n");
        return 1;
    }

    // Qt gets the program name only.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    // Listening comes first, so that launches waiting for this one are answered as soon as events run.
    auto links = std::make_unique<plugins::SingleInstanceLinks>();
    if (!links->listen())
        std::fprintf(stderr, "nuvrelssh: cannot listen on %s: later launches will not reach this one\n",
                     qUtf8Printable(links->serverName()));
    // Every start points the protocol at the executable that ran last; a failure changes nothing else.
    runner::registerUrlScheme(QCoreApplication::applicationFilePath());

    engine::Engine engine(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")),
                          link ? QStringList{*link} : QStringList{});

    if (link) links->setInitialLink(*link);
    plugins::DeepLinks* linkStream = links.get();

    engine.plugins().registerPlugin<plugins::DeepLinks>(std::move(links));
    engine.plugins().registerPlugin<plugins::FileDrop>(std::make_unique<plugins::WidgetFileDrop>());
    engine.plugins().registerPlugin<plugins::SecureStorage>(std::make_unique<plugins::KeychainStorage>());
    engine.plugins().registerPlugin<plugins::UserVerification>(
        std::make_unique<plugins::NoUserVerification>());
    engine.plugins().registerPlugin<plugins::Share>(std::make_unique<plugins::ClipboardShare>());
    engine.plugins().registerPlugin<plugins::UrlLauncher>(std::make_unique<plugins::DesktopUrlLauncher>());
    // The session bus is reached only when the application follows the desktop's light or dark look.
    engine.plugins().registerPlugin<plugins::ColorScheme>(
        std::make_unique<runner::PortalColorScheme>([] { return QDBusConnection::sessionBus(); }));

    runner::MainWindow window(engine);
    QObject::connect(linkStream, &plugins::DeepLinks::activationRequested, &window,
                     &runner::MainWindow::bringToFront);
    engine.setRootHost(window.rootHost());

    // No TPM here: the channel answers not implemented and the application keeps its software key.
    runner::HardwareKeyBridge::install(engine.messenger(), nullptr);
    // Notices go to the desktop's notification service; a click brings the window back and taps. The
    // session bus is reached at the first notice: start-up never waits on it.
    std::unique_ptr<runner::PushBridge> push;
    auto notifier =
        std::make_unique<runner::DeferredNotifier>([&push]() -> std::unique_ptr<runner::Notifier> {
            return std::make_unique<runner::DbusNotifier>(QDBusConnection::sessionBus(),
                                                          [&push](std::uint64_t n) {
                                                              if (push) push->activated(n);
                                                          });
        });
    push = std::make_unique<runner::PushBridge>(
        engine.messenger(), std::move(notifier),
        runner::PushWindow{[&window] { return window.isActiveWindow() && !window.isMinimized(); },
                           [&window] { window.bringToFront(); }});

    const engine::ModuleLoadResult loaded = engine.loadModule();
    if (!loaded.ok) {
        std::fprintf(stderr, "nuvrelssh: %s\n", qUtf8Printable(loaded.error));
        return 1;
    }
    window.show();
    app.exec();
    push->shutdown(); // before the engine goes
    return 0;
}
