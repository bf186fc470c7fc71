// Imported keys log in to a real sshd: files made by ssh-keygen and puttygen, imported into the key store,
// read back from the secret store and offered through the SSH layer's agent, for every key type (RSA with
// the SHA-2 signatures that OpenSSH's server requires).
#include "app/core/keys/key_file.h"
#include "app/core/keys/key_identity.h"
#include "app/core/keys/key_store.h"
#include "tests/app/fixtures/keys/key_test_support.h"
#include "tests/app/support/test_memory_secrets.h"
#include "tests/platform/ssh/ssh_test_support.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace keytest;

namespace {

using nuvrel::test::MemorySecrets;

class KeyLogin : public SshdSuite {
  protected:
    QTemporaryDir dir;
};

TEST_F(KeyLogin, EveryKeyTypeLogsInThroughTheStore) {
    const QString pass = QStringLiteral("correct horse");
    writeFile(dir.filePath("pass"), pass.toUtf8());
    struct Case {
        const char* name;
        QStringList keygen;
        std::function<void(const QString& base, const QString& out)> convert;
    };
    const auto keygenFormat = [&](const char* format) {
        return [&, format](const QString& base, const QString& out) {
            QFile::copy(base, out);
            QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner);
            tool("ssh-keygen", {"-q", "-p", "-f", out, "-m", format, "-P", "", "-N", pass});
        };
    };
    const auto ppk = [&](const char* params) {
        return [&, params](const QString& base, const QString& out) {
            tool("puttygen", {base, "-O", "private", "-o", out, "--ppk-param", params, "--new-passphrase",
                              dir.filePath("pass")});
        };
    };
    const std::vector<Case> cases = {
        {"ed25519 openssh", {"-t", "ed25519"}, keygenFormat("RFC4716")},
        {"rsa pem", {"-t", "rsa", "-b", "2048"}, keygenFormat("PEM")},
        {"ecdsa256 ppk3", {"-t", "ecdsa", "-b", "256"}, ppk("version=3,passes=1")},
        {"ecdsa384 pkcs8", {"-t", "ecdsa", "-b", "384"}, keygenFormat("PKCS8")},
        {"ecdsa521 ppk2", {"-t", "ecdsa", "-b", "521"}, ppk("version=2")},
    };

    MemorySecrets secrets;
    KeyStore store(dir.filePath("keys.json"), secrets);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_'));
        tool("ssh-keygen", QStringList(c.keygen) << "-q"
                                                 << "-N"
                                                 << ""
                                                 << "-C" << c.name << "-f" << base);
        c.convert(base, base + ".import");
        const std::optional<KeyPair> read =
            wait(parsePrivateKeyFileAsync(keyFileText(readFile(base + ".import")), pass));
        ASSERT_TRUE(read);
        const ImportedKey entry = wait(store.add(*read, QString::fromLatin1(c.name)));

        const std::optional<KeyPair> stored = wait(store.identity(entry.id));
        ASSERT_TRUE(stored);
        sshd->clearAuthorized();
        sshd->authorize(entry.pub.toLatin1() + " " + c.name);
        SshConnectParams p = paramsFor(*sshd);
        p.identities = {sshIdentity(*stored)};
        auto client = connectOrFail(std::move(p));
        ASSERT_TRUE(client);
        EXPECT_EQ(wait(client->run(QStringLiteral("echo logged-in"))).output, QByteArray("logged-in\n"));
        wait(client->close());
    }
    EXPECT_EQ(store.keys().size(), cases.size());
}

TEST(KeyPairIdentity, RsaFlagsChooseTheHash) {
    QTemporaryDir dir;
    const QString path = dir.filePath("rsa");
    tool("ssh-keygen", {"-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", path});
    const auto id = sshIdentity(parsePrivateKeyFile(keyFileText(readFile(path))));
    const auto algorithm = [&](quint32 flags) {
        const QByteArray sig = wait(id->sign("data", flags));
        return sig.mid(4, sig[3]);
    };
    EXPECT_EQ(algorithm(SshIdentity::rsaSha2_512), "rsa-sha2-512");
    EXPECT_EQ(algorithm(SshIdentity::rsaSha2_256), "rsa-sha2-256");
    EXPECT_EQ(algorithm(0), "ssh-rsa");
    EXPECT_EQ(id->comment(),
              QString::fromUtf8(tool("ssh-keygen", {"-l", "-f", path}).split(' ').mid(2, 1).value(0)));
}

} // namespace
