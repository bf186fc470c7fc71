// Times the transfer queue between this computer's disk and the test sshd beside OpenSSH's sftp in batch
// mode, in one run with the same key and cipher: one 256 MiB file up and down, directly and through a proxy
// that adds 20 ms each way, and a tree of 2,000 files of 4 KiB up and down. Both sides go from a file on
// disk to a file on disk, both are timed from the start of the connection to its end (ours: connect, SFTP
// session, the job, close; OpenSSH's: the whole sftp process), every run's data is checked by SHA-256, and
// each figure is the median of several runs. Then the memory: how much this process grows while one 1 GiB
// file goes up and comes back, beside the peak of sftp and its ssh.
//   bench_files [-n runs] [big] [tree] [far] [memory]     default: 3 runs of every part
#include "bench/common/bench_stage.h"

#include "app/core/files/local_fs.h"
#include "app/core/files/sftp_fs.h"
#include "app/core/files/transfer_queue.h"
#include "platform/ssh/sftp_client.h"
#include "platform/ssh/ssh_client.h"
#include "tests/support/sshd/fault_proxy.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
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

// The digest of a file, or of every file below a folder with its relative path (in name order).
QByteArray digest(const QString& path) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    QFileInfo info(path);
    if (!info.isDir()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        h.addData(&f);
        return h.result();
    }
    QStringList files;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(path).relativeFilePath(it.next());
    files.sort();
    for (const QString& rel : files) {
        h.addData(rel.toUtf8());
        h.addData(digest(QDir(path).filePath(rel)));
    }
    return h.result();
}

// Where our side connects: directly or through the latency proxy.
struct Road {
    BenchStage& stage;
    FaultProxy* proxy = nullptr; // none: the server's own port
    int proxyPort() const { return proxy ? proxy->port() : 0; }
    SshConnectParams params() const {
        SshConnectParams p = stage.params();
        if (proxy) p.port = quint16(proxy->port());
        return p;
    }
};

// Seconds for one job through the queue on a connection of its own, its set-up and close included;
// negative when it did not end done.
double ours(const Road& road, bool up, const QString& src, const QString& into) {
    QElapsedTimer t;
    t.start();
    std::unique_ptr<SshClient> client = wait(SshClient::connect(road.params()));
    std::unique_ptr<SftpClient> sftp = wait(SftpClient::open(*client));
    auto remoteFs = std::make_shared<SftpFs>(*sftp);
    auto localFs = std::make_shared<LocalFs>();
    TransferQueue q(
        [](TransferJob&, const FsEntry&) -> QCoro::Task<ConflictChoice> {
            co_return ConflictChoice::overwrite;
        },
        nullptr);
    std::shared_ptr<Fs> from = localFs, to = remoteFs;
    if (!up) std::swap(from, to);
    auto jobs = q.add(from, to, {src}, into);
    wait(q.waitIdle(std::chrono::minutes(10)));
    const TransferStatus status = jobs[0]->status;
    if (status != TransferStatus::done) {
        try {
            if (jobs[0]->error) std::rethrow_exception(jobs[0]->error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "job failed: %s\n", e.what());
        }
    }
    sftp.reset();
    wait(client->close());
    return status == TransferStatus::done ? t.nsecsElapsed() / 1e9 : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One direction of one comparison: every run's seconds on both sides, and the client's processor time
// (ours: this process; OpenSSH's: sftp and its ssh).
struct Figures {
    std::vector<double> ours, peer;
    double oursCpu = 0, peerCpu = 0;
    // Context switches, voluntary and not (a thread's hand-over to another costs one on each side).
    long oursSwitches = 0, peerSwitches = 0;
};

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long switches(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

// Runs `work` and adds the processor time it cost `who` to `sum`. The latency proxy runs in this process:
// what it spent on the links of this run is not the client's and is left out.
template <typename F> double costing(int who, double& sum, long& switched, const Road& road, const F& work) {
    const int linksBefore = road.proxy ? road.proxy->accepted() : 0;
    const double before = cpuSeconds(who);
    const long switchesBefore = switches(who);
    const double seconds = work();
    double spent = cpuSeconds(who) - before;
    if (road.proxy && who == RUSAGE_SELF)
        spent -= road.proxy->cpuSecondsOfLinks(road.proxy->accepted()) -
                 road.proxy->cpuSecondsOfLinks(linksBefore);
    sum += spent;
    switched += switches(who) - switchesBefore;
    return seconds;
}

void report(const QString& what, double mib, const Figures& f) {
    const double o = median(f.ours), p = median(f.peer);
    const auto [oLo, oHi] = std::minmax_element(f.ours.begin(), f.ours.end());
    const auto [pLo, pHi] = std::minmax_element(f.peer.begin(), f.peer.end());
    std::printf("%-34s ours %7.1f MiB/s (%6.2f s, %.2f-%.2f)   openssh %7.1f MiB/s (%6.2f s, %.2f-%.2f)   "
                "ours/openssh speed %.2f   client CPU ours/openssh %.2f (%.2f s / %.2f s a run, "
                "%ld / %ld context switches)\n",
                what.toUtf8().constData(), mib / o, o, *oLo, *oHi, mib / p, p, *pLo, *pHi, p / o,
                f.oursCpu / f.peerCpu, f.oursCpu / double(f.ours.size()), f.peerCpu / double(f.peer.size()),
                f.oursSwitches / long(f.ours.size()), f.peerSwitches / long(f.peer.size()));
    std::fflush(stdout);
}

// The runs of one source both ways: ours and OpenSSH's alternate, and every copy is checked against the
// source. False when a run failed or moved the wrong bytes.
bool compare(BenchStage& stage, const Road& road, int runs, const QString& src, const QString& remoteDir,
             const QString& localDir, Figures& up, Figures& down) {
    const QString name = QFileInfo(src).fileName();
    const QByteArray want = digest(src);
    const QString remoteCopy = remoteDir + QLatin1Char('/') + name;
    const QString localCopy = localDir + QLatin1Char('/') + name;
    const QString rel = remoteDir.mid(stage.sshd().homeDir().size() + 1);
    auto clear = [&] {
        stage.sshd().removeHomePath(rel);
        stage.sshd().writeHomeFile(rel + QStringLiteral("/.keep"), {});
        QDir(localDir).removeRecursively();
        QDir().mkpath(localDir);
    };
    auto check = [&](double seconds, const QString& copy, const char* what) {
        if (seconds < 0) return false;
        if (digest(copy) == want) return true;
        std::fprintf(stderr, "%s: %s differs from its source\n", what, copy.toUtf8().constData());
        return false;
    };
    const bool tree = QFileInfo(src).isDir();
    for (int i = 0; i < runs; ++i) {
        clear();
        const double u = costing(RUSAGE_SELF, up.oursCpu, up.oursSwitches, road,
                                 [&] { return ours(road, true, src, remoteDir); });
        if (!check(u, remoteCopy, "our upload")) return false;
        const double d = costing(RUSAGE_SELF, down.oursCpu, down.oursSwitches, road,
                                 [&] { return ours(road, false, remoteCopy, localDir); });
        if (!check(d, localCopy, "our download")) return false;
        clear();
        const QString r = tree ? QStringLiteral(" -r") : QString();
        const double pu = costing(RUSAGE_CHILDREN, up.peerCpu, up.peerSwitches, road, [&] {
            return stage.sftpBatch(QStringLiteral("put%1 %2 %3\n").arg(r, src, remoteDir), road.proxyPort());
        });
        if (!check(pu, remoteCopy, "OpenSSH's upload")) return false;
        const double pd = costing(RUSAGE_CHILDREN, down.peerCpu, down.peerSwitches, road, [&] {
            return stage.sftpBatch(QStringLiteral("get%1 %2 %3\n").arg(r, remoteCopy, localDir),
                                   road.proxyPort());
        });
        if (!check(pd, localCopy, "OpenSSH's download")) return false;
        up.ours.push_back(u);
        up.peer.push_back(pu);
        down.ours.push_back(d);
        down.peer.push_back(pd);
    }
    clear();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 3;
    QStringList parts;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("-n") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            parts << args[i];
    }
    if (parts.isEmpty()) parts = {"big", "tree", "far", "memory"};
    BenchStage stage(cipher);
    if (!stage.prepare()) return 1;
    QTemporaryDir local;
    const QString big = local.filePath(QStringLiteral("up/big.bin"));
    const QString tree = local.filePath(QStringLiteral("up/tree"));
    const QString down = local.filePath(QStringLiteral("down"));
    const QString rel = QStringLiteral("bench-files");
    const QString remote = stage.sshd().homeDir() + QLatin1Char('/') + rel;
    Road direct{stage, nullptr};
    std::printf("Transfer queue beside OpenSSH's sftp -b, cipher %s, loopback, median of %d runs (min-max)\n",
                cipher.toLatin1().constData(), runs);

    if (parts.contains("big") || parts.contains("far"))
        if (!writeRandom(big, bigBytes)) return 1;
    if (parts.contains("big")) {
        Figures up, dn;
        if (!compare(stage, direct, runs, big, remote, down, up, dn)) return 1;
        report(QStringLiteral("256 MiB file upload"), 256, up);
        report(QStringLiteral("256 MiB file download"), 256, dn);
    }
    if (parts.contains("tree")) {
        for (int i = 0; i < treeFiles; ++i)
            if (!writeRandom(QStringLiteral("%1/d%2/f%3").arg(tree).arg(i % treeFolders).arg(i), smallBytes))
                return 1;
        const double treeMiB = double(treeFiles) * smallBytes / (1024 * 1024);
        Figures up, dn;
        if (!compare(stage, direct, runs, tree, remote, down, up, dn)) return 1;
        report(QStringLiteral("2000 x 4 KiB tree upload"), treeMiB, up);
        report(QStringLiteral("2000 x 4 KiB tree download"), treeMiB, dn);
    }
    if (parts.contains("far")) {
        FaultProxy proxy(stage.sshd().port());
        proxy.setLatencyMs(latencyMs);
        Road far{stage, &proxy};
        Figures up, dn;
        if (!compare(stage, far, runs, big, remote, down, up, dn)) return 1;
        report(QStringLiteral("256 MiB upload, 20 ms each way"), 256, up);
        report(QStringLiteral("256 MiB download, 20 ms each way"), 256, dn);
    }
    QFile::remove(big);
    if (parts.contains("memory")) {
        // One 1 GiB file per side on the disk at a time.
        const QString huge = local.filePath(QStringLiteral("up/huge.bin"));
        if (!writeRepeated(huge, hugeBytes)) return 1;
        stage.sshd().removeHomePath(rel);
        stage.sshd().writeHomeFile(rel + QStringLiteral("/.keep"), {});
        QDir().mkpath(down);
        resetPeak();
        const long before = statusKiB("VmRSS");
        if (ours(direct, true, huge, remote) < 0) return 1;
        const long upPeak = statusKiB("VmHWM");
        resetPeak();
        const long beforeDown = statusKiB("VmRSS");
        if (ours(direct, false, remote + QStringLiteral("/huge.bin"), down) < 0) return 1;
        const long downPeak = statusKiB("VmHWM");
        QFile::remove(down + QStringLiteral("/huge.bin"));
        if (stage.sftpBatch(
                QStringLiteral("put %1 %2/peer.bin\nget %2/peer.bin %3/peer.bin\n").arg(huge, remote, down)) <
            0)
            return 1;
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        std::printf("1 GiB file up and down: resident growth ours up %.1f MiB, down %.1f MiB (limit 64); "
                    "openssh peak of sftp or ssh %.1f MiB\n",
                    (upPeak - before) / 1024.0, (downPeak - beforeDown) / 1024.0,
                    children.ru_maxrss / 1024.0);
    }
    stage.sshd().removeHomePath(rel);
    return 0;
}
