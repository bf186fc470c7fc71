// The jump-host path against the real sshd: a target that the jump host cannot reach in time.
#include "app/core/connect/connect_ssh.h"
#include "platform/ssh/ssh_errors.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QDeadlineTimer>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A loopback port whose accept queue is full: a connection to it is neither taken nor refused, so the jump
// host's connect for the channel hangs.
class FullPort {
  public:
    FullPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        // The queue holds the filler once the listener has counted it.
        QDeadlineTimer deadline(10s);
        while (!deadline.hasExpired()) {
            tcp_info info{};
            socklen_t n = sizeof info;
            if (::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &n) == 0 && info.tcpi_unacked >= 1) {
                port_ = ntohs(a.sin_port);
                return;
            }
            QThread::yieldCurrentThread();
        }
    }
    ~FullPort() {
        ::close(filler_);
        ::close(listener_);
    }
    FullPort(const FullPort&) = delete;
    FullPort& operator=(const FullPort&) = delete;
    quint16 port() const { return port_; }

  private:
    int listener_ = -1;
    int filler_ = -1;
    quint16 port_ = 0;
};

class ConnectJumpLimit : public SshdSuite {};

} // namespace

// Opening the channel through the jump host stands for the TCP connect: it has the connection's limit.
TEST_F(ConnectJumpLimit, AChannelThroughTheJumpHostThatNeverOpensRunsOutAtTheConnectionLimit) {
    FullPort full;
    ASSERT_NE(full.port(), 0);
    auto jump = std::make_shared<ConnectOptions>();
    jump->addresses = {sshd->address()};
    jump->port = sshd->port();
    jump->username = sshd->user();
    jump->password = sshd->password();
    jump->hostKey = sshd->hostKeyFingerprint();
    ConnectOptions target;
    target.addresses = {QStringLiteral("127.0.0.1")};
    target.port = full.port();
    target.username = sshd->user();
    target.hostKey = sshd->hostKeyFingerprint();
    target.via = jump;
    ASSERT_EQ(target.timeout, 8000ms); // as every builder sets it
    try {
        nuvrel::test::wait(connectSsh(target), 60000);
        ADD_FAILURE() << "connected to a port that accepts nothing";
    } catch (const SshTimeout& e) {
        EXPECT_EQ(e.kind(), SshErrorKind::channelTimeout) << e.what();
        EXPECT_EQ(e.limit(), 8000ms);
    }
}
