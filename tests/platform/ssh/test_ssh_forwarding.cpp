// Forwarding against the real sshd: direct-tcpip channels to a loopback echo server, sockets pumped by the
// worker, jump hosts over both bridge kinds, and remote forwards with their cancel.
#include "echo_server.h"
#include "ssh_test_support.h"

#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_errors.h"
#include "platform/ssh/ssh_remote_forward.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>

namespace {

QByteArray randomBytes(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

class SshForwarding : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sshd = new SshdFixture();
        if (sshd->running()) client = connectOrFail(passwordParams(*sshd)).release();
    }
    static void TearDownTestSuite() {
        if (client) await(client->close());
        delete client;
        client = nullptr;
        delete sshd;
        sshd = nullptr;
    }
    void SetUp() override {
        REQUIRE_SSHD(sshd);
        ASSERT_TRUE(client && client->isConnected());
    }
    static SshdFixture* sshd;
    static SshClient* client;
};
SshdFixture* SshForwarding::sshd = nullptr;
SshClient* SshForwarding::client = nullptr;

TEST_F(SshForwarding, DirectTcpipReachesAnEchoServer) {
    EchoServer echo;
    auto ch = await(client->openDirectTcpip(QStringLiteral("127.0.0.1"), quint16(echo.port())));
    QByteArray sent = randomBytes(3 * 1024 * 1024);
    QByteArray back;
    QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) { back += b; });
    for (qsizetype at = 0; at < sent.size(); at += 100000)
        await(ch->write(sent.mid(at, 100000)));
    await(ch->sendEof());
    await(ch->waitClosed());
    EXPECT_EQ(back.size(), sent.size());
    EXPECT_TRUE(back == sent);
    EXPECT_EQ(echo.connections(), 1);
}

TEST_F(SshForwarding, DirectTcpipToAClosedPortIsRefused) {
    int port = closedLoopbackPort();
    EXPECT_THROW(await(client->openDirectTcpip(QStringLiteral("127.0.0.1"), quint16(port))),
                 SshRequestDenied);
    // The connection is still usable afterwards.
    EXPECT_EQ(await(client->run(QStringLiteral("echo ok"))).output, QByteArray("ok\n"));
}

TEST_F(SshForwarding, AForwardedSocketIsPumpedByTheWorker) {
    EchoServer echo;
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    UniqueFd mine(sv[0]);
    await(client->forwardSocket(UniqueFd(sv[1]), QStringLiteral("127.0.0.1"), quint16(echo.port())));
    QByteArray sent = randomBytes(2 * 1024 * 1024);
    std::thread writer([&] {
        sendAll(mine.get(), sent.constData(), size_t(sent.size()));
        ::shutdown(mine.get(), SHUT_WR);
    });
    std::vector<char> back = recvUpTo(mine.get(), size_t(sent.size()) + 1);
    writer.join();
    ASSERT_EQ(qsizetype(back.size()), sent.size());
    EXPECT_TRUE(QByteArray(back.data(), qsizetype(back.size())) == sent);
}

TEST_F(SshForwarding, JumpHostsBridgeOverBothKinds) {
    SshdFixture target;
    ASSERT_TRUE(target.running());
    ASSERT_NE(target.hostKeyFingerprint(), sshd->hostKeyFingerprint());
    for (SshBridgeKind kind : {SshBridgeKind::socketPair, SshBridgeKind::tcpPair}) {
        SCOPED_TRACE(kind == SshBridgeKind::socketPair ? "socket pair" : "local TCP pair");
        auto jump = connectOrFail(passwordParams(*sshd));
        int before = target.connectionCount();
        UniqueFd end = await(jump->openBridge(target.address(), target.port(), kind));
        SshConnectParams p = passwordParams(target);
        p.socket = std::move(end);
        auto far = connectOrFail(std::move(p));
        EXPECT_EQ(far->hostKey().fingerprint, target.hostKeyFingerprint());
        EXPECT_EQ(target.connectionCount(), before + 1);
        SshExecResult r =
            await(far->run(QStringLiteral("echo $SSH_CONNECTION; head -c 1000000 /dev/zero | wc -c")));
        EXPECT_TRUE(r.output.startsWith("127.0.0.1 ")) << r.output.toStdString();
        EXPECT_TRUE(r.output.endsWith("1000000\n"));
        // Closing the jump connection takes the far one down with it.
        await(jump->close());
        await(far->waitDisconnected());
        EXPECT_FALSE(far->isConnected());
    }
}

TEST_F(SshForwarding, RemoteForwardBringsConnectionsHere) {
    // Port 0: the server picks a free port and says which.
    auto fw = await(client->listenForward(QStringLiteral("127.0.0.1"), 0));
    ASSERT_TRUE(fw);
    const int port = fw->port();
    ASSERT_NE(port, 0);
    std::vector<char> reply;
    std::thread peer([&] {
        int fd = connectLoopback(port);
        if (fd < 0) return;
        sendAll(fd, "ping", 4);
        reply = recvUpTo(fd, 100);
        ::close(fd);
    });
    EXPECT_TRUE(spinUntil([&] { return fw->waiting() > 0; }));
    std::unique_ptr<SshChannel> ch = fw->takeIncoming();
    ASSERT_TRUE(ch);
    QByteArray got;
    QObject::connect(ch.get(), &SshChannel::received, [&](const QByteArray& b) { got += b; });
    EXPECT_TRUE(spinUntil([&] { return got == "ping"; }));
    await(ch->write("pong"));
    await(ch->sendEof());
    peer.join();
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "pong");
    await(fw->cancel());
    EXPECT_FALSE(fw->isActive());
    int fd = connectLoopback(port);
    EXPECT_LT(fd, 0) << "the server still listens after cancel";
    if (fd >= 0) ::close(fd);
}

TEST_F(SshForwarding, ARemoteForwardOnABusyPortIsRefused) {
    EchoServer busy;
    EXPECT_THROW(await(client->listenForward(QStringLiteral("127.0.0.1"), quint16(busy.port()))),
                 SshRequestDenied);
    EXPECT_EQ(await(client->run(QStringLiteral("echo ok"))).output, QByteArray("ok\n"));
}

} // namespace
