// Shared by the agent session tests: a real sshd whose logins get a HOME of their own (one per test
// program, so programs running at the same time never share the stand-in's daemon) with the stand-in agent
// installed, a virtual clock for the session's timers, and a recorder of what a session emits and logs.
#pragma once

#include "app/core/session/agent_session.h"
#include "platform/async/wake.h"
#include "platform/ssh/ssh_client.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace agenttest {

using namespace std::chrono_literals;

// Time that moves only when a test says so. Like a real clock it keeps only weak pointers to the wakes it
// armed: a wait given up is gone. Pending waits fire when the clock is dropped.
class VirtualClock {
  public:
    ~VirtualClock() { advance(std::chrono::hours(1000)); }

    SessionBase::Clock asClock() {
        return [this](std::chrono::milliseconds d) { return arm(d); };
    }
    std::shared_ptr<nuvrel::async::Wake> arm(std::chrono::milliseconds d) {
        requested.push_back(d);
        auto wake = std::make_shared<nuvrel::async::Wake>();
        waiters_.emplace(now_ + d, wake);
        return wake;
    }
    // Fires every wait that is due and still held, in time order, letting the event loop run between them.
    void advance(std::chrono::milliseconds d) {
        const auto target = now_ + d;
        while (!waiters_.empty() && waiters_.begin()->first <= target) {
            auto it = waiters_.begin();
            now_ = it->first;
            std::shared_ptr<nuvrel::async::Wake> wake = it->second.lock();
            waiters_.erase(it);
            if (!wake) continue;
            wake->fire();
            wake.reset();
            QCoreApplication::processEvents();
        }
        now_ = target;
        QCoreApplication::processEvents();
    }
    // Waits armed and not yet given up or fired.
    int pending() const {
        return int(std::count_if(waiters_.begin(), waiters_.end(),
                                 [](const auto& w) { return !w.second.expired(); }));
    }
    std::vector<std::chrono::milliseconds> requested;
    std::chrono::milliseconds now() const { return now_; }

  private:
    std::chrono::milliseconds now_{0};
    std::multimap<std::chrono::milliseconds, std::weak_ptr<nuvrel::async::Wake>> waiters_;
};

inline QString agentHome() {
    static const QString home =
        QStringLiteral("/tmp/nuvrel-agent-home-%1").arg(QCoreApplication::applicationPid());
    return home;
}

inline SshdFixture& sshd() {
    static SshdFixture* f = [] {
        SshdFixture::Options o;
        o.extraConfig << QStringLiteral("SetEnv HOME=") + agentHome();
        return new SshdFixture(o); // killed at exit by its own limit
    }();
    return *f;
}

// A file of the agent's home, handed to the test account with its folders.
inline void writeAgentFile(const QString& rel, const QByteArray& content) {
    passwd* pw = ::getpwnam(sshd().user().toLocal8Bit().constData());
    if (!pw) throw std::runtime_error("no test account");
    const QString path = agentHome() + QLatin1Char('/') + rel;
    QString dir = QFileInfo(path).absolutePath();
    QStringList made;
    for (QString d = dir; !QFileInfo::exists(d); d = QFileInfo(d).absolutePath())
        made.prepend(d);
    for (const QString& d : made) {
        QDir().mkdir(d);
        if (::chown(QFile::encodeName(d).constData(), pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("chown failed");
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write an agent file");
    f.close();
    if (::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) != 0)
        throw std::runtime_error("chown failed");
}

// Stops the stand-in's daemon (it leaves once its socket is gone) and drops the home at the end.
class AgentHomeCleanup : public ::testing::Environment {
  public:
    void TearDown() override { QDir(agentHome()).removeRecursively(); }
};

// Installs the stand-in into this program's home (once) and sets its config and fault words.
inline bool prepareAgent(const QString& config, const QString& faults = {}) {
    static bool installed = [] {
        ::testing::AddGlobalTestEnvironment(new AgentHomeCleanup);
        writeAgentFile(QStringLiteral(".keep"), {});
        QProcess p;
        p.start(QStringLiteral("sh"), {qEnvironmentVariable("NUVREL_SOURCE_DIR") +
                                           QStringLiteral("/tests/support/agent/install.sh"),
                                       agentHome(), sshd().user()});
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }();
    if (!installed) return false;
    writeAgentFile(QStringLiteral(".config/nuvrel-ssh/config"), config.toUtf8());
    if (faults.isEmpty())
        QFile::remove(agentHome() + QStringLiteral("/.nuvrel-agent-fault"));
    else
        writeAgentFile(QStringLiteral(".nuvrel-agent-fault"), faults.toUtf8());
    return true;
}

// Every HELLO the stand-in received, oldest first.
inline QStringList hellos() {
    QFile f(agentHome() + QStringLiteral("/.local/state/nuvrel-ssh/hellos.log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline QByteArray recordedStream(const QString& id) {
    QFile f(agentHome() + QStringLiteral("/.local/state/nuvrel-ssh/streams/") + id);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QCoro::Task<std::unique_ptr<SshClient>> connectToSshd() {
    SshConnectParams p;
    p.host = sshd().address();
    p.port = sshd().port();
    p.user = sshd().user();
    QString password = sshd().password();
    p.password = [password]() -> QCoro::Task<std::optional<QString>> { co_return password; };
    p.verifyHostKey = [](SshHostKey) -> QCoro::Task<bool> { co_return true; };
    co_return co_await SshClient::connect(std::move(p));
}

// What one session showed and said.
struct Recorder {
    QByteArray shown;
    QByteArray replayed;
    std::vector<LinkState> states;
    QStringList logLines;
    int connects = 0;

    SessionOptions options(VirtualClock& clock) {
        SessionOptions o;
        o.clock = clock.asClock();
        o.log = [this](const QString& line) { logLines << line; };
        o.shipping = false;
        return o;
    }
    SessionBase::SshConnect connect() {
        return [this]() -> QCoro::Task<std::unique_ptr<SshClient>> {
            ++connects;
            co_return co_await connectToSshd();
        };
    }
    void watch(AgentSession& s) {
        QObject::connect(&s, &SessionBase::output, [this](const QByteArray& chunk, bool replay) {
            shown += chunk;
            if (replay) replayed += chunk;
        });
        QObject::connect(&s, &SessionBase::stateChanged, [this](LinkState st) { states.push_back(st); });
    }
    int countLog(const QString& prefix) const {
        int n = 0;
        for (const QString& l : logLines)
            if (l.startsWith(prefix)) ++n;
        return n;
    }
    QString lastLog(const QString& prefix) const {
        for (auto it = logLines.crbegin(); it != logLines.crend(); ++it)
            if (it->startsWith(prefix)) return *it;
        return {};
    }
};

using nuvrel::test::waitFor;

// One agent session kept attached while it lives, as a tab would keep it; id is the agent's session id
// once it has come.
struct AgentTab {
    VirtualClock clock;
    Recorder rec;
    std::shared_ptr<AgentSession> session;
    QString id;

    explicit AgentTab(const QString& name) {
        AgentSessionConfig c;
        c.title = name;
        c.requestedName = name;
        c.deviceId = QStringLiteral("dev-1");
        c.lang = QStringLiteral("en");
        c.deviceLabel = QStringLiteral("Test box");
        c.onSessionId = [this](const QString& sid) { id = sid; };
        session = std::make_shared<AgentSession>(rec.connect(), SessionNotices::english(), std::move(c),
                                                 rec.options(clock));
        session->start();
    }
    ~AgentTab() { nuvrel::test::wait(session->close(), 20000); }
};

} // namespace agenttest
