// A tab's forwards over AppState's connection against the real sshd: a host key that is not stored fails
// without a prompt. When forwards start and stop is the controller's test.
#include "app/core/tunnel/tunnel_runner.h"
#include "app/state/app_state.h"
#include "tests/app/support/test_terminal_session_fixture.h"
#include "tests/app/support/test_tunnel_loopback.h"
#include "tests/support/sshd/sshd_fixture.h"
#include "tests/support/sshd/sshd_suite.h"

using namespace screentest;
using namespace tunneltest;

namespace {

class TunnelScreenLive : public SshdSuite {
  protected:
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
};

TEST_F(TunnelScreenLive, UnstoredHostKeyFailsWithoutAPrompt) {
    Data d;
    HostPtr h = host(d, false);
    TunnelRunner t([state = d.state.get(), h] { return state->openClient(h); });
    PortForwardPtr f = local(0, 9, true);
    nuvrel::test::wait(t.start(f), 30000);
    EXPECT_EQ(t.status(f).state, TunnelState::error);
    // The refusal itself, not any error on the way (a server that is not there, a refused login).
    EXPECT_EQ(t.status(f).message, QStringLiteral("Host key not trusted"));
    EXPECT_FALSE(t.isRunning(f));
    EXPECT_FALSE(visibleButton(QStringLiteral("Trust")));
    nuvrel::test::wait(t.stopAll(), 10000);
}

} // namespace
