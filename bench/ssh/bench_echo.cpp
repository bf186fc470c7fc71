// Times the echo of single key presses beside OpenSSH's client in one run, against the same sshd with the
// same key and cipher: a pty on the server running cat in raw mode (each key comes back as one byte), typed
// one key at a time, each echo awaited before the next key, through our session's channel and through
// ssh -tt. A key whose echo waits for anything but the wire shows in the worst case and the 99th percentile.
// Not a test: it prints figures (bench_echo [keys], 2000 unless given).
#include "bench/common/bench_stage.h"

#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const QString cipher = QStringLiteral("aes128-gcm@openssh.com");
// Raw mode without echo: cat writes back each byte as it reads it, untouched by the line discipline.
const QString echoCommand = QStringLiteral("stty raw -echo && printf '%s-%s' ECHO READY && exec cat");
const QByteArray readyMark = "ECHO-READY";
constexpr int limitMs = 30000;

QByteArray keyAt(int i) {
    return QByteArray(1, char('a' + i % 26));
}

struct Figures {
    double median = 0, p99 = 0, worst = 0;
    int over100 = 0; // keys slower than 100 ms
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    Figures f;
    f.median = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    f.worst = ms.back();
    f.over100 = int(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 100; }));
    return f;
}

// Ours: the channel's bytes counted as they are delivered on this thread; each echo ends its own loop.
std::vector<double> oursTimes(SshClient& client, int keys) {
    auto ch = wait(client.openExec(echoCommand, SshPty{}));
    QByteArray got;
    QEventLoop* waiting = nullptr;
    qsizetype want = 0;
    QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) {
        got += b;
        if (waiting && (got.size() >= want || got.contains(readyMark))) waiting->quit();
    });
    auto waitFor = [&](const std::function<bool()>& done) {
        if (done()) return true;
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(limitMs);
        waiting = &loop;
        loop.exec();
        waiting = nullptr;
        return done();
    };
    want = readyMark.size();
    if (!waitFor([&] { return got.contains(readyMark); })) return {};
    got.clear();
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        QElapsedTimer t;
        t.start();
        want = i + 1;
        wait(ch->write(keyAt(i)));
        if (!waitFor([&] { return got.size() >= i + 1; })) return {};
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    ch->close();
    return times;
}

// ssh -tt: the same command, keys written to its standard input, the echo read from its output.
std::vector<double> peerTimes(const QStringList& ssh, const QString& target, int keys) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("ssh"), QStringList(ssh) << QStringLiteral("-tt") << target << echoCommand);
    QByteArray got;
    auto readUntil = [&](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > limitMs || p.state() == QProcess::NotRunning) return false;
            if (p.bytesAvailable() == 0) p.waitForReadyRead(100);
            got += p.readAll();
        }
        return true;
    };
    if (!p.waitForStarted(limitMs) || !readUntil([&] { return got.contains(readyMark); })) return {};
    got.clear();
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        QElapsedTimer t;
        t.start();
        p.write(keyAt(i));
        p.waitForBytesWritten(limitMs);
        if (!readUntil([&] { return got.size() >= i + 1; })) return {};
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    p.kill();
    p.waitForFinished(5000);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int keys = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;
    BenchStage stage(cipher);
    if (!stage.prepare()) return 1;
    const QStringList ssh = stage.opensshArgs()
                            << QStringLiteral("-p") << QString::number(stage.sshd().port());
    std::printf("Echo of %d single key presses (pty, cat in raw mode), cipher %s, beside ssh -tt\n", keys,
                cipher.toLatin1().constData());
    std::fflush(stdout);
    std::unique_ptr<SshClient> client = wait(SshClient::connect(stage.params()));
    const std::vector<double> ours = oursTimes(*client, keys);
    wait(client->close());
    const std::vector<double> peer = peerTimes(ssh, stage.target(), keys);
    if (ours.size() != size_t(keys) || peer.size() != size_t(keys)) {
        std::fprintf(stderr, "an echo did not come back (ours %zu, ssh %zu of %d)\n", ours.size(),
                     peer.size(), keys);
        return 1;
    }
    const Figures o = figures(ours), s = figures(peer);
    std::printf("%-34s ours %8.2f ms  openssh %8.2f ms\n", "echo, worst", o.worst, s.worst);
    std::printf("%-34s ours %8.2f ms  openssh %8.2f ms\n", "echo, 99th percentile", o.p99, s.p99);
    std::printf("%-34s ours %8.3f ms  openssh %8.3f ms  ours/openssh speed %.2f\n", "echo, median", o.median,
                s.median, s.median / o.median);
    std::printf("%-34s ours %8d     openssh %8d\n", "keys slower than 100 ms", o.over100, s.over100);
    return 0;
}
