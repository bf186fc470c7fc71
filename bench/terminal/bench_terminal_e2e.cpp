// The terminal's whole path measured: a real terminal tab (session, model and view, offscreen) logged in
// to the test sshd shows `cat` of 64 MiB of mixed output (plain lines, colours, wide and combining
// characters), timed from the key press to the last line on the screen. Beside it, from the same run: the
// wire's limit, timed the same way as the tab (an ssh -tt session already logged in, a pty on the server,
// from the command written to the last byte read: no process start, connect or key exchange on either side),
// and tmux running `ssh -tt host cat file` in a detached session (a pty, a process and tmux's own grid;
// timed to tmux's wait-for, so this one does include ssh's start and connect). Then how long a key press
// typed during the flood takes to reach the server. Every run checks the screen it produced; each figure is
// the median of several runs (3 unless given: bench_terminal_e2e [runs]). Not a test: it prints figures.
#include "bench/common/bench_stage.h"
#include "tests/app/support/test_terminal_session_fixture.h"

#include "bench/terminal/mixed_text.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace screentest;

namespace {

constexpr qint64 floodSize = 64LL * 1024 * 1024;
const char* const lastLine = "the last line of the flood";
const char* const doneMark = "ALL-DONE"; // printed as two words joined, so the typed command never shows it

// Mixed output: plain lines, coloured words, and lines of wide and combining characters, ending with
// lastLine.
QByteArray floodText() {
    std::string s = mixedLines(size_t(floodSize), 7, "\n");
    s += lastLine;
    s += '\n';
    return QByteArray::fromStdString(s);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Serves events until pred holds or limitMs pass; the event loop runs freely meanwhile (a short timer
// looks, instead of sleeps between rounds of events).
bool serveUntil(const std::function<bool()>& pred, int limitMs) {
    if (pred()) return true;
    QEventLoop loop;
    QTimer look, limit;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (pred()) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start(2);
    limit.setSingleShot(true);
    limit.start(limitMs);
    loop.exec();
    return pred();
}

// The flood's end on the screen: the done mark, with the file's last line just above it.
bool floodShown(Shown& s) {
    const QString text = s.text();
    const qsizetype at = text.lastIndexOf(QLatin1String(doneMark));
    return at > 0 && text.left(at).trimmed().endsWith(QLatin1String(lastLine));
}

double runSeconds(const QString& program, const QStringList& args, bool toNull = true) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    if (toNull) p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(600000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

// An ssh -tt session to the server, logged in and quiet (no echo), that times one command from the moment
// it is written to the moment the done mark arrives; the bytes are counted, not kept.
class WireSession {
  public:
    explicit WireSession(const QStringList& args) {
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start(QStringLiteral("ssh"), args);
    }
    ~WireSession() {
        p_.write("exit\n");
        if (!p_.waitForFinished(5000)) p_.kill();
        p_.waitForFinished(5000);
    }
    WireSession(const WireSession&) = delete;
    WireSession& operator=(const WireSession&) = delete;
    bool ready() {
        if (!p_.waitForStarted(20000)) return false;
        p_.write("stty -echo 2>/dev/null; printf '%s-%s\\n' WIRE READY\n");
        return readUntil("WIRE-READY", 60000);
    }
    // Seconds from the command to its done mark, or -1.
    double time(const QByteArray& command) {
        QElapsedTimer t;
        t.start();
        p_.write(command + "; printf '%s-%s\\n' ALL DONE\n");
        if (!readUntil(doneMark, 300000)) return -1;
        return double(t.nsecsElapsed()) / 1e9;
    }

  private:
    bool readUntil(const char* mark, int limitMs) {
        QElapsedTimer t;
        t.start();
        QByteArray tail;
        while (t.elapsed() < limitMs) {
            if (p_.bytesAvailable() == 0 && !p_.waitForReadyRead(1000)) {
                if (p_.state() != QProcess::Running) return false;
                continue;
            }
            tail += p_.readAll();
            if (tail.contains(mark)) return true;
            if (tail.size() > 4096) tail = tail.right(64);
        }
        return false;
    }
    QProcess p_;
};

void report(const char* what, const std::vector<double>& runs) {
    const double s = median(runs);
    std::printf("%-44s %8.3f s  %8.1f MiB/s  (median of %zu)\n", what, s, double(floodSize) / (1 << 20) / s,
                runs.size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    BenchStage stage(QStringLiteral("aes128-gcm@openssh.com"));
    if (!stage.prepare()) return 1;
    SshdFixture& sshd = stage.sshd();
    const QString flood = sshd.homeDir() + QStringLiteral("/flood.txt");
    const QString keySeen = sshd.homeDir() + QStringLiteral("/key.seen");
    {
        QFile f(flood);
        if (!f.open(QIODevice::WriteOnly) || f.write(floodText()) < floodSize) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(flood));
            return 1;
        }
        f.setPermissions(f.permissions() | QFileDevice::ReadOther);
    }
    const QStringList ssh = stage.opensshArgs() << QStringLiteral("-p") << QString::number(sshd.port());
    std::printf(
        "A terminal tab showing cat of 64 MiB of mixed output from the test sshd, beside the wire and "
        "tmux\n");
    std::fflush(stdout);

    Data d;
    HostPtr host = d.addHost({QStringLiteral("127.0.0.1")}, sshd.port(), sshd.user(), AuthMethod::password,
                             sshd.password());
    host->fingerprint = sshd.hostKeyFingerprint();
    nuvrel::test::wait(d.state->persist());
    Shown s(d, host);
    if (!s.reaches(LinkState::connected)) {
        std::fprintf(stderr, "the tab did not connect: %s\n", qPrintable(s->bannerText()));
        return 1;
    }

    std::vector<double> tab, wire, bare, tmux, keys;
    WireSession wireSession(QStringList(ssh) << QStringLiteral("-tt") << stage.target());
    // The same without a pty on the server: what the connection carries when no pty is in the way (not
    // like for like with the tab, which has one).
    WireSession bareSession(QStringList(ssh) << QStringLiteral("-T") << stage.target());
    if (!wireSession.ready() || !bareSession.ready()) {
        std::fprintf(stderr, "the ssh session for the wire did not start\n");
        return 1;
    }
    // The server may have no terminfo for `clear`: the escapes themselves.
    const QString clearScreen = QStringLiteral("printf '\\033[H\\033[2J\\033[3J'");
    for (int run = 0; run < runs; ++run) {
        // The tab, to the last line on its screen; the screen is clear of the last run's end first.
        s.type(clearScreen);
        if (!serveUntil([&] { return !s.text().contains(QLatin1String(doneMark)); }, 20000)) {
            std::fprintf(stderr, "the screen was not cleared:\n%s\n", qPrintable(s.text()));
            return 1;
        }
        QElapsedTimer t;
        s.type(QStringLiteral("cat flood.txt; printf '%s-%s\\n' ALL DONE"));
        t.start();
        if (!serveUntil([&] { return floodShown(s); }, 300000)) {
            std::fprintf(stderr, "the tab did not show the end of the flood:\n%s\n", qPrintable(s.text()));
            return 1;
        }
        tab.push_back(double(t.nsecsElapsed()) / 1e9);

        // A key typed while the flood runs: the shell reads it while cat writes in the background.
        QFile::remove(keySeen);
        s.type(clearScreen);
        if (!serveUntil([&] { return !s.text().contains(QLatin1String(doneMark)); }, 20000)) {
            std::fprintf(stderr, "the screen was not cleared:\n%s\n", qPrintable(s.text()));
            return 1;
        }
        s.type(QStringLiteral(
            "(cat flood.txt; printf '%s-%s\\n' ALL DONE) & read -r k; echo \"$k\" > key.seen"));
        // Pressed once the flood is on the screen.
        if (!serveUntil([&] { return s.text().contains(QLatin1String("line ")); }, 60000)) {
            std::fprintf(stderr, "the flood did not start:\n%s\n", qPrintable(s.text()));
            return 1;
        }
        t.restart();
        s.type(QStringLiteral("k"));
        if (!serveUntil([&] { return QFile::exists(keySeen); }, 120000)) {
            std::fprintf(stderr, "the key press did not reach the server\n");
            return 1;
        }
        keys.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!serveUntil([&] { return floodShown(s); }, 300000)) {
            std::fprintf(stderr, "the flood after the key did not end:\n%s\n", qPrintable(s.text()));
            return 1;
        }

        // The wire's limit, on its open connection.
        wire.push_back(wireSession.time("cat flood.txt"));
        bare.push_back(bareSession.time("cat flood.txt"));
        // tmux with ssh inside, in a server of its own.
        const QString socket = QStringLiteral("nuvrel-bench-%1").arg(QCoreApplication::applicationPid());
        const QStringList tmuxBase{QStringLiteral("-L"), socket, QStringLiteral("-f"),
                                   QStringLiteral("/dev/null")};
        QStringList sshInside = ssh, inside;
        sshInside << QStringLiteral("-tt") << stage.target() << QStringLiteral("cat flood.txt");
        for (const QString& a : sshInside)
            inside << QLatin1Char('\'') + a + QLatin1Char('\'');
        const QString command = QStringLiteral("ssh ") + inside.join(QLatin1Char(' ')) +
                                QStringLiteral("; tmux -L ") + socket + QStringLiteral(" wait-for -S flood");
        QElapsedTimer tm;
        tm.start();
        const bool started =
            QProcess::execute(QStringLiteral("tmux"),
                              QStringList(tmuxBase)
                                  << QStringLiteral("new-session") << QStringLiteral("-d")
                                  << QStringLiteral("-x") << QStringLiteral("110") << QStringLiteral("-y")
                                  << QStringLiteral("30") << QStringLiteral("-s") << QStringLiteral("flood")
                                  << command + QStringLiteral("; sleep 60")) == 0;
        const double waited =
            started ? runSeconds(QStringLiteral("tmux"), QStringList(tmuxBase) << QStringLiteral("wait-for")
                                                                               << QStringLiteral("flood"))
                    : -1;
        // The signal comes from the pane's shell once ssh has written the last byte, which tmux may still
        // have to read into its grid: the time is taken when the grid first shows the last line.
        bool tmuxShown = false;
        for (QElapsedTimer limit;
             waited >= 0 && !tmuxShown && (!limit.isValid() || limit.elapsed() < 20000);) {
            if (!limit.isValid()) limit.start();
            QProcess capture;
            capture.start(QStringLiteral("tmux"),
                          QStringList(tmuxBase) << QStringLiteral("capture-pane") << QStringLiteral("-p")
                                                << QStringLiteral("-t") << QStringLiteral("flood"));
            capture.waitForFinished(20000);
            tmuxShown = capture.readAllStandardOutput().contains(lastLine);
        }
        const double tmuxSeconds = waited < 0 ? -1 : double(tm.nsecsElapsed()) / 1e9;
        QProcess::execute(QStringLiteral("tmux"), QStringList(tmuxBase) << QStringLiteral("kill-server"));
        if (wire.back() < 0 || bare.back() < 0 || tmuxSeconds < 0 || !tmuxShown) {
            std::fprintf(stderr,
                         "ssh or tmux failed (ssh %.3f s, %.3f s, tmux %.3f s, tmux showed the end: %d)\n",
                         wire.back(), bare.back(), tmuxSeconds, int(tmuxShown));
            return 1;
        }
        tmux.push_back(tmuxSeconds);
    }
    report("tab: key press to last line on screen", tab);
    report("ssh -tt, logged in: command to last byte", wire);
    report("ssh -T (no pty), logged in: the same", bare);
    report("tmux detached, ssh -tt inside (pty+grid)", tmux);
    std::printf("%-44s %8.1f ms  (median of %zu, typed during the flood)\n", "key press reaching the server",
                median(keys), keys.size());
    std::printf("tab/wire time %.2f (with a pty, like the tab), tab/no-pty time %.2f, tab/tmux time %.2f\n",
                median(tab) / median(wire), median(tab) / median(bare), median(tab) / median(tmux));
    return 0;
}
