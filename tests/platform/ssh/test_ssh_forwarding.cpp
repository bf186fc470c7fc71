// Forwarding against the real sshd: direct-tcpip channels to a loopback echo server, sockets pumped by the
// worker, jump hosts over both bridge kinds, and remote forwards with their cancel.
#include "echo_server.h"
#include "ssh_test_support.h"
#include "tests/support/sshd/sshd_suite.h"

#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_errors.h"
#include "platform/ssh/ssh_remote_forward.h"

#include <QRandomGenerator>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace {

QByteArray randomBytes(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    // Fills the buffer 32 bits at a time, n / 4 words; 3 MiB takes 786432 words.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

// The whole suite shares one connected client. SetUpTestSuite makes it and TearDownTestSuite
// closes it before the base class stops sshd.
class SshForwarding : public SshdSuite {
  protected:
    static void SetUpTestSuite() {
        // Remote forwards bind the loopback address asked for, not always 127.0.0.1.
        SshdFixture::Options options;
        options.extraConfig << QStringLiteral("GatewayPorts clientspecified");
        startSshd(options);
        // Made only when sshd started. Otherwise REQUIRE_SSHD in SetUp handles each test.
        if (sshd->running()) client = connectOrFail(passwordParams(*sshd)).release();
    }
    static void TearDownTestSuite() {
        if (client) wait(client->close());
        delete client;
        client = nullptr;
        // Runs last, so sshd stops only after the shared client has closed.
        SshdSuite::TearDownTestSuite();
    }
    void SetUp() override {
        REQUIRE_SSHD(sshd);
        ASSERT_TRUE(client && client->isConnected());
    }
    // Owned through a raw static pointer: release() above hands it over, and the teardown deletes
    // it.
    static inline SshClient* client = nullptr;
};

TEST_F(SshForwarding, DirectTcpipReachesAnEchoServer) {
    EchoServer echo;
    auto ch = wait(client->openDirectTcpip(QStringLiteral("127.0.0.1"), quint16(echo.port())));
    // Written in 100000-byte pieces: 3145728 bytes take 31 full writes and one of 45728.
    QByteArray sent = randomBytes(3 * 1024 * 1024);
    QByteArray back;
    QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) { back += b; });
    for (qsizetype at = 0; at < sent.size(); at += 100000)
        wait(ch->write(sent.mid(at, 100000)));
    // EOF makes the echo server end its side. Once the channel closes, every echoed byte has
    // arrived through received.
    wait(ch->sendEof());
    wait(ch->waitClosed());
    EXPECT_EQ(back.size(), sent.size());
    EXPECT_TRUE(back == sent);
    EXPECT_EQ(echo.connections(), 1);
}

TEST_F(SshForwarding, DirectTcpipToAClosedPortIsRefused) {
    int port = closedLoopbackPort();
    EXPECT_THROW(wait(client->openDirectTcpip(QStringLiteral("127.0.0.1"), quint16(port))), SshRequestDenied);
    // The connection is still usable afterwards.
    EXPECT_EQ(wait(client->run(QStringLiteral("echo ok"))).output, QByteArray("ok\n"));
}

TEST_F(SshForwarding, AForwardedSocketIsPumpedByTheWorker) {
    EchoServer echo;
    int sv[2];
    // One end of the pair goes to the worker, which pumps it to the echo server; the other end
    // stays here.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    UniqueFd mine(sv[0]);
    wait(client->forwardSocket(UniqueFd(sv[1]), QStringLiteral("127.0.0.1"), quint16(echo.port())));
    QByteArray sent = randomBytes(2 * 1024 * 1024);
    // Writes on its own thread, because writing 2 MiB without reading at the same time could block
    // once the echo path's buffers fill.
    std::thread writer([&] {
        sendAll(mine.get(), sent.constData(), size_t(sent.size()));
        ::shutdown(mine.get(), SHUT_WR);
    });
    // Asks for one byte more than was sent, so that any extra byte fails the size check.
    std::vector<char> back = recvUpTo(mine.get(), size_t(sent.size()) + 1);
    writer.join();
    ASSERT_EQ(qsizetype(back.size()), sent.size());
    EXPECT_TRUE(QByteArray(back.data(), qsizetype(back.size())) == sent);
}

// Channels handed over to the worker with a socket, as the dynamic and remote forwards do: what the far
// end sent before the handover comes first, what is given to send goes before the socket's bytes, and each
// direction ends on its own (the far end's EOF leaves the way back open).
TEST_F(SshForwarding, ChannelsCarriedToASocketKeepOrderAndHalfCloseEachWay) {
    const QByteArray bulk = randomBytes(2 * 1024 * 1024);
    auto socketPair = [](UniqueFd& mine, UniqueFd& theirs) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        mine = UniqueFd(sv[0]);
        theirs = UniqueFd(sv[1]);
    };
    {
        SCOPED_TRACE("opened to a target");
        EchoServer echo;
        // "first" is 5 bytes, so size + 6 leaves room for one extra byte that would show up in the
        // comparison.
        auto ch = wait(client->openDirectTcpipTo("127.0.0.1", quint16(echo.port())));
        UniqueFd mine, theirs;
        socketPair(mine, theirs);
        SshChannel::carry(std::move(ch), std::move(theirs), "first");
        std::thread writer([&] {
            sendAll(mine.get(), bulk.constData(), size_t(bulk.size()));
            ::shutdown(mine.get(), SHUT_WR);
        });
        std::vector<char> back = recvUpTo(mine.get(), size_t(bulk.size()) + 6);
        writer.join();
        EXPECT_TRUE(QByteArray(back.data(), qsizetype(back.size())) == "first" + bulk) << back.size();
    }
    {
        SCOPED_TRACE("taken from a remote forward");
        // Port 0 lets the server pick a free port, which fw->port() then reports.
        auto fw = wait(client->listenForward(QStringLiteral("127.0.0.1"), 0));
        std::vector<char> reply;
        std::thread peer([&, port = fw->port()] {
            int fd = connectLoopback(port);
            if (fd < 0) return;
            sendAll(fd, "hello", 5); // before anyone here takes the connection
            sendAll(fd, bulk.constData(), size_t(bulk.size()));
            ::shutdown(fd, SHUT_WR);
            reply = recvUpTo(fd, 100);
            ::close(fd);
        });
        // The peer's connection must be queued at the forward before it is taken, so that "hello"
        // was already sent before the handover.
        ASSERT_TRUE(waitFor([&] { return fw->waiting() > 0; }));
        UniqueFd mine, theirs;
        socketPair(mine, theirs);
        // "ahoy " reaches the peer before anything the local socket sends, giving the reply "ahoy
        // answer".
        SshChannel::carry(fw->takeIncoming(), std::move(theirs), "ahoy ");
        std::vector<char> got;
        std::thread local([&] {
            got = recvUpTo(mine.get(), size_t(bulk.size()) + 6); // ends with the peer's EOF
            sendAll(mine.get(), "answer", 6);                    // the way back is still open
            ::shutdown(mine.get(), SHUT_WR);
        });
        local.join();
        peer.join();
        EXPECT_TRUE(QByteArray(got.data(), qsizetype(got.size())) == "hello" + bulk) << got.size();
        // The peer got its answer after it had already shut down its writing side, so each
        // direction ended on its own.
        EXPECT_EQ(std::string(reply.begin(), reply.end()), "ahoy answer");
        wait(fw->cancel());
    }
}

// A client that sends a request and waits for the answer without ending its side, as HTTP and database
// clients do: the worker must not sit in a read of that socket while the answer, a keep-alive and the
// other channels of the connection wait behind it.
TEST_F(SshForwarding, AForwardedSocketWhoseClientWaitsForTheAnswer) {
    // A 64 MiB answer. The server thread reads the 4-byte request, sends the answer, and keeps the
    // connection open until its client goes.
    constexpr size_t answerSize = 64 * 1024 * 1024;
    const QByteArray answer = randomBytes(qsizetype(answerSize));
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const quint16 port = ntohs(addr.sin_port);
    std::thread server([&] {
        int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) return;
        std::vector<char> request = recvUpTo(c, 4); // "GET\n"
        if (request.size() == 4) sendAll(c, answer.constData(), answerSize);
        recvUpTo(c, 1); // until the client goes
        ::close(c);
    });
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    UniqueFd mine(sv[0]);
    wait(client->forwardSocket(UniqueFd(sv[1]), QStringLiteral("127.0.0.1"), port));
    ASSERT_TRUE(sendAll(mine.get(), "GET\n", 4));
    std::atomic<bool> done{false};
    std::vector<char> got;
    // Reads the answer on its own thread, so the worker's writes into the pair are not blocked by
    // an unread buffer.
    std::thread reader([&] {
        got = recvUpTo(mine.get(), answerSize);
        done = true;
    });
    // While the client waits: a keep-alive round trip and a command on a second channel.
    const quint64 trips = client->keepAliveRoundTrips();
    bool ran = false;
    QByteArray second;
    // A keep-alive round trip followed by a command on a second channel. Both must finish while
    // the forwarded socket's client is still waiting with its side open.
    auto probe = [&]() -> QCoro::Task<void> {
        co_await client->ping();
        second = (co_await client->run(QStringLiteral("echo second"))).output;
        ran = true;
    };
    auto probing = probe();
    // Up to 20 s for the probe and 60 s for the whole answer.
    const bool answered = waitFor([&] { return ran; }, 20000);
    const bool complete = answered && waitFor([&] { return done.load(); }, 60000);
    // A stalled worker wakes when its socket's client goes, so that the test ends either way.
    if (!complete) ::shutdown(mine.get(), SHUT_RDWR);
    reader.join();
    // Gives the probe, which writes ran and second through references, one more chance to finish
    // before they go out of scope.
    waitFor([&] { return ran; }, 20000);
    // Closing this end ends the channel and the TCP connection behind it, which frees the server
    // thread's last read so it can be joined.
    mine.reset();
    server.join();
    ::close(listener);
    ASSERT_TRUE(answered) << "the keep-alive or the second channel waited behind the forwarded socket";
    EXPECT_GT(client->keepAliveRoundTrips(), trips);
    EXPECT_EQ(second, QByteArray("second\n"));
    ASSERT_EQ(got.size(), answerSize);
    EXPECT_TRUE(QByteArray(got.data(), qsizetype(got.size())) == answer);
}

TEST_F(SshForwarding, JumpHostsBridgeOverBothKinds) {
    // A second server with its own host key, reached only through the jump connection.
    SshdFixture target;
    ASSERT_TRUE(target.running());
    ASSERT_NE(target.hostKeyFingerprint(), sshd->hostKeyFingerprint());
    for (SshBridgeKind kind : {SshBridgeKind::socketPair, SshBridgeKind::tcpPair}) {
        SCOPED_TRACE(kind == SshBridgeKind::socketPair ? "socket pair" : "local TCP pair");
        auto jump = connectOrFail(passwordParams(*sshd));
        int before = target.connectionCount();
        // The returned descriptor is joined to the target through the jump connection, by a socket
        // pair or a local TCP pair depending on kind.
        UniqueFd end = wait(jump->openBridge(target.address(), target.port(), kind));
        SshConnectParams p = passwordParams(target);
        p.socket = std::move(end);
        auto far = connectOrFail(std::move(p));
        EXPECT_EQ(far->hostKey().fingerprint, target.hostKeyFingerprint());
        EXPECT_EQ(target.connectionCount(), before + 1);
        SshExecResult r =
            wait(far->run(QStringLiteral("echo $SSH_CONNECTION; head -c 1000000 /dev/zero | wc -c")));
        // The target sees the connection coming from the jump server over loopback; the million
        // zero bytes check a bulk transfer through the bridge.
        EXPECT_TRUE(r.output.startsWith("127.0.0.1 ")) << r.output.toStdString();
        EXPECT_TRUE(r.output.endsWith("1000000\n"));
        // Closing the jump connection takes the far one down with it.
        wait(jump->close());
        wait(far->waitDisconnected());
        EXPECT_FALSE(far->isConnected());
    }
}

TEST_F(SshForwarding, RemoteForwardBringsConnectionsHere) {
    // Port 0: the server picks a free port and says which.
    auto fw = wait(client->listenForward(QStringLiteral("127.0.0.1"), 0));
    ASSERT_TRUE(fw);
    const int port = fw->port();
    ASSERT_NE(port, 0);
    std::vector<char> reply;
    // The peer thread connects to the forwarded port on the server's side and waits for the reply.
    std::thread peer([&] {
        int fd = connectLoopback(port);
        if (fd < 0) return;
        sendAll(fd, "ping", 4);
        reply = recvUpTo(fd, 100);
        ::close(fd);
    });
    EXPECT_TRUE(waitFor([&] { return fw->waiting() > 0; }));
    std::unique_ptr<SshChannel> ch = fw->takeIncoming();
    ASSERT_TRUE(ch);
    QByteArray got;
    QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) { got += b; });
    EXPECT_TRUE(waitFor([&] { return got == "ping"; }));
    wait(ch->write("pong"));
    // EOF ends the peer's read, so it can be joined.
    wait(ch->sendEof());
    peer.join();
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "pong");
    wait(fw->cancel());
    EXPECT_FALSE(fw->isActive());
    // After cancel, the server no longer listens on the port, so a connect is refused.
    int fd = connectLoopback(port);
    EXPECT_LT(fd, 0) << "the server still listens after cancel";
    if (fd >= 0) ::close(fd);
}

TEST_F(SshForwarding, RemoteForwardsOnOnePortKeepTheirBindAddressesApart) {
    auto first = wait(client->listenForward(QStringLiteral("127.0.0.1"), 0));
    const int port = first->port();
    auto second = wait(client->listenForward(QStringLiteral("127.0.0.2"), quint16(port)));
    struct Case {
        const char* address;
        SshRemoteForward* gets;
        SshRemoteForward* other;
    };
    for (Case c :
         {Case{"127.0.0.2", second.get(), first.get()}, Case{"127.0.0.1", first.get(), second.get()}}) {
        SCOPED_TRACE(c.address);
        // Each peer sends its own address. Only the forward bound to that address may get the
        // connection, which the other's zero waiting count confirms.
        UniqueFd peer(connectLoopback(port, c.address));
        ASSERT_TRUE(peer.valid());
        ASSERT_TRUE(sendAll(peer.get(), c.address, std::strlen(c.address)));
        ASSERT_TRUE(waitFor([&] { return c.gets->waiting() + c.other->waiting() > 0; }));
        EXPECT_EQ(c.other->waiting(), 0);
        std::unique_ptr<SshChannel> ch = c.gets->takeIncoming();
        ASSERT_TRUE(ch);
        QByteArray got;
        QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) { got += b; });
        EXPECT_TRUE(waitFor([&] { return got == c.address; })) << got.toStdString();
    }
    wait(second->cancel());
    wait(first->cancel());
}

TEST_F(SshForwarding, ARemoteForwardOnABusyPortIsRefused) {
    // The port already has a listener, so the server refuses the forward, and the connection is
    // still usable afterwards.
    EchoServer busy;
    EXPECT_THROW(wait(client->listenForward(QStringLiteral("127.0.0.1"), quint16(busy.port()))),
                 SshRequestDenied);
    EXPECT_EQ(wait(client->run(QStringLiteral("echo ok"))).output, QByteArray("ok\n"));
}

} // namespace
