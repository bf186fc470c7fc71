// The key store over an in-memory secret store and a real "keys.json", and the passphrase loop of the
// import: what is written where, duplicates, removal order, reloading, failed writes, retries, cancelling.
#include "app/core/base/spawn.h"
#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_file.h"
#include "app/core/keys/key_store.h"
#include "app/core/secrets/secret_file_store.h"
#include "tests/app/fixtures/keys/key_test_support.h"
#include "tests/app/support/test_memory_secrets.h"
#include "tests/app/support/test_pool_gate.h"
#include "tests/support/qt_print.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace keytest;

namespace {

using nuvrel::test::MemorySecrets;

KeyPair load(const char* name, std::optional<QString> passphrase = std::nullopt) {
    return parsePrivateKeyFile(keyFileText(readFile(fixturePath(QString::fromLatin1(name)))), passphrase);
}

class KeyStoreTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    MemorySecrets secrets;
    QString file() const { return dir.filePath("keys.json"); }
};

TEST_F(KeyStoreTest, AddKeepsMetadataInTheFileAndTheKeyWithoutPassphraseInTheSecret) {
    KeyStore store(file(), secrets);
    wait(store.load());
    const ImportedKey k = wait(store.add(load("ed25519_enc.key", fixturePass), "Laptop"));

    static const QRegularExpression hex16(QRegularExpression::anchoredPattern("[0-9a-f]{16}"));
    EXPECT_TRUE(hex16.match(k.id).hasMatch()) << k.id.toStdString();
    EXPECT_EQ(k.name, "Laptop");
    EXPECT_EQ(k.type, "ssh-ed25519");
    EXPECT_EQ(k.pub, publicPart(readFile(fixturePath("ed25519.pub"))));
    const QList<QByteArray> fp =
        tool("ssh-keygen", {"-l", "-E", "sha256", "-f", fixturePath("ed25519.pub")}).split(' ');
    EXPECT_EQ(k.fp, QString::fromLatin1(fp[1]));

    const QString expected =
        QStringLiteral(R"([{"id":"%1","name":"Laptop","type":"ssh-ed25519","pub":"%2","fp":"%3"}])")
            .arg(k.id, k.pub, k.fp);
    EXPECT_EQ(QString::fromUtf8(readFile(file())), expected);

    ASSERT_EQ(secrets.values.count("ikey_" + k.id), 1u);
    const QString secret = secrets.values["ikey_" + k.id];
    EXPECT_FALSE(isEncryptedKeyFile(secret));
    EXPECT_TRUE(secret.startsWith("-----BEGIN OPENSSH PRIVATE KEY-----"));
    EXPECT_FALSE(secret.contains(fixturePass));
    EXPECT_FALSE(QString::fromUtf8(readFile(file())).contains("PRIVATE"));

    const std::optional<KeyPair> identity = wait(store.identity(k.id));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->publicKeyLine(), k.pub);
    EXPECT_EQ(store.byId(k.id), k);
}

TEST_F(KeyStoreTest, SameKeyFromAnotherFileReturnsTheFirstEntryAndWritesNothing) {
    KeyStore store(file(), secrets);
    const ImportedKey first = wait(store.add(load("ed25519_v3.ppk"), "From PuTTY"));
    const QByteArray before = readFile(file());
    const ImportedKey again = wait(store.add(load("ed25519.key"), "From OpenSSH"));
    EXPECT_EQ(again, first);
    EXPECT_EQ(store.keys().size(), 1u);
    EXPECT_EQ(secrets.values.size(), 1u);
    EXPECT_EQ(readFile(file()), before);
}

TEST_F(KeyStoreTest, RemoveDropsEntryAndSecretAndKeepsTheOrderOfTheOthers) {
    KeyStore store(file(), secrets);
    const ImportedKey a = wait(store.add(load("ed25519.key"), "a"));
    const ImportedKey b = wait(store.add(load("ecdsa256_sec1.pem"), "b"));
    const ImportedKey c = wait(store.add(load("rsa_pkcs1_enc.pem", fixturePass), "c"));
    wait(store.remove(b));
    ASSERT_EQ(store.keys().size(), 2u);
    EXPECT_EQ(store.keys()[0], a);
    EXPECT_EQ(store.keys()[1], c);
    EXPECT_EQ(secrets.values.count("ikey_" + b.id), 0u);
    EXPECT_FALSE(store.byId(b.id));
    EXPECT_FALSE(wait(store.identity(b.id)));

    KeyStore reloaded(file(), secrets);
    wait(reloaded.load());
    EXPECT_EQ(reloaded.keys(), store.keys());
    const std::optional<KeyPair> rsa = wait(reloaded.identity(c.id));
    ASSERT_TRUE(rsa);
    EXPECT_EQ(rsa->publicKeyLine(), c.pub);
    EXPECT_EQ(c.type, "ssh-rsa");
}

TEST_F(KeyStoreTest, LoadOfMissingFileIsEmptyAndUnreadableEntriesAreLeftOutAndKeptAside) {
    KeyStore store(file(), secrets);
    wait(store.load());
    EXPECT_TRUE(store.keys().empty());
    EXPECT_FALSE(store.setAside());
    const QByteArray good = R"({"id":"0011223344556677","name":"n","type":"t","pub":"p","fp":"f"})";
    struct Case {
        QByteArray text;
        size_t kept;
        int skipped;
    } cases[] = {
        {"not json", 0, 0},
        {R"({"id":"x"})", 0, 0},
        {"[" + good + R"(,{"id":"0011223344556678","name":"n","type":"t","pub":"p"}])", 1, 1},
        {R"([{"id":1,"name":"n","type":"t","pub":"p","fp":"f"},)" + good + "]", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        writeFile(file(), c.text);
        wait(store.load());
        EXPECT_EQ(store.keys().size(), c.kept);
        ASSERT_TRUE(store.setAside());
        EXPECT_EQ(store.setAside()->skipped, c.skipped);
        EXPECT_EQ(readFile(store.setAside()->aside), c.text);
    }
}

TEST_F(KeyStoreTest, UnreadableStoredKeyFailsTheIdentity) {
    KeyStore store(file(), secrets);
    const ImportedKey k = wait(store.add(load("ed25519.key"), "k"));
    secrets.values["ikey_" + k.id] =
        "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n";
    EXPECT_THROW(wait(store.identity(k.id)), KeyFormatError);
}

TEST_F(KeyStoreTest, FailedListWriteLeavesNoEntryAndNoSecret) {
    // The list's folder is a regular file, so the write cannot create it.
    writeFile(dir.filePath("blocker"), "x");
    KeyStore store(dir.filePath("blocker/keys.json"), secrets);
    EXPECT_ANY_THROW(wait(store.add(load("ed25519.key"), "k")));
    EXPECT_TRUE(store.keys().empty());
    EXPECT_TRUE(secrets.values.empty());
}

// On the plain secrets file a key that came with a passphrase is kept as its file; a later run asks for the
// passphrase once, however many logins want the key at the same time, and a cancel leaves it locked.
TEST_F(KeyStoreTest, APassphraseKeyInThePlainFileIsAskedForOncePerRun) {
    FileSecretStore plain(dir.filePath("secrets.json"));
    const QString text = keyFileText(readFile(fixturePath("ed25519_enc.key")));
    KeyStore importing(file(), plain);
    wait(importing.load());
    const ImportedKey k = wait(importing.add(load("ed25519_enc.key", fixturePass), "Laptop", text));
    EXPECT_EQ(wait(plain.read("ikey_" + k.id)), text);
    // The run that imported it has the key already.
    EXPECT_EQ(wait(importing.identity(k.id))->fingerprint(), k.fp);

    struct Run {
        std::vector<std::optional<QString>> answers;
        std::vector<std::pair<QString, bool>> asked; // the key's name and the retry flag
    };
    const auto answerWith = [](Run& run) {
        return [&run](ImportedKey key, bool retry) -> QCoro::Task<std::optional<QString>> {
            run.asked.emplace_back(key.name, retry);
            std::optional<QString> a =
                run.asked.size() <= run.answers.size() ? run.answers[run.asked.size() - 1] : std::nullopt;
            co_return a;
        };
    };

    // Cancelled: no key, and the next login asks again.
    Run cancelled{{std::nullopt}, {}};
    KeyStore later(file(), plain);
    wait(later.load());
    EXPECT_THROW(wait(later.identity(k.id)), KeyPassphraseRequired); // no one to ask
    later.setUnlock(answerWith(cancelled));
    EXPECT_THROW(wait(later.identity(k.id)), KeyPassphraseRequired);
    EXPECT_EQ(cancelled.asked.size(), 1u);

    // A wrong passphrase asks again; two logins at once share the one answer.
    Run given{{QStringLiteral("wrong"), fixturePass}, {}};
    later.setUnlock(answerWith(given));
    auto first = std::make_shared<std::optional<QString>>();
    auto second = std::make_shared<std::optional<QString>>();
    for (const auto& out : {first, second})
        spawn([](KeyStore& s, QString id, std::shared_ptr<std::optional<QString>> o) -> QCoro::Task<void> {
            std::optional<KeyPair> key = co_await s.identity(id);
            *o = key ? key->fingerprint() : QString();
        }(later, k.id, out));
    EXPECT_TRUE(nuvrel::test::waitFor([&] { return first->has_value() && second->has_value(); }));
    EXPECT_EQ(first->value_or(""), k.fp);
    EXPECT_EQ(second->value_or(""), k.fp);
    EXPECT_EQ(given.asked, (std::vector<std::pair<QString, bool>>{{"Laptop", false}, {"Laptop", true}}));
    EXPECT_EQ(wait(later.identity(k.id))->fingerprint(), k.fp);
    EXPECT_EQ(given.asked.size(), 2u);
    // The file was never rewritten without its passphrase.
    EXPECT_EQ(wait(plain.read("ikey_" + k.id)), text);
}

// The passphrase loop: the questions asked (their retry flags) and the outcome.
struct Asker {
    std::vector<std::optional<QString>> answers;
    std::vector<bool> asked;
    AskPassphrase fn() {
        return [this](bool retry) -> QCoro::Task<std::optional<QString>> {
            asked.push_back(retry);
            std::optional<QString> a =
                asked.size() <= answers.size() ? answers[asked.size() - 1] : std::nullopt;
            co_return a;
        };
    }
};

TEST(ReadKeyFile, AsksAgainAfterAWrongPassphraseUntilRightOrCancelled) {
    for (const char* name : {"ed25519_enc.key", "ed25519_v3_enc.ppk", "ecdsa256_pkcs8_enc.pem"}) {
        SCOPED_TRACE(name);
        const QString text = keyFileText(readFile(fixturePath(QString::fromLatin1(name))));

        Asker right{{QStringLiteral("nope"), QStringLiteral("still no"), fixturePass}};
        const std::optional<KeyPair> key = wait(readKeyFile(text, right.fn()));
        ASSERT_TRUE(key);
        EXPECT_EQ(right.asked, (std::vector<bool>{false, true, true}));

        Asker cancel{{QStringLiteral("nope"), std::nullopt}};
        EXPECT_FALSE(wait(readKeyFile(text, cancel.fn())));
        EXPECT_EQ(cancel.asked, (std::vector<bool>{false, true}));

        Asker empty{{QString()}};
        EXPECT_THROW(wait(readKeyFile(text, empty.fn())), KeyPassphraseRequired);
    }
}

TEST(ReadKeyFile, UnencryptedFileNeverAsksAndTextWithoutKeySaysSo) {
    Asker never;
    EXPECT_TRUE(wait(readKeyFile(keyFileText(readFile(fixturePath("ed25519_v2.ppk"))), never.fn())));
    EXPECT_TRUE(wait(readKeyFile(keyFileText(readFile(fixturePath("ecdsa256_sec1.pem"))), never.fn())));
    EXPECT_TRUE(never.asked.empty());
    try {
        wait(readKeyFile(QStringLiteral("hello\n"), never.fn()));
        ADD_FAILURE() << "no error";
    } catch (const KeyFormatError& e) {
        EXPECT_EQ(e.detail(), "no key in file");
    }
}

TEST(ReadKeyFile, KeyDerivationRunsOffTheCallingThread) {
    const QString text = keyFileText(readFile(fixturePath("ed25519_v3_enc.ppk")));
    nuvrel::test::PoolGate gate;
    QCoro::Task<KeyPair> task = parsePrivateKeyFileAsync(text, fixturePass);
    // The pool cannot start it while the gate is held: ready now means it ran on this thread.
    EXPECT_FALSE(task.isReady());
    gate.open();
    EXPECT_EQ(wait(std::move(task)).comment(), "fixture ed25519");
}

TEST(KeyErrorTexts, KeyAndFileErrorsSayWhatTheyAreOthersOnlyTheirKind) {
    EXPECT_EQ(keyImportErrorText(KeyWrongPassphrase()), "Wrong passphrase");
    EXPECT_EQ(keyImportErrorText(KeyPassphraseRequired()), "Passphrase required");
    EXPECT_EQ(keyImportErrorText(KeyFormatError("no key in file")), "Unsupported key file: no key in file");
    const std::filesystem::filesystem_error fs("cannot open",
                                               std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(keyImportErrorText(fs), QString::fromUtf8(fs.what()));
    EXPECT_EQ(keyImportErrorText(std::runtime_error("AAAAC3NzaC1lZDI1NTE5 secret bytes")), "runtime error");
    EXPECT_EQ(keyImportErrorText(std::out_of_range("offset 77 in AAAA")), "out of range");
}

} // namespace
