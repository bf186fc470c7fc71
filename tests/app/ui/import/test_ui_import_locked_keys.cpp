// Keys that came with a passphrase, imported on a computer without secure storage: the application state is
// loaded from a temporary folder as at start-up (so its secrets are in "secrets.json"), the key file made by
// ssh-keygen or puttygen is imported through the keys page's dialog, and the key logs in to a real sshd, in
// the run that imported it and in a later one that asks for the passphrase once.
#include "app/core/base/spawn.h"
#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_file.h"
#include "app/l10n/texts_import.h"
#include "app/ui/import/import_flow.h"
#include "app/ui/import/import_services.h"
#include "app/ui/import/keys_screen.h"
#include "app/ui/kit/dialog.h"
#include "platform/ssh/ssh_client.h"

#include "tests/app/support/test_ui_host_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/qt_print.h"
#include "tests/support/sshd/sshd_suite.h"
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <iostream>

using namespace hosttest;

namespace lockedkeys {

using nuvrel::test::wait;
using nuvrel::test::waitFor;

QByteArray toolOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool promptShown(QWidget* host) {
    kit::Overlay* o = topOverlay(host);
    return o && o->content()->objectName() == "passphrasePrompt";
}

// Types the passphrase into the open prompt and presses Enter.
bool givePassphrase(QWidget* host, const QString& pass) {
    if (!waitFor([&] { return promptShown(host); })) return false;
    auto* field = topOverlay(host)->content()->findChild<QLineEdit*>("passphrase");
    if (!field) return false;
    field->setText(pass);
    QTest::keyClick(field, Qt::Key_Return);
    drain();
    return true;
}

// The texts of the labels in the top dialog, joined.
QString dialogText(QWidget* host) {
    kit::Overlay* o = topOverlay(host);
    QStringList texts;
    if (o)
        for (auto* label : o->content()->findChildren<QLabel*>())
            texts << label->text();
    return texts.join('\n');
}

struct Opening {
    bool done = false;
    std::unique_ptr<SshClient> client;
    QString error;
};

std::shared_ptr<Opening> openClient(AppState& state, HostPtr host) {
    auto out = std::make_shared<Opening>();
    spawn([](AppState& s, HostPtr h, std::shared_ptr<Opening> o) -> QCoro::Task<void> {
        try {
            o->client = co_await s.openClient(h);
        } catch (const std::exception& e) {
            o->error = QString::fromUtf8(e.what());
        }
        o->done = true;
    }(state, std::move(host), out));
    return out;
}

// Logs in and runs one command; whether a passphrase prompt came up on the way is `asked`.
QByteArray logIn(AppState& state, HostPtr host, QWidget* window, const QString& pass, bool& asked) {
    std::shared_ptr<Opening> o = openClient(state, std::move(host));
    asked = false;
    EXPECT_TRUE(waitFor([&] { return o->done || promptShown(window); })) << "the login or its prompt";
    if (!o->done) {
        asked = true;
        EXPECT_TRUE(givePassphrase(window, pass));
    }
    EXPECT_TRUE(waitFor([&] { return o->done; })) << "the login";
    EXPECT_TRUE(o->client) << o->error.toStdString();
    if (!o->client) return {};
    const QByteArray out = wait(o->client->run(QStringLiteral("echo logged-in"))).output;
    wait(o->client->close());
    return out;
}

class LockedKeys : public SshdSuite {};

TEST_F(LockedKeys, APassphraseKeyStaysEncryptedInTheSecretsFileAndIsAskedForOncePerRun) {
    useLanguage("en");
    const QString pass = QStringLiteral("pass");
    QTemporaryDir keysDir;
    const QString passFile = keysDir.filePath("passfile");
    QFile pf(passFile);
    ASSERT_TRUE(pf.open(QIODevice::WriteOnly));
    pf.write(pass.toUtf8() + '\n');
    pf.close();
    const bool havePuttygen = !QStandardPaths::findExecutable("puttygen").isEmpty();
    const struct {
        const char* file;
        bool puttygen;
        QStringList args;
    } cases[] = {
        {"id_locked", false, {"-q", "-t", "ed25519", "-N", pass, "-f", keysDir.filePath("id_locked")}},
        {"locked.ppk",
         true,
         {"-q", "-t", "ed25519", "-o", keysDir.filePath("locked.ppk"), "--new-passphrase", passFile,
          "--ppk-param", "version=3,passes=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.puttygen && !havePuttygen) {
            std::cout << "no puttygen: " << c.file << " left out\n";
            continue;
        }
        toolOutput(c.puttygen ? "puttygen" : "ssh-keygen", c.args);
        const QString keyPath = keysDir.filePath(c.file);
        const QByteArray imported = fileBytes(keyPath);

        QTemporaryDir appDir;
        auto state = wait(AppState::load(appDir.path()));
        ASSERT_TRUE(state->secretsInFile());
        HostPtr host;
        ImportedKey entry;
        {
            auto services = std::make_shared<ImportServices>();
            services->pickFiles = [keyPath](QWidget*, QString) -> QCoro::Task<QStringList> {
                co_return QStringList{keyPath};
            };
            Window w(new kit::Screen);
            provideImportServices(w.window.get(), services);
            askKeyPassphrasesOver(w.nav, *state);
            auto* keys = new KeysScreen(*state);
            w.nav->open(keys);
            drain();
            spawn([](QWidget* ctx, AppState& s) -> QCoro::Task<void> {
                co_await pickAndImportKey(ctx, s);
            }(keys, *state));
            drain();
            // The dialog says where the key goes and how, before the file is chosen.
            EXPECT_TRUE(dialogText(w.nav).contains("a file in its folder: a key with a passphrase stays "
                                                   "encrypted with it"))
                << dialogText(w.nav).toStdString();
            EXPECT_FALSE(dialogText(w.nav).contains("secure storage;")) << dialogText(w.nav).toStdString();
            ASSERT_TRUE(answer(w.nav, "Choose file"));
            ASSERT_TRUE(givePassphrase(w.nav, pass));
            const QString name = QString::fromLatin1(c.file).remove(".ppk");
            ASSERT_TRUE(waitFor([&] { return messageText(w.nav) == "Key " + name + " imported"; }))
                << messageText(w.nav).toStdString();
            ASSERT_EQ(state->keys()->keys().size(), 1u);
            entry = state->keys()->keys().front();

            // On disk the key is the file as it came, and it cannot be read without its passphrase.
            const auto secrets =
                nlohmann::json::parse(fileBytes(appDir.filePath("secrets.json")).toStdString());
            const std::string secretName = (KeyStore::secretPrefix + entry.id).toStdString();
            ASSERT_TRUE(secrets.contains(secretName));
            const QString stored = QString::fromStdString(secrets[secretName].get<std::string>());
            EXPECT_TRUE(stored.toUtf8() == imported) << "not the file as imported";
            EXPECT_TRUE(isEncryptedKeyFile(stored));
            EXPECT_THROW(parsePrivateKeyFile(stored), KeyPassphraseRequired);
            EXPECT_EQ(parsePrivateKeyFile(stored, pass).fingerprint(), entry.fp);

            sshd->clearAuthorized();
            sshd->authorize(entry.pub.toLatin1() + " locked");
            host = std::make_shared<Host>(QStringList{"127.0.0.1"}, "locked", sshd->user());
            host->port = sshd->port();
            host->auth = AuthMethod::key;
            host->keyId = entry.id;
            host->fingerprint = sshd->hostKeyFingerprint();
            wait(state->upsert(host));

            // The run that imported it was given the passphrase already.
            bool asked = true;
            EXPECT_EQ(logIn(*state, host, w.nav, pass, asked), "logged-in\n");
            EXPECT_FALSE(asked);
        }
        state.reset();

        // A later run asks once, on the first login, and not on the second.
        auto again = wait(AppState::load(appDir.path()));
        ASSERT_TRUE(again->secretsInFile());
        HostPtr saved = again->hostById(host->id);
        ASSERT_TRUE(saved);
        Window w(new kit::Screen);
        askKeyPassphrasesOver(w.nav, *again);
        bool asked = false;
        EXPECT_EQ(logIn(*again, saved, w.nav, pass, asked), "logged-in\n");
        EXPECT_TRUE(asked);
        EXPECT_EQ(logIn(*again, saved, w.nav, pass, asked), "logged-in\n");
        EXPECT_FALSE(asked);
        // The passphrase was only in memory: the file still holds the key as imported.
        const auto secrets = nlohmann::json::parse(fileBytes(appDir.filePath("secrets.json")).toStdString());
        EXPECT_TRUE(QByteArray::fromStdString(
                        secrets[(KeyStore::secretPrefix + entry.id).toStdString()].get<std::string>()) ==
                    imported)
            << "not the file as imported";
    }
}

// The keys page says the same in Polish; a store that encrypts keeps the key unlocked as before.
TEST(LockedKeysText, KeysPageInPolishAndAKeyringKeepsTheKeyUnlocked) {
    useLanguage("pl");
    QTemporaryDir appDir;
    auto state = wait(AppState::load(appDir.path()));
    ASSERT_TRUE(state->secretsInFile());
    {
        Window w(new kit::Screen);
        auto* keys = new KeysScreen(*state);
        w.nav->open(keys);
        drain();
        auto* about = keys->findChild<QLabel*>("keyFileText");
        ASSERT_TRUE(about);
        EXPECT_TRUE(about->text().contains(QString::fromUtf8("klucz z hasłem pozostaje nim zaszyfrowany")))
            << about->text().toStdString();
    }
    useLanguage("en");

    QTemporaryDir keysDir;
    toolOutput("ssh-keygen", {"-q", "-t", "ed25519", "-N", "pass", "-f", keysDir.filePath("id_ring")});
    State ring; // its secret store stands for the system's, which encrypts
    Window w(new kit::Screen);
    auto got = std::make_shared<std::optional<std::optional<ImportedKey>>>();
    spawn([](QWidget* c, AppState& s, QString p,
             std::shared_ptr<std::optional<std::optional<ImportedKey>>> out) -> QCoro::Task<void> {
        *out = co_await importKeyFromPath(c, s, p);
    }(w.nav, *ring.state, keysDir.filePath("id_ring"), got));
    ASSERT_TRUE(givePassphrase(w.nav, "pass"));
    ASSERT_TRUE(waitFor([&] { return got->has_value(); }));
    ASSERT_TRUE(got->value());
    const QString stored = ring.secrets->values.at(KeyStore::secretPrefix + got->value()->id);
    EXPECT_FALSE(isEncryptedKeyFile(stored));
    EXPECT_EQ(parsePrivateKeyFile(stored).fingerprint(), got->value()->fp);
}

} // namespace lockedkeys
