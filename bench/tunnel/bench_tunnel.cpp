// Times one forwarded connection through the tunnel runner beside OpenSSH's client in one run, against the
// same sshd with the same key and cipher: a local forward (ssh -L) and a dynamic forward used as a SOCKS5
// proxy (ssh -D), each sending 256 MiB to a loopback sink on the server side and receiving 256 MiB back; and
// through each local forward, small requests answered one at a time by a client that never half-closes (as
// HTTP and database clients talk), timed per round trip; and through a local and a dynamic forward,
// keep-alive requests on one connection whose answers come in two parts (head, then body, as an HTTP server
// writes them, the body 0.3 ms after the head), each answer awaited before the next request: median and
// worst time per request, beside ssh -N (no shell, like ours) and beside ssh with a shell on a pty (which
// has sshd turn Nagle off). Every byte is checked on arrival; each figure is the median of several runs (3
// unless given: bench_tunnel [runs]).
#include "bench/common/bench_stage.h"

#include "app/core/tunnel/tunnel_runner.h"
#include "platform/ssh/ssh_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString cipher = QStringLiteral("aes128-gcm@openssh.com");
constexpr long long total = 256LL * 1024 * 1024;

// Runs f off the UI thread while events are served. The UI thread sleeps in its event loop meanwhile: a
// loop that asks again and again would take a core from the worker it measures.
template <typename F> auto offThread(F f) {
    QEventLoop loop;
    decltype(f()) result{};
    std::thread t([&] {
        result = f();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    t.join();
    return result;
}

// A loopback listener that hands every accepted connection to `serve` (which closes it), one at a time.
class LoopbackServer {
  public:
    explicit LoopbackServer(std::function<void(int)> serve) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this, serve = std::move(serve)] {
            for (;;) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                serve(c);
            }
        });
    }
    ~LoopbackServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The bytes of both directions: offset i holds i % 251, so a byte lost, repeated or moved shows.
constexpr size_t period = 251;
const std::vector<char>& patternBlock() {
    // 64 KiB and a period more, so that any offset's next 64 KiB is one slice of it.
    static const std::vector<char> block = [] {
        std::vector<char> b((1 << 16) + period);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = char(i % period);
        return b;
    }();
    return block;
}
bool matches(const char* data, size_t n, long long at) {
    return std::memcmp(data, patternBlock().data() + size_t(at % period), n) == 0;
}
// Sends `n` pattern bytes; false when the socket failed first.
bool sendPattern(int fd, long long n) {
    for (long long sent = 0; sent < n;) {
        const size_t len = size_t(std::min<long long>(n - sent, 1 << 16));
        ssize_t k = ::send(fd, patternBlock().data() + size_t(sent % period), len, MSG_NOSIGNAL);
        if (k <= 0) return false;
        sent += k;
    }
    return true;
}

std::atomic<bool> uploadIntact{false};
// Processor time (ms) of the last transfer's two ends in this process, the loopback peer's and the client's:
// taken from this process's time to leave the forward's own.
std::atomic<double> peerEndMs{0}, clientEndMs{0};

// Checks what arrives until the client ends, then sends `total` bytes back and ends.
void countThenSend(int c) {
    const double cpu0 = processorMs(RUSAGE_THREAD);
    char buf[1 << 16];
    long long got = 0;
    bool intact = true;
    for (ssize_t n; (n = ::recv(c, buf, sizeof buf, 0)) > 0; got += n)
        intact = intact && matches(buf, size_t(n), got);
    uploadIntact = intact && got == total;
    sendPattern(c, total);
    peerEndMs = processorMs(RUSAGE_THREAD) - cpu0;
    ::close(c);
}

// Sends back whatever arrives, at once, until the client ends.
void answerEach(int c) {
    char buf[4096];
    for (ssize_t n; (n = ::recv(c, buf, sizeof buf, 0)) > 0;)
        if (::send(c, buf, size_t(n), MSG_NOSIGNAL) != n) break;
    ::close(c);
}

constexpr int keepAliveRequests = 200;
const QByteArray keepAliveRequest = "GET /item HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const QByteArray keepAliveHead = "HTTP/1.1 200 OK\r\nContent-Length: 120\r\n\r\n";
const QByteArray keepAliveBody(120, 'b');

// The body follows its head this long after (a server that writes the head before it has the body), so that
// the head leaves the SSH server alone and the body, under Nagle, waits for the head's acknowledgement.
constexpr std::chrono::microseconds bodyAfter(300);

// Answers every request with its head and then its body, two writes that leave at once (as a web server
// that sets TCP_NODELAY does), until the client ends.
void answerInTwoParts(int c) {
    const int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    QByteArray pending;
    char buf[4096];
    for (ssize_t n; (n = ::recv(c, buf, sizeof buf, 0)) > 0;) {
        pending.append(buf, n);
        qsizetype end;
        while ((end = pending.indexOf("\r\n\r\n")) >= 0) {
            pending.remove(0, end + 4);
            const bool headSent =
                ::send(c, keepAliveHead.constData(), size_t(keepAliveHead.size()), MSG_NOSIGNAL) >= 0;
            std::this_thread::sleep_for(bodyAfter);
            if (!headSent ||
                ::send(c, keepAliveBody.constData(), size_t(keepAliveBody.size()), MSG_NOSIGNAL) < 0) {
                ::close(c);
                return;
            }
        }
    }
    ::close(c);
}

int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int freePort() {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(probe);
    return ntohs(sa.sin_port);
}

bool socksConnect(int fd, int port) {
    unsigned char req[] = {5, 1, 0, 5, 1, 0, 1, 127, 0, 0, 1, uint8_t(port >> 8), uint8_t(port)};
    if (::send(fd, req, sizeof req, MSG_NOSIGNAL) != ssize_t(sizeof req)) return false;
    unsigned char rep[12];
    size_t got = 0;
    while (got < sizeof rep) {
        ssize_t n = ::recv(fd, rep + got, sizeof rep - got, 0);
        if (n <= 0) return false;
        got += size_t(n);
    }
    return rep[0] == 5 && rep[1] == 0 && rep[3] == 0;
}

// Upload then download over one connection to `port`; seconds for each, or -1.
std::pair<double, double> transfer(int port, int socksTarget) {
    const double cpu0 = processorMs(RUSAGE_THREAD);
    int fd = -1;
    for (int i = 0; i < 500 && fd < 0; ++i) {
        fd = connectTo(port);
        if (fd < 0) QThread::msleep(20);
    }
    if (fd < 0) return {-1, -1};
    if (socksTarget && !socksConnect(fd, socksTarget)) {
        ::close(fd);
        return {-1, -1};
    }
    uploadIntact = false;
    QElapsedTimer t;
    t.start();
    sendPattern(fd, total);
    ::shutdown(fd, SHUT_WR);
    char buf[1 << 16];
    long long got = 0;
    bool intact = true;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0); // the first byte back marks the end of the upload
    double up = double(t.nsecsElapsed()) / 1e9;
    t.restart();
    for (; n > 0; got += n, n = ::recv(fd, buf, sizeof buf, 0))
        intact = intact && matches(buf, size_t(n), got);
    double down = double(t.nsecsElapsed()) / 1e9;
    ::close(fd);
    clientEndMs = processorMs(RUSAGE_THREAD) - cpu0;
    if (got != total || !intact || !uploadIntact) {
        std::fprintf(stderr, "the data did not arrive intact (%lld bytes back)\n", got);
        return {-1, -1};
    }
    return {up, down};
}

constexpr int roundTrips = 2000;
constexpr size_t requestSize = 200;

// Microseconds per request/response round trip over one connection to `port`, or -1.
double roundTripMicros(int port) {
    int fd = -1;
    for (int i = 0; i < 500 && fd < 0; ++i) {
        fd = connectTo(port);
        if (fd < 0) QThread::msleep(20);
    }
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<char> request(requestSize, 'q'), answer(requestSize);
    QElapsedTimer t;
    bool ok = true;
    for (int i = 0; i < roundTrips && ok; ++i) {
        if (i == 1) t.start(); // the first one opens the channel
        ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
        for (size_t got = 0; ok && got < answer.size();) {
            ssize_t n = ::recv(fd, answer.data() + got, answer.size() - got, 0);
            ok = n > 0;
            got += size_t(std::max<ssize_t>(n, 0));
        }
        ok = ok && answer == request;
    }
    const double micros = double(t.nsecsElapsed()) / 1e3 / (roundTrips - 1);
    ::close(fd);
    return ok ? micros : -1;
}

// Microseconds of each keep-alive request over one connection to `port` (through a SOCKS5 proxy there when
// socksTarget is set), the first one (which opens the channel) left out; empty on failure.
std::vector<double> keepAliveMicros(int port, int socksTarget) {
    int fd = -1;
    for (int i = 0; i < 500 && fd < 0; ++i) {
        fd = connectTo(port);
        if (fd < 0) QThread::msleep(20);
    }
    if (fd < 0) return {};
    if (socksTarget && !socksConnect(fd, socksTarget)) {
        ::close(fd);
        return {};
    }
    const QByteArray answer = keepAliveHead + keepAliveBody;
    std::vector<double> each;
    std::vector<char> buf(size_t(answer.size()));
    for (int i = 0; i <= keepAliveRequests; ++i) {
        QElapsedTimer t;
        t.start();
        bool ok = ::send(fd, keepAliveRequest.constData(), size_t(keepAliveRequest.size()), MSG_NOSIGNAL) ==
                  ssize_t(keepAliveRequest.size());
        for (size_t got = 0; ok && got < buf.size();) {
            ssize_t n = ::recv(fd, buf.data() + got, buf.size() - got, 0);
            ok = n > 0;
            got += size_t(std::max<ssize_t>(n, 0));
        }
        if (!ok || QByteArray(buf.data(), qsizetype(buf.size())) != answer) {
            ::close(fd);
            return {};
        }
        if (i > 0) each.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    ::close(fd);
    return each;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* what, const std::vector<double>& oursRuns, const std::vector<double>& peerRuns) {
    const double ours = median(oursRuns), peer = median(peerRuns);
    double mib = double(total) / (1024.0 * 1024.0);
    std::printf("%-34s ours %9.1f MiB/s  openssh %9.1f MiB/s  ours/openssh speed %.2f  (median of %zu)\n",
                what, mib / ours, mib / peer, peer / ours, oursRuns.size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    BenchStage stage(cipher);
    if (!stage.prepare()) return 1;
    QStringList common = stage.opensshArgs();
    common << QStringLiteral("-p") << QString::number(stage.sshd().port());
    const QString target = stage.target();
    TunnelRunner runner(
        [&]() -> QCoro::Task<std::unique_ptr<SshClient>> { return SshClient::connect(stage.params()); });
    LoopbackServer echo(countThenSend);
    LoopbackServer answerer(answerEach);
    std::printf("Tunnel runner beside OpenSSH's forwards, cipher %s, 256 MiB each way over one connection\n",
                cipher.toLatin1().constData());

    for (bool dynamic : {false, true}) {
        std::vector<double> oursUp, oursDown, peerUp, peerDown, oursCpu, peerCpu;
        for (int run = 0; run < runs; ++run) {
            auto f = std::make_shared<PortForward>();
            f->kind = dynamic ? ForwardKind::dynamic : ForwardKind::local;
            f->l = freePort();
            f->h = dynamic ? QString() : QStringLiteral("127.0.0.1");
            f->r = dynamic ? 0 : echo.port();
            wait(runner.start(f));
            if (runner.status(f).state != TunnelState::active) {
                std::fprintf(stderr, "forward failed: %s\n",
                             runner.status(f).message.value_or("").toLocal8Bit().data());
                return 1;
            }
            int socksTarget = dynamic ? echo.port() : 0;
            // Processor time, which a loaded machine disturbs less than the wall clock: this process's during
            // our transfer less that of the transfer's two ends, beside the ssh process's.
            const double self0 = processorMs(RUSAGE_SELF);
            auto ours = offThread([&] { return transfer(f->l, socksTarget); });
            const double oursCpuRun = processorMs(RUSAGE_SELF) - self0 - peerEndMs - clientEndMs;
            wait(runner.stop(f));

            int peerPort = freePort();
            QProcess ssh;
            QStringList args = common;
            args << QStringLiteral("-N");
            if (dynamic)
                args << QStringLiteral("-D") << QStringLiteral("127.0.0.1:%1").arg(peerPort);
            else
                args << QStringLiteral("-L")
                     << QStringLiteral("%1:127.0.0.1:%2").arg(peerPort).arg(echo.port());
            args << target;
            const double children1 = processorMs(RUSAGE_CHILDREN);
            ssh.start(QStringLiteral("ssh"), args);
            auto peer = transfer(peerPort, socksTarget);
            ssh.terminate();
            ssh.waitForFinished(5000);
            oursCpu.push_back(oursCpuRun);
            peerCpu.push_back(processorMs(RUSAGE_CHILDREN) - children1);
            if (ours.first < 0 || peer.first < 0) {
                std::fprintf(stderr, "a transfer failed\n");
                return 1;
            }
            oursUp.push_back(ours.first);
            oursDown.push_back(ours.second);
            peerUp.push_back(peer.first);
            peerDown.push_back(peer.second);
        }
        report(dynamic ? "dynamic forward (SOCKS5) upload" : "local forward upload", oursUp, peerUp);
        report(dynamic ? "dynamic forward (SOCKS5) download" : "local forward download", oursDown, peerDown);
        const double mibBoth = 2.0 * double(total) / (1024.0 * 1024.0);
        std::printf(
            "  processor time per MiB, both ways: ours %.2f ms, ssh %.2f ms, ours/openssh speed %.2f (median "
            "of %zu; ssh's holds its start and login, ours not; sshd's on neither)\n",
            median(oursCpu) / mibBoth, median(peerCpu) / mibBoth, median(peerCpu) / median(oursCpu),
            oursCpu.size());
        std::fflush(stdout);
    }

    // Round trips: what a waiting client sees of each forward's latency.
    std::vector<double> oursTrips, peerTrips;
    for (int run = 0; run < runs; ++run) {
        auto f = std::make_shared<PortForward>();
        f->kind = ForwardKind::local;
        f->l = freePort();
        f->h = QStringLiteral("127.0.0.1");
        f->r = answerer.port();
        wait(runner.start(f));
        const double ours = runner.status(f).state == TunnelState::active
                                ? offThread([&] { return roundTripMicros(f->l); })
                                : -1;
        wait(runner.stop(f));
        const int peerPort = freePort();
        QProcess ssh;
        QStringList args = common;
        args << QStringLiteral("-N") << QStringLiteral("-L")
             << QStringLiteral("%1:127.0.0.1:%2").arg(peerPort).arg(answerer.port()) << target;
        ssh.start(QStringLiteral("ssh"), args);
        const double peer = roundTripMicros(peerPort);
        ssh.terminate();
        ssh.waitForFinished(5000);
        if (ours < 0 || peer < 0) {
            std::fprintf(stderr, "a round trip failed\n");
            return 1;
        }
        oursTrips.push_back(ours);
        peerTrips.push_back(peer);
    }
    const double ours = median(oursTrips), peer = median(peerTrips);
    // A speed like the other rows: round trips per second (the time of one beside it).
    std::printf(
        "%-34s ours %9.0f rt/s   openssh %9.0f rt/s   ours/openssh speed %.2f  (median of %zu; %.1f us "
        "and %.1f us each)\n",
        "local forward, 200 B round trips", 1e6 / ours, 1e6 / peer, peer / ours, oursTrips.size(), ours,
        peer);

    // Keep-alive requests: a forward that holds back the second part of an answer shows in the worst case.
    // Ours runs on a connection of its own with no shell, like ssh -N; sshd leaves Nagle on for such a
    // connection, so the client's acknowledgements decide. ssh -L with a shell on a pty beside it is the
    // case where sshd turns Nagle off.
    LoopbackServer web(answerInTwoParts);
    for (bool dynamic : {false, true}) {
        std::vector<double> oursMedian, oursWorst, peerMedian, peerWorst, shellMedian, shellWorst;
        for (int run = 0; run < runs; ++run) {
            auto f = std::make_shared<PortForward>();
            f->kind = dynamic ? ForwardKind::dynamic : ForwardKind::local;
            f->l = freePort();
            f->h = dynamic ? QString() : QStringLiteral("127.0.0.1");
            f->r = dynamic ? 0 : web.port();
            const int socksTarget = dynamic ? web.port() : 0;
            wait(runner.start(f));
            const std::vector<double> ours =
                runner.status(f).state == TunnelState::active
                    ? offThread([&] { return keepAliveMicros(f->l, socksTarget); })
                    : std::vector<double>{};
            wait(runner.stop(f));
            auto peerRun = [&](bool shell) {
                const int peerPort = freePort();
                QProcess ssh;
                QStringList args = common;
                args << (shell ? QStringLiteral("-tt") : QStringLiteral("-N"));
                if (dynamic)
                    args << QStringLiteral("-D") << QStringLiteral("127.0.0.1:%1").arg(peerPort);
                else
                    args << QStringLiteral("-L")
                         << QStringLiteral("%1:127.0.0.1:%2").arg(peerPort).arg(web.port());
                args << target;
                ssh.start(QStringLiteral("ssh"), args);
                const std::vector<double> times = keepAliveMicros(peerPort, socksTarget);
                if (shell) ssh.write("exit\n");
                ssh.terminate();
                ssh.waitForFinished(5000);
                return times;
            };
            const std::vector<double> peer = peerRun(false);
            const std::vector<double> shell = peerRun(true);
            if (ours.empty() || peer.empty() || shell.empty()) {
                std::fprintf(stderr, "a keep-alive exchange failed\n");
                return 1;
            }
            oursMedian.push_back(median(ours));
            oursWorst.push_back(*std::max_element(ours.begin(), ours.end()));
            peerMedian.push_back(median(peer));
            peerWorst.push_back(*std::max_element(peer.begin(), peer.end()));
            shellMedian.push_back(median(shell));
            shellWorst.push_back(*std::max_element(shell.begin(), shell.end()));
        }
        // A speed like the other rows (requests per second at the median time), the worst case beside it.
        const double ourMid = median(oursMedian), peerMid = median(peerMedian),
                     shellMid = median(shellMedian);
        std::printf(
            "%-34s ours %9.0f req/s  openssh %9.0f req/s  ours/openssh speed %.2f  (%d requests, median "
            "of %zu; median %.1f us and %.1f us each, worst %.1f us and %.1f us)\n",
            dynamic ? "dynamic forward, keep-alive" : "local forward, keep-alive", 1e6 / ourMid,
            1e6 / peerMid, peerMid / ourMid, keepAliveRequests, oursMedian.size(), ourMid, peerMid,
            median(oursWorst), median(peerWorst));
        std::printf("%-34s ours (no shell)  openssh %9.0f req/s  ours/openssh speed %.2f  (median %.1f us "
                    "each, worst %.1f us)\n",
                    dynamic ? "  the same, ssh -D beside a shell" : "  the same, ssh -L beside a shell",
                    1e6 / shellMid, shellMid / ourMid, shellMid, median(shellWorst));
        std::fflush(stdout);
    }
    wait(runner.stopAll());
    return 0;
}
