// Channels against the real sshd: exec with output, exit status, signal and EOF; a shell on a pseudo-terminal
// with window change; the keep-alive round trips; flow control in both directions.
#include "ssh_test_support.h"
#include "tests/support/sshd/sshd_suite.h"

#include "platform/net/listener.h"
#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_errors.h"
#include "tests/support/sshd/child_process.h"
#include "tests/support/sshd/fault_proxy.h"
#include "tests/support/sshd/shell_order_server.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

// What a recorded size reads as in a failure.
void PrintTo(const ShellOrderServer::Size& s, std::ostream* os) {
    *os << s.cols << "x" << s.rows << " after " << s.afterBytes << " bytes";
}

namespace {

class SshChannels : public SshdSuite {
  protected:
    static void SetUpTestSuite() {
        SshdSuite::SetUpTestSuite();
        if (sshd->running()) client = connectOrFail(passwordParams(*sshd)).release();
    }
    static void TearDownTestSuite() {
        if (client) wait(client->close());
        delete client;
        client = nullptr;
        SshdSuite::TearDownTestSuite();
    }
    void SetUp() override {
        REQUIRE_SSHD(sshd);
        ASSERT_TRUE(client && client->isConnected());
    }
    static inline SshClient* client = nullptr;
};

TEST_F(SshChannels, ExecReportsExitStatusSignalAndEof) {
    struct Case {
        const char* command;
        std::optional<int> status;
        const char* signal;
        const char* output;
    };
    for (Case c : {Case{"printf abc", 0, "", "abc"}, Case{"echo x; exit 3", 3, "", "x\n"},
                   Case{"kill -TERM $$", std::nullopt, "TERM", ""}}) {
        SCOPED_TRACE(c.command);
        QByteArray out;
        QStringList order;
        // Watched from inside the event that opens it, as a caller that awaits the open does: an end that
        // comes right behind the open (a command without output) may be told before wait() returns.
        auto watched = [&](QString command) -> QCoro::Task<std::unique_ptr<SshChannel>> {
            std::unique_ptr<SshChannel> ch = co_await client->openExec(std::move(command));
            QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) {
                out += b;
                if (order.isEmpty() || order.last() != QLatin1String("data")) order << QStringLiteral("data");
            });
            QObject::connect(ch.get(), &SshChannel::eofReceived, [&] { order << QStringLiteral("eof"); });
            QObject::connect(ch.get(), &SshChannel::closed, [&] { order << QStringLiteral("closed"); });
            co_return ch;
        };
        auto ch = wait(watched(QString::fromLatin1(c.command)));
        wait(ch->waitClosed());
        EXPECT_EQ(out, QByteArray(c.output));
        EXPECT_EQ(ch->exitStatus(), c.status);
        EXPECT_EQ(ch->exitSignal(), QString::fromLatin1(c.signal));
        EXPECT_TRUE(ch->isEof());
        QStringList expected = out.isEmpty() ? QStringList{QStringLiteral("eof"), QStringLiteral("closed")}
                                             : QStringList{QStringLiteral("data"), QStringLiteral("eof"),
                                                           QStringLiteral("closed")};
        EXPECT_EQ(order, expected);
        EXPECT_THROW(wait(ch->write("late")), SshError);
    }
}

TEST_F(SshChannels, ExecFeedsStandardInputUntilEof) {
    auto ch = wait(client->openExec(QStringLiteral("tr a-z A-Z")));
    QByteArray out;
    QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) { out += b; });
    wait(ch->write("hello "));
    wait(ch->write("world"));
    wait(ch->sendEof());
    wait(ch->waitClosed());
    EXPECT_EQ(out, QByteArray("HELLO WORLD"));
    EXPECT_EQ(ch->exitStatus(), 0);
}

TEST_F(SshChannels, ShellOnAPtyFollowsTheWindowSize) {
    auto ch = wait(client->openShell(SshPty{"xterm-256color", 80, 24}));
    QByteArray out;
    QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) { out += b; });
    wait(ch->write("stty size; echo TERM=$TERM\n"));
    EXPECT_TRUE(waitFor([&] { return out.contains("24 80") && out.contains("TERM=xterm-256color"); }));
    ch->resizePty(100, 30);
    wait(ch->write("stty size\n"));
    EXPECT_TRUE(waitFor([&] { return out.contains("30 100"); }));
    wait(ch->write("exit 0\n"));
    wait(ch->waitClosed());
    EXPECT_EQ(ch->exitStatus(), 0);
}

// A window resized while input is on its way: the new size reaches the server after what was typed before
// it and before what was typed after it, also when the input waits for the channel's window.
TEST(SshChannelOrder, AWindowSizeGoesInItsPlaceAmongTheWrites) {
    ShellOrderServer server;
    SshConnectParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = quint16(server.port());
    p.user = QStringLiteral("tester");
    p.verifyHostKey = [](SshHostKey) -> QCoro::Task<bool> { co_return true; };
    p.password = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("any"); };
    auto c = connectOrFail(std::move(p));
    auto ch = wait(c->openShell(SshPty{"xterm-256color", 80, 24}));
    // More than the server's window, so most of it waits on the client's side.
    const QByteArray before(4 * 1024 * 1024, 'a');
    wait(ch->write(before));
    ch->resizePty(120, 40);
    QCoro::Task<void> after = ch->write("after");
    server.release();
    wait(std::move(after));
    const uint64_t total = uint64_t(before.size()) + 5;
    EXPECT_TRUE(waitFor([&] { return server.waitForBytes(0) >= total && !server.sizes().empty(); }));
    EXPECT_EQ(server.sizes(), (std::vector<ShellOrderServer::Size>{{uint64_t(before.size()), 120, 40}}));
    ch->close();
    wait(c->close());
}

TEST_F(SshChannels, KeepAliveRoundTripsAreCounted) {
    SshConnectParams p = passwordParams(*sshd);
    p.limits.keepAliveInterval = std::chrono::milliseconds(100);
    // Only the counting is under test: a slow answer on a loaded machine must not end the link.
    p.limits.keepAliveMissedLimit = 0;
    auto c = connectOrFail(std::move(p));
    quint64 signalled = 0;
    QObject::connect(c.get(), &SshClient::keepAliveAnswered, [&](quint64 n) { signalled = n; });
    EXPECT_TRUE(waitFor([&] { return c->keepAliveRoundTrips() >= 3; }));
    EXPECT_EQ(signalled, c->keepAliveRoundTrips());
    quint64 before = c->keepAliveRoundTrips();
    wait(c->ping());
    EXPECT_GT(c->keepAliveRoundTrips(), before);
    // A channel that is busy meanwhile is not disturbed by the probes.
    EXPECT_EQ(wait(c->run(QStringLiteral("echo ok"))).output, QByteArray("ok\n"));
    wait(c->close());
}

// Output that libssh has already taken in reaches its reader before the connection's loop sleeps, whichever
// channel's or stream's question read it. The key goes out on the last channel and comes back on the first
// (through a FIFO on the server) while the loop looks at the many idle channels between them. The loop's
// sleep has no cap here and no keep-alive runs, so an echo left in libssh waits until something else
// happens to wake the loop, which within the limit of the wait here need not come.
TEST_F(SshChannels, DataLibsshHoldsIsDeliveredWhateverQuestionReadIt) {
    SshConnectParams p = passwordParams(*sshd);
    p.limits.idleWake = std::chrono::hours(1);
    p.limits.keepAliveInterval = std::chrono::milliseconds(0);
    auto c = connectOrFail(std::move(p));
    const QString fifo = QStringLiteral("echo-%1.fifo").arg(QCoreApplication::applicationPid());
    ASSERT_EQ(wait(c->run(QStringLiteral("rm -f %1; mkfifo %1").arg(fifo))).exitStatus, 0);
    auto echo = wait(c->openExec(QStringLiteral("exec cat < %1").arg(fifo)));
    QByteArray echoed;
    QObject::connect(echo.get(), &SshChannel::received, [&](const QByteArray& b) { echoed += b; });
    // Idle channels to a port whose connections wait in its backlog.
    constexpr int idle = 300;
    auto quiet = nuvrel::net::Listener::open(nuvrel::net::ListenOn::loopback, 0, idle + 16);
    std::vector<std::unique_ptr<SshChannel>> idleChannels;
    for (int i = 0; i < idle; ++i) {
        idleChannels.push_back(wait(c->openDirectTcpip(QStringLiteral("127.0.0.1"), quiet.port())));
        QObject::connect(idleChannels.back().get(), &SshChannel::received, [](const QByteArray&) {});
    }
    auto keys = wait(c->openExec(QStringLiteral("exec cat > %1").arg(fifo)));
    constexpr int presses = 500;
    QByteArray typed;
    for (int i = 0; i < presses; ++i) {
        const char key = char('a' + i % 26);
        typed += key;
        wait(keys->write(QByteArray(1, key)));
        ASSERT_TRUE(waitFor([&] { return echoed.size() >= typed.size(); }))
            << "the echo of key " << i << " did not arrive; echoed so far " << echoed.size();
    }
    EXPECT_EQ(echoed, typed);
    wait(keys->sendEof());
    wait(echo->waitClosed());
    wait(c->run(QStringLiteral("rm -f %1").arg(fifo)));
    wait(c->close());
}

TEST_F(SshChannels, AFaultyLinkEndsTheConnection) {
    FaultProxy proxy(sshd->port());
    auto viaProxy = [&] {
        SshConnectParams p = passwordParams(*sshd);
        p.port = quint16(proxy.port());
        // Limits well above what a loaded machine needs on a sound link; the faults below exceed them all.
        p.limits.keepAliveInterval = std::chrono::milliseconds(200);
        p.limits.keepAliveMissedLimit = 10;
        p.limits.handshake = std::chrono::milliseconds(3000);
        return p;
    };
    {
        SCOPED_TRACE("a stalled link: the keep-alive gets no answer");
        auto c = connectOrFail(viaProxy());
        EXPECT_TRUE(waitFor([&] { return c->keepAliveRoundTrips() >= 1; }));
        auto ch = wait(c->openExec(QStringLiteral("sleep 30")));
        proxy.setStalled(true);
        wait(c->waitDisconnected());
        proxy.setStalled(false);
        EXPECT_TRUE(c->disconnectReason().contains(QStringLiteral("keep-alive")))
            << c->disconnectReason().toStdString();
        EXPECT_TRUE(waitFor([&] { return ch->isClosed(); }));
    }
    {
        SCOPED_TRACE("a cut link");
        auto c = connectOrFail(viaProxy());
        auto ch = wait(c->openExec(QStringLiteral("sleep 30")));
        proxy.cutAll();
        wait(c->waitDisconnected());
        EXPECT_TRUE(c->disconnectReason().contains(QStringLiteral("connection closed")))
            << c->disconnectReason().toStdString();
        EXPECT_TRUE(waitFor([&] { return ch->isClosed(); }));
        EXPECT_FALSE(ch->exitStatus().has_value());
    }
    {
        SCOPED_TRACE("a link that passes nothing during the handshake");
        proxy.setStalled(true);
        EXPECT_THROW(connectOrFail(viaProxy()), SshTimeout);
        proxy.setStalled(false);
    }
}

TEST_F(SshChannels, APausedReaderStopsTheServer) {
    const qint64 total = 16 * 1024 * 1024;
    QString marker = QStringLiteral("flow-%1").arg(QCoreApplication::applicationPid());
    sshd->removeHomePath(marker);
    auto ch = wait(client->openExec(QStringLiteral("head -c %1 /dev/zero; touch %2").arg(total).arg(marker)));
    ch->setReadPaused(true);
    qint64 got = 0;
    QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) { got += b.size(); });
    wait(QCoro::sleepFor(std::chrono::milliseconds(1500)));
    EXPECT_EQ(got, 0);
    // The server is still blocked writing: nobody has read the stream.
    EXPECT_FALSE(QFile::exists(sshd->homeDir() + QLatin1Char('/') + marker));
    ch->setReadPaused(false);
    wait(ch->waitClosed());
    EXPECT_EQ(got, total);
    EXPECT_TRUE(QFile::exists(sshd->homeDir() + QLatin1Char('/') + marker));
    sshd->removeHomePath(marker);
}

QCoro::Task<qint64> writeAll(SshChannel* ch, qint64 total, qint64 chunk) {
    QByteArray block(int(chunk), 'x');
    qint64 highest = 0;
    for (qint64 sent = 0; sent < total; sent += chunk) {
        co_await ch->write(block);
        highest = std::max(highest, ch->bytesToWrite());
    }
    co_await ch->sendEof();
    co_return highest;
}

TEST_F(SshChannels, WritesWaitForASlowServer) {
    const qint64 total = 16 * 1024 * 1024, chunk = 64 * 1024;
    auto ch = wait(client->openExec(QStringLiteral("sleep 1; wc -c")));
    QByteArray out;
    QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) { out += b; });
    qint64 highest = wait(writeAll(ch.get(), total, chunk));
    EXPECT_LE(highest, SshChannel::writeLimit + chunk);
    wait(ch->waitClosed());
    EXPECT_EQ(out.trimmed(), QByteArray::number(total));
}

QCoro::Task<void> parkedWriter(SshChannel* ch, bool& ended, bool& failed) {
    try {
        co_await writeAll(ch, qint64(1) << 30, 64 * 1024);
    } catch (const SshError&) {
        failed = true;
    }
    ended = true;
}

QCoro::Task<void> noteWrite(SshChannel* ch, QByteArray data, bool& ended, bool& failed) {
    try {
        co_await ch->write(std::move(data));
    } catch (const SshError&) {
        failed = true;
    }
    ended = true;
}

// Writes blocks of 'f' until told to stop; once the server stops reading, its last write waits for room.
QCoro::Task<void> fillUntil(SshChannel* ch, const bool& stop, bool& failed) {
    const QByteArray block(64 * 1024, 'f');
    try {
        while (!stop)
            co_await ch->write(block);
    } catch (const SshError&) {
        failed = true;
    }
}

TEST_F(SshChannels, WritesParkedBehindAFullWindowKeepTheirOrderAndAnEofAfterThemSendsThem) {
    const QString gate = QStringLiteral("gate-%1").arg(QCoreApplication::applicationPid());
    sshd->removeHomePath(gate);
    // Declared before the channel, which may resume the writers when it goes.
    bool stop = false, fillFailed = false;
    bool aEnded = false, aFailed = false, bEnded = false, bFailed = false, eofEnded = false;
    // The server reads nothing until the gate exists; then it squeezes each run of one letter to one.
    auto ch = wait(
        client->openExec(QStringLiteral("while [ ! -e %1 ]; do sleep 0.05; done; exec tr -s fab").arg(gate)));
    QByteArray out;
    QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) { out += b; });
    fillUntil(ch.get(), stop, fillFailed);
    ASSERT_TRUE(waitFor([&] { return ch->bytesToWrite() >= SshChannel::writeLimit; }));
    noteWrite(ch.get(), QByteArray(1000, 'a'), aEnded, aFailed);
    noteWrite(ch.get(), QByteArray(1000, 'b'), bEnded, bFailed);
    [](SshChannel* c, bool& ended) -> QCoro::Task<void> {
        co_await c->sendEof();
        ended = true;
    }(ch.get(), eofEnded);
    stop = true;
    ASSERT_FALSE(aEnded || bEnded || eofEnded) << "nothing waited for room";

    QFile gateFile(sshd->homeDir() + QLatin1Char('/') + gate);
    ASSERT_TRUE(gateFile.open(QIODevice::WriteOnly));
    gateFile.close();
    EXPECT_TRUE(waitFor([&] { return ch->isClosed(); })) << "the EOF never reached the server";
    EXPECT_TRUE(aEnded && bEnded && eofEnded);
    EXPECT_FALSE(fillFailed || aFailed || bFailed) << "a write failed behind a later EOF";
    EXPECT_EQ(out, QByteArray("fab"));
    sshd->removeHomePath(gate);
}

TEST_F(SshChannels, AWriterWaitingForRoomEndsWithAnErrorWhenTheChannelGoes) {
    struct Row {
        const char* name;
        std::function<void(std::unique_ptr<SshChannel>&)> end;
    };
    const Row rows[] = {
        {"closed", [](std::unique_ptr<SshChannel>& ch) { ch->close(); }},
        {"destroyed", [](std::unique_ptr<SshChannel>& ch) { ch.reset(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The server never reads, so the window fills and the writer waits for room.
        bool ended = false, failed = false, nextEnded = false, nextFailed = false;
        auto ch = wait(client->openExec(QStringLiteral("sleep 30")));
        parkedWriter(ch.get(), ended, failed);
        ASSERT_TRUE(waitFor([&] { return ch->bytesToWrite() >= SshChannel::writeLimit; }));
        ASSERT_FALSE(ended);
        // A second writer waits for its turn behind the first.
        noteWrite(ch.get(), QByteArray("next"), nextEnded, nextFailed);
        ASSERT_FALSE(nextEnded);
        row.end(ch);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(nextEnded) << "the writer behind is stranded";
        EXPECT_TRUE(nextFailed);
    }
}

TEST_F(SshChannels, ChannelsEndWithTheirConnection) {
    auto c = connectOrFail(passwordParams(*sshd));
    auto ch = wait(c->openExec(QStringLiteral("sleep 30")));
    bool closed = false;
    QObject::connect(ch.get(), &SshChannel::closed, [&] { closed = true; });
    wait(c->close());
    EXPECT_TRUE(waitFor([&] { return closed; }));
    EXPECT_FALSE(ch->exitStatus().has_value());
    EXPECT_THROW(wait(c->openExec(QStringLiteral("true"))), SshError);
}

} // namespace

namespace {

// Connections from this process to the server's port that the kernel still holds open.
int establishedTo(quint16 port) {
    bool ok = false;
    const QByteArray out = runChild(QStringLiteral("ss"),
                                    {QStringLiteral("-Htn"), QStringLiteral("state"),
                                     QStringLiteral("established"), QStringLiteral("dport = :%1").arg(port)},
                                    &ok, 5000);
    if (!ok) return -1;
    return static_cast<int>(out.count('\n'));
}

} // namespace

TEST_F(SshChannels, ClosingTheClientEndsTheTcpConnectionAlsoWithACommandStillRunning) {
    for (const char* command : {"true", "sleep 1; echo hi"}) {
        SCOPED_TRACE(command);
        const int before = establishedTo(sshd->port());
        auto c = connectOrFail(passwordParams(*sshd));
        ASSERT_EQ(establishedTo(sshd->port()), before + 1);
        auto ch = wait(c->openExec(QString::fromLatin1(command)));
        QObject::connect(ch.get(), &SshChannel::received, [](const QByteArray&) {});
        wait([]() -> QCoro::Task<void> {
            QTimer t;
            t.start(200);
            co_await t;
        }());
        ch->close();
        ch.reset();
        wait(c->close());
        c.reset();
        int now = establishedTo(sshd->port());
        for (int i = 0; i < 50 && now != before; ++i) {
            wait([]() -> QCoro::Task<void> {
                QTimer t;
                t.start(100);
                co_await t;
            }());
            now = establishedTo(sshd->port());
        }
        EXPECT_EQ(now, before);
    }
}
