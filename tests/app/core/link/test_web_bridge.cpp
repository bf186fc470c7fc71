// The phone bridge against the stand-in relay's WebSockets: an SSH login that runs relay stream -> bridge
// -> the real sshd, the relay's requests the bridge must ignore, the end of a grant at the relay (4404),
// a dropped control link (1006) that comes back after the pause, the end of the grant's time, and the
// bytes of one stream: a server's last words before it closes reach a slow browser, and a server that
// takes nothing does not make the bridge hold all a browser sends.
#include "app/core/link/link_crypto.h"
#include "app/core/link/web_bridge.h"
#include "platform/async/spawn.h"
#include "tests/app/support/test_link_server.h"
#include "tests/app/support/test_relay.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <gtest/gtest.h>

using namespace linktest;
using namespace std::chrono_literals;
using nuvrel::test::wait;

namespace {

using json = nlohmann::ordered_json;

using relaytest::relay;
using relaytest::settle;

class Bridge : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!sshd().running()) GTEST_SKIP() << sshd().reason().toStdString();
        secrets = std::make_unique<LinkSecrets>(newLinkCode());
        grant.box = secrets->id;
        grant.auth = secrets->auth;
        grant.name = QStringLiteral("Firefox");
        grant.until = now + 3600;
        grant.transport = WebTransport::phone;
        grant.targets = json::array({json{{"h", sshd().address().toStdString()}, {"p", sshd().port()}}});
        wait(RelayWeb(relay().access()).set(*secrets, grant.until, QStringLiteral("phone"), grant.targets));
    }
    void TearDown() override {
        if (!bridge) return;
        bridge->stop();
        settle([&] { return finished; });
    }
    void start(WebBridgeLimits limits = {}) {
        bridge = std::make_shared<WebBridge>(
            grant, [this] { ++changes; }, relay().access(clock.clock()), limits, [this] { return now; });
        nuvrel::async::spawn(
            [](std::shared_ptr<WebBridge> b, bool& done) -> QCoro::Task<void> {
                co_await b->run();
                done = true;
            }(bridge, finished),
            {});
    }
    json relayCommand(const char* cmd, json extra = json::object()) {
        extra["cmd"] = cmd;
        extra["box"] = grant.box.toStdString();
        return relay().command(extra);
    }
    // The bridge has its control link and the relay has taken its login.
    bool up() {
        return settle([&] { return bridge->control() != nullptr && relayCommand("phone")["on"] == true; });
    }

    relaytest::ManualClock clock;
    qint64 now = 1700000000;
    std::unique_ptr<LinkSecrets> secrets;
    WebGrant grant;
    std::shared_ptr<WebBridge> bridge;
    bool finished = false;
    int changes = 0;
};

TEST_F(Bridge, AnSshLoginRunsThroughARelayStreamToTheServer) {
    start();
    ASSERT_TRUE(up());
    const int port = relayCommand("stream", {{"t", 0}})["port"];
    SshConnectParams p = params(QStringLiteral("127.0.0.1"));
    p.port = quint16(port);
    QString seen;
    p.verifyHostKey = [&seen](SshHostKey key) -> QCoro::Task<bool> {
        seen = key.fingerprint;
        co_return true;
    };
    const QString password = sshd().password();
    p.password = [password]() -> QCoro::Task<std::optional<QString>> { co_return password; };
    std::unique_ptr<SshClient> c = wait(SshClient::connect(std::move(p)));
    EXPECT_EQ(seen, sshd().hostKeyFingerprint());
    EXPECT_EQ(bridge->streams(), 1);
    wait(c->close());
    EXPECT_TRUE(settle([&] { return bridge->streams() == 0; }));
    EXPECT_TRUE(bridge->control()); // streams end alone; the control link stays
}

// A stream from a browser on 127.0.0.1 to a target of the test's own.
class BridgeStream : public Bridge {
  protected:
    // Without `accept` the target's connection stays in the kernel's queue: nothing ever reads it.
    void open(WebBridgeLimits limits, bool accept = true) {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        if (!accept) server.pauseAccepting();
        grant.targets = json::array({json{{"h", "127.0.0.1"}, {"p", server.serverPort()}}});
        start(limits);
        ASSERT_TRUE(up());
        const int port = relayCommand("stream", {{"t", 0}})["port"];
        browser.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    }
    QTcpServer server;
    QTcpSocket browser;
};

TEST_F(BridgeStream, WhatTheServerSentBeforeClosingReachesASlowBrowser) {
    WebBridgeLimits limits;
    limits.outgoingHighWater = 64 * 1024; // the bridge holds back reading the server early
    browser.setReadBufferSize(16 * 1024);
    open(limits);
    ASSERT_TRUE(settle([&] { return server.hasPendingConnections(); }));
    QTcpSocket* target = server.nextPendingConnection();
    QByteArray sent(8 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7 + i / 4096);
    target->write(sent);
    target->disconnectFromHost(); // once all of it is out
    QByteArray got;
    EXPECT_TRUE(settle([&] {
        got += browser.readAll();
        return browser.state() == QAbstractSocket::UnconnectedState && browser.bytesAvailable() == 0;
    }));
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    EXPECT_TRUE(settle([&] { return bridge->streams() == 0; }));
}

TEST_F(BridgeStream, AServerThatTakesNothingDoesNotMakeTheBridgeHoldAllTheBrowserSends) {
    WebBridgeLimits limits;
    limits.targetBacklog = 1024 * 1024;
    open(limits, false);
    ASSERT_TRUE(settle([&] { return bridge->streams() == 1; }));
    // Far more than every buffer on the way holds together with the bridge's limit.
    const qint64 total = 64 * 1024 * 1024;
    browser.write(QByteArray(total, 'x'));
    EXPECT_TRUE(settle(
        [&] { return browser.state() == QAbstractSocket::UnconnectedState || browser.bytesToWrite() == 0; }));
    EXPECT_EQ(browser.state(), QAbstractSocket::UnconnectedState) << "the bridge took all of it in";
    EXPECT_TRUE(settle([&] { return bridge->streams() == 0; }));
    EXPECT_TRUE(bridge->control()); // only that stream ended
}

TEST_F(Bridge, MessagesThatNameNoTargetAreIgnoredAndOneThatIsNoObjectDropsTheLink) {
    start();
    ASSERT_TRUE(up());
    for (const char* m :
         {R"({"open":7,"t":5})", R"({"open":"7","t":0})", R"({"t":0})", R"({"open":7,"t":-1})"})
        ASSERT_EQ(relayCommand("control", {{"text", m}})["ok"], true);
    ASSERT_EQ(relayCommand("control", {{"text", "[1]"}})["ok"], true);
    EXPECT_TRUE(settle([&] { return bridge->control() == nullptr; }));
    EXPECT_EQ(bridge->streams(), 0);
    EXPECT_FALSE(bridge->ended()); // not the relay's end: the link comes back after the pause
    clock.advance(3s);
    ASSERT_TRUE(up());
    EXPECT_EQ(relayCommand("phone")["logins"], 2);
}

TEST_F(Bridge, CloseCode4404EndsTheBridgeWithoutRetrying) {
    start();
    ASSERT_TRUE(up());
    ASSERT_EQ(relayCommand("end", {{"code", 4404}})["ok"], true);
    EXPECT_TRUE(settle([&] { return finished; }));
    EXPECT_TRUE(bridge->ended());
    EXPECT_TRUE(bridge->stopped());
    EXPECT_EQ(bridge->control(), nullptr);
}

TEST_F(Bridge, ADroppedControlLinkComesBackAfterThreeSeconds) {
    start();
    ASSERT_TRUE(up());
    ASSERT_EQ(relayCommand("end", {{"code", 1006}})["ok"], true);
    ASSERT_TRUE(settle([&] { return bridge->control() == nullptr; }));
    EXPECT_FALSE(bridge->ended());
    ASSERT_TRUE(settle([&] { return !clock.requested().empty() && clock.requested().back() == 3000ms; }));
    EXPECT_EQ(relayCommand("phone")["logins"], 1);
    clock.advance(3s);
    ASSERT_TRUE(up());
    EXPECT_EQ(relayCommand("phone")["logins"], 2);
}

TEST_F(Bridge, TheGrantsTimeRunningOutEndsIt) {
    start();
    ASSERT_TRUE(up());
    now = grant.until;
    clock.advance(3600s);
    EXPECT_TRUE(settle([&] { return finished; }));
    EXPECT_TRUE(bridge->timeUp());
    EXPECT_EQ(bridge->control(), nullptr);
}

TEST_F(Bridge, AGrantAlreadyOverNeverConnects) {
    now = grant.until;
    start();
    EXPECT_TRUE(settle([&] { return finished; }));
    EXPECT_TRUE(bridge->timeUp());
    EXPECT_EQ(relayCommand("phone")["logins"], 0);
}

TEST_F(Bridge, StopEndsTheOpenStreams) {
    start();
    ASSERT_TRUE(up());
    const int port = relayCommand("stream", {{"t", 0}})["port"];
    QTcpSocket browser;
    browser.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    ASSERT_TRUE(settle([&] { return bridge->streams() == 1; }));
    bridge->stop();
    EXPECT_EQ(bridge->streams(), 0);
    EXPECT_TRUE(settle([&] { return finished; }));
    EXPECT_TRUE(settle([&] { return browser.state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
