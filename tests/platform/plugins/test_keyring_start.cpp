// Starts of the application against the real keyring on a private session bus, each in a process of its
// own (this program run with "--child"): a start whose keyring does not answer must leave the device
// identity, the PIN and the saved passwords as they are, and write no new device key anywhere.
#include "app/core/lock/pin_lock.h"
#include "app/core/secrets/secret_secure_store.h"
#include "app/core/secrets/secret_store.h"
#include "app/state/app_state.h"
#include "app/ui/lock/lock_gate.h"
#include "app/ui/lock/pin_entry.h"
#include "app/ui/lock/pin_screens.h"
#include "app/ui/shell/app_main.h"
#include "app/ui/shell/nuvrel_app.h"
#include "platform/engine/engine.h"
#include "platform/plugins/linux/keychain_storage.h"
#include "tests/platform/plugins/keyring_session.h"
#include "tests/support/coro_wait.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;
using nuvrel::plugins::KeychainStorage;

namespace {

constexpr const char* pin = "2468";
constexpr const char* password = "pw zażółć";

std::string text(const json& j, const char* key) {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// ---- The child: one start of the application ----

// The real keyring whose reads all answer "nothing stored", as a locked one does when the user cancels
// its unlock prompt; writes go through, as when the user unlocks at a later prompt.
class ReadsAnswerNothing final : public nuvrel::plugins::SecureStorage {
  public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<void> write(QString key, QString value) override { co_await real_.write(key, value); }
    QCoro::Task<void> remove(QString key) override { co_await real_.remove(key); }

  private:
    KeychainStorage real_;
};

// "setup": the first start; saves a server with its password and sets the PIN lock.
// "start": a later start; answers what the user meets: the error screen, or the PIN screen and what the
// right PIN does there, the device key and the stored password. "blind": a start whose keyring reads
// answer nothing.
int runChild(const QString& folder, const QString& mode) {
    nuvrel::engine::Engine engine(folder, {});
    if (mode == "blind")
        engine.plugins().registerPlugin<nuvrel::plugins::SecureStorage>(
            std::make_unique<ReadsAnswerNothing>());
    else
        engine.plugins().registerPlugin<nuvrel::plugins::SecureStorage>(std::make_unique<KeychainStorage>());
    QWidget host;
    host.resize(900, 700);
    engine.setRootHost(&host);
    host.show();
    AppMain::Options options;
    options.folder = folder;
    options.endProcess = [] {};
    AppMain* app = AppMain::start(engine, std::move(options));
    json out;
    if (!QTest::qWaitFor([&] { return engine.rootView() != nullptr; }, 60000)) {
        out["started"] = false;
        out["error"] = "nothing shown";
    } else if (!app->state()) {
        QWidget* view = engine.rootView();
        auto* error = view->findChild<QLabel*>("startupErrorText");
        out["started"] = false;
        out["error"] = error ? error->text().toStdString() : std::string();
        out["retry"] = view->findChild<QPushButton*>("startupRetry") != nullptr;
    } else {
        AppState& state = *app->state();
        out["started"] = true;
        out["publicKey"] = state.devicePublicKey().toStdString();
        if (mode == "setup") {
            auto server = std::make_shared<Host>(QStringList{"127.0.0.1"}, "srv", "me");
            nuvrel::test::wait(state.upsert(server, QString::fromUtf8(password)));
            nuvrel::test::wait(state.pinLock().set(pin, true));
            nuvrel::test::wait(state.settings().update([](AppSettings& s) {
                s.appLock = true;
                s.lockMethod = QStringLiteral("pin");
            }));
        } else {
            LockGate* gate = app->root()->lockGate();
            auto* screen = qobject_cast<PinLockScreen*>(gate->lockScreen());
            if (!gate->isLocked() || !screen) {
                out["pin"] = "no PIN screen";
            } else {
                PinEntry* entry = screen->entry();
                QTest::keyClicks(entry->field(), pin);
                QTest::keyClick(entry->field(), Qt::Key_Return);
                const bool answered = QTest::qWaitFor(
                    [&] { return !gate->isLocked() || (!entry->busy() && entry->errorLabel()->isVisible()); },
                    60000);
                out["pin"] = !answered          ? "no answer"
                             : gate->isLocked() ? entry->errorLabel()->text().toStdString()
                                                : "unlocked";
            }
            if (!state.hosts.empty()) {
                const QString name = QStringLiteral("pw_") + state.hosts.front()->id;
                try {
                    const std::optional<QString> stored = nuvrel::test::wait(state.secrets()->read(name));
                    out["password"] = stored ? stored->toStdString() : "none";
                } catch (const std::exception& e) {
                    out["password"] = std::string("failed: ") + e.what();
                }
            }
        }
    }
    std::printf("%s\n", out.dump().c_str());
    std::fflush(stdout);
    return 0;
}

// ---- The parent ----

// Runs one start in a process of its own; `bus` false starts it with no session bus at all.
json start(const QString& folder, const char* mode, bool bus) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QTemporaryDir nowhere;
    if (!bus) {
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + nowhere.filePath("no-bus"));
        env.insert("XDG_RUNTIME_DIR", nowhere.path());
        env.remove("DISPLAY");
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--child", folder, mode});
    if (!child.waitForFinished(180000)) {
        child.kill();
        child.waitForFinished();
        return {{"started", false}, {"error", "the child did not finish"}};
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const json out = json::parse(lines.last().toStdString(), nullptr, false);
    return out.is_discarded() ? json{{"started", false}, {"error", "no answer"}} : out;
}

std::optional<QString> keyringSeed() {
    KeychainStorage keychain;
    SecureSecretStore store(&keychain);
    return nuvrel::test::wait(store.read("device_key_seed"), 30000);
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Set a PIN and a device key with the keyring; start once without a session bus; start again with it.
TEST(KeyringStart, AStartWithoutTheKeyringKeepsTheDeviceKeyThePinAndThePasswords) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("Nuvrel SSH");

    const json setup = start(folder, "setup", true);
    ASSERT_TRUE(setup.value("started", false)) << setup.dump();
    const std::string publicKey = text(setup, "publicKey");
    ASSERT_FALSE(publicKey.empty());
    const std::optional<QString> seed = keyringSeed();
    ASSERT_TRUE(seed) << "the device key lives in the keyring";
    const QStringList filesBefore = filesIn(folder);
    EXPECT_FALSE(filesBefore.contains("secrets.json")) << filesBefore.join(' ').toStdString();

    const json away = start(folder, "start", false);
    EXPECT_FALSE(away.value("started", true)) << "no start without the keyring: " << away.dump();
    EXPECT_NE(text(away, "error").find("does not answer"), std::string::npos) << away.dump();
    EXPECT_TRUE(away.value("retry", false)) << "the start-up error screen offers to try again";
    EXPECT_EQ(filesIn(folder).join(' ').toStdString(), filesBefore.join(' ').toStdString())
        << "nothing written, no secrets file with a new seed";

    const json back = start(folder, "start", true);
    ASSERT_TRUE(back.value("started", false)) << back.dump();
    EXPECT_EQ(text(back, "publicKey"), publicKey) << "the same device identity";
    EXPECT_EQ(text(back, "pin"), "unlocked") << "the PIN still opens the app";
    EXPECT_EQ(text(back, "password"), password);
    EXPECT_TRUE(keyringSeed() == seed) << "the keyring's seed was never replaced";
    EXPECT_EQ(filesIn(folder).join(' ').toStdString(), filesBefore.join(' ').toStdString());
}

// A keyring that answers "nothing stored" at one start: locked, with nobody there to unlock it, or with
// the user cancelling its prompts for the reads. The start stops on the error screen, asking at most once,
// and the device key stays the one servers trust.
TEST(KeyringStart, AKeyringThatAnswersNothingStopsTheStartAndKeepsTheDeviceKey) {
    const struct {
        const char* name;
        bool lock;        // the login collection locked over the bus, no prompter to unlock it
        const char* mode; // the child's keyring
    } cases[] = {{"locked collection", true, "start"}, {"reads answer nothing", false, "blind"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("Nuvrel SSH");
        const json setup = start(folder, "setup", true);
        ASSERT_TRUE(setup.value("started", false)) << setup.dump();
        const std::string publicKey = text(setup, "publicKey");
        const std::optional<QString> seed = keyringSeed();
        ASSERT_TRUE(seed) << "the device key lives in the keyring";
        const QStringList filesBefore = filesIn(folder);

        if (c.lock) {
            ASSERT_TRUE(keyringtest::lockLogin());
        }
        const int promptsBefore = keyringtest::promptsAsked();
        const json failed = start(folder, c.mode, true);
        const int prompts = keyringtest::promptsAsked() - promptsBefore;
        if (c.lock) {
            ASSERT_TRUE(keyringtest::unlockLogin());
        }
        EXPECT_FALSE(failed.value("started", true)) << "no start with a new device key: " << failed.dump();
        EXPECT_NE(text(failed, "error").find("unlocked, then try again"), std::string::npos) << failed.dump();
        EXPECT_TRUE(failed.value("retry", false)) << "the start-up error screen offers to try again";
        EXPECT_LE(prompts, 1) << "the user is asked to unlock at most once";
        EXPECT_TRUE(keyringSeed() == seed) << "the keyring's seed was never replaced";
        EXPECT_EQ(filesIn(folder).join(' ').toStdString(), filesBefore.join(' ').toStdString());

        const json back = start(folder, "start", true);
        ASSERT_TRUE(back.value("started", false)) << back.dump();
        EXPECT_EQ(text(back, "publicKey"), publicKey) << "the same device identity";
        EXPECT_EQ(text(back, "password"), password);
    }
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 4 && QByteArray(argv[1]) == "--child") {
        QApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (!keyringtest::startKeyring()) {
        std::fprintf(stderr, "cannot start a session bus\n");
        return 1;
    }
    QApplication app(argc, argv);
    if (!keyringtest::keyringOnBus()) {
        std::fprintf(stderr, "gnome-keyring did not appear on the session bus\n");
        keyringtest::stopKeyring();
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    keyringtest::stopKeyring();
    return rc;
}
