// KeychainStorage against a real Secret Service: a private session bus with gnome-keyring on it, started
// here before anything in the process touches D-Bus, and stopped at the end.
#include "platform/plugins/linux/keychain_storage.h"
#include "tests/platform/plugins/keyring_session.h"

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

using keyringtest::keyringOnBus;
using keyringtest::startKeyring;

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
    keyringtest::stop(keyringtest::session().keyring);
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
        keyringtest::stopKeyring();
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    keyringtest::stopKeyring();
    return rc;
}
