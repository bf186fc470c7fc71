// Times the OpenSSH configuration reader beside the OpenSSH client on one generated configuration of many
// hosts: our reader resolves every alias in one call; `ssh -G` resolves one alias per run, so its figure is
// the mean of a sample of runs times the number of aliases. The two are not like for like (one parse inside
// a running process against a process per alias), so no ratio is printed. Every sampled alias is checked:
// ssh -G and our reader must give it the same host name, user and port.
#include "app/core/import/ssh_config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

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
        std::vector<QByteArray> outputs;
        QElapsedTimer p;
        p.start();
        for (int i = 0; i < sample; ++i) {
            QProcess proc;
            proc.setStandardInputFile(QProcess::nullDevice());
            proc.start(ssh, {QStringLiteral("-G"), QStringLiteral("-F"), f.fileName(),
                             QStringLiteral("h%1").arg(i * hosts / sample)});
            if (!proc.waitForFinished(10000)) proc.kill();
            proc.waitForFinished(2000);
            outputs.push_back(proc.readAllStandardOutput());
        }
        peer = double(p.nsecsElapsed()) / 1e6 / sample * double(servers.size());
        for (int i = 0; i < sample; ++i) {
            const QString alias = QStringLiteral("h%1").arg(i * hosts / sample);
            const auto s = std::find_if(servers.begin(), servers.end(),
                                        [&](const ImportedServer& x) { return x.alias == alias; });
            if (s == servers.end()) {
                std::fprintf(stderr, "our reader has no alias %s\n", qPrintable(alias));
                return 1;
            }
            const QByteArray want = "hostname " + s->hostName.toUtf8() + "\nuser " +
                                    s->user.value_or(QString()).toUtf8() + "\nport " +
                                    QByteArray::number(s->port) + '\n';
            QByteArray got;
            for (const QByteArray& line : outputs[size_t(i)].split('\n'))
                if (line.startsWith("hostname ") || line.startsWith("user ") || line.startsWith("port "))
                    got += line + '\n';
            // Compared as sets of lines: the order is ssh's own.
            auto sorted = [](const QByteArray& b) {
                QList<QByteArray> l = b.split('\n');
                std::sort(l.begin(), l.end());
                return l;
            };
            if (sorted(got) != sorted(want)) {
                std::fprintf(stderr, "%s: ssh -G says\n%sour reader says\n%s", qPrintable(alias),
                             got.constData(), want.constData());
                return 1;
            }
        }
    }
    // Not like for like, so no ratio: ssh -G starts a process per alias and resolves one; ours resolves all
    // in one call inside a running process.
    std::printf("%d hosts, %zu aliases, %s\n", hosts, servers.size(),
                peer > 0 ? "20 sampled aliases resolved alike by both (host name, user, port)"
                         : "no ssh to compare with");
    std::printf("  ours:   %8.1f ms, one call that resolves every alias, inside a running process\n", ours);
    std::printf("  ssh -G: %8.1f ms, one process per alias (mean of 20 runs x %zu aliases)\n", peer,
                servers.size());
    std::printf(
        "  NOT A RATIO: a process start per alias stands on one side only; the figures show scale, not "
        "which reader parses faster\n");
    return 0;
}
