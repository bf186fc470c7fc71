// Times the OpenSSH configuration reader beside the OpenSSH client on one generated configuration of many
// hosts: our reader resolves every alias in one call; `ssh -G` resolves one alias per run, so its figure is
// the mean of a sample of runs times the number of aliases.
#include "app/core/import/ssh_config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

QString generate(int hosts) {
    QString t = QStringLiteral("ServerAliveInterval 30\nHost *.corp !gw.corp\n  ProxyJump gw.corp\n");
    for (int i = 0; i < hosts; ++i)
        t += QStringLiteral("Host h%1 h%1.corp\n  HostName 10.%2.%3.%4\n  User u%1\n  Port %5\n"
                            "  IdentityFile ~/.ssh/id_%1\n  LocalForward %6 db%1:5432\n")
                 .arg(i)
                 .arg(i / 65536)
                 .arg(i / 256 % 256)
                 .arg(i % 256)
                 .arg(1000 + i % 5000)
                 .arg(10000 + i % 50000);
    return t + QStringLiteral("Host *\n  User fallback\n  Compression yes\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int hosts = argc > 1 ? atoi(argv[1]) : 2000;
    const QString text = generate(hosts);

    QElapsedTimer t;
    t.start();
    const auto servers = parseSshConfig(text, QStringLiteral("/home/b"),
                                        [](const QString&) { return std::vector<SshIncludedFile>(); });
    const double ours = double(t.nsecsElapsed()) / 1e6;

    const QString ssh = QStandardPaths::findExecutable(QStringLiteral("ssh"));
    double peer = 0;
    if (!ssh.isEmpty()) {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("config")));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(text.toUtf8());
        f.close();
        const int sample = 20;
        QElapsedTimer p;
        p.start();
        for (int i = 0; i < sample; ++i) {
            QProcess proc;
            proc.setStandardInputFile(QProcess::nullDevice());
            proc.start(ssh, {QStringLiteral("-G"), QStringLiteral("-F"), f.fileName(),
                             QStringLiteral("h%1").arg(i * hosts / sample)});
            if (!proc.waitForFinished(10000)) proc.kill();
            proc.waitForFinished(2000);
        }
        peer = double(p.nsecsElapsed()) / 1e6 / sample * double(servers.size());
    }
    std::printf("%d hosts, %zu aliases: ours %.1f ms for all; ssh -G %.1f ms for all (one run per alias)\n",
                hosts, servers.size(), ours, peer);
    // Not like for like, so no ratio: ssh -G starts a process per alias and resolves one; ours resolves all
    // in one call inside a running process.
    std::printf("not a ratio: one in-process parse of every alias beside one ssh -G process per alias\n");
    return 0;
}
