// Shared by the key-installation and pairing tests: a real sshd whose logins get a private HOME (one per
// test program) and which also reads that home's ~/.ssh/authorized_keys, so that a key the client adds
// there can log in right after. The stand-in agent and the pairing stand-in are copied into the home's
// ~/.local/bin on demand.
#pragma once

#include "app/core/keys/key_identity.h"
#include "app/core/keys/key_pair.h"
#include "platform/ssh/ssh_client.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace linktest {

inline QString serverHome() {
    static const QString home =
        QStringLiteral("/tmp/nuvrel-link-home-%1").arg(QCoreApplication::applicationPid());
    return home;
}

class ServerHomeCleanup : public ::testing::Environment {
  public:
    void TearDown() override { QDir(serverHome()).removeRecursively(); }
};

inline SshdFixture& sshd() {
    static SshdFixture* f = [] {
        ::testing::AddGlobalTestEnvironment(new ServerHomeCleanup);
        SshdFixture::Options o;
        o.extraConfig << QStringLiteral("SetEnv HOME=") + serverHome();
        o.authorizedKeysFiles << serverHome() + QStringLiteral("/.ssh/authorized_keys");
        return new SshdFixture(o); // killed at exit by its own limit
    }();
    return *f;
}

inline void handToTestUser(const QString& path) {
    passwd* pw = ::getpwnam(sshd().user().toLocal8Bit().constData());
    if (!pw || ::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) != 0)
        throw std::runtime_error("cannot hand a path to the test account");
}

// An empty home owned by the test account (mode 755).
inline void resetHome() {
    QDir(serverHome()).removeRecursively();
    QDir().mkpath(serverHome());
    ::chmod(QFile::encodeName(serverHome()).constData(), 0755);
    handToTestUser(serverHome());
}

// A file of the home, with its folders, owned by the test account.
inline void writeHome(const QString& rel, const QByteArray& content, int mode = 0644) {
    const QString path = serverHome() + QLatin1Char('/') + rel;
    QStringList made;
    for (QString d = QFileInfo(path).absolutePath(); !QFileInfo::exists(d); d = QFileInfo(d).absolutePath())
        made.prepend(d);
    for (const QString& d : made) {
        QDir().mkdir(d);
        handToTestUser(d);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write a file of the server home");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
    handToTestUser(path);
}

inline QByteArray readHome(const QString& rel) {
    QFile f(serverHome() + QLatin1Char('/') + rel);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every "devices add" and "revoke" that reached the stand-in agent, as argument lists.
inline std::vector<QStringList> agentCalls() {
    std::vector<QStringList> calls;
    for (const QByteArray& line :
         readHome(QStringLiteral(".local/state/nuvrel-ssh/devices-calls.log")).split('\n')) {
        if (line.isEmpty()) continue;
        QStringList args;
        for (const auto& a : nlohmann::json::parse(line.toStdString()))
            args << QString::fromStdString(a.get<std::string>());
        calls.push_back(args);
    }
    return calls;
}

inline int homeMode(const QString& rel) {
    struct stat st {};
    if (::stat(QFile::encodeName(serverHome() + QLatin1Char('/') + rel).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

inline QByteArray supportFile(const QString& rel) {
    QFile f(qEnvironmentVariable("NUVREL_SOURCE_DIR") + QStringLiteral("/tests/support/") + rel);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing support file");
    return f.readAll();
}

// The stand-in agent as ~/.local/bin/nuvrel-ssh of the home, with the given fault words.
inline void installAgent(const QByteArray& faults = {}) {
    writeHome(QStringLiteral(".local/bin/nuvrel-ssh"), supportFile(QStringLiteral("agent/nuvrel-ssh")), 0755);
    if (!faults.isEmpty()) writeHome(QStringLiteral(".nuvrel-agent-fault"), faults);
}

inline KeyPair newKey(const QString& comment = QStringLiteral("test")) {
    QByteArray seed(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(seed.data()), 8);
    return KeyPair::ed25519FromSeed(ByteView(reinterpret_cast<const uint8_t*>(seed.constData()), 32),
                                    comment);
}

inline SshConnectParams params(const QString& address = sshd().address()) {
    SshConnectParams p;
    p.host = address;
    p.port = sshd().port();
    p.user = sshd().user();
    p.verifyHostKey = [](SshHostKey) -> QCoro::Task<bool> { co_return true; };
    return p;
}

// A login with the account's password: how the client reaches a server before any key is there.
inline std::unique_ptr<SshClient> passwordLogin() {
    SshConnectParams p = params();
    QString password = sshd().password();
    p.password = [password]() -> QCoro::Task<std::optional<QString>> { co_return password; };
    return nuvrel::test::wait(SshClient::connect(std::move(p)));
}

// Whether `key` alone logs in now.
inline bool keyLogsIn(const KeyPair& key) {
    SshConnectParams p = params();
    p.identities = {sshIdentity(key)};
    try {
        std::unique_ptr<SshClient> c = nuvrel::test::wait(SshClient::connect(std::move(p)));
        nuvrel::test::wait(c->close());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace linktest
