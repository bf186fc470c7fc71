// The plain session against the real sshd: a shell on a pseudo-terminal with input, output and window size;
// "exit" ends it without a retry; a link that dies (killed, or frozen and caught by the keep-alive limit or
// by a nudge) comes back with the notice line before the new output; tmux is attached again; runs that fail
// leave no connection behind; a missing tmux is explained; a paste of megabytes arrives byte for byte and one
// too large to wait is refused aloud; a plain host is never sent the diagnostics log.
#include "app/core/base/diag.h"
#include "app/core/session/plain_session.h"
#include "platform/ssh/ssh_client.h"
#include "tests/app/core/session/hostile_server.h"
#include "tests/app/support/test_link_state.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using namespace std::chrono_literals;

QCoro::Task<std::unique_ptr<SshClient>> login(QString host, quint16 port, QString user, QString password,
                                              QString fingerprint, SshLimits limits) {
    SshConnectParams p;
    p.host = host;
    p.port = port;
    p.user = user;
    p.limits = limits;
    p.password = [password]() -> QCoro::Task<std::optional<QString>> { co_return password; };
    p.verifyHostKey = [fingerprint](SshHostKey key) -> QCoro::Task<bool> {
        co_return key.fingerprint == fingerprint;
    };
    co_return co_await SshClient::connect(std::move(p));
}

SessionBase::SshConnect connectTo(const SshdFixture& sshd, SshLimits limits = {},
                                  std::function<void()> before = {}) {
    return [host = sshd.address(), port = sshd.port(), user = sshd.user(), pw = sshd.password(),
            fp = sshd.hostKeyFingerprint(), limits, before] {
        if (before) before();
        return login(host, port, user, pw, fp, limits);
    };
}

// Everything a session announced, in order.
struct Watch {
    std::vector<QByteArray> chunks;
    QByteArray out;
    std::vector<LinkState> states;
    std::vector<size_t> connectedAt; // chunk count when each connected state came
    QStringList log;
    bool finished = false;

    bool saw(const QRegularExpression& re, qsizetype from = 0) const {
        return re.match(QString::fromUtf8(out.mid(from))).hasMatch();
    }
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& l : log)
            n += l.startsWith(prefix);
        return n;
    }
};

// The watch is shared with the session's handlers: a session may log (a late probe) after a test is over.
void attach(const std::shared_ptr<Watch>& w, SessionBase& s) {
    QObject::connect(&s, &SessionBase::output, [w](const QByteArray& b, bool) {
        w->chunks.push_back(b);
        w->out += b;
    });
    QObject::connect(&s, &SessionBase::stateChanged, [w](LinkState st) {
        w->states.push_back(st);
        if (st == LinkState::connected) w->connectedAt.push_back(w->chunks.size());
    });
    QObject::connect(&s, &SessionBase::finished, [w] { w->finished = true; });
}

SessionOptions quietOptions(const std::shared_ptr<Watch>& w) {
    SessionOptions o;
    o.shipping = false;
    o.log = [w](const QString& line) { w->log << line; };
    return o;
}

using nuvrel::test::waitFor;

// Runs a command on a connection of its own; its exit status.
std::optional<int> exitStatusOf(const SshdFixture& sshd, const QString& command) {
    auto client = nuvrel::test::wait(connectTo(sshd)());
    std::optional<int> status = nuvrel::test::wait(client->run(command)).exitStatus;
    nuvrel::test::wait(client->close());
    return status;
}

// Established TCP connections to or from this loopback port, from the kernel's table.
int establishedOn(quint16 port) {
    int n = 0;
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QString hexPort = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        if (f.size() < 4 || f[3] != QLatin1String("01")) continue;
        if (f[1].endsWith(QLatin1Char(':') + hexPort) || f[2].endsWith(QLatin1Char(':') + hexPort)) ++n;
    }
    return n;
}

const QRegularExpression answer42(QStringLiteral("[\\r\\n]42\\r"));

class PlainSessionLive : public SshdSuite {
  protected:
    // Sessions still running when a test stops early are closed here.
    void TearDown() override {
        for (auto& s : sessions_) {
            try {
                nuvrel::test::wait(s->close(), 20000);
            } catch (...) {
            }
        }
    }
    void track(std::shared_ptr<SessionBase> s) { sessions_.push_back(std::move(s)); }
    std::vector<std::shared_ptr<SessionBase>> sessions_;
};

TEST_F(PlainSessionLive, ShellRunsInputAndSizeAndExitEndsWithoutRetry) {
    auto w = std::make_shared<Watch>();
    auto s =
        std::make_shared<PlainSession>(connectTo(*sshd), SessionNotices::english(), false, quietOptions(w));
    attach(w, *s);
    track(s);
    s->resize(100, 30); // before the first run: the first pty has it
    s->start();
    ASSERT_TRUE(waitFor([&] { return s->state() == LinkState::connected; }));
    s->write("echo $((40+2))\r");
    EXPECT_TRUE(waitFor([&] { return w->saw(answer42); }));
    s->write("stty size\r");
    EXPECT_TRUE(waitFor([&] { return w->saw(QRegularExpression(QStringLiteral("[\\r\\n]30 100\\r"))); }));
    s->resize(132, 50);
    s->write("stty size\r");
    EXPECT_TRUE(waitFor([&] { return w->saw(QRegularExpression(QStringLiteral("[\\r\\n]50 132\\r"))); }));
    s->write("exit\r");
    ASSERT_TRUE(waitFor([&] { return w->finished; }));
    EXPECT_EQ(s->exitCode(), 0);
    EXPECT_EQ(w->states, (std::vector<LinkState>{LinkState::connected, LinkState::ended}));
    EXPECT_EQ(w->count(QStringLiteral("connect attempt=")), 1);
    EXPECT_TRUE(w->log.contains(QStringLiteral("link closed, ended=true")));
    // The first connect shows no notice.
    EXPECT_FALSE(w->out.contains("[reconnected"));
    s->write("ignored after the end");
    nuvrel::test::wait(s->close());
}

TEST_F(PlainSessionLive, ALostLinkComesBackWithTheNoticeBeforeTheNewShell) {
    enum class Cut { kill, freezeKeepAlive, freezeNudge };
    struct Case {
        const char* name;
        Cut cut;
        SshLimits limits;
        const char* logged; // a line that shows how the loss was noticed
    };
    SshLimits fastKeepAlive;
    fastKeepAlive.keepAliveInterval = 200ms;
    fastKeepAlive.keepAliveMissedLimit = 3;
    SshLimits slowKeepAlive;
    slowKeepAlive.keepAliveInterval = 600s;
    const std::vector<Case> cases = {
        {"server process killed", Cut::kill, {}, "link closed, ended=false"},
        {"frozen link, three keep-alives unanswered", Cut::freezeKeepAlive, fastKeepAlive,
         "link closed, ended=false"},
        {"frozen link, nudge probe", Cut::freezeNudge, slowKeepAlive, "probe: no keepalive answer ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = std::make_shared<Watch>();
        auto s = std::make_shared<PlainSession>(connectTo(*sshd, c.limits), SessionNotices::english(), false,
                                                quietOptions(w));
        attach(w, *s);
        track(s);
        // A resize while disconnected must reach the next pty.
        QObject::connect(s.get(), &SessionBase::stateChanged, [p = s.get()](LinkState st) {
            if (st == LinkState::reconnecting) p->resize(90, 20);
        });
        s->start();
        ASSERT_TRUE(waitFor([&] { return s->state() == LinkState::connected; }));
        s->write("echo $((40+2))\r");
        ASSERT_TRUE(waitFor([&] { return w->saw(answer42); }));
        if (c.cut == Cut::kill) {
            sshd->dropConnections();
        } else {
            sshd->signalConnections(SIGSTOP);
            if (c.cut == Cut::freezeNudge) s->nudge();
        }
        const bool back = waitFor([&] { return w->connectedAt.size() >= 2; }, 30000);
        if (c.cut != Cut::kill) sshd->signalConnections(SIGCONT);
        ASSERT_TRUE(back);
        EXPECT_EQ(w->states, (std::vector<LinkState>{LinkState::connected, LinkState::reconnecting,
                                                     LinkState::connected}));
        EXPECT_TRUE(std::any_of(w->log.begin(), w->log.end(), [&](const QString& l) {
            return l.startsWith(QLatin1String(c.logged));
        })) << w->log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(w->log.contains(QStringLiteral("connect attempt=1")));
        // The first chunk after the new link is the yellow new-shell line.
        ASSERT_GT(w->chunks.size(), w->connectedAt[1]);
        EXPECT_EQ(w->chunks[w->connectedAt[1]],
                  noticeLine(NoticeColour::yellow, s->notices().reconnectedNewShell));
        const qsizetype newShell = w->out.size();
        s->write("stty size\r");
        EXPECT_TRUE(waitFor(
            [&] { return w->saw(QRegularExpression(QStringLiteral("[\\r\\n]20 90\\r")), newShell); }));
        nuvrel::test::wait(s->close());
        EXPECT_TRUE(w->finished);
        EXPECT_EQ(w->states.back(), LinkState::ended);
    }
}

TEST_F(PlainSessionLive, TmuxIsAttachedAgainAfterALostLink) {
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v tmux")}) !=
        0)
        GTEST_SKIP() << "no tmux";
    exitStatusOf(*sshd, QStringLiteral("tmux kill-session -t nuvrel 2>/dev/null"));
    auto w = std::make_shared<Watch>();
    auto s =
        std::make_shared<PlainSession>(connectTo(*sshd), SessionNotices::english(), true, quietOptions(w));
    attach(w, *s);
    track(s);
    s->start();
    ASSERT_TRUE(waitFor([&] { return s->state() == LinkState::connected; }));
    EXPECT_EQ(exitStatusOf(*sshd, QStringLiteral("tmux has-session -t nuvrel")), 0);
    // A shell variable lives in tmux's shell, not in our connection.
    s->write("X=17\r");
    s->write("echo $((X*1000+25))\r");
    ASSERT_TRUE(waitFor([&] { return w->out.contains("17025"); })) << w->out.toStdString();
    sshd->dropConnections();
    ASSERT_TRUE(waitFor([&] { return w->connectedAt.size() >= 2; }));
    ASSERT_GT(w->chunks.size(), w->connectedAt[1]);
    EXPECT_EQ(w->chunks[w->connectedAt[1]], noticeLine(NoticeColour::green, s->notices().reconnected));
    const qsizetype attached = w->out.size();
    s->write("echo $((X*1000+100))\r");
    EXPECT_TRUE(waitFor([&] { return w->out.mid(attached).contains("17100"); }));
    EXPECT_EQ(exitStatusOf(*sshd, QStringLiteral("tmux has-session -t nuvrel")), 0);
    // Leaving tmux's last shell ends tmux with a status: the session is over, not re-attached.
    s->write("exit\r");
    ASSERT_TRUE(waitFor([&] { return w->finished; }));
    EXPECT_EQ(s->exitCode(), 0);
    EXPECT_EQ(w->count(QStringLiteral("connect attempt=")), 2);
    EXPECT_NE(exitStatusOf(*sshd, QStringLiteral("tmux has-session -t nuvrel 2>/dev/null")), 0);
}

TEST_F(PlainSessionLive, FailedRunsLeaveNoConnectionBehind) {
    SshdFixture::Options o;
    // Logins work, every session channel is refused.
    o.extraConfig << QStringLiteral("Match User *") << QStringLiteral("MaxSessions 0");
    SshdFixture noSessions(o);
    ASSERT_TRUE(noSessions.running()) << noSessions.reason().toStdString();
    auto w = std::make_shared<Watch>();
    std::vector<int> openAtConnect;
    const quint16 port = noSessions.port();
    auto s = std::make_shared<PlainSession>(
        connectTo(noSessions, {}, [&] { openAtConnect.push_back(establishedOn(port)); }),
        SessionNotices::english(), false, quietOptions(w));
    attach(w, *s);
    track(s);
    s->start();
    ASSERT_TRUE(waitFor([&] { return openAtConnect.size() >= 4; }))
        << w->log.join(QLatin1Char('\n')).toStdString();
    nuvrel::test::wait(s->close());
    // Every refused run closed its connection before the next attempt began.
    for (size_t i = 0; i < openAtConnect.size(); ++i)
        EXPECT_EQ(openAtConnect[i], 0) << "attempt " << i;
    EXPECT_TRUE(waitFor([&] { return establishedOn(port) == 0; }));
    EXPECT_GE(w->count(QStringLiteral("connect/run error ")), 3);
    // The shell never ran, so the back-off was never restarted.
    EXPECT_EQ(w->count(QStringLiteral("connect attempt=0")), 1);
    EXPECT_TRUE(w->log.contains(QStringLiteral("connect attempt=3")));
    EXPECT_EQ(std::count(w->states.begin(), w->states.end(), LinkState::connected), 0);
}

TEST_F(PlainSessionLive, APlainHostIsNeverSentTheLog) {
    const QString install =
        qEnvironmentVariable("NUVREL_SOURCE_DIR") + QStringLiteral("/tests/support/agent/install.sh");
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {install, sshd->homeDir(), sshd->user()}), 0);
    const QString appLog = QStringLiteral(".local/state/nuvrel-ssh/app.log");
    exitStatusOf(*sshd, QStringLiteral("rm -f ") + appLog);
    Diag& diag = Diag::instance();
    diag.setShipping(true);
    Diag::log(QStringLiteral("a line waiting to be shipped"));
    auto w = std::make_shared<Watch>();
    SessionOptions o;
    o.shipInterval = 50ms;
    int shipTicks = 0;
    o.clock = [&shipTicks, interval = o.shipInterval](std::chrono::milliseconds d) {
        if (d == interval) ++shipTicks;
        return nuvrel::async::timerWake(d);
    };
    auto s = std::make_shared<PlainSession>(connectTo(*sshd), SessionNotices::english(), false, o);
    attach(w, *s);
    track(s);
    s->start();
    ASSERT_TRUE(waitFor([&] { return s->state() == LinkState::connected; }));
    s->write("echo $((40+2))\r");
    ASSERT_TRUE(waitFor([&] { return w->saw(answer42); }));
    nuvrel::test::wait(s->close());
    diag.setShipping(false);
    // An agent session would have ticked at once on connecting.
    EXPECT_EQ(shipTicks, 0);
    EXPECT_NE(exitStatusOf(*sshd, QStringLiteral("test -e ") + appLog), 0);
}

TEST_F(PlainSessionLive, APasteOfMegabytesArrivesWholeAndATooLargeOneIsRefusedAloud) {
    auto w = std::make_shared<Watch>();
    auto s =
        std::make_shared<PlainSession>(connectTo(*sshd), SessionNotices::english(), false, quietOptions(w));
    attach(w, *s);
    track(s);
    s->start();
    ASSERT_TRUE(waitFor([&] { return s->state() == LinkState::connected; }));

    s->write(QByteArray(PlainSession::inputLimit + 1, 'x'));
    const QByteArray refused = noticeLine(
        NoticeColour::red, s->notices().inputTooLarge.arg(QStringLiteral("16.0"), QStringLiteral("16.0")));
    ASSERT_TRUE(w->out.contains(refused)) << w->out.right(300).toStdString();

    // Raw mode: the terminal passes every byte through unchanged and unechoed.
    constexpr qsizetype pasteSize = qsizetype(5) << 20;
    QByteArray paste(pasteSize, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& c : paste) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    const QByteArray typedAfter = "TAIL";
    s->write("stty raw -echo; echo RE''ADY; head -c " + QByteArray::number(pasteSize + typedAfter.size()) +
             " | sha256sum; stty sane\r");
    ASSERT_TRUE(waitFor([&] { return w->out.contains("READY"); }));
    s->write(paste);
    s->write(typedAfter); // input typed during the paste follows it
    const QByteArray digest =
        QCryptographicHash::hash(paste + typedAfter, QCryptographicHash::Sha256).toHex();
    EXPECT_TRUE(waitFor([&] { return w->out.contains(digest); }, 60000)) << w->out.right(300).toStdString();
    EXPECT_EQ(w->count(QStringLiteral("input refused: ")), 1);
}

TEST_F(PlainSessionLive, AHostWithoutTmuxSaysSo) {
    SshdFixture::Options o;
    o.extraConfig << QStringLiteral("SetEnv PATH=/nonexistent");
    SshdFixture noTmux(o);
    ASSERT_TRUE(noTmux.running()) << noTmux.reason().toStdString();
    auto w = std::make_shared<Watch>();
    auto s =
        std::make_shared<PlainSession>(connectTo(noTmux), SessionNotices::english(), true, quietOptions(w));
    attach(w, *s);
    track(s);
    s->start();
    ASSERT_TRUE(waitFor([&] { return w->finished; }));
    EXPECT_EQ(s->exitCode(), PlainSession::commandNotFound);
    EXPECT_TRUE(w->out.endsWith(noticeLine(NoticeColour::red, s->notices().tmuxMissing)))
        << w->out.toStdString();
    EXPECT_EQ(w->count(QStringLiteral("connect attempt=")), 1);
}

// A server that says goodbye at once with escape sequences and a line break in its reason: what it said
// reaches the log as one printable line.
TEST(PlainSessionHostile, AServersControlCharactersReachTheLogPrintable) {
    GoodbyeServer server("\x1b[2J\x1b]0;owned\x07\xc2\x9b"
                         "31mforged\nnext line\r");
    ASSERT_TRUE(server.listening());
    const SessionBase::SshConnect connect = [port = server.port()] {
        return login(QStringLiteral("127.0.0.1"), port, QStringLiteral("nobody"), QString(), QString(), {});
    };
    SessionOptions o;
    o.shipping = false;
    o.diagScope = QStringLiteral("hostile");
    auto s = std::make_shared<PlainSession>(connect, SessionNotices::english(), false, o);
    const int before = static_cast<int>(Diag::instance().lines().size());
    s->start();
    auto errorLine = [&]() -> std::optional<QString> {
        const QStringList lines = Diag::instance().lines();
        for (qsizetype i = std::max(0, before - 1); i < lines.size(); ++i)
            if (lines[i].contains(QStringLiteral("connect/run error"))) return lines[i];
        return std::nullopt;
    };
    ASSERT_TRUE(waitFor([&] { return errorLine().has_value(); })) << "no error line in the log";
    nuvrel::test::wait(s->close(), 20000);
    const QString line = *errorLine();
    for (QChar c : line)
        EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() != 0x7f &&
                    !(c.unicode() >= 0x80 && c.unicode() < 0xa0))
            << "U+" << std::hex << int(c.unicode()) << " in " << line.toStdString();
    // What the server said is still there to read.
    EXPECT_TRUE(line.contains(QStringLiteral("owned"))) << line.toStdString();
}

} // namespace
