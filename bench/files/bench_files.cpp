// Times the transfer queue between this computer's disk and the test sshd beside OpenSSH's sftp in batch
// mode, in one run with the same key and cipher: one 256 MiB file up and down, and a tree of 2,000 files of
// 4 KiB up and down. OpenSSH's figures have its connection set-up (timed alone with a "pwd" batch) taken out.
#include "bench/common/bench_stage.h"
#include "tests/platform/ssh/await.h"

#include "app/core/files/local_fs.h"
#include "app/core/files/sftp_fs.h"
#include "app/core/files/transfer_queue.h"
#include "platform/ssh/sftp_client.h"
#include "platform/ssh/ssh_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QString cipher = QStringLiteral("aes128-gcm@openssh.com");
constexpr qint64 bigBytes = 256LL * 1024 * 1024;
constexpr int treeFiles = 2000, treeFolders = 20, smallBytes = 4096;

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

    const double setup = stage.sftpBatch(QStringLiteral("pwd\n"));
    const double upOurs = ours(q, localFs, remoteFs, big, remote);
    const double downOurs =
        ours(q, remoteFs, localFs, remote + QStringLiteral("/big.bin"), local.filePath("down"));
    const double upPeer = stage.sftpBatch(QStringLiteral("put %1 %2/peer.bin\n").arg(big, remote)) - setup;
    const double downPeer = stage.sftpBatch(QStringLiteral("get %1/peer.bin %2/peer.bin\n")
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
        stage.sftpBatch(QStringLiteral("mkdir %1/peer\nput -r %2 %1/peer\n").arg(remote, tree)) - setup;
    const double tDownPeer = stage.sftpBatch(QStringLiteral("get -r %1/peer/tree %2\n")
                                                 .arg(remote, local.filePath(QStringLiteral("peer/up")))) -
                             setup;
    if (tUpOurs < 0 || tDownOurs < 0 || tUpPeer < 0 || tDownPeer < 0) return 1;
    report("2000 x 4 KiB tree upload", treeMiB, tUpOurs, tUpPeer);
    report("2000 x 4 KiB tree download", treeMiB, tDownOurs, tDownPeer);
    stage.sshd().removeHomePath(rel);
    sftp.reset();
    await(client->close());
    return 0;
}
