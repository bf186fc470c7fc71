// Times the SSH layer beside OpenSSH's clients in one run, against the same sshd with the same key and
// cipher: connection set-up to the first exec output (ssh -o BatchMode=yes), SFTP upload and download
// (file to file beside sftp, both timed from connect to close, copies checked by SHA-256, median of five).
// Forwarded connections are timed by bench_tunnel, through the real listener on both sides.
#include "bench/common/bench_stage.h"
#include "tests/platform/ssh/await.h"

#include "platform/ssh/sftp_client.h"
#include "platform/ssh/ssh_client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString cipher = QStringLiteral("aes128-gcm@openssh.com");

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* what, const char* unit, double ours, double peer, bool higherIsBetter) {
    double ratio = higherIsBetter ? ours / peer : peer / ours;
    std::printf("%-34s ours %10.2f %-5s  openssh %10.2f %-5s  ours/openssh speed %.2f\n", what, ours, unit,
                peer, unit, ratio);
    std::fflush(stdout);
}

double runProcess(const QString& program, const QStringList& args, const QByteArray& expectOut = {}) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    p.waitForFinished(600000);
    double ms = double(t.nsecsElapsed()) / 1e6;
    if (p.exitCode() != 0 || (!expectOut.isEmpty() && !p.readAllStandardOutput().contains(expectOut))) {
        std::fprintf(stderr, "%s failed: %s\n", program.toLocal8Bit().constData(),
                     p.readAllStandardError().constData());
        return -1;
    }
    return ms;
}

// From a file on disk to the server, and back into a file on disk: the same source and sink as sftp's.
QCoro::Task<void> uploadFile(SftpClient& s, QString path, QString from) {
    QFile f(from);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the source");
    QByteArray h = co_await s.openFile(path, sftp::openWrite | sftp::openCreate | sftp::openTruncate);
    SftpFileWriter w(s, h);
    for (QByteArray block; !(block = f.read(1 << 20)).isEmpty();)
        co_await w.write(std::move(block));
    co_await w.finish();
    co_await s.closeFile(h);
}

QCoro::Task<void> downloadFile(SftpClient& s, QString path, QString to) {
    QFile f(to);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the sink");
    QByteArray h = co_await s.openFile(path, sftp::openRead);
    SftpFileReader r(s, h);
    while (std::optional<QByteArray> part = co_await r.next())
        f.write(*part);
    co_await s.closeFile(h);
    if (!f.flush()) throw std::runtime_error("cannot write the sink");
}

QByteArray sha256(const QString& path) {
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f)) return {};
    return h.result();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchStage stage(cipher);
    if (!stage.prepare()) return 1;
    SshdFixture& sshd = stage.sshd();
    QTemporaryDir tmp;
    const QStringList common = stage.opensshArgs();
    const QString target = stage.target();
    auto params = [&] {
        SshConnectParams p = stage.params();
        p.limits.handshake = std::chrono::milliseconds(8000);
        return p;
    };
    std::printf("SSH layer beside the OpenSSH client tools, cipher %s, Ed25519 key, one sshd on 127.0.0.1\n",
                cipher.toLatin1().constData());

    // 1. Connection set-up to the first exec output, the connection closed after it on both sides (ssh's
    // figure is its whole run). libssh 0.10 has no sntrup761x25519, which ssh picks by itself: ssh is timed
    // once with the key exchange we use, and once with its own choice.
    {
        std::vector<double> ours, pinned, own;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            auto c = await(SshClient::connect(params()));
            SshExecResult r = await(c->run(QStringLiteral("echo first")));
            await(c->close());
            ours.push_back(r.output == "first\n" ? double(t.nsecsElapsed()) / 1e6 : -1);
            QStringList args = common;
            args << QStringLiteral("-p") << QString::number(sshd.port()) << target
                 << QStringLiteral("echo first");
            own.push_back(runProcess(QStringLiteral("ssh"), args, "first"));
            args.prepend(QStringLiteral("KexAlgorithms=curve25519-sha256"));
            args.prepend(QStringLiteral("-o"));
            pinned.push_back(runProcess(QStringLiteral("ssh"), args, "first"));
        }
        for (const auto* runs : {&ours, &pinned, &own})
            if (std::find(runs->begin(), runs->end(), -1.0) != runs->end()) {
                std::fprintf(stderr, "a connection did not give the command's output\n");
                return 1;
            }
        report("connect to exec output (curve25519)", "ms", median(ours), median(pinned), false);
        report("connect, ssh with its own kex", "ms", median(ours), median(own), false);
    }

    // 2. SFTP upload and download.
    const qsizetype size = 128 * 1024 * 1024;
    QByteArray content(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(content.data()), size / 4);
    QString local = tmp.path() + QStringLiteral("/up.bin");
    {
        QFile f(local);
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    content = QByteArray();
    {
        // Both sides are timed from the start of their connection to its end, file to file, and every copy
        // is checked against the source.
        const QString remoteRel = QStringLiteral("bench-sftp-%1").arg(QCoreApplication::applicationPid());
        const QString remote = sshd.homeDir() + QLatin1Char('/') + remoteRel;
        const QString back = local + QStringLiteral(".down");
        const QByteArray want = sha256(local);
        auto sftpRun = [&](const QByteArray& batch) {
            QString batchPath = tmp.path() + QStringLiteral("/batch");
            QFile b(batchPath);
            b.open(QIODevice::WriteOnly | QIODevice::Truncate);
            b.write(batch);
            b.close();
            QStringList args = common;
            args << QStringLiteral("-P") << QString::number(sshd.port()) << QStringLiteral("-R")
                 << QStringLiteral("64") << QStringLiteral("-B") << QStringLiteral("32768")
                 << QStringLiteral("-b") << batchPath << target;
            return runProcess(QStringLiteral("sftp"), args);
        };
        auto ours = [&](bool up) {
            QElapsedTimer t;
            t.start();
            auto c = await(SshClient::connect(params()));
            auto s = await(SftpClient::open(*c));
            await(up ? uploadFile(*s, remote, local) : downloadFile(*s, remote, back));
            s.reset();
            await(c->close());
            return double(t.nsecsElapsed()) / 1e6;
        };
        auto checked = [&](double ms, const QString& copy, const char* what) {
            if (sha256(copy) == want) return ms;
            std::fprintf(stderr, "%s: the copy differs from its source\n", what);
            return -1.0;
        };
        std::vector<double> upOurs, downOurs, upPeer, downPeer;
        constexpr int samples = 5;
        for (int i = 0; i < samples; ++i) {
            sshd.removeHomePath(remoteRel);
            upOurs.push_back(checked(ours(true), remote, "our upload"));
            downOurs.push_back(checked(ours(false), back, "our download"));
            QFile::remove(back);
            sshd.removeHomePath(remoteRel);
            upPeer.push_back(
                checked(sftpRun("put " + local.toLocal8Bit() + ' ' + remoteRel.toLocal8Bit() + '\n'), remote,
                        "sftp's upload"));
            downPeer.push_back(
                checked(sftpRun("get " + remoteRel.toLocal8Bit() + ' ' + back.toLocal8Bit() + '\n'), back,
                        "sftp's download"));
            QFile::remove(back);
        }
        sshd.removeHomePath(remoteRel);
        const double mib = double(size) / (1024.0 * 1024.0);
        for (const auto* v : {&upOurs, &downOurs, &upPeer, &downPeer})
            if (std::find_if(v->begin(), v->end(), [](double x) { return x < 0; }) != v->end()) return 1;
        report("SFTP upload 128 MiB (median of 5)", "MiB/s", mib / (median(upOurs) / 1000),
               mib / (median(upPeer) / 1000), true);
        report("SFTP download 128 MiB (median of 5)", "MiB/s", mib / (median(downOurs) / 1000),
               mib / (median(downPeer) / 1000), true);
    }
    return 0;
}
