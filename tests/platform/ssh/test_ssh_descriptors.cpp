// What the SSH layer does with the descriptors it gives up: a connection that ends, by a close of ours or by
// a link that dies, closes its socket once. A second close of the same number closes whatever file has taken
// that number meanwhile (another connection's socket, a file being downloaded). This program counts every
// close in the process that finds no descriptor, which only a second close of an ended number does; so it
// replaces the C library's close and is built without the thread sanitizer, which has its own.
#include "ssh_test_support.h"
#include "tests/support/sshd/sshd_suite.h"

#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<int> closesOfNothing{0};
} // namespace

extern "C" int close(int fd) {
    const long rc = ::syscall(SYS_close, fd);
    if (rc != 0 && errno == EBADF && fd >= 0) ++closesOfNothing;
    return int(rc);
}

namespace {

class SshDescriptors : public SshdSuite {};

TEST_F(SshDescriptors, AnEndedConnectionClosesItsSocketOnce) {
    enum class End { closedByUs, linkDied };
    for (End end : {End::closedByUs, End::linkDied}) {
        SCOPED_TRACE(end == End::closedByUs ? "closed by us" : "the link died");
        auto client = connectOrFail(passwordParams(*sshd));
        ASSERT_EQ(wait(client->run(QStringLiteral("echo up"))).output, QByteArray("up\n"));
        closesOfNothing = 0;
        if (end == End::closedByUs) {
            wait(client->close());
        } else {
            sshd->dropConnections();
            ASSERT_TRUE(waitFor([&] { return !client->isConnected(); }))
                << "the client never saw the link die";
        }
        client.reset();
        ASSERT_TRUE(waitFor([] { return SshClient::liveWorkers() == 0; })) << "the worker never ended";
        EXPECT_EQ(closesOfNothing.load(), 0);
    }
}

} // namespace
