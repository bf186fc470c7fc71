/*
 * Prepares a local SSH target for benchmarks and hands out matching settings for the in-app client
 * and for the OpenSSH tools. prepare() has to succeed before params(), opensshArgs() or
 * sftpBatch() are used. It creates a fresh key in the stage's temporary directory, authorizes it
 * on the test sshd, and writes a known_hosts entry for that server's host key. Both sides use the
 * same cipher, so timings compare like with like.
 */
#include "bench/common/bench_stage.h"

#include "tests/platform/ssh/test_keys.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

BenchStage::BenchStage(QString cipher) : cipher_(std::move(cipher)) {}

// Returns false if the test sshd is not running or the new key cannot be read.
bool BenchStage::prepare() {
    if (!sshd_.running()) {
        std::fprintf(stderr, "no sshd: %s\n", sshd_.reason().toLocal8Bit().constData());
        return false;
    }
    keyPath_ = tmp_.path() + QStringLiteral("/id");
    // Creates an ed25519 key with an empty passphrase. The exit status is not checked; a failure
    // shows up as a null identity below.
    QProcess::execute(QStringLiteral("ssh-keygen"),
                      {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                       QStringLiteral("-N"), QString(), QStringLiteral("-f"), keyPath_});
    QFile keyFile(keyPath_), pubFile(keyPath_ + QStringLiteral(".pub"));
    keyFile.open(QIODevice::ReadOnly);
    pubFile.open(QIODevice::ReadOnly);
    identity_ = EvpIdentity::fromOpenSshEd25519(keyFile.readAll());
    if (!identity_) {
        std::fprintf(stderr, "cannot read the generated key\n");
        return false;
    }
    sshd_.authorize(pubFile.readAll());
    knownHosts_ = tmp_.path() + QStringLiteral("/known_hosts");
    QFile kh(knownHosts_);
    kh.open(QIODevice::WriteOnly);
    // The entry uses the [host]:port form because the server is not on port 22.
    kh.write("[127.0.0.1]:" + QByteArray::number(sshd_.port()) + ' ' + sshd_.hostPublicKeyLine() + '\n');
    return true;
}

SshConnectParams BenchStage::params() const {
    SshConnectParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = sshd_.port();
    p.user = sshd_.user();
    p.identities = {identity_};
    p.ciphers = cipher_;
    // Accepts the server only if its fingerprint equals the one captured when the params were
    // built.
    p.verifyHostKey = [pinned = sshd_.hostKeyFingerprint()](SshHostKey k) -> QCoro::Task<bool> {
        co_return k.fingerprint == pinned;
    };
    return p;
}

QStringList BenchStage::opensshArgs() const {
    // -F /dev/null ignores the user's ssh config, and BatchMode stops any prompt. Host keys are
    // checked strictly against the stage's own known_hosts file.
    return {QStringLiteral("-F"), QStringLiteral("/dev/null"),
            QStringLiteral("-i"), keyPath_,
            QStringLiteral("-o"), QStringLiteral("IdentitiesOnly=yes"),
            QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=") + knownHosts_,
            QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
            QStringLiteral("-o"), QStringLiteral("Ciphers=") + cipher_};
}

QString BenchStage::target() const {
    return sshd_.user() + QStringLiteral("@127.0.0.1");
}

double BenchStage::sftpBatch(const QString& batch, int viaPort) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("batch"));
    QFile b(file);
    if (!b.open(QIODevice::WriteOnly)) return -1;
    b.write(batch.toUtf8());
    b.close();
    QStringList args = opensshArgs();
    // Through a proxy the server's key is looked up under its own address.
    if (viaPort)
        args << QStringLiteral("-o") << QStringLiteral("HostKeyAlias=[127.0.0.1]:%1").arg(sshd_.port());
    // A nonzero viaPort makes sftp connect to that port instead of the sshd port.
    args << QStringLiteral("-P") << QString::number(viaPort ? viaPort : sshd_.port()) << QStringLiteral("-q")
         << QStringLiteral("-b") << file << target();
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sftp"), args);
    // Waits up to ten minutes. A timeout or a nonzero exit gives -1; otherwise the result is the
    // wall-clock seconds, including process start-up.
    if (!p.waitForFinished(10 * 60 * 1000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sftp failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

// Sums user and system CPU time in milliseconds for getrusage's who. For example, 1 s plus 0 s of
// seconds and 200000 µs plus 300000 µs gives 1000 + 500 = 1500 ms.
double processorMs(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}
