// KeychainStorage against a real Secret Service: a private session bus with gnome-keyring on it, started
// here before anything in the process touches D-Bus, and stopped at the end.
#include "platform/plugins/linux/keychain_storage.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using nuvrel::plugins::KeychainStorage;
using nuvrel::plugins::SecureStorageError;
using namespace std::chrono_literals;

namespace {

struct Service {
    pid_t pid = -1;
};

// Starts argv with extra environment; stdinText (may be empty) is written to its standard input.
Service start(const std::vector<std::string>& argv,
              const std::vector<std::pair<std::string, std::string>>& env, const std::string& stdinText) {
    int in[2];
    if (::pipe(in) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0); // its own group: gnome-keyring signals its whole group when it ends
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
        for (const auto& [k, v] : env)
            ::setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    if (!stdinText.empty()) (void)!::write(in[1], stdinText.data(), stdinText.size());
    ::close(in[1]);
    return {pid};
}

void stop(Service& s) {
    if (s.pid <= 0) return;
    ::kill(s.pid, SIGTERM);
    ::waitpid(s.pid, nullptr, 0);
    s.pid = -1;
}

QTemporaryDir* scratch = nullptr;
Service bus, keyring;

bool startKeyring() {
    scratch = new QTemporaryDir;
    const std::string dir = scratch->path().toStdString();
    const std::string socket = dir + "/bus";
    const std::string address = "unix:path=" + socket;
    // A session bus without service activation: once the keyring is stopped nothing restarts it.
    QFile config(QString::fromStdString(dir + "/bus.conf"));
    if (!config.open(QIODevice::WriteOnly)) return false;
    config.write(("<busconfig><type>session</type><listen>" + address +
                  "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                  "eavesdrop=\"true\"/>"
                  "<allow receive_sender=\"*\"/><allow user=\"*\"/>"
                  "<allow own=\"*\"/></policy></busconfig>")
                     .c_str());
    config.close();
    bus = start({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + dir + "/bus.conf"}, {}, "");
    QDeadlineTimer deadline(10s);
    while (!QFile::exists(QString::fromStdString(socket)) && !deadline.hasExpired())
        QThread::msleep(20);
    if (!QFile::exists(QString::fromStdString(socket))) return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    ::mkdir((dir + "/run").c_str(), 0700);
    keyring = start({"gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground"},
                    {{"HOME", dir}, {"XDG_DATA_HOME", dir + "/data"}, {"XDG_RUNTIME_DIR", dir + "/run"}},
                    "test-password");
    return keyring.pid > 0;
}

bool keyringOnBus() {
    QDeadlineTimer deadline(15s);
    while (!deadline.hasExpired()) {
        auto* iface = QDBusConnection::sessionBus().interface();
        if (iface && iface->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value())
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Awaits a task within a bound, so that a keychain that never answers fails the test instead of hanging.
template <typename T> T within(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        loop.quit();
    };
    auto t = runner();
    QTimer::singleShot(20s, &loop, &QEventLoop::quit);
    if (!result && !error) loop.exec();
    if (error) std::rethrow_exception(error);
    if (!result) throw std::runtime_error("the keychain did not answer in time");
    return *result;
}

QCoro::Task<bool> done(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return true;
}

} // namespace

TEST(KeychainStorage, WritesReadsAndRemovesSecrets) {
    KeychainStorage store;
    const QString key = QStringLiteral("pw_0123456789abcdef");
    EXPECT_EQ(within(store.read(key)), std::nullopt);
    EXPECT_TRUE(within(done(store.write(key, QString::fromUtf8("zażółć gęślą jaźń \"quoted\"")))));
    EXPECT_EQ(within(store.read(key)), QString::fromUtf8("zażółć gęślą jaźń \"quoted\""));
    EXPECT_TRUE(within(done(store.write(key, QStringLiteral("second")))));
    EXPECT_EQ(within(store.read(key)), QStringLiteral("second"));

    // Another service name does not see it.
    KeychainStorage other(QStringLiteral("Some other program"));
    EXPECT_EQ(within(other.read(key)), std::nullopt);

    EXPECT_TRUE(within(done(store.remove(key))));
    EXPECT_EQ(within(store.read(key)), std::nullopt);
    EXPECT_TRUE(within(done(store.remove(key)))) << "removing a missing key is not an error";
}

TEST(KeychainStorage, LongValuesSurvive) {
    KeychainStorage store;
    const QString value(20000, QLatin1Char('k'));
    EXPECT_TRUE(within(done(store.write(QStringLiteral("ikey_long"), value))));
    EXPECT_EQ(within(store.read(QStringLiteral("ikey_long"))), value);
}

// Last: it stops the keyring for good. (Not the bus: a process whose session bus goes away is ended by
// GLib, as on any desktop.)
TEST(KeychainStorage, FailsWithTheKeychainsTextWhenTheServiceIsGone) {
    stop(keyring);
    KeychainStorage store;
    try {
        (void)within(store.read(QStringLiteral("device_key_seed")));
        FAIL() << "read succeeded without a keychain";
    } catch (const SecureStorageError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("secure storage read: ")) << e.what();
        EXPECT_GT(std::strlen(e.what()), std::strlen("secure storage read: ")) << "no text from the keychain";
    }
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    if (!startKeyring()) {
        std::fprintf(stderr, "cannot start a session bus\n");
        return 1;
    }
    QApplication app(argc, argv);
    if (!keyringOnBus()) {
        std::fprintf(stderr, "gnome-keyring did not appear on the session bus\n");
        stop(keyring);
        stop(bus);
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    stop(keyring);
    stop(bus);
    delete scratch;
    return rc;
}
