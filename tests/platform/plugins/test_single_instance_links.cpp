#include "platform/plugins/linux/single_instance_links.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using nuvrel::plugins::SingleInstanceLinks;
using namespace std::chrono_literals;

namespace {

// Runs a blocking client on a thread while this thread serves, within a bound.
template <typename F> auto whileServing(F client) {
    auto result = std::async(std::launch::async, client);
    QDeadlineTimer deadline(20s);
    while (result.wait_for(0ms) != std::future_status::ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(result.wait_for(0ms), std::future_status::ready) << "client did not finish";
    return result.get();
}

// Sends raw bytes the way a foreign or broken launch would; answers what came back before the close.
QByteArray rawExchange(const QString& name, const QByteArray& bytes) {
    QLocalSocket s;
    s.connectToServer(name);
    if (!s.waitForConnected(5000)) return "no connection";
    s.write(bytes);
    s.waitForBytesWritten(5000);
    QByteArray answer;
    while (s.state() == QLocalSocket::ConnectedState && s.waitForReadyRead(5000))
        answer += s.readAll();
    answer += s.readAll();
    return answer;
}

class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString name() const { return dir.filePath(QStringLiteral("links.sock")); }
    QStringList subscribe(SingleInstanceLinks& links) {
        links.subscribe(&context, [this](const QString& l) { received << l; });
        QCoreApplication::processEvents();
        return received;
    }

    QTemporaryDir dir;
    QObject context;
    QStringList received;
};

} // namespace

TEST_F(SingleInstance, LaterLaunchHandsItsLinkToTheRunningInstance) {
    SingleInstanceLinks links(name());
    ASSERT_TRUE(links.listen());
    QSignalSpy activations(&links, &SingleInstanceLinks::activationRequested);
    links.setInitialLink(QStringLiteral("nuvrel://pair?cold=1"));

    const QString n = name();
    EXPECT_TRUE(whileServing(
        [n] { return SingleInstanceLinks::handOff(QStringLiteral("nuvrel://pair?x=1&y=2"), n); }));
    EXPECT_TRUE(received.isEmpty()) << "nobody subscribed yet";
    EXPECT_EQ(subscribe(links), QStringList({"nuvrel://pair?cold=1", "nuvrel://pair?x=1&y=2"}));

    // A launch without a link only brings the window forward.
    EXPECT_TRUE(whileServing([n] { return SingleInstanceLinks::handOff(QString(), n); }));
    EXPECT_TRUE(
        whileServing([n] { return SingleInstanceLinks::handOff(QStringLiteral("nuvrel://device?k=z"), n); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(received,
              QStringList({"nuvrel://pair?cold=1", "nuvrel://pair?x=1&y=2", "nuvrel://device?k=z"}));
    EXPECT_EQ(activations.count(), 3);
}

TEST_F(SingleInstance, NoRunningInstanceAndAStaleSocket) {
    EXPECT_FALSE(SingleInstanceLinks::handOff(QStringLiteral("nuvrel://x"), name(), 2s));

    // A socket file left by an instance that died: bound, nobody listening.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = name().toLocal8Bit();
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);

    EXPECT_FALSE(SingleInstanceLinks::handOff(QStringLiteral("nuvrel://x"), name(), 2s));
    SingleInstanceLinks links(name());
    ASSERT_TRUE(links.listen()) << "the stale socket was not replaced";
    const QString n = name();
    EXPECT_TRUE(whileServing([n] { return SingleInstanceLinks::handOff(QStringLiteral("nuvrel://x"), n); }));
    EXPECT_EQ(subscribe(links), QStringList{"nuvrel://x"});
}

TEST_F(SingleInstance, ALiveInstanceThatDoesNotAnswerIsNeverDisplaced) {
    // Listening, but its process never reads: the hand-off gets no answer.
    QLocalServer busy;
    ASSERT_TRUE(busy.listen(name()));
    EXPECT_FALSE(SingleInstanceLinks::handOff(QStringLiteral("nuvrel://x"), name(), 200ms));
    EXPECT_TRUE(SingleInstanceLinks::instanceListens(name()));
    SingleInstanceLinks second(name());
    EXPECT_FALSE(second.listen()) << "the live instance's socket was taken over";
    EXPECT_TRUE(QFileInfo::exists(name()));
    busy.close();
    EXPECT_FALSE(SingleInstanceLinks::instanceListens(name()));
}

TEST_F(SingleInstance, MalformedLaunchesNeverReachTheStream) {
    SingleInstanceLinks links(name(), 300ms);
    ASSERT_TRUE(links.listen());
    subscribe(links);
    const QString n = name();
    struct Case {
        const char* what;
        QByteArray bytes;
        QByteArray answer; // "ok\n": the launch was taken, without its link
    };
    const std::vector<Case> cases = {
        {"invalid UTF-8", QByteArray("nuvrel://\xff\xfe\n"), "ok\n"},
        {"control character", QByteArray("nuvrel://a\x1b[2Jb\n"), "ok\n"},
        {"too long", "nuvrel://" + QByteArray(SingleInstanceLinks::maxLinkBytes + 10, 'a') + "\n", ""},
        {"never ends its line", QByteArray("nuvrel://half"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = c.bytes;
        EXPECT_EQ(whileServing([n, bytes] { return rawExchange(n, bytes); }), c.answer);
    }
    // handOff leaves out a link that cannot travel but still hands the launch over.
    EXPECT_TRUE(
        whileServing([n] { return SingleInstanceLinks::handOff(QStringLiteral("nuvrel://a\nb"), n); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty()) << received.join(' ').toStdString();
}

TEST_F(SingleInstance, AnotherUsersLaunchIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755); // only the socket itself guards the way in
    SingleInstanceLinks links(name());
    ASSERT_TRUE(links.listen());
    subscribe(links);

    const QByteArray path = QFile::encodeName(name());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As "nobody": 1 = could not connect, 2 = connected but not taken, 0 = taken.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(9);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), path.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
        const char line[] = "nuvrel://evil\n";
        if (::write(fd, line, sizeof line - 1) < 0) ::_exit(2);
        char answer[3] = {};
        ::_exit(::read(fd, answer, 3) == 3 && answer[0] == 'o' ? 0 : 2);
    }
    int status = 0;
    QDeadlineTimer deadline(20s);
    while (::waitpid(child, &status, WNOHANG) == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(WEXITSTATUS(status), 9) << "could not become another user";
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty());
}

TEST(SingleInstanceLinksRules, WhatCanTravelAndWhereTheSocketLives) {
    EXPECT_TRUE(SingleInstanceLinks::isForwardableLink(QStringLiteral("nuvrel://pair?h=a.b&p=22")));
    EXPECT_TRUE(SingleInstanceLinks::isForwardableLink(QString::fromUtf8("nuvrel://device?n=Zażółć")));
    EXPECT_FALSE(SingleInstanceLinks::isForwardableLink(QStringLiteral("nuvrel://a\tb")));
    EXPECT_FALSE(SingleInstanceLinks::isForwardableLink(QStringLiteral("nuvrel://\u0085")));
    EXPECT_TRUE(SingleInstanceLinks::isForwardableLink(QString(SingleInstanceLinks::maxLinkBytes, 'a')));
    EXPECT_FALSE(SingleInstanceLinks::isForwardableLink(QString(SingleInstanceLinks::maxLinkBytes + 1, 'a')));

    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_EQ(SingleInstanceLinks::defaultServerName(), runtime.filePath("nuvrelssh.sock"));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstanceLinks::defaultServerName(),
              QDir::temp().filePath(QStringLiteral("nuvrelssh-%1.sock").arg(::getuid())));
    if (!saved.isEmpty()) qputenv("XDG_RUNTIME_DIR", saved);
}
