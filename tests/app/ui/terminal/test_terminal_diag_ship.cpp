// The diagnostics log as two agent servers receive it: two terminal tabs, each on a real sshd of its own
// whose logins have a home of their own with the stand-in agent in it; typing goes on in one of them.
#include "app/core/base/diag.h"
#include "tests/app/support/test_terminal_session_fixture.h"
#include "tests/support/sshd/sshd_fixture.h"

#include <QDir>
#include <QProcess>
#include <pwd.h>
#include <unistd.h>

using screentest::Data;
using screentest::Shown;

namespace {

// One agent server: its sshd gives every login the home below, where the stand-in is installed.
struct AgentServer {
    QString home;
    std::unique_ptr<SshdFixture> sshd;

    explicit AgentServer(const QString& name)
        : home(QStringLiteral("/tmp/nuvrel-diag-%1-%2").arg(QCoreApplication::applicationPid()).arg(name)) {
        SshdFixture::Options o;
        o.extraConfig << QStringLiteral("SetEnv HOME=") + home;
        sshd = std::make_unique<SshdFixture>(o);
    }
    ~AgentServer() { QDir(home).removeRecursively(); } // the stand-in's daemon leaves with its socket
    bool install() const {
        passwd* pw = ::getpwnam(sshd->user().toLocal8Bit().constData());
        if (!pw || !QDir().mkpath(home) ||
            ::chown(QFile::encodeName(home).constData(), pw->pw_uid, pw->pw_gid) != 0)
            return false;
        QProcess p;
        p.start(QStringLiteral("sh"), {qEnvironmentVariable("NUVREL_SOURCE_DIR") +
                                           QStringLiteral("/tests/support/agent/install.sh"),
                                       home, sshd->user()});
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // What the agent's "applog" received.
    QString shipped() const {
        QFile f(home + QStringLiteral("/.local/state/nuvrel-ssh/app.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    HostPtr addTo(Data& d) const {
        HostPtr h =
            d.addHost({sshd->address()}, sshd->port(), sshd->user(), AuthMethod::password, sshd->password());
        h->mode = SessionMode::agent;
        h->fingerprint = sshd->hostKeyFingerprint();
        nuvrel::test::wait(d.state->persist());
        return h;
    }
};

} // namespace

// The other server's log holds nothing of the typing, nothing of the first server's lines and nothing of
// the application's own; and no key press is logged one by one anywhere.
TEST(DiagnosticsShipping, TypingInOneAgentTabReachesNoOtherServer) {
    AgentServer one(QStringLiteral("one"));
    AgentServer two(QStringLiteral("two"));
    if (!one.sshd->running()) GTEST_SKIP() << "no sshd: " << one.sshd->reason().toStdString();
    ASSERT_TRUE(one.install());
    ASSERT_TRUE(two.install());
    Diag::instance().setShipping(true);
    Data d;
    HostPtr first = one.addTo(d);
    HostPtr second = two.addTo(d);
    Shown typing(d, first);
    Shown other(d, second);
    ASSERT_TRUE(typing.reaches(LinkState::connected)) << typing->bannerText().toStdString();
    ASSERT_TRUE(other.reaches(LinkState::connected)) << other->bannerText().toStdString();

    const int keyLinesBefore = int(Diag::instance().lines().filter(QStringLiteral("keyboard")).size());
    Diag::log(QStringLiteral("the application's own line"));
    typing.type(QStringLiteral("echo typed-$((6*7))"));
    ASSERT_TRUE(screentest::waitFor([&] { return typing.text().contains(QStringLiteral("typed-42")); }));
    Diag::logFor(first->id, QStringLiteral("after typing, for the first server"));
    Diag::logFor(second->id, QStringLiteral("after typing, for the second server"));
    // Each server's lines go in order: once its last one is there, everything before it has been shipped.
    ASSERT_TRUE(screentest::waitFor(
        [&] { return two.shipped().contains(QStringLiteral("after typing, for the second server")); },
        40000));
    ASSERT_TRUE(screentest::waitFor(
        [&] { return one.shipped().contains(QStringLiteral("after typing, for the first server")); }, 40000));

    const QString log = two.shipped();
    for (const char* part : {"keyboard", "tx input", "typed-", "for the first server", "application's own"})
        EXPECT_FALSE(log.contains(QLatin1String(part))) << part << " reached the other server:\n"
                                                        << log.toStdString();
    EXPECT_FALSE(one.shipped().contains(QStringLiteral("application's own")));
    EXPECT_EQ(int(Diag::instance().lines().filter(QStringLiteral("keyboard")).size()), keyLinesBefore)
        << "a key press was logged";
}
