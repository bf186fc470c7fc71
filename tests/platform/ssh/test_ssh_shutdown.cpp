// Closing the application with connections open: every worker is asked to stop and joined, whatever it was
// doing (idle, streaming to us, taking our writes, blocked in the handshake of a server that never speaks),
// and the application object can go right after. Each test owns its application object, which is why this
// is a program of its own.
#include "ssh_test_support.h"

#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_errors.h"
#include "tests/support/sshd/fault_listeners.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

QCoro::Task<void> writeForever(SshChannel* ch, qint64* written) {
    const QByteArray block(64 * 1024, 'x');
    for (;;) {
        co_await ch->write(block);
        *written += block.size();
    }
}

QCoro::Task<void> expectConnectFails(SshConnectParams p, bool* failed) {
    try {
        co_await SshClient::connect(std::move(p));
    } catch (const SshError&) {
        *failed = true;
    }
}

TEST(SshShutdown, ClosingWithConnectionsOpenJoinsEveryWorker) {
    int argc = 1;
    char name[] = "ssh_shutdown";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    {
        auto sshd = std::make_unique<SshdFixture>();
        REQUIRE_SSHD(sshd);
        std::vector<std::unique_ptr<SshClient>> clients;
        for (int i = 0; i < 3; ++i)
            clients.push_back(connectOrFail(passwordParams(*sshd)));

        // One streams to us, one takes what we write, one stays idle.
        auto source = wait(clients[0]->openExec(QStringLiteral("cat /dev/zero")));
        qint64 received = 0;
        QObject::connect(source.get(), &SshChannel::received,
                         [&](const QByteArray& b) { received += b.size(); });
        auto sink = wait(clients[1]->openExec(QStringLiteral("cat > /dev/null")));
        qint64 written = 0;
        QCoro::Task<void> writer = writeForever(sink.get(), &written);
        ASSERT_TRUE(waitFor([&] { return received > 4 * 1024 * 1024 && written > 4 * 1024 * 1024; }));

        StallListener silent;
        SshConnectParams p = passwordParams(*sshd);
        p.port = quint16(silent.port());
        bool silentFailed = false;
        QCoro::Task<void> stuck = expectConnectFails(std::move(p), &silentFailed);
        ASSERT_EQ(SshClient::liveWorkers(), 4);

        EXPECT_EQ(SshClient::shutdownAll(std::chrono::seconds(10)), 0);
        EXPECT_EQ(SshClient::liveWorkers(), 0);

        // What the workers posted before they ended is still delivered: the stuck connect fails, the
        // channels and clients see the end.
        EXPECT_TRUE(waitFor([&] {
            return silentFailed && !clients[2]->isConnected() && source->isClosed() && sink->isClosed();
        }));
        for (const auto& c : clients)
            EXPECT_FALSE(c->isConnected());
    }
    // Nothing of a worker may reach the application object from here on.
    app.reset();
    EXPECT_EQ(SshClient::liveWorkers(), 0);
}

} // namespace
