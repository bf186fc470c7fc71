// The tunnel runner against the real sshd: local forwards to a loopback echo server (both ways, half-close,
// several connections) and used by curl, a dynamic forward used by curl, a remote forward reached through the
// server, a given port and one picked by the system or the server, the busy and refused ports, a connection
// that dies, the shared connection attempt, logging in again after a failure, sockets that send without
// delay, and stopping everything.
#include "app/core/tunnel/tunnel_runner.h"
#include "platform/async/wake.h"
#include "platform/ssh/ssh_client.h"
#include "tests/app/core/session/hostile_server.h"
#include "tests/app/support/test_tunnel_loopback.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/tcp.h>
#include <optional>
#include <ostream>
#include <thread>

inline void PrintTo(TunnelState s, std::ostream* os) {
    static const char* names[] = {"stopped", "starting", "active", "portBusy", "error"};
    *os << names[int(s)];
}

namespace {

using namespace tunneltest;

class TunnelSession : public SshdSuite {
  protected:
    void TearDown() override {
        if (runner) {
            try {
                nuvrel::test::wait(runner->stopAll(), 20000);
            } catch (...) {
            }
        }
    }

    // A runner whose connections log in to the fixture; `opened` counts the attempts.
    std::unique_ptr<TunnelRunner> makeRunner(TunnelRunner::Limits limits = {}, SshLimits sshLimits = {}) {
        auto opened = openedCount;
        TunnelRunner::OpenClient open = [opened, host = sshd->address(), port = sshd->port(),
                                         user = sshd->user(), pw = sshd->password(),
                                         fp = sshd->hostKeyFingerprint(), sshLimits] {
            ++*opened;
            SshConnectParams p;
            p.limits = sshLimits;
            p.host = host;
            p.port = port;
            p.user = user;
            p.password = [pw]() -> QCoro::Task<std::optional<QString>> { co_return pw; };
            p.verifyHostKey = [fp](SshHostKey key) -> QCoro::Task<bool> { co_return key.fingerprint == fp; };
            return SshClient::connect(std::move(p));
        };
        return std::make_unique<TunnelRunner>(open, limits);
    }

    // Listening ports are 0 unless a test needs a given one: the system or the server picks a free port and
    // the runner's boundPort() says which.
    static PortForwardPtr forward(ForwardKind kind, int l, QString h = {}, int r = 0, bool autoStart = true) {
        auto f = std::make_shared<PortForward>();
        f->kind = kind;
        f->l = l;
        f->h = h;
        f->r = r;
        f->autoStart = autoStart;
        return f;
    }

    void start(TunnelRunner& t, const PortForwardPtr& f) { nuvrel::test::wait(t.start(f), 30000); }

    // How the next logins go: with this password, to this port (the fixture's unless set), once the gate
    // (when set) has fired.
    struct Logins {
        QString password;
        quint16 port = 0;
        std::shared_ptr<nuvrel::async::Wake> gate;
    };
    // A runner whose logins follow `logins` (changed by the test while it runs).
    std::unique_ptr<TunnelRunner> makeRunner(std::shared_ptr<Logins> logins, TunnelRunner::Limits limits) {
        TunnelRunner::OpenClient open =
            [logins, host = sshd->address(), port = sshd->port(), user = sshd->user(),
             fp = sshd->hostKeyFingerprint()]() -> QCoro::Task<std::unique_ptr<SshClient>> {
            SshConnectParams p;
            p.host = host;
            p.port = logins->port ? logins->port : port;
            p.user = user;
            p.password = [pw = logins->password]() -> QCoro::Task<std::optional<QString>> { co_return pw; };
            p.verifyHostKey = [fp](SshHostKey key) -> QCoro::Task<bool> { co_return key.fingerprint == fp; };
            if (std::shared_ptr<nuvrel::async::Wake> gate = logins->gate) co_await *gate;
            co_return co_await SshClient::connect(std::move(p));
        };
        return std::make_unique<TunnelRunner>(open, limits);
    }
    // One connection through the forward, over when the runner has closed it or carried it.
    static QByteArray through(quint16 port) {
        auto got = offThread([port] { return exchange(port, "x"); }, 30000);
        return got.value_or("<timeout>");
    }
    std::shared_ptr<int> openedCount = std::make_shared<int>(0);
    std::unique_ptr<TunnelRunner> runner;
};

TEST_F(TunnelSession, LocalForwardCarriesSeveralConnectionsBothWaysWithHalfClose) {
    ThreadServer echoServer(echo);
    runner = makeRunner();
    int changes = 0;
    QObject::connect(runner.get(), &TunnelRunner::changed, [&] { ++changes; });
    PortForwardPtr f = forward(ForwardKind::local, 0, "127.0.0.1", echoServer.port());
    start(*runner, f);
    ASSERT_EQ(runner->status(f).state, TunnelState::active)
        << runner->status(f).message.value_or("").toStdString();
    EXPECT_TRUE(runner->isRunning(f));
    const quint16 port = runner->boundPort(f);
    ASSERT_NE(port, 0);
    EXPECT_EQ(runner->active(), 1);
    EXPECT_GE(changes, 2); // starting, active

    // Three at once, one of them bigger than every buffer on the way.
    const QByteArray big = pattern(6 * 1024 * 1024, 1);
    auto got = offThread(
        [port, big] {
            auto a = std::async(std::launch::async, [&] { return exchange(port, big); });
            auto b = std::async(std::launch::async, [&] { return exchange(port, "hello"); });
            auto c = std::async(std::launch::async, [&] { return exchange(port, QByteArray()); });
            return std::vector<QByteArray>{a.get(), b.get(), c.get()};
        },
        60000);
    ASSERT_TRUE(got);
    EXPECT_TRUE((*got)[0] == big + "<eof>") << (*got)[0].size();
    EXPECT_EQ((*got)[1], QByteArray("hello<eof>"));
    EXPECT_EQ((*got)[2], QByteArray("<eof>"));
    EXPECT_EQ(*openedCount, 1);

    nuvrel::test::wait(runner->stop(f));
    EXPECT_EQ(runner->status(f).state, TunnelState::stopped);
    EXPECT_FALSE(runner->isRunning(f));
    EXPECT_EQ(runner->boundPort(f), 0);
    EXPECT_LT(connectLoopback(port), 0);
}

// The local and peer ports of a connected IPv4 socket.
std::pair<quint16, quint16> portsOf(int fd) {
    sockaddr_in local{}, peer{};
    socklen_t a = sizeof local, b = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) != 0 || local.sin_family != AF_INET ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b) != 0)
        return {0, 0};
    return {ntohs(local.sin_port), ntohs(peer.sin_port)};
}

// TCP_NODELAY of the socket of this process that connects these two ports (local 0: any); nullopt when
// there is none.
std::optional<bool> noDelayOfSocket(quint16 local, quint16 peer) {
    QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const int fd = name.toInt();
        const auto [l, p] = portsOf(fd);
        if (p != peer || (local != 0 && l != local)) continue;
        int on = 0;
        socklen_t len = sizeof on;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) != 0) return std::nullopt;
        return on != 0;
    }
    return std::nullopt;
}

// Request/response traffic through a forward must not wait for Nagle: the socket the runner accepted (local,
// dynamic) or opened (remote) on this side sends without delay, as OpenSSH's do.
TEST_F(TunnelSession, EveryForwardedSocketHereSendsWithoutDelay) {
    ThreadServer echoServer(echo);
    runner = makeRunner();
    for (ForwardKind kind : {ForwardKind::local, ForwardKind::dynamic, ForwardKind::remote}) {
        SCOPED_TRACE(forwardKindName(kind).toStdString());
        PortForwardPtr f = forward(kind, 0, "127.0.0.1", echoServer.port());
        start(*runner, f);
        ASSERT_EQ(runner->status(f).state, TunnelState::active)
            << runner->status(f).message.value_or("").toStdString();
        const quint16 port = runner->boundPort(f);
        // A connection that has carried one answer and stays open.
        auto client = offThread([port, kind, target = echoServer.port()] {
            int fd = connectLoopback(port);
            QByteArray hello = "ping";
            if (kind == ForwardKind::dynamic) {
                QByteArray req = QByteArray::fromHex("050100050100017f000001");
                req.append(char(target >> 8)).append(char(target & 0xff));
                hello.prepend(req);
            }
            QByteArray got;
            if (fd >= 0 && sendAll(fd, hello)) {
                char buf[64];
                while (!got.endsWith("ping")) {
                    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    got.append(buf, n);
                }
            }
            if (!got.endsWith("ping") && fd >= 0) {
                ::close(fd);
                fd = -1;
            }
            return fd;
        });
        ASSERT_TRUE(client && *client >= 0);
        const auto [clientPort, forwardPort] = portsOf(*client);
        // Here the runner's own socket either faces the client or, for a remote forward, the echo server.
        const std::optional<bool> noDelay = kind == ForwardKind::remote
                                                ? noDelayOfSocket(0, echoServer.port())
                                                : noDelayOfSocket(forwardPort, clientPort);
        EXPECT_EQ(noDelay, std::optional<bool>(true));
        ::close(*client);
        nuvrel::test::wait(runner->stop(f), 20000);
    }
}

TEST_F(TunnelSession, AGivenPortIsTheOneListenedOnHereAndOnTheServer) {
    ThreadServer echoServer(echo);
    runner = makeRunner();
    for (ForwardKind kind : {ForwardKind::local, ForwardKind::remote}) {
        SCOPED_TRACE(forwardKindName(kind).toStdString());
        ReservedPort held;
        ASSERT_NE(held.port(), 0);
        PortForwardPtr f = forward(kind, held.port(), "127.0.0.1", echoServer.port());
        start(*runner, f);
        ASSERT_EQ(runner->status(f).state, TunnelState::active)
            << runner->status(f).message.value_or("").toStdString();
        EXPECT_EQ(runner->boundPort(f), held.port());
        auto got = offThread([port = held.port()] { return exchange(port, "given"); });
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, QByteArray("given<eof>"));
        nuvrel::test::wait(runner->stop(f), 20000);
    }
}

TEST_F(TunnelSession, LocalForwardToAClosedServerPortClosesOnlyThatConnection) {
    runner = makeRunner();
    PortForwardPtr f = forward(ForwardKind::local, 0, "127.0.0.1", closedPort());
    start(*runner, f);
    ASSERT_EQ(runner->status(f).state, TunnelState::active);
    auto got = offThread([port = runner->boundPort(f)] { return exchange(port, "x"); });
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, QByteArray());
    EXPECT_EQ(runner->status(f).state, TunnelState::active);
}

TEST_F(TunnelSession, BusyPortsGivePortBusyAndNothingListens) {
    // Taken by another socket.
    quint16 taken = 0;
    int holder = listenLoopback(taken);
    ASSERT_GE(holder, 0);
    runner = makeRunner();
    PortForwardPtr f = forward(ForwardKind::local, taken, "127.0.0.1", 9);
    start(*runner, f);
    EXPECT_EQ(runner->status(f).state, TunnelState::portBusy);
    EXPECT_TRUE(runner->status(f).message.value_or("").contains("Address already in use"));
    EXPECT_FALSE(runner->isRunning(f));
    ::close(holder);

    // The same forward in two runners of this process (two tabs of one host).
    PortForwardPtr g = forward(ForwardKind::dynamic, 0);
    start(*runner, g);
    ASSERT_EQ(runner->status(g).state, TunnelState::active);
    g->l = runner->boundPort(g); // as if the forward named the port that the first runner got
    auto second = makeRunner();
    start(*second, g);
    EXPECT_EQ(second->status(g).state, TunnelState::portBusy);
    EXPECT_EQ(runner->status(g).state, TunnelState::active);
    nuvrel::test::wait(second->stopAll());
}

// curl sends its request and waits for the answer with its side still open.
TEST_F(TunnelSession, LocalForwardServesCurl) {
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) GTEST_SKIP() << "no curl";
    const QByteArray body = pattern(2 * 1024 * 1024, 11).toHex();
    ThreadServer web([body](int fd) { httpPage(fd, body); });
    runner = makeRunner();
    PortForwardPtr f = forward(ForwardKind::local, 0, "127.0.0.1", web.port());
    start(*runner, f);
    ASSERT_EQ(runner->status(f).state, TunnelState::active);
    for (int i = 0; i < 2; ++i) {
        QProcess p;
        p.start(curl, {"-sS", "--max-time", "20",
                       QStringLiteral("http://127.0.0.1:%1/page").arg(runner->boundPort(f))});
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(p.readAllStandardOutput() == body);
    }
    EXPECT_EQ(web.accepted(), 2);
}

TEST_F(TunnelSession, DynamicForwardServesCurl) {
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) GTEST_SKIP() << "no curl";
    const QByteArray body = pattern(300 * 1024, 7).toHex();
    ThreadServer web([body](int fd) { httpPage(fd, body); });
    runner = makeRunner();
    PortForwardPtr f = forward(ForwardKind::dynamic, 0);
    start(*runner, f);
    ASSERT_EQ(runner->status(f).state, TunnelState::active);
    const QString proxy = QStringLiteral("127.0.0.1:%1").arg(runner->boundPort(f));
    const QString http = QStringLiteral("http://%1:%2/page");
    for (auto [option, host] :
         {std::pair{"--socks5-hostname", "localhost"}, std::pair{"--socks5", "127.0.0.1"}}) {
        SCOPED_TRACE(option);
        QProcess p;
        p.start(curl, {"-sS", "--max-time", "20", QString::fromLatin1(option), proxy,
                       http.arg(host).arg(web.port())});
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(p.readAllStandardOutput() == body);
    }
    EXPECT_EQ(web.accepted(), 2);
    EXPECT_EQ(*openedCount, 1);
}

TEST_F(TunnelSession, RemoteForwardReachesTheLocalServerAndEndsWithItsConnection) {
    ThreadServer echoServer(echo);
    runner = makeRunner();
    PortForwardPtr rf = forward(ForwardKind::remote, 0, "127.0.0.1", echoServer.port());
    PortForwardPtr lf = forward(ForwardKind::local, 0, "127.0.0.1", echoServer.port());
    // Started together: one connection attempt serves both.
    nuvrel::test::wait(
        [](TunnelRunner* t, PortForwardPtr a, PortForwardPtr b) -> QCoro::Task<void> {
            QCoro::Task<void> x = t->start(a);
            QCoro::Task<void> y = t->start(b);
            co_await std::move(x);
            co_await std::move(y);
        }(runner.get(), rf, lf),
        30000);
    ASSERT_EQ(runner->status(rf).state, TunnelState::active)
        << runner->status(rf).message.value_or("").toStdString();
    ASSERT_EQ(runner->status(lf).state, TunnelState::active);
    EXPECT_EQ(*openedCount, 1);
    EXPECT_EQ(runner->active(), 2);
    const quint16 localPort = runner->boundPort(lf);
    ASSERT_NE(localPort, 0);
    ASSERT_NE(runner->boundPort(rf), 0);

    auto got = offThread([port = runner->boundPort(rf)] {
        return std::vector<QByteArray>{exchange(port, "through the server"),
                                       exchange(port, pattern(300000, 3))};
    });
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[0], QByteArray("through the server<eof>"));
    EXPECT_TRUE((*got)[1] == pattern(300000, 3) + "<eof>")
        << (*got)[1].size() << " " << (*got)[1].right(16).toStdString();

    // The connection dies: the remote forward fails, the local one stays and reconnects on next use.
    sshd->dropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->status(rf).state == TunnelState::error; }, 20000));
    EXPECT_EQ(runner->status(rf).message, QString("connection closed"));
    EXPECT_FALSE(runner->isRunning(rf));
    EXPECT_EQ(runner->boundPort(rf), 0);
    EXPECT_EQ(runner->status(lf).state, TunnelState::active);
    auto again = offThread([localPort] { return exchange(localPort, "again"); });
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, QByteArray("again<eof>"));
    EXPECT_EQ(*openedCount, 2);

    // Started again, the remote forward uses that new connection.
    start(*runner, rf);
    EXPECT_EQ(runner->status(rf).state, TunnelState::active);
    EXPECT_EQ(*openedCount, 2);
    const quint16 remotePort = runner->boundPort(rf);
    ASSERT_NE(remotePort, 0);

    nuvrel::test::wait(runner->stopAll(), 20000);
    EXPECT_EQ(runner->active(), 0);
    EXPECT_FALSE(runner->isRunning(rf));
    EXPECT_FALSE(runner->isRunning(lf));
    EXPECT_EQ(runner->status(rf).state, TunnelState::stopped);
    EXPECT_LT(connectLoopback(localPort), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return connectLoopback(remotePort) < 0; }, 10000));
}

TEST_F(TunnelSession, UnreachableTargetsCloseOnlyTheirConnection) {
    runner = makeRunner();
    const quint16 closed = closedPort();
    // A remote forward whose target here is closed: the arriving connection ends at once.
    PortForwardPtr rf = forward(ForwardKind::remote, 0, "127.0.0.1", closed);
    // A SOCKS request for a closed port on the server's side: reply 05, the proxy keeps serving.
    PortForwardPtr df = forward(ForwardKind::dynamic, 0);
    start(*runner, rf);
    start(*runner, df);
    ASSERT_EQ(runner->status(rf).state, TunnelState::active);
    ASSERT_EQ(runner->status(df).state, TunnelState::active);
    auto got = offThread([&] {
        QByteArray req = QByteArray::fromHex("050100050100017f000001");
        req.append(char(closed >> 8)).append(char(closed & 0xff));
        return std::vector<QByteArray>{exchange(runner->boundPort(rf), "x"),
                                       exchange(runner->boundPort(df), req)};
    });
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[0], QByteArray());
    EXPECT_EQ((*got)[1].toHex(), QByteArray("050005050001000000000000"));
    EXPECT_EQ(runner->status(rf).state, TunnelState::active);
    EXPECT_EQ(runner->status(df).state, TunnelState::active);
    EXPECT_EQ(*openedCount, 1);
}

// An echo server here whose backlog holds a whole burst, so that the target itself turns nobody away while
// its accepting thread catches up.
class BurstTarget {
  public:
    explicit BurstTarget(int backlog) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, backlog) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] {
            for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;) {
                setTimeouts(c, 20);
                std::lock_guard lock(m_);
                conns_.push_back(c);
                workers_.emplace_back([c] { echo(c); });
            }
        });
    }
    ~BurstTarget() {
        ::shutdown(fd_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        for (int c : conns_)
            ::shutdown(c, SHUT_RDWR);
        for (std::thread& w : workers_)
            w.join();
        for (int c : conns_)
            ::close(c);
        ::close(fd_);
    }
    quint16 port() const { return port_; }

  private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::mutex m_;
    std::vector<int> conns_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// Many clients at once on the server's port, as a busy service behind a remote forward gets them: every one
// is carried to the server here and gets its answer.
TEST_F(TunnelSession, RemoteForwardServesABurstOfConnections) {
    constexpr int burst = 300;
    BurstTarget echoServer(burst);
    ASSERT_NE(echoServer.port(), 0);
    runner = makeRunner();
    PortForwardPtr rf = forward(ForwardKind::remote, 0, "127.0.0.1", echoServer.port());
    start(*runner, rf);
    ASSERT_EQ(runner->status(rf).state, TunnelState::active);
    auto got = offThread(
        [port = runner->boundPort(rf)] {
            std::vector<QByteArray> answers(burst);
            std::vector<std::thread> clients;
            for (int i = 0; i < burst; ++i)
                clients.emplace_back([&answers, i, port] {
                    answers[size_t(i)] = exchange(port, "n" + QByteArray::number(i));
                });
            for (std::thread& t : clients)
                t.join();
            return answers;
        },
        90000);
    ASSERT_TRUE(got) << "the burst did not end";
    int served = 0;
    for (int i = 0; i < burst; ++i)
        served += (*got)[size_t(i)] == "n" + QByteArray::number(i) + "<eof>";
    EXPECT_EQ(served, burst);
    EXPECT_EQ(runner->status(rf).refused, 0u);
    EXPECT_EQ(runner->status(rf).state, TunnelState::active);
}

// More connections than may wait to be taken here (this side is busy: the UI thread does not run while they
// arrive) are refused and counted on the forward; those that waited are served once it runs again.
TEST_F(TunnelSession, ConnectionsPastTheWaitingLimitAreRefusedAndCounted) {
    ThreadServer echoServer(echo);
    SshLimits sshLimits;
    sshLimits.forwardWaiting = 4;
    runner = makeRunner({}, sshLimits);
    PortForwardPtr rf = forward(ForwardKind::remote, 0, "127.0.0.1", echoServer.port());
    start(*runner, rf);
    ASSERT_EQ(runner->status(rf).state, TunnelState::active);
    int changes = 0;
    QObject::connect(runner.get(), &TunnelRunner::changed, [&] { ++changes; });
    constexpr int arriving = 10;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::optional<QByteArray>> answers(arriving);
    int refused = 0;
    std::vector<std::thread> clients;
    const quint16 port = runner->boundPort(rf);
    for (int i = 0; i < arriving; ++i)
        clients.emplace_back([&, i] {
            QByteArray a = exchange(port, "w" + QByteArray::number(i));
            std::lock_guard lock(m);
            refused += a.isEmpty();
            answers[size_t(i)] = a;
            cv.notify_all();
        });
    {
        // This thread stays away from its events until the server has given up on all but those that wait.
        std::unique_lock lock(m);
        const bool seen =
            cv.wait_for(lock, std::chrono::seconds(30), [&] { return refused == arriving - 4; });
        EXPECT_TRUE(seen) << refused << " refused while this side was busy";
    }
    const bool ended = QTest::qWaitFor(
        [&] {
            std::lock_guard lock(m);
            return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); });
        },
        30000);
    for (std::thread& t : clients)
        t.join();
    ASSERT_TRUE(ended);
    int served = 0;
    for (int i = 0; i < arriving; ++i)
        served += *answers[size_t(i)] == "w" + QByteArray::number(i) + "<eof>";
    EXPECT_EQ(served, 4);
    EXPECT_EQ(refused, arriving - 4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runner->status(rf).refused == quint64(arriving - 4); }, 10000))
        << runner->status(rf).refused;
    EXPECT_GT(changes, 0);
    EXPECT_EQ(runner->status(rf).state, TunnelState::active);
}

TEST_F(TunnelSession, RefusedRemotePortIsPortBusy) {
    const TakenEverywhere taken; // so that the server cannot listen on it
    ASSERT_NE(taken.port(), 0);
    runner = makeRunner();
    PortForwardPtr f = forward(ForwardKind::remote, taken.port(), "127.0.0.1", 9);
    start(*runner, f);
    EXPECT_EQ(runner->status(f).state, TunnelState::portBusy);
    EXPECT_EQ(runner->status(f).message, QString("server refused the port"));
    EXPECT_FALSE(runner->isRunning(f));
}

TEST_F(TunnelSession, StartAllStartsOnlyAutoForwardsAndDisposeClosesEverything) {
    runner = makeRunner();
    std::vector<PortForwardPtr> fs{forward(ForwardKind::dynamic, 0, {}, 0, false),
                                   forward(ForwardKind::dynamic, 0, {}, 0, true),
                                   forward(ForwardKind::dynamic, 0, {}, 0, false)};
    nuvrel::test::wait(runner->startAll(fs), 30000);
    EXPECT_EQ(runner->status(fs[0]).state, TunnelState::stopped);
    EXPECT_EQ(runner->status(fs[1]).state, TunnelState::active);
    EXPECT_FALSE(runner->status(fs[2]).message.has_value());
    EXPECT_EQ(runner->active(), 1);
    const quint16 port = runner->boundPort(fs[1]);
    ASSERT_NE(port, 0);
    int connections = sshd->connectionCount();
    int changes = 0;
    QObject::connect(runner.get(), &TunnelRunner::changed, [&] { ++changes; });
    runner->dispose();
    EXPECT_LT(connectLoopback(port), 0);
    EXPECT_EQ(changes, 0);
    runner.reset();
    EXPECT_EQ(sshd->connectionCount(), connections);
}

TEST_F(TunnelSession, FailedConnectionIsAnErrorAndStopAllStillWorks) {
    PortForwardPtr f = forward(ForwardKind::local, 0, "127.0.0.1", 9);
    quint16 listened = 0;
    TunnelRunner t([&]() -> QCoro::Task<std::unique_ptr<SshClient>> {
        // The forward listens while its connection is being opened.
        listened = t.boundPort(f);
        SshConnectParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = closedPort();
        p.user = QStringLiteral("nobody");
        return SshClient::connect(std::move(p));
    });
    nuvrel::test::wait(t.start(f), 30000);
    EXPECT_EQ(t.status(f).state, TunnelState::error);
    EXPECT_FALSE(t.status(f).message.value_or("").isEmpty());
    EXPECT_FALSE(t.isRunning(f));
    ASSERT_NE(listened, 0);
    EXPECT_LT(connectLoopback(listened), 0);
    EXPECT_NO_THROW(nuvrel::test::wait(t.stopAll(), 10000));
}

// The server's own words in the status that the tunnels sheet shows: printable, on one line.
TEST_F(TunnelSession, AServersGoodbyeIsShownPrintable) {
    GoodbyeServer server("\x1b]0;owned\x07gone\r\nforged line");
    ASSERT_TRUE(server.listening());
    PortForwardPtr f = forward(ForwardKind::local, 0, "127.0.0.1", 9);
    TunnelRunner t([port = server.port()] {
        SshConnectParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = port;
        p.user = QStringLiteral("nobody");
        return SshClient::connect(std::move(p));
    });
    nuvrel::test::wait(t.start(f), 30000);
    EXPECT_EQ(t.status(f).state, TunnelState::error);
    const QString message = t.status(f).message.value_or(QString());
    EXPECT_TRUE(message.contains(QStringLiteral("\\x1b]0;owned\\x07gone\\x0d\\x0aforged line")))
        << message.toStdString();
    EXPECT_NO_THROW(nuvrel::test::wait(t.stopAll(), 10000));
}

TEST_F(TunnelSession, RefusedLoginStopsTheForwardsInsteadOfLoggingInForEveryConnection) {
    ThreadServer echoServer(echo);
    auto logins = std::make_shared<Logins>(Logins{sshd->password()});
    runner = makeRunner(logins, {});
    PortForwardPtr f = forward(ForwardKind::local, 0, "127.0.0.1", echoServer.port());
    PortForwardPtr other = forward(ForwardKind::dynamic, 0);
    start(*runner, f);
    start(*runner, other);
    ASSERT_EQ(runner->status(f).state, TunnelState::active);
    const quint16 port = runner->boundPort(f);
    ASSERT_EQ(through(port), QByteArray("x<eof>"));

    // The password changes on the server's side and the link goes: the next connection logs in and is
    // refused; that stops both forwards.
    logins->password = QStringLiteral("not-the-password");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            sshd->dropConnections();
            through(port);
            return runner->status(f).state == TunnelState::error;
        },
        30000));
    EXPECT_EQ(runner->status(other).state, TunnelState::error);
    EXPECT_FALSE(runner->isRunning(f));
    EXPECT_FALSE(runner->isRunning(other));
    EXPECT_FALSE(runner->status(f).message.value_or("").isEmpty());
    EXPECT_EQ(runner->active(), 0);

    // Nothing listens any more, so further connections cost the server no logins.
    const int attempts = runner->attempts();
    const int logged = sshd->connectionCount();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(through(port), QByteArray("<refused>"));
    EXPECT_EQ(runner->attempts(), attempts);
    EXPECT_EQ(sshd->connectionCount(), logged);

    // Switched on again by the user: one new login, with the right password now.
    logins->password = sshd->password();
    start(*runner, f);
    EXPECT_EQ(runner->status(f).state, TunnelState::active);
    EXPECT_EQ(runner->attempts(), attempts + 1);
}

TEST_F(TunnelSession, AfterAnOrdinaryFailureAnAcceptedConnectionLogsInAgainAtOnceOneAtATime) {
    ThreadServer echoServer(echo);
    auto logins = std::make_shared<Logins>(Logins{sshd->password()});
    // The back-off's clock never moves here: nothing below may wait for it.
    const auto frozen = std::chrono::steady_clock::now();
    TunnelRunner::Limits limits;
    limits.clock = [frozen] { return frozen; };
    limits.waitingConnections = 3;
    runner = makeRunner(logins, limits);
    PortForwardPtr f = forward(ForwardKind::local, 0, "127.0.0.1", echoServer.port());
    start(*runner, f);
    ASSERT_EQ(runner->status(f).state, TunnelState::active);
    const quint16 port = runner->boundPort(f);
    ASSERT_EQ(runner->attempts(), 1);

    // The server is gone: connections are refused, which a later login may mend. The link is dropped on
    // every round, so that one the runner has not seen end yet cannot hold the test up.
    logins->port = closedPort();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            sshd->dropConnections();
            through(port);
            return runner->attempts() == 2;
        },
        30000));
    // Every connection accepted after a failure tries one new login of its own, at once.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(through(port), QByteArray());
        EXPECT_EQ(runner->attempts(), 2 + i) << "connection " << i << " was dropped without a login";
    }
    EXPECT_EQ(runner->status(f).state, TunnelState::active);
    // The server is back: the next connection goes through.
    logins->port = 0;
    EXPECT_EQ(through(port), QByteArray("x<eof>"));
    const int base = runner->attempts();
    EXPECT_EQ(base, 6);

    // While one login runs, the connections accepted meanwhile wait for it, up to the limit; one more is
    // closed at once.
    logins->port = closedPort();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            sshd->dropConnections();
            return through(port).isEmpty() && runner->attempts() > base;
        },
        30000));
    const int failed = runner->attempts();
    logins->port = 0;
    logins->gate = std::make_shared<nuvrel::async::Wake>();
    std::vector<std::future<QByteArray>> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.push_back(std::async(std::launch::async, [port] { return exchange(port, "x"); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->waitingConnections() == 3; }, 30000));
    EXPECT_EQ(through(port), QByteArray()) << "a fourth connection waited beyond the limit";
    EXPECT_EQ(runner->attempts(), failed + 1);
    logins->gate->fire();
    for (auto& w : waiting) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return w.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 30000));
        EXPECT_EQ(w.get(), QByteArray("x<eof>"));
    }
    EXPECT_EQ(runner->attempts(), failed + 1);
    EXPECT_EQ(runner->waitingConnections(), 0);
}

} // namespace
