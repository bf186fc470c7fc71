// Times the transfer queue between this computer's disk and the test sshd beside OpenSSH's sftp in batch
// mode, in one run with the same key and cipher: one 256 MiB file up and down, directly and through a proxy
// that adds 20 ms each way, and a tree of 2,000 files of 4 KiB up and down. OpenSSH's figures have its
// connection set-up (timed alone with a "pwd" batch over the same road) taken out. Then the memory: how much
// this process grows while one 1 GiB file goes up and comes back, beside the peak of sftp and its ssh.
#include "bench/common/bench_stage.h"
#include "tests/platform/ssh/await.h"

#include "app/core/files/local_fs.h"
#include "app/core/files/sftp_fs.h"
#include "app/core/files/transfer_queue.h"
#include "platform/ssh/sftp_client.h"
#include "platform/ssh/ssh_client.h"
#include "tests/support/sshd/fault_proxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

const QString cipher = QStringLiteral("aes128-gcm@openssh.com");
constexpr qint64 bigBytes = 256LL * 1024 * 1024;
constexpr qint64 hugeBytes = 1024LL * 1024 * 1024;
constexpr int treeFiles = 2000, treeFolders = 20, smallBytes = 4096;
constexpr int latencyMs = 20;

bool writeRandom(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = bytes; left > 0; left -= block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        f.write(block.constData(), std::min<qint64>(left, block.size()));
    }
    return f.error() == QFile::NoError;
}

// A large file of one random block over and over (nothing on the way compresses).
bool writeRepeated(const QString& path, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    for (qint64 left = bytes; left > 0; left -= block.size())
        f.write(block.constData(), std::min<qint64>(left, block.size()));
    return f.error() == QFile::NoError;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(line.indexOf(':') + 1).trimmed().split(' ')[0].toLong();
    return -1;
}

// Starts a new peak: the high-water mark drops to what is resident now.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Seconds for one job through the queue; negative when it did not end done.
double ours(TransferQueue& q, std::shared_ptr<Fs> from, std::shared_ptr<Fs> to, const QString& src,
            const QString& into) {
    QElapsedTimer t;
    t.start();
    auto jobs = q.add(std::move(from), std::move(to), {src}, into);
    await(q.waitIdle(std::chrono::minutes(10)));
    if (jobs[0]->status != TransferStatus::done) {
        try {
            if (jobs[0]->error) std::rethrow_exception(jobs[0]->error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "job failed: %s\n", e.what());
        }
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

// Seconds for one sftp -b batch, its set-up included; negative on failure.
double openssh(BenchStage& stage, const QString& batch, int port = 0) {
    QTemporaryDir tmp;
    QString file = tmp.filePath(QStringLiteral("batch"));
    QFile b(file);
    if (!b.open(QIODevice::WriteOnly)) return -1;
    b.write(batch.toUtf8());
    b.close();
    QStringList args = stage.opensshArgs();
    // Through the proxy the server's key is looked up under its own address.
    if (port)
        args << QStringLiteral("-o")
             << QStringLiteral("HostKeyAlias=[127.0.0.1]:%1").arg(stage.sshd().port());
    args << QStringLiteral("-P") << QString::number(port ? port : stage.sshd().port()) << QStringLiteral("-q")
         << QStringLiteral("-b") << file << stage.target();
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sftp"), args);
    if (!p.waitForFinished(10 * 60 * 1000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sftp failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

void report(const char* what, double mib, double ourSeconds, double peerSeconds) {
    std::printf(
        "%-30s ours %8.1f MiB/s (%6.2f s)   openssh %8.1f MiB/s (%6.2f s)   ours/openssh speed %.2f\n", what,
        mib / ourSeconds, ourSeconds, mib / peerSeconds, peerSeconds, peerSeconds / ourSeconds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchStage stage(cipher);
    if (!stage.prepare()) return 1;
    QTemporaryDir local;
    const QString big = local.filePath(QStringLiteral("up/big.bin"));
    const QString tree = local.filePath(QStringLiteral("up/tree"));
    if (!writeRandom(big, bigBytes)) return 1;
    for (int i = 0; i < treeFiles; ++i)
        if (!writeRandom(QStringLiteral("%1/d%2/f%3").arg(tree).arg(i % treeFolders).arg(i), smallBytes))
            return 1;
    QDir().mkpath(local.filePath(QStringLiteral("down")));
    QDir().mkpath(local.filePath(QStringLiteral("peer")));
    const QString rel = QStringLiteral("bench-files");
    stage.sshd().removeHomePath(rel);
    stage.sshd().writeHomeFile(rel + QStringLiteral("/.keep"), {});
    const QString remote = stage.sshd().homeDir() + QLatin1Char('/') + rel;

    std::unique_ptr<SshClient> client = await(SshClient::connect(stage.params()));
    std::unique_ptr<SftpClient> sftp = await(SftpClient::open(*client));
    auto remoteFs = std::make_shared<SftpFs>(*sftp);
    auto localFs = std::make_shared<LocalFs>();
    TransferQueue q(
        [](TransferJob&, const FsEntry&) -> QCoro::Task<ConflictChoice> {
            co_return ConflictChoice::overwrite;
        },
        nullptr);
    std::printf("Transfer queue beside OpenSSH's sftp -b, cipher %s, loopback\n",
                cipher.toLatin1().constData());

    const double setup = openssh(stage, QStringLiteral("pwd\n"));
    const double upOurs = ours(q, localFs, remoteFs, big, remote);
    const double downOurs =
        ours(q, remoteFs, localFs, remote + QStringLiteral("/big.bin"), local.filePath("down"));
    const double upPeer = openssh(stage, QStringLiteral("put %1 %2/peer.bin\n").arg(big, remote)) - setup;
    const double downPeer = openssh(stage, QStringLiteral("get %1/peer.bin %2/peer.bin\n")
                                               .arg(remote, local.filePath(QStringLiteral("peer")))) -
                            setup;
    if (setup < 0 || upOurs < 0 || downOurs < 0 || upPeer < 0 || downPeer < 0) return 1;
    report("256 MiB file upload", 256, upOurs, upPeer);
    report("256 MiB file download", 256, downOurs, downPeer);

    const double treeMiB = double(treeFiles) * smallBytes / (1024 * 1024);
    const double tUpOurs = ours(q, localFs, remoteFs, tree, remote);
    const double tDownOurs =
        ours(q, remoteFs, localFs, remote + QStringLiteral("/tree"), local.filePath("down"));
    QDir().mkpath(local.filePath(QStringLiteral("peer/up")));
    const double tUpPeer =
        openssh(stage, QStringLiteral("mkdir %1/peer\nput -r %2 %1/peer\n").arg(remote, tree)) - setup;
    const double tDownPeer = openssh(stage, QStringLiteral("get -r %1/peer/tree %2\n")
                                                .arg(remote, local.filePath(QStringLiteral("peer/up")))) -
                             setup;
    if (tUpOurs < 0 || tDownOurs < 0 || tUpPeer < 0 || tDownPeer < 0) return 1;
    report("2000 x 4 KiB tree upload", treeMiB, tUpOurs, tUpPeer);
    report("2000 x 4 KiB tree download", treeMiB, tDownOurs, tDownPeer);

    {
        FaultProxy proxy(stage.sshd().port());
        proxy.setLatencyMs(latencyMs);
        SshConnectParams far = stage.params();
        far.port = quint16(proxy.port());
        std::unique_ptr<SshClient> farClient = await(SshClient::connect(far));
        std::unique_ptr<SftpClient> farSftp = await(SftpClient::open(*farClient));
        auto farFs = std::make_shared<SftpFs>(*farSftp);
        QDir().mkpath(local.filePath(QStringLiteral("far")));
        const double farSetup = openssh(stage, QStringLiteral("pwd\n"), proxy.port());
        const double fUpOurs = ours(q, localFs, farFs, big, remote);
        const double fDownOurs =
            ours(q, farFs, localFs, remote + QStringLiteral("/big.bin"), local.filePath("far"));
        const double fUpPeer =
            openssh(stage, QStringLiteral("put %1 %2/peer.bin\n").arg(big, remote), proxy.port()) - farSetup;
        const double fDownPeer = openssh(stage,
                                         QStringLiteral("get %1/peer.bin %2/peer.bin\n")
                                             .arg(remote, local.filePath(QStringLiteral("far"))),
                                         proxy.port()) -
                                 farSetup;
        farSftp.reset();
        await(farClient->close());
        if (farSetup < 0 || fUpOurs < 0 || fDownOurs < 0 || fUpPeer < 0 || fDownPeer < 0) return 1;
        report("256 MiB upload, 20 ms each way", 256, fUpOurs, fUpPeer);
        report("256 MiB download, 20 ms each way", 256, fDownOurs, fDownPeer);
    }

    // Memory: the big files of the runs above go first so that the disk holds one 1 GiB file per side.
    stage.sshd().removeHomePath(rel);
    stage.sshd().writeHomeFile(rel + QStringLiteral("/.keep"), {});
    QDir(local.filePath(QStringLiteral("down"))).removeRecursively();
    QDir(local.filePath(QStringLiteral("peer"))).removeRecursively();
    QDir(local.filePath(QStringLiteral("far"))).removeRecursively();
    QFile::remove(big);
    const QString huge = local.filePath(QStringLiteral("up/huge.bin"));
    if (!writeRepeated(huge, hugeBytes)) return 1;
    QDir().mkpath(local.filePath(QStringLiteral("down")));
    resetPeak();
    const long before = statusKiB("VmRSS");
    if (ours(q, localFs, remoteFs, huge, remote) < 0) return 1;
    const long upPeak = statusKiB("VmHWM");
    resetPeak();
    const long beforeDown = statusKiB("VmRSS");
    if (ours(q, remoteFs, localFs, remote + QStringLiteral("/huge.bin"), local.filePath("down")) < 0)
        return 1;
    const long downPeak = statusKiB("VmHWM");
    QFile::remove(local.filePath(QStringLiteral("down/huge.bin")));
    if (openssh(stage, QStringLiteral("put %1 %2/peer.bin\nget %2/peer.bin %3/peer.bin\n")
                           .arg(huge, remote, local.filePath(QStringLiteral("down")))) < 0)
        return 1;
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("1 GiB file up and down: resident growth ours up %.1f MiB, down %.1f MiB (limit 64); "
                "openssh peak of sftp or ssh %.1f MiB\n",
                (upPeak - before) / 1024.0, (downPeak - beforeDown) / 1024.0, children.ru_maxrss / 1024.0);
    stage.sshd().removeHomePath(rel);
    sftp.reset();
    await(client->close());
    return 0;
}
