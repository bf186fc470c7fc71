// A stand-in application module for the two-process tests. It writes what reaches it, one line each,
// to the file named by NUVREL_TEST_LOG; the link "nuvrel://quit" ends the program.
#include "platform/engine/engine.h"
#include "platform/plugins/deep_links.h"
#include "platform/plugins/file_drop.h"
#include "platform/plugins/secure_storage.h"
#include "platform/plugins/share.h"
#include "platform/plugins/url_launcher.h"
#include "platform/plugins/user_verification.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>

using namespace nuvrel;

namespace {

// Opens and appends for each line, so lines from different moments land in order; an unset
// variable or a failed open loses the line silently.
void note(const QString& line) {
    QFile f(qEnvironmentVariable("NUVREL_TEST_LOG"));
    if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}

// Invokes the hwkey channel's "load" with alias "device", then the push channel's "token", and
// logs each answer's debug text, so the log shows how the host answered both.
QCoro::Task<void> probeChannels(engine::Engine* engine) {
    engine::ValueMap args;
    args[QStringLiteral("alias")] = engine::Value("device");
    const auto load = co_await engine->appChannel(QStringLiteral("nuvrelid/hwkey"))
                          ->invoke(QStringLiteral("load"), engine::Value(args));
    note(QStringLiteral("hwkey load ") + load.debugText());
    const auto token =
        co_await engine->appChannel(QStringLiteral("nuvrelid/push"))->invoke(QStringLiteral("token"));
    note(QStringLiteral("push token ") + token.debugText());
}

// Counts which of the six plugins the engine provides, from 0 to 6.
int pluginCount(engine::Engine* e) {
    return int(e->plugin<plugins::DeepLinks>() != nullptr) + int(e->plugin<plugins::FileDrop>() != nullptr) +
           int(e->plugin<plugins::SecureStorage>() != nullptr) +
           int(e->plugin<plugins::UserVerification>() != nullptr) +
           int(e->plugin<plugins::Share>() != nullptr) + int(e->plugin<plugins::UrlLauncher>() != nullptr);
}

void subscribe(engine::Engine* engine, plugins::DeepLinks* links) {
    links->subscribe(engine, [](const QString& link) {
        note(QStringLiteral("link ") + link);
        // The quit is queued with a zero-delay timer, so it runs after this callback has returned.
        if (link == QLatin1String("nuvrel://quit")) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    note(QStringLiteral("ready"));
}

} // namespace

NUVREL_APP_ENTRY int nuvrelAppMain(engine::Engine* engine) {
    auto* links = engine->plugin<plugins::DeepLinks>();
    // Without DeepLinks the module returns 4 before it writes any log line.
    if (!links) return 4;
    note(QStringLiteral("plugins %1").arg(pluginCount(engine)));
    engine->setRootView(new QLabel(QStringLiteral("fake app")));
    QObject::connect(links, &plugins::DeepLinks::activationRequested, engine,
                     [] { note(QStringLiteral("activated")); });
    probeChannels(engine);
    // Subscribe a moment later, as the real module does after loading its state: the start link waits.
    QTimer::singleShot(300, engine, [engine, links] { subscribe(engine, links); });
    return 0;
}
