// The terminal screen's forwards against the real sshd: those marked to start do so on the first connected
// state, over AppState's connection for the host; a host key that is not stored fails without a prompt; the
// forwards stop with the screen.
#include "app/core/tunnel/tunnel_runner.h"
#include "app/state/app_state.h"
#include "tests/app/support/test_terminal_session_fixture.h"
#include "tests/app/support/test_tunnel_loopback.h"
#include "tests/support/sshd/sshd_fixture.h"

using namespace screentest;
using namespace tunneltest;

namespace {

class TunnelScreenLive : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sshd = new SshdFixture(); }
    static void TearDownTestSuite() {
        delete sshd;
        sshd = nullptr;
    }
    void SetUp() override {
        if (!sshd->running()) GTEST_SKIP() << "no sshd: " << sshd->reason().toStdString();
    }
    HostPtr host(Data& d, bool pinned) {
        HostPtr h =
            d.addHost({sshd->address()}, sshd->port(), sshd->user(), AuthMethod::password, sshd->password());
        if (pinned) h->fingerprint = sshd->hostKeyFingerprint();
        nuvrel::test::wait(d.state->persist());
        return h;
    }
    static PortForwardPtr local(int l, int r, bool autoStart) {
        auto f = std::make_shared<PortForward>();
        f->l = l;
        f->h = QStringLiteral("127.0.0.1");
        f->r = r;
        f->autoStart = autoStart;
        return f;
    }
    static SshdFixture* sshd;
};
SshdFixture* TunnelScreenLive::sshd = nullptr;

TEST_F(TunnelScreenLive, AutoForwardsStartOnceConnectedAndStopWithTheScreen) {
    ThreadServer echoServer(echo);
    Data d;
    HostPtr h = host(d, true);
    // Port 0: the system picks a free one, which the runner reports.
    PortForwardPtr on = local(0, echoServer.port(), true);
    PortForwardPtr off = local(0, echoServer.port(), false);
    h->forwards = {on, off};
    auto s = std::make_unique<Shown>(*d.state, h);
    ASSERT_TRUE(s->reaches(LinkState::connected));
    ASSERT_TRUE(waitFor([&] { return (*s)->tunnels().status(on).state == TunnelState::active; }));
    EXPECT_EQ((*s)->tunnels().status(off).state, TunnelState::stopped);
    const quint16 port = (*s)->tunnels().boundPort(on);
    ASSERT_NE(port, 0);
    auto got = offThread([port] { return exchange(port, "via the tab"); });
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, QByteArray("via the tab<eof>"));
    s.reset();
    EXPECT_LT(connectLoopback(port), 0);
}

TEST_F(TunnelScreenLive, UnstoredHostKeyFailsWithoutAPrompt) {
    Data d;
    HostPtr h = host(d, false);
    TunnelRunner t([state = d.state.get(), h] { return state->openClient(h); });
    PortForwardPtr f = local(0, 9, true);
    nuvrel::test::wait(t.start(f), 30000);
    EXPECT_EQ(t.status(f).state, TunnelState::error);
    EXPECT_FALSE(t.isRunning(f));
    EXPECT_FALSE(visibleButton(QStringLiteral("Trust")));
    nuvrel::test::wait(t.stopAll(), 10000);
}

} // namespace
