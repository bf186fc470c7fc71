// Secrets kept in "secrets.json" while the keyring was away move into the real keyring (on the private
// session bus that test_keychain_storage.cpp starts) at the next start, and a keyring that fails part-way
// leaves the file exactly as it was. Runs before the keychain tests that stop the keyring.
#include "app/core/secrets/secret_file_store.h"
#include "app/core/secrets/secret_secure_store.h"
#include "app/core/secrets/secret_select.h"
#include "platform/async/wake.h"
#include "platform/plugins/linux/keychain_storage.h"

#include "tests/support/coro_wait.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using nuvrel::plugins::KeychainStorage;
using nuvrel::plugins::SecureStorage;

namespace {

// The real keyring, refusing writes once `writesLeft` reaches zero.
class FailingLater final : public SecureStorage {
  public:
    explicit FailingLater(SecureStorage& real, int writesLeft) : real_(real), writesLeft_(writesLeft) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await real_.read(key); }
    QCoro::Task<void> write(QString key, QString value) override {
        if (writesLeft_-- <= 0) throw nuvrel::plugins::SecureStorageError("secure storage write: cut off");
        co_await real_.write(key, value);
    }
    QCoro::Task<void> remove(QString key) override { co_await real_.remove(key); }

  private:
    SecureStorage& real_;
    int writesLeft_;
};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A probe limit that never runs out; its wake goes with the test, so nothing is left waiting.
struct NoLimit {
    std::shared_ptr<nuvrel::async::Wake> wake = std::make_shared<nuvrel::async::Wake>();
    Deadline deadline() {
        return [w = wake] { return w; };
    }
};

const QString longKey = QString(6000, QLatin1Char('k')) + QStringLiteral("\n-----END-----\n");

// The file as the file store writes it while the keyring is away.
QString writeFileSecrets(const QTemporaryDir& dir) {
    FileSecretStore file(dir.filePath("secrets.json"));
    nuvrel::test::wait(file.write("pw_0011223344556677", QString::fromUtf8("zażółć \"gęślą\" \\ jaźń")));
    nuvrel::test::wait(file.write("ikey_8899aabbccddeeff", longKey));
    nuvrel::test::wait(file.write("device_key_seed", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
    return dir.filePath("secrets.json");
}

} // namespace

TEST(KeychainSecretsMove, FileWrittenWhileTheKeyringWasAwayMovesIntoItAtTheNextStart) {
    QTemporaryDir dir;
    const QString path = writeFileSecrets(dir);
    KeychainStorage keychain;
    NoLimit limit;
    auto store = nuvrel::test::wait(secretStore(dir.path(), &keychain, limit.deadline()), 30000);
    ASSERT_NE(dynamic_cast<SecureSecretStore*>(store.get()), nullptr);
    EXPECT_FALSE(QFileInfo::exists(path)) << "no file left";

    // Byte-identical, read through a store made afresh over the keyring.
    KeychainStorage again;
    SecureSecretStore fresh(&again);
    EXPECT_EQ(nuvrel::test::wait(fresh.read("pw_0011223344556677")),
              QString::fromUtf8("zażółć \"gęślą\" \\ jaźń"));
    EXPECT_EQ(nuvrel::test::wait(fresh.read("ikey_8899aabbccddeeff")), longKey);
    EXPECT_EQ(nuvrel::test::wait(fresh.read("device_key_seed")),
              QString("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));

    // The next start finds no file and stays on the keyring.
    auto next = nuvrel::test::wait(secretStore(dir.path(), &keychain, limit.deadline()), 30000);
    EXPECT_NE(dynamic_cast<SecureSecretStore*>(next.get()), nullptr);
    for (const char* name : {"pw_0011223344556677", "ikey_8899aabbccddeeff", "device_key_seed"})
        nuvrel::test::wait(fresh.remove(name));
}

TEST(KeychainSecretsMove, AKeyringThatFailsPartWayLeavesTheFileUntouched) {
    QTemporaryDir dir;
    const QString path = writeFileSecrets(dir);
    const QByteArray before = fileBytes(path);
    KeychainStorage keychain;
    SecureSecretStore direct(&keychain);
    nuvrel::test::wait(direct.write("push_key", "held before"));

    // The long key goes in parts: the cut comes in the middle of it.
    FailingLater failing(keychain, 2);
    NoLimit limit;
    auto store = nuvrel::test::wait(secretStore(dir.path(), &failing, limit.deadline()), 30000);
    ASSERT_NE(dynamic_cast<FileSecretStore*>(store.get()), nullptr);
    EXPECT_EQ(fileBytes(path), before) << "byte for byte";
    EXPECT_EQ(nuvrel::test::wait(store->read("ikey_8899aabbccddeeff")), longKey);
    EXPECT_EQ(nuvrel::test::wait(direct.read("pw_0011223344556677")), std::nullopt) << "taken back";
    EXPECT_EQ(nuvrel::test::wait(direct.read("ikey_8899aabbccddeeff")), std::nullopt);
    EXPECT_EQ(nuvrel::test::wait(direct.read("device_key_seed")), std::nullopt);
    EXPECT_EQ(nuvrel::test::wait(direct.read("push_key")), QString("held before"));
    nuvrel::test::wait(direct.remove("push_key"));
}

// A file written by a start that could not reach the keyring holds a new device seed: the keyring's own
// seed stays, what the keyring lacks moves in, and the file is kept aside whole for the user to be told.
TEST(KeychainSecretsMove, AFileWhoseValuesDifferNeverOverwritesTheKeyring) {
    QTemporaryDir dir;
    const QString path = writeFileSecrets(dir);
    const QByteArray before = fileBytes(path);
    KeychainStorage keychain;
    SecureSecretStore direct(&keychain);
    nuvrel::test::wait(direct.write("device_key_seed", "the seed servers trust"));

    NoLimit limit;
    const SecretStoreChoice choice =
        nuvrel::test::wait(chooseSecretStore(dir.path(), &keychain, limit.deadline()), 30000);
    ASSERT_NE(dynamic_cast<SecureSecretStore*>(choice.store.get()), nullptr);
    EXPECT_EQ(nuvrel::test::wait(direct.read("device_key_seed")), QString("the seed servers trust"));
    EXPECT_EQ(nuvrel::test::wait(direct.read("pw_0011223344556677")),
              QString::fromUtf8("zażółć \"gęślą\" \\ jaźń"));
    EXPECT_EQ(nuvrel::test::wait(direct.read("ikey_8899aabbccddeeff")), longKey);
    EXPECT_FALSE(QFileInfo::exists(path)) << "not used again";
    ASSERT_TRUE(choice.setAside);
    EXPECT_EQ(choice.setAside->file, path);
    EXPECT_EQ(fileBytes(choice.setAside->aside), before) << "kept whole";
    for (const char* name : {"pw_0011223344556677", "ikey_8899aabbccddeeff", "device_key_seed"})
        nuvrel::test::wait(direct.remove(name));
}
