// The server-information probe against the real sshd on this machine: its values match what this machine's
// /proc, statvfs and os-release say; a time limit that runs out gives TimeoutError and leaves the
// connection usable; a closed connection gives the connection's error.
#include "app/core/base/errors.h"
#include "app/core/hosts/server_info_fetch.h"
#include "platform/ssh/ssh_client.h"
#include "platform/ssh/ssh_errors.h"
#include "tests/platform/ssh/ssh_test_support.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

namespace {

// The first field of /proc/uptime is the uptime in seconds. -1 marks an unreadable file.
double localUptime() {
    QFile f(QStringLiteral("/proc/uptime"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return QString::fromLatin1(f.readAll()).split(QLatin1Char(' ')).value(0).toDouble();
}

// MultilineOption lets ^ match at each line. The value is in kB and is multiplied by 1024 to give
// bytes; -1 means no MemTotal line.
int64_t localMemTotal() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const auto m =
        QRegularExpression(QStringLiteral("^MemTotal:\\s+(\\d+) kB"), QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : -1;
}

// Sources os-release in a shell and prints PRETTY_NAME, the value the probe's os is compared with.
QString localPrettyName() {
    QProcess p;
    p.start(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral(". /etc/os-release && echo \"$PRETTY_NAME\"")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

int64_t localNproc() {
    QProcess p;
    p.start(QStringLiteral("nproc"), {});
    p.waitForFinished();
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toLongLong();
}

// SetUp connects with password login unless the sshd suite skipped the test. TearDown closes the
// connection only when one was made.
class ServerInfoFetch : public SshdSuite {
  protected:
    void SetUp() override {
        SshdSuite::SetUp();
        if (IsSkipped()) return;
        client = nuvrel::test::wait(SshClient::connect(passwordParams(*sshd)));
    }
    void TearDown() override {
        if (client) nuvrel::test::wait(client->close());
    }
    std::unique_ptr<SshClient> client;
};

TEST_F(ServerInfoFetch, ValuesMatchThisMachine) {
    // Uptime is read before and after the probe, and the value the probe reports must fall between
    // them, with one second to spare on each side.
    const double before = localUptime();
    const ServerInfo info = nuvrel::test::wait(fetchServerInfo(*client));
    const double after = localUptime();

    EXPECT_EQ(info.host, QSysInfo::machineHostName());
    EXPECT_EQ(info.os, localPrettyName());
    EXPECT_GE(double(info.uptime), before - 1);
    EXPECT_LE(double(info.uptime), after + 1);
    EXPECT_EQ(info.cpus, localNproc());
    EXPECT_EQ(info.memTotal, localMemTotal());
    EXPECT_GT(info.memAvailable, 0);
    EXPECT_LE(info.memAvailable, info.memTotal);
    struct statvfs fs {};
    ASSERT_EQ(statvfs("/", &fs), 0);
    // The disk total is the root filesystem's block count times its fragment size, as reported by
    // statvfs.
    EXPECT_EQ(info.diskTotal, int64_t(fs.f_blocks) * int64_t(fs.f_frsize));
    EXPECT_GT(info.diskUsed, 0);
    EXPECT_LE(info.diskUsed, info.diskTotal);
    ASSERT_EQ(info.load.size(), 3u);
    for (double l : info.load)
        EXPECT_GE(l, 0.0);
}

TEST_F(ServerInfoFetch, ARunOutLimitIsATimeOutAndTheConnectionStaysUsable) {
    // A limit that is over at once: the probe cannot have finished.
    Deadline now = [] {
        auto come = std::make_shared<nuvrel::async::Wake>();
        come->fire();
        return come;
    };
    EXPECT_THROW(nuvrel::test::wait(fetchServerInfo(*client, now)), TimeoutError);
    // After the timeout, the same connection still runs a plain command.
    EXPECT_EQ(nuvrel::test::wait(client->run(QStringLiteral("echo still"))).output, QByteArray("still\n"));
    // And a second probe on the same connection works.
    EXPECT_EQ(nuvrel::test::wait(fetchServerInfo(*client)).host, QSysInfo::machineHostName());
}

TEST_F(ServerInfoFetch, AClosedConnectionGivesItsError) {
    // The probe is given a connection that is already closed, and must report the SSH error rather
    // than a timeout.
    nuvrel::test::wait(client->close());
    EXPECT_THROW(nuvrel::test::wait(fetchServerInfo(*client)), SshError);
}

} // namespace
