// Times the SSH layer beside OpenSSH's clients in one run, against the same sshd with the same key and
// cipher: connection set-up to the first exec output (ours as the application connects, its stores read,
// beside ssh -o BatchMode=yes, both as a process and ours in-process), SFTP upload and download
// (file to file beside sftp, both timed from connect to close, copies checked by SHA-256, median of five).
// Forwarded connections are timed by bench_tunnel, through the real listener on both sides.
#include "bench/common/bench_stage.h"
#include "bench/ssh/app_connect.h"

#include "platform/ssh/sftp_client.h"
#include "platform/ssh/ssh_client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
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

    // 1. Connection set-up to the first exec output, the connection closed after it, timed the same way on
    // both sides. Ours goes the application's way: the hosts file, the key list and the secret file read,
    // the imported key parsed, the pinned host key checked. Once as a process of its own timed from outside
    // (ssh_connect_once), exactly as ssh is; once inside this process, where ssh's figure still holds
    // its process start and ours does not (both printed beside it). libssh 0.10 has no sntrup761x25519,
    // which ssh picks by itself: ssh is timed with the key exchange we use, and once with its own choice.
    {
        const QString data = tmp.path() + QStringLiteral("/app");
        QDir().mkpath(data);
        const QString hostId = writeAppStores(stage, data);
        if (hostId.isEmpty()) return 1;
        const QString once = QCoreApplication::applicationDirPath() + QStringLiteral("/ssh_connect_once");
        const QStringList onceArgs = {data, hostId, QStringLiteral("echo first")};
        QStringList sshArgs = common;
        sshArgs << QStringLiteral("-p") << QString::number(sshd.port()) << target
                << QStringLiteral("echo first");
        QStringList pinnedArgs =
            QStringList{QStringLiteral("-o"), QStringLiteral("KexAlgorithms=curve25519-sha256")} + sshArgs;
        std::vector<double> inProcess, asProcess, pinned, own, ourStart, sshStart;
        std::vector<ConnectPhases> phases;
        // Processor time per connection: where the wall time is not spent.
        std::vector<double> cpuIn, cpuOnce, cpuSsh;
        auto childCpu = [](std::vector<double>& into, auto run) {
            const double before = processorMs(RUSAGE_CHILDREN);
            const double ms = run();
            into.push_back(processorMs(RUSAGE_CHILDREN) - before);
            return ms;
        };
        for (int i = 0; i < 9; ++i) {
            ConnectPhases ph;
            QElapsedTimer t;
            const double cpu0 = processorMs(RUSAGE_SELF);
            t.start();
            const QByteArray out = wait(connectLikeTheApp(data, hostId, QStringLiteral("echo first"), &ph));
            inProcess.push_back(out == "first\n" ? double(t.nsecsElapsed()) / 1e6 : -1);
            cpuIn.push_back(processorMs(RUSAGE_SELF) - cpu0);
            phases.push_back(ph);
            asProcess.push_back(childCpu(cpuOnce, [&] { return runProcess(once, onceArgs, "first"); }));
            pinned.push_back(
                childCpu(cpuSsh, [&] { return runProcess(QStringLiteral("ssh"), pinnedArgs, "first"); }));
            own.push_back(runProcess(QStringLiteral("ssh"), sshArgs, "first"));
            // What each process costs before it connects: ours up to its event loop, ssh reading its options.
            ourStart.push_back(runProcess(once, {QStringLiteral("--start-only")}));
            sshStart.push_back(runProcess(QStringLiteral("ssh"),
                                          QStringList{QStringLiteral("-G")} + common + QStringList{target}));
        }
        for (const auto* runs : {&inProcess, &asProcess, &pinned, &own, &ourStart, &sshStart})
            if (std::find(runs->begin(), runs->end(), -1.0) != runs->end()) {
                std::fprintf(stderr, "a connection did not give the command's output\n");
                return 1;
            }
        std::printf("Connect to the first exec output and close (median of %zu each, ranges below)\n",
                    inProcess.size());
        report("connect, both as a process", "ms", median(asProcess), median(pinned), false);
        report("connect as a process, ssh own kex", "ms", median(asProcess), median(own), false);
        report("connect in a running process (*)", "ms", median(inProcess), median(pinned), false);
        std::printf(
            "  ranges: ours as a process %.1f-%.1f, in-process %.1f-%.1f; ssh curve25519 %.1f-%.1f, own kex "
            "%.1f-%.1f ms\n",
            *std::min_element(asProcess.begin(), asProcess.end()),
            *std::max_element(asProcess.begin(), asProcess.end()),
            *std::min_element(inProcess.begin(), inProcess.end()),
            *std::max_element(inProcess.begin(), inProcess.end()),
            *std::min_element(pinned.begin(), pinned.end()), *std::max_element(pinned.begin(), pinned.end()),
            *std::min_element(own.begin(), own.end()), *std::max_element(own.begin(), own.end()));
        std::printf(
            "  process start alone: ours %.1f ms (libraries loaded, up to the event loop), ssh %.1f ms "
            "(ssh -G: options read, no connection)\n",
            median(ourStart), median(sshStart));
        std::printf(
            "  client processor time per connect (medians): ours in-process %.1f ms, ours as a process "
            "%.1f ms, ssh curve25519 %.1f ms; the rest of the wall time is waiting on the server\n",
            median(cpuIn), median(cpuOnce), median(cpuSsh));
        std::printf("  (*) not like for like: ssh's figure holds its process start, ours does not; a user's "
                    "connect in the running application is this one\n");
        auto phase = [&](double ConnectPhases::*at) {
            std::vector<double> v;
            for (const ConnectPhases& p : phases)
                v.push_back(p.*at);
            return median(v);
        };
        const double read = phase(&ConnectPhases::storesRead), up = phase(&ConnectPhases::connected),
                     ran = phase(&ConnectPhases::ran), closed = phase(&ConnectPhases::closed);
        std::printf("  ours in-process by step (medians): stores and key read %.1f ms, TCP + key exchange + "
                    "login %.1f ms, channel + exec + output %.1f ms, close %.1f ms\n",
                    read, up - read, ran - up, closed - ran);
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
            auto c = wait(SshClient::connect(params()));
            auto s = wait(SftpClient::open(*c));
            wait(up ? uploadFile(*s, remote, local) : downloadFile(*s, remote, back));
            s.reset();
            wait(c->close());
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
