/*
 * Checks that Engine loads a module library from a folder and calls its entry point with the
 * engine's arguments. The module reaches a plug-in registered before loading, answers on a channel
 * whose native end the test calls, and puts its root view into the host. Plug-ins and the root
 * host must be set before loadModule, because the entry looks them up during loading. Further
 * tests cover each failure message, how a root view waits for and replaces in its host, and how a
 * close handler decides requestClose.
 */
#include "fake_service.h"
#include "platform/engine/engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace nuvrel::engine;

namespace {

// FAKE_MODULES_DIR comes from the build, with one folder per fake module.
QString fakeModuleDir(const char* name) {
    return QStringLiteral(FAKE_MODULES_DIR "/") + QLatin1String(name);
}

} // namespace

TEST(EngineModule, LoadsTheModuleAndSharesRegistryChannelsAndRootWithIt) {
    QStringList events;
    QWidget host;
    {
        Engine engine(fakeModuleDir("engine_fake_module_ok"), {"nuvrel://pair?a=1"});
        // Registered before loading: the module's entry returns 2, a failure, when it finds no
        // FakeService.
        engine.plugins().registerPlugin<FakeService>(std::make_unique<RecordingService>(&events));
        engine.setRootHost(&host);
        EXPECT_EQ(Engine::moduleFileName(), "libapp.so");

        // With no folder given, loading uses the data folder passed to the constructor.
        const ModuleLoadResult loaded = engine.loadModule();
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        // The entry joins the engine's arguments with commas; a single argument appears as it is.
        EXPECT_EQ(events, QStringList{"entered with nuvrel://pair?a=1"});

        // The module's handler answers the native end of the same channel.
        const MethodResult r = QCoro::waitFor(
            engine.nativeChannel(QStringLiteral("test/echo"))->invoke(QStringLiteral("ping"), Value(5)));
        EXPECT_EQ(r.value().stringAt("method"), "ping");
        // find yields a pointer-like result, and a default Value stands in when "args" is absent.
        EXPECT_EQ(r.value().find("args") ? *r.value().find("args") : Value(), Value(5));

        // The host was set before loading, so the module's root view lands inside it.
        auto* root = host.findChild<QLabel*>(QStringLiteral("fakeRoot"));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(engine.rootView(), root);
        EXPECT_EQ(root->text(), "fake root");

        // A second load is refused instead of calling the entry again.
        const ModuleLoadResult again = engine.loadModule();
        EXPECT_FALSE(again.ok);
        EXPECT_TRUE(again.error.contains("already loaded"));
    }
    // The module's objects go before the plug-ins they use.
    EXPECT_EQ(events, QStringList({"entered with nuvrel://pair?a=1", "module object destroyed",
                                   "service destroyed"}));
}

// Each case is one step further along: no file, a file that is not a library, a library without
// the entry, and an entry returning 3.
TEST(EngineModule, ExplainsWhyAModuleCannotRun) {
    QTemporaryDir garbage;
    ASSERT_TRUE(garbage.isValid());
    {
        QFile f(garbage.filePath("libapp.so"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an ELF file");
    }
    QTemporaryDir empty;
    struct Case {
        QString folder;
        QString expected;
    };
    const std::vector<Case> cases = {
        {empty.path(), "application module not found: " + empty.filePath("libapp.so")},
        {garbage.path(), "cannot load the application module " + garbage.filePath("libapp.so")},
        {fakeModuleDir("engine_fake_module_noentry"), "has no entry point nuvrelAppMain"},
        {fakeModuleDir("engine_fake_module_fails"), "failed to start (code 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // The data folder does not exist, so a passing lookup can only have used the explicit
        // folder.
        Engine engine(QStringLiteral("/nonexistent"), {});
        const ModuleLoadResult r =
            engine.loadModule(c.folder); // an explicit folder wins over the data folder
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(c.expected)) << r.error.toStdString();
    }
}

// A view set before any host stays hidden and has no parent. Once the host is set, the view sits
// at index 0 of a zero-margin layout. A replaced view is deleted later, so deferred deletes must
// be flushed before the QPointer goes null.
TEST(EngineRoot, ViewWaitsForItsHostAndIsReplaced) {
    QWidget host;
    Engine engine(QString(), {});
    auto* first = new QLabel("first");
    engine.setRootView(first);
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(first->parentWidget(), nullptr);

    engine.setRootHost(&host);
    host.show();
    EXPECT_EQ(first->parentWidget(), &host);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(host.layout()->indexOf(first), 0);
    EXPECT_EQ(host.layout()->contentsMargins(), QMargins());

    QPointer<QLabel> old(first);
    auto* second = new QLabel("second");
    engine.setRootView(second);
    EXPECT_EQ(engine.rootView(), second);
    EXPECT_TRUE(second->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

// With no handler, requestClose agrees at once. With a handler, its answer is used on each
// request, so the first call gives false and the second gives true.
TEST(EngineRoot, CloseAsksTheApplication) {
    Engine engine(QString(), {});
    EXPECT_FALSE(engine.hasCloseHandler());
    EXPECT_TRUE(QCoro::waitFor(engine.requestClose()));
    int asked = 0;
    engine.setCloseHandler([&asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return asked > 1;
    });
    EXPECT_FALSE(QCoro::waitFor(engine.requestClose()));
    EXPECT_TRUE(QCoro::waitFor(engine.requestClose()));
    EXPECT_EQ(asked, 2);
}
