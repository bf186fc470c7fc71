// Connecting and logging in against the real sshd: password, keys through the in-process agent, the
// host-key decision, the error kinds, the deadlines, and independence from the machine's ~/.ssh.
#include "echo_server.h"
#include "ssh_test_support.h"
#include "test_keys.h"
#include "tests/support/sshd/sshd_suite.h"

#include "platform/ssh/ssh_errors.h"
#include "tests/support/sshd/fault_listeners.h"
#include "tests/support/sshd/kbdint_server.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

class SshConnect : public SshdSuite {
  protected:
    static void SetUpTestSuite() {
        SshdFixture::Options o;
        // Three host key types let the algorithm test below make the server show each one. With no
        // algorithms asked for, the tests here expect the ed25519 key.
        o.hostKeyTypes = {QStringLiteral("ed25519"), QStringLiteral("ecdsa"), QStringLiteral("rsa")};
        startSshd(o);
    }
};

// The kind of the failure of type E that connecting gives; any other outcome fails the test.
template <typename E> SshErrorKind failureKind(SshConnectParams p) {
    // Only an exception of type E gives back a kind. An exception of any other type leaves this
    // function and fails the test through gtest.
    try {
        connectOrFail(std::move(p));
    } catch (const E& e) {
        return e.kind();
    }
    // Reached only when connecting succeeded. The client is dropped at once and the test is marked
    // failed, so the returned kind can't make the caller's check pass.
    ADD_FAILURE() << "connected";
    return SshErrorKind::local;
}

TEST_F(SshConnect, PasswordLoginShowsTheHostKeyAndRunsACommand) {
    // Shared with the host-key decision that paramsFor sets up, so the test can read afterwards
    // how often it was asked and which key it saw.
    auto trust = std::make_shared<TrustRecord>();
    SshConnectParams p = paramsFor(*sshd, trust);
    int asked = 0;
    QString pw = sshd->password();
    // The counter is captured by reference and the password by value. The checks below then prove
    // the prompt was asked exactly once for one login.
    p.password = [&asked, pw]() -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return pw;
    };
    auto client = connectOrFail(std::move(p));
    EXPECT_EQ(trust->calls, 1);
    EXPECT_EQ(trust->seen.type, QStringLiteral("ssh-ed25519"));
    EXPECT_EQ(trust->seen.fingerprint, sshd->hostKeyFingerprint());
    EXPECT_EQ(client->hostKey().fingerprint, sshd->hostKeyFingerprint());
    EXPECT_EQ(asked, 1);
    // Writes to both streams so that output and errorOutput are checked apart; whoami shows which
    // account the login reached.
    SshExecResult r = wait(client->run(QStringLiteral("echo hello; echo oops >&2; whoami")));
    EXPECT_EQ(r.output, "hello\n" + sshd->user().toUtf8() + "\n");
    EXPECT_EQ(r.errorOutput, QByteArray("oops\n"));
    EXPECT_EQ(r.exitStatus, 0);
    wait(client->close());
    // After close completes, the client reports itself disconnected.
    EXPECT_FALSE(client->isConnected());
}

TEST_F(SshConnect, RefusedLoginsAreAuthRejected) {
    struct Case {
        const char* name;
        bool wrongPassword;
        bool unauthorizedKey;
    };
    for (Case c : {Case{"wrong password", true, false}, Case{"key not authorized, no password", false, true},
                   Case{"nothing to offer", false, false}}) {
        SCOPED_TRACE(c.name);
        // The first case offers only a wrong password. The second offers only a freshly made
        // ed25519 key that was never authorized. The third offers neither, so the server can
        // accept nothing.
        SshConnectParams p =
            c.wrongPassword ? passwordParams(*sshd, QStringLiteral("not-the-password")) : paramsFor(*sshd);
        if (c.unauthorizedKey) p.identities.push_back(EvpIdentity::ed25519());
        EXPECT_THROW(connectOrFail(std::move(p)), AuthRejected);
    }
}

TEST_F(SshConnect, KeysSignThroughTheInProcessAgent) {
    // Each key is freshly made and authorized just before use, so the server knows only this one
    // and not the extra ed25519 key put in front of it.
    for (auto key : {EvpIdentity::ed25519(), EvpIdentity::rsa()}) {
        SCOPED_TRACE(key->comment().toStdString());
        sshd->authorize(key->authorizedKey());
        SshConnectParams p = paramsFor(*sshd);
        // An identity the server does not know comes first: the agent offers both, in order.
        p.identities = {EvpIdentity::ed25519(), key};
        auto client = connectOrFail(std::move(p));
        // The authorized key signs exactly once for the whole login.
        EXPECT_EQ(key->signatures, 1);
        // An RSA sign must be asked for with a SHA-2 flag (rsa-sha2-256 or rsa-sha2-512), not in
        // the plain ssh-rsa form.
        if (key->comment().contains(QStringLiteral("rsa"))) {
            EXPECT_NE(key->lastFlags & (SshIdentity::rsaSha2_256 | SshIdentity::rsaSha2_512), 0u);
        }
        EXPECT_EQ(wait(client->run(QStringLiteral("whoami"))).output, sshd->user().toUtf8() + "\n");
        wait(client->close());
    }
}

TEST_F(SshConnect, ASlowSignerLeavesTheEventLoopRunning) {
    auto key = EvpIdentity::ed25519();
    // The sign takes 2000 ms and the ticker fires every 50 ms, so an event loop left running gets
    // about 40 ticks. The bound of 10 needs only 500 ms of running loop, which leaves room for a
    // loaded machine.
    key->delay = std::chrono::milliseconds(2000);
    sshd->authorize(key->authorizedKey());
    SshConnectParams p = paramsFor(*sshd);
    p.identities = {key};
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    auto client = connectOrFail(std::move(p));
    ticker.stop();
    EXPECT_EQ(key->signatures, 1);
    EXPECT_GE(ticks, 10);
    wait(client->close());
}

TEST_F(SshConnect, AFailingSignerFallsBackToThePassword) {
    auto key = EvpIdentity::ed25519();
    // Throws before any signature is made, so the count stays 0. The login still succeeds because
    // passwordParams also supplies the password.
    key->beforeSign = [] { throw std::runtime_error("user cancelled"); };
    sshd->authorize(key->authorizedKey());
    SshConnectParams p = passwordParams(*sshd);
    p.identities = {key};
    auto client = connectOrFail(std::move(p));
    EXPECT_EQ(key->signatures, 0);
    wait(client->close());
}

TEST_F(SshConnect, TheHostKeyCallbackDecides) {
    int asked = 0;
    SshConnectParams p = passwordParams(*sshd);
    // Decides only after a real asynchronous wait, so the connect must await the decision rather
    // than read it at once.
    p.verifyHostKey = [&asked](SshHostKey) -> QCoro::Task<bool> {
        ++asked;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return false;
    };
    EXPECT_THROW(connectOrFail(std::move(p)), HostKeyRefused);
    EXPECT_EQ(asked, 1);

    SshConnectParams none = passwordParams(*sshd);
    // With no callback at all, the key counts as refused.
    none.verifyHostKey = nullptr;
    EXPECT_THROW(connectOrFail(std::move(none)), HostKeyRefused);

    SshConnectParams throwing = passwordParams(*sshd);
    throwing.verifyHostKey = [](SshHostKey) -> QCoro::Task<bool> {
        throw std::runtime_error("prompt gone");
        // The co_return makes the lambda a coroutine, so the throw happens inside the task the
        // connect awaits. That throw must also end as a refusal.
        co_return true;
    };
    EXPECT_THROW(connectOrFail(std::move(throwing)), HostKeyRefused);
}

TEST_F(SshConnect, HostKeyAlgorithmsChooseWhichKeyTheServerShows) {
    struct Case {
        const char* algorithms;
        const char* type;
        const char* fixtureType;
    };
    // Each case gives the algorithm list offered, the key type the callback should see and the
    // fixture's own name for that key. Both rsa-sha2 signature algorithms show a key whose type is
    // "ssh-rsa".
    for (Case c : {Case{"ecdsa-sha2-nistp256", "ecdsa-sha2-nistp256", "ecdsa"},
                   Case{"rsa-sha2-512,rsa-sha2-256", "ssh-rsa", "rsa"},
                   Case{"ssh-ed25519", "ssh-ed25519", "ed25519"}}) {
        SCOPED_TRACE(c.algorithms);
        auto trust = std::make_shared<TrustRecord>();
        SshConnectParams p = passwordParams(*sshd);
        p.hostKeyAlgorithms = QString::fromLatin1(c.algorithms);
        // Records the key it was shown and accepts it, so that the connection completes.
        p.verifyHostKey = [trust](SshHostKey k) -> QCoro::Task<bool> {
            trust->seen = k;
            co_return true;
        };
        auto client = connectOrFail(std::move(p));
        EXPECT_EQ(trust->seen.type, QString::fromLatin1(c.type));
        EXPECT_EQ(trust->seen.fingerprint, sshd->hostKeyFingerprint(QString::fromLatin1(c.fixtureType)));
        wait(client->close());
    }
}

TEST_F(SshConnect, DeadlinesFire) {
    // Each case makes short only the limit it is about; the others stay far above what a loaded machine
    // needs.
    const auto shortLimit = std::chrono::milliseconds(700);
    {
        SCOPED_TRACE("a server that never sends its banner");
        // Accepts the TCP connection but never sends an SSH banner. accepted() == 1 shows the
        // connect itself went through, so the timeout must be the handshake one.
        StallListener stall;
        SshConnectParams p = passwordParams(*sshd);
        p.port = quint16(stall.port());
        p.limits.handshake = shortLimit;
        EXPECT_EQ(failureKind<SshTimeout>(std::move(p)), SshErrorKind::handshakeTimeout);
        EXPECT_EQ(stall.accepted(), 1);
    }
    {
        SCOPED_TRACE("a connect that gets no answer");
        // A listener whose connects go unanswered, so the time runs out in the TCP connect itself.
        FullBacklogListener full;
        SshConnectParams p = passwordParams(*sshd);
        p.port = quint16(full.port());
        p.limits.tcpConnect = shortLimit;
        EXPECT_EQ(failureKind<SshTimeout>(std::move(p)), SshErrorKind::connectTimeout);
    }
    // A login whose signer never answers by itself (one signer per login: each holds one sign).
    std::vector<decltype(EvpIdentity::ed25519())> held;
    // Each call makes a new signer whose sign is held and never answers, and authorizes it. The
    // signers stay in held so they outlive their failed logins until the release at the end.
    auto heldSigner = [&](std::chrono::milliseconds limit) {
        held.push_back(EvpIdentity::ed25519());
        held.back()->held = true;
        sshd->authorize(held.back()->authorizedKey());
        SshConnectParams p = paramsFor(*sshd);
        p.identities = {held.back()};
        p.limits.authentication = limit;
        return p;
    };
    {
        SCOPED_TRACE("a signer that never answers");
        // The 700 ms authentication limit runs out while the only signer is held.
        EXPECT_EQ(failureKind<SshTimeout>(heldSigner(shortLimit)), SshErrorKind::authTimeout);
    }
    {
        SCOPED_TRACE("the password prompt does not count against the authentication limit");
        // The prompt answers only once a second login, begun when the prompt is asked, has run out the same
        // limit: had the prompt counted, the first login would be out of time as well.
        const auto limit = std::chrono::milliseconds(3000);
        // Stays empty unless the nested login ends in an SshTimeout. Any other failure is
        // swallowed so the prompt still answers, and the check on second then fails.
        std::optional<SshErrorKind> second;
        SshConnectParams p = passwordParams(*sshd);
        p.limits.authentication = limit;
        p.password = [&, pw = sshd->password()]() -> QCoro::Task<std::optional<QString>> {
            try {
                // A whole second login runs inside the first one's prompt. It ends only when its
                // held signer runs out the 3000 ms limit, so the first login spends at least those
                // 3000 ms waiting on its prompt.
                co_await SshClient::connect(heldSigner(limit));
            } catch (const SshTimeout& e) {
                second = e.kind();
            } catch (...) {
            }
            co_return pw;
        };
        // Succeeds only if those 3000 ms in the prompt did not count against the first login's own
        // 3000 ms limit.
        auto client = connectOrFail(std::move(p));
        EXPECT_EQ(second, SshErrorKind::authTimeout);
        wait(client->close());
    }
    // The abandoned signs answer now, so that they do not outlive the test.
    for (const auto& key : held)
        key->release();
}

TEST_F(SshConnect, FailuresBeforeTheLoginCarryTheirKind) {
    {
        SCOPED_TRACE("a port nobody listens on");
        SshConnectParams p = passwordParams(*sshd);
        // A loopback port with no listener, so the connect is refused outright and no handshake
        // starts.
        p.port = quint16(closedLoopbackPort());
        EXPECT_EQ(failureKind<SshError>(std::move(p)), SshErrorKind::unreachable);
    }
    {
        SCOPED_TRACE("a peer that sends back what it gets instead of a key exchange");
        // The peer sends the client's own banner and key exchange straight back, so the handshake
        // fails rather than timing out.
        EchoServer echo;
        SshConnectParams p = passwordParams(*sshd);
        p.port = quint16(echo.port());
        EXPECT_EQ(failureKind<SshError>(std::move(p)), SshErrorKind::handshakeFailed);
    }
}

TEST_F(SshConnect, AConnectionLostDuringAuthenticationIsAuthAborted) {
    auto key = EvpIdentity::ed25519();
    sshd->authorize(key->authorizedKey());
    SshdFixture* fx = sshd;
    // Every server connection is dropped just before the sign, so the link goes away in the middle
    // of authentication. The fixture is captured as a plain pointer.
    key->beforeSign = [fx] { fx->dropConnections(); };
    SshConnectParams p = paramsFor(*sshd);
    p.identities = {key};
    EXPECT_THROW(connectOrFail(std::move(p)), AuthAborted);
}

TEST_F(SshConnect, TheMachinesOpenSshSetupChangesNothing) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A scratch home whose OpenSSH files would each break this login if read. They set the wrong
    // port and user, ssh-dss as the only host key algorithm, an obsolete cipher, a proxy command
    // that fails and an identity file that does not exist.
    QDir(home.path()).mkpath(QStringLiteral(".ssh"));
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(home.path() + QStringLiteral("/.ssh/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(QStringLiteral("config"),
          "Host *\n  Port 1\n  User nobody\n  HostKeyAlgorithms ssh-dss\n"
          "  Ciphers 3des-cbc\n  ProxyCommand /bin/false\n  IdentityFile ~/.ssh/id_x\n");
    // A known_hosts entry with another key for this very server.
    QByteArray wrongKey = EvpIdentity::ed25519()->authorizedKey().split(' ').mid(0, 2).join(' ');
    // Both known_hosts forms are written: "[host]:port" for a non-standard port and the bare host.
    // The wrong key is the type and base64 fields of a fresh key's authorized_keys line, without
    // its comment.
    write(QStringLiteral("known_hosts"), "[127.0.0.1]:" + QByteArray::number(sshd->port()) + ' ' + wrongKey +
                                             "\n127.0.0.1 " + wrongKey + '\n');
    QByteArray oldHome = qgetenv("HOME");
    QByteArray oldAgent = qgetenv("SSH_AUTH_SOCK");
    qputenv("HOME", home.path().toLocal8Bit());
    // Points at a socket that does not exist, so no agent running on the machine can be reached.
    qputenv("SSH_AUTH_SOCK", (home.path() + QStringLiteral("/no-agent")).toLocal8Bit());
    auto trust = std::make_shared<TrustRecord>();
    SshConnectParams p = paramsFor(*sshd, trust);
    QString pw = sshd->password();
    p.password = [pw]() -> QCoro::Task<std::optional<QString>> { co_return pw; };
    std::unique_ptr<SshClient> client;
    // EXPECT rather than ASSERT, so a failure still lets the environment below be restored before
    // the test returns.
    EXPECT_NO_THROW(client = connectOrFail(std::move(p)));
    qputenv("HOME", oldHome);
    // isNull tells an unset variable from an empty one, so the earlier state is put back exactly.
    if (oldAgent.isNull())
        qunsetenv("SSH_AUTH_SOCK");
    else
        qputenv("SSH_AUTH_SOCK", oldAgent);
    ASSERT_TRUE(client);
    // The host key came from the server through the callback, not from the planted known_hosts.
    EXPECT_EQ(trust->seen.type, QStringLiteral("ssh-ed25519"));
    EXPECT_EQ(wait(client->run(QStringLiteral("whoami"))).output, sshd->user().toUtf8() + "\n");
    wait(client->close());
}

} // namespace

namespace {

TEST(SshdFixtureAddresses, ASecondLoopbackAddressAndOtherHostKeys) {
    SshdFixture::Options o;
    o.addresses = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")};
    // Listens on two loopback addresses. The second fixture exists only to show that separate
    // fixtures get different host keys.
    SshdFixture two(o);
    REQUIRE_SSHD(&two);
    SshdFixture other;
    REQUIRE_SSHD(&other);
    EXPECT_NE(two.hostKeyFingerprint(), other.hostKeyFingerprint());
    // Connecting through each address reaches the same server, which shows the same key both
    // times.
    for (QString address : o.addresses) {
        SCOPED_TRACE(address.toStdString());
        SshConnectParams p = passwordParams(two);
        p.host = address;
        auto c = connectOrFail(std::move(p));
        EXPECT_EQ(c->hostKey().fingerprint, two.hostKeyFingerprint());
        wait(c->close());
    }
    // One connection per address; the other fixture is never connected to.
    EXPECT_EQ(two.connectionCount(), 2);
}

} // namespace

namespace {

TEST(KeyboardInteractive, SshdsPasswordPromptGetsTheStoredPassword) {
    SshdFixture::Options o;
    o.keyboardInteractive = true;
    SshdFixture pam(o);
    REQUIRE_SSHD(&pam);
    auto client = connectOrFail(passwordParams(pam));
    EXPECT_EQ(wait(client->run(QStringLiteral("whoami"))).output, pam.user().toUtf8() + "\n");
    wait(client->close());
    // The log shows the login went through keyboard-interactive/pam and not the password method.
    EXPECT_TRUE(pam.log().contains("Accepted keyboard-interactive/pam for " + pam.user().toUtf8()));
}

TEST(KeyboardInteractive, AStoredPasswordIsOfferedOncePerConnect) {
    // With both methods on, a wrong password costs one failure at the server, not one per method; a right
    // one logs in through the first.
    struct Case {
        const char* name;
        bool bothMethods;
        bool rightPassword;
        int failures;
    };
    const Case cases[] = {
        {"both methods, wrong password", true, false, 1},
        {"both methods, right password", true, true, 0},
        {"keyboard-interactive only, wrong password", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SshdFixture::Options o;
        o.keyboardInteractive = true;
        if (c.bothMethods)
            o.extraConfig = {QStringLiteral("Match all"), QStringLiteral("PasswordAuthentication yes")};
        SshdFixture pam(o);
        REQUIRE_SSHD(&pam);
        // The right-password case passes an empty string to passwordParams; the wrong one passes a
        // bad password.
        SshConnectParams p =
            passwordParams(pam, c.rightPassword ? QString() : QStringLiteral("not-the-password"));
        if (c.rightPassword) {
            auto client = connectOrFail(std::move(p));
            wait(client->close());
        } else {
            EXPECT_THROW(connectOrFail(std::move(p)), AuthRejected);
        }
        // sshd writes its log a little after the client has seen what it says: wait for the connection's
        // last line, which comes after every line of its logins.
        const QByteArray user = pam.user().toUtf8();
        // The line that must appear in the log before it is counted; it differs between a login
        // that succeeded and one that failed.
        const QByteArray last =
            c.rightPassword ? "Accepted password for " + user : "authenticating user " + user;
        ASSERT_TRUE(waitFor([&] { return pam.log().contains(last); })) << pam.log().toStdString();
        const QByteArray log = pam.log();
        // Both methods' failure lines are counted together. In the two wrong-password cases the
        // sum must be exactly 1.
        EXPECT_EQ(log.count("Failed password for") + log.count("Failed keyboard-interactive"), c.failures)
            << log.toStdString();
    }
}

TEST(KeyboardInteractive, OnlyALoneHiddenPasswordQuestionGetsThePassword) {
    const std::string pw = "stored-secret";
    // Each prompt holds its text, whether it echoes, and the answer the scripted server expects.
    const KbdintServer::Prompt password{"Password: ", false, pw},
        code{"Verification code: ", false, "123456"};
    struct Case {
        const char* what;
        std::vector<KbdintServer::Round> rounds;
        bool logsIn;
        std::vector<std::vector<std::string>> answers; // what the server received
    };
    // Only a round holding nothing but one hidden password question gets the password. An empty
    // round first is answered with nothing. In every other case the client stops, and answers
    // shows the rounds it had answered before stopping.
    const Case cases[] = {
        {"a lone hidden password prompt", {{password}}, true, {{pw}}},
        {"a notice without prompts first", {{}, {password}}, true, {{}, {pw}}},
        {"the password, then a code", {{password}, {code}}, false, {{pw}}},
        {"password and code at once", {{password, code}}, false, {}},
        {"a lone code prompt", {{code}}, false, {}},
        {"a one-time password prompt",
         {{{"One-time password (OATH) for `tester': ", false, "123456"}}},
         false,
         {}},
        {"a password prompt that echoes", {{{"Password: ", true, pw}}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KbdintServer server(c.rounds);
        SshConnectParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = quint16(server.port());
        p.user = QStringLiteral("tester");
        // This scripted server is not sshd, so its host key is accepted without a check.
        p.verifyHostKey = [](SshHostKey) -> QCoro::Task<bool> { co_return true; };
        p.password = [pw]() -> QCoro::Task<std::optional<QString>> { co_return QString::fromStdString(pw); };
        if (c.logsIn) {
            wait(connectOrFail(std::move(p))->close());
        } else {
            EXPECT_THROW(connectOrFail(std::move(p)), AuthRejected);
        }
        // A login happens only in the cases marked to log in, and never more than once.
        EXPECT_EQ(server.logins(), c.logsIn ? 1 : 0);
        EXPECT_EQ(server.answers(), c.answers);
    }
}

} // namespace
