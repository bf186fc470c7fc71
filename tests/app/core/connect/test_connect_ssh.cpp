// connectSsh against the real sshd: trust, pinning, password refusal, address order and race, jump host.
#include "app/core/connect/connect_ssh.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/state/app_state.h"
#include "platform/ssh/ssh_client.h"
#include "platform/ssh/ssh_errors.h"
#include "tests/platform/ssh/test_keys.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_fixture.h"

#include "platform/async/wake.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using nuvrel::test::wait;

namespace {

// The server is shared by every test in the program, so its connection count and its log keep
// growing; tests read a value before they act and compare only the difference.
SshdFixture& sshd() {
    static SshdFixture* f = new SshdFixture; // one server for the whole program; killed at exit by its limit
    return *f;
}

// Sets only a password login, with no pinned key and no trust prompt. A test must add one of the
// two, or the connection is declined, as the "no trust prompt and no pinned key" case shows. The
// label is what the trust prompt receives.
ConnectOptions passwordOptions(QStringList addresses) {
    ConnectOptions o;
    o.addresses = std::move(addresses);
    o.port = sshd().port();
    o.username = sshd().user();
    o.password = sshd().password();
    o.label = QString("test server");
    return o;
}

// Password answers of a race: the first login to ask waits until `held` fires, the others answer at once.
struct HeldLogins {
    QString password;
    int asked = 0;
    nuvrel::async::Wake held;
};

// The post-increment lets only the first call wait: it sees asked 0 and waits on held, while later
// calls see 1 or more and answer at once. Every call is counted, which lets a test check how many
// logins asked.
QCoro::Task<std::optional<QString>> heldPassword(std::shared_ptr<HeldLogins> logins) {
    if (logins->asked++ == 0) co_await logins->held;
    co_return logins->password;
}

// The client ports named by the server's log lines that hold `what`, in order, from byte `from` on.
QByteArrayList portsAfter(qsizetype from, const QByteArray& what) {
    QByteArrayList ports;
    // Only the log after byte `from` is read, so entries left by earlier tests on the shared
    // server are not counted.
    for (const QByteArray& line : sshd().log().mid(from).split('\n')) {
        const qsizetype at = line.indexOf(what);
        if (at < 0) continue;
        const QByteArrayList words = line.mid(at).split(' ');
        const qsizetype port = words.indexOf("port");
        // The bound check skips a line whose last word is "port".
        if (port >= 0 && port + 1 < words.size()) ports << words[port + 1];
    }
    return ports;
}

// Trimming removes the newline that echo adds, so "echo hi" compares equal to "hi".
QString run(SshClient& c, const QString& cmd) {
    return QString::fromUtf8(wait(c.run(cmd)).output).trimmed();
}

} // namespace

class ConnectSsh : public ::testing::Test {
  protected:
    void SetUp() override {
        // If the shared server could not start, each test is skipped and reports the reason.
        if (!sshd().running()) GTEST_SKIP() << sshd().reason().toStdString();
    }
};

// The trust prompt receives the key type, the fingerprint, the label, "address:port" and the hop
// id. Answering true lets the login go on, and Connected reports the address used and the
// fingerprint that was accepted.
TEST_F(ConnectSsh, FirstSeenKeyIsOfferedToTheTrustPrompt) {
    auto o = passwordOptions({"127.0.0.1"});
    QStringList asked;
    o.hopId = QString("hop-1");
    o.onTrust = [&](QString type, QString text, std::optional<QString> label, QString endpoint,
                    std::optional<QString> hop) -> QCoro::Task<std::optional<bool>> {
        asked << type << text << label.value_or("") << endpoint << hop.value_or("");
        co_return true;
    };
    Connected c = wait(connectSsh(o));
    EXPECT_EQ(c.address, "127.0.0.1");
    EXPECT_EQ(c.hostKey, sshd().hostKeyFingerprint());
    EXPECT_EQ(asked, (QStringList{"ssh-ed25519", sshd().hostKeyFingerprint(), "test server",
                                  QString("127.0.0.1:%1").arg(sshd().port()), "hop-1"}));
    EXPECT_EQ(run(*c.client, "echo hi"), "hi");
    wait(c.client->close());
}

TEST_F(ConnectSsh, RefusalsAreTypedAndFinal) {
    struct Case {
        const char* what;
        std::function<void(ConnectOptions&)> setup;
        std::function<void(const std::exception&)> check;
        // The number of connections the server should see during the attempt; it defaults to one.
        int connections = 1;
    } cases[] = {
        {"trust prompt answers null",
         [](ConnectOptions& o) {
             o.onTrust = [](QString, QString, std::optional<QString>, QString,
                            std::optional<QString>) -> QCoro::Task<std::optional<bool>> {
                 co_return std::nullopt;
             };
         },
         [](const std::exception& e) {
             // An answer that is neither yes nor no counts as a refusal and is not treated as a
             // question to ask again.
             EXPECT_NE(dynamic_cast<const TrustDeclined*>(&e), nullptr);
             EXPECT_STREQ(e.what(), "Host key not trusted");
         }},
        {"no trust prompt and no pinned key", [](ConnectOptions&) {},
         [](const std::exception& e) { EXPECT_NE(dynamic_cast<const TrustDeclined*>(&e), nullptr); }},
        {"pinned key differs", [](ConnectOptions& o) { o.hostKey = QString("SHA256:AAAA"); },
         [](const std::exception& e) {
             EXPECT_NE(dynamic_cast<const HostKeyMismatch*>(&e), nullptr);
             EXPECT_EQ(std::string(e.what()), "Host key changed: expected SHA256:AAAA, got " +
                                                  sshd().hostKeyFingerprint().toStdString());
             // The localized description still includes the expected fingerprint.
             EXPECT_TRUE(describeError(AppLocalizationsPl(), e).contains("SHA256:AAAA"));
         },
         2}, // the retry for another key of the server finds none
        {"wrong password on the first of two addresses",
         [](ConnectOptions& o) {
             o.hostKey = sshd().hostKeyFingerprint();
             o.addresses = {"127.0.0.1"};
             o.password = QString("wrong");
         },
         [](const std::exception& e) { EXPECT_NE(dynamic_cast<const AuthRejected*>(&e), nullptr); }},
        {"no addresses", [](ConnectOptions& o) { o.addresses.clear(); },
         [](const std::exception& e) { EXPECT_STREQ(e.what(), "Bad state: No server addresses"); }, 0},
    };
    for (const auto& c : cases) {
        auto o = passwordOptions({"127.0.0.1"});
        c.setup(o);
        // Options are rebuilt for each case, and the count is read just before the attempt so that
        // only this case's connections are measured.
        const int before = sshd().connectionCount();
        try {
            wait(connectSsh(o));
            ADD_FAILURE() << c.what << ": connected";
        } catch (const std::exception& e) {
            SCOPED_TRACE(c.what);
            c.check(e);
        }
        EXPECT_EQ(sshd().connectionCount() - before, c.connections)
            << c.what << ": a final refusal is not retried";
    }
}

// Both addresses reach the same server, so a second connection would mean the rejected password
// was tried again; the difference of one shows it was not.
TEST_F(ConnectSsh, RefusedPasswordIsNotRetriedOnTheNextAddress) {
    auto o = passwordOptions({"127.0.0.1", "127.0.0.1"});
    o.password = QString("wrong");
    o.onTrust = [](QString, QString, std::optional<QString>, QString,
                   std::optional<QString>) -> QCoro::Task<std::optional<bool>> { co_return true; };
    const int before = sshd().connectionCount();
    try {
        wait(connectSsh(o));
        ADD_FAILURE() << "connected";
    } catch (const AuthRejected& e) {
        EXPECT_TRUE(e.passwordRefused());
        // The English text speaks of the password, not of the account.
        EXPECT_EQ(describeError(AppLocalizationsEn(), e),
                  "The server did not accept the password. Check it and try again.")
            << "a mistyped password is not blamed on the account";
    }
    EXPECT_EQ(sshd().connectionCount() - before, 1);
}

TEST_F(ConnectSsh, NetworkErrorMovesOnInTurnAndInTheRace) {
    // Both an unpinned connection with an accepting prompt and a pinned one must move past the
    // dead first address, unlike the final refusals above.
    for (bool pinned : {false, true}) {
        auto o = passwordOptions({"127.0.0.2", "127.0.0.1"}); // nothing listens on 127.0.0.2
        if (pinned)
            o.hostKey = sshd().hostKeyFingerprint();
        else
            o.onTrust = [](QString, QString, std::optional<QString>, QString,
                           std::optional<QString>) -> QCoro::Task<std::optional<bool>> { co_return true; };
        Connected c = wait(connectSsh(o));
        EXPECT_EQ(c.address, "127.0.0.1") << pinned;
        wait(c.client->close());
    }
}

// Two good addresses raced 400 ms apart. The first login to ask for its password is held until the race
// is decided, so the other attempt wins; let through, the late attempt ends and leaves no connection at the
// server, while the winner stays connected.
TEST_F(ConnectSsh, RaceKeepsTheWinnerAndEndsTheLateAttempt) {
    auto o = passwordOptions({"127.0.0.1", "127.0.0.1"});
    o.hostKey = sshd().hostKeyFingerprint();
    auto logins = std::make_shared<HeldLogins>();
    logins->password = sshd().password();
    // Passwords come through askPassword, so the shared HeldLogins counts each login that asked.
    o.askPassword = [logins] { return heldPassword(logins); };
    // The log length now marks where this test's entries begin.
    const qsizetype from = sshd().log().size();
    Connected c = wait(connectSsh(o));
    // Both logins asked, which means the second attempt started while the first still waited for
    // its password.
    EXPECT_EQ(logins->asked, 2) << "the second attempt started while the first one waited";
    const QByteArrayList accepted = portsAfter(from, "Accepted password for ");
    const QByteArrayList connected = portsAfter(from, "Connection from ");
    // Two connections but one accepted login: accepted[0] is the winner's client port.
    ASSERT_EQ(accepted.size(), 1);
    ASSERT_EQ(connected.size(), 2);
    // The late attempt is whichever connection's port is not the winner's.
    const QByteArray late = connected[0] == accepted[0] ? connected[1] : connected[0];
    // Only once its password arrives can the held login go on and see that it lost.
    logins->held.fire();
    // Either disconnect line counts, because the late attempt may end before or after it
    // authenticates.
    const auto gone = [&](const QByteArray& port) {
        const QByteArray log = sshd().log().mid(from);
        return log.contains("Disconnected from user " + sshd().user().toLatin1() + " 127.0.0.1 port " +
                            port) ||
               log.contains("Disconnected from authenticating user " + sshd().user().toLatin1() +
                            " 127.0.0.1 port " + port);
    };
    // qWaitFor keeps the event loop running for up to 20 s while the late attempt ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone(late); }, 20000)) << sshd().log().mid(from).toStdString();
    EXPECT_EQ(run(*c.client, "echo one"), "one");
    EXPECT_FALSE(gone(accepted[0])) << "the winner is still connected";
    wait(c.client->close());
}

TEST_F(ConnectSsh, ThroughAJumpHostWithADeviceStyleKey) {
    // An in-memory ed25519 key authorized at the server stands in for a device key; its signature
    // count shows that it was used.
    auto key = EvpIdentity::ed25519();
    sshd().authorize(key->authorizedKey());
    // The jump hop logs in by password and the target by key. Both reach the same server, which is
    // why two connections are expected.
    auto jump = std::make_shared<ConnectOptions>(passwordOptions({"127.0.0.1"}));
    jump->hostKey = sshd().hostKeyFingerprint();
    ConnectOptions target;
    target.addresses = {"127.0.0.1"};
    target.port = sshd().port();
    target.username = sshd().user();
    target.identities = std::vector<std::shared_ptr<SshIdentity>>{key};
    target.hostKey = sshd().hostKeyFingerprint();
    target.via = jump;
    const int before = sshd().connectionCount();
    Connected c = wait(connectSsh(target));
    EXPECT_EQ(run(*c.client, "echo through"), "through");
    EXPECT_GE(key->signatures, 1);
    EXPECT_EQ(sshd().connectionCount() - before, 2);
    wait(c.client->close());

    // target.via points to this same object, so the next connect uses the wrong jump password, and
    // the jump hop's refusal surfaces as AuthRejected.
    jump->password = QString("wrong");
    EXPECT_THROW(wait(connectSsh(target)), AuthRejected);
}

TEST_F(ConnectSsh, APinOfTheServersOtherKeyIsFoundWithoutATrustQuestion) {
    SshdFixture::Options two;
    two.hostKeyTypes = {QStringLiteral("ed25519"), QStringLiteral("ecdsa")}; // libssh prefers ed25519
    // A separate server with two host keys, so a pin can name the key that the first handshake
    // does not show.
    SshdFixture server(two);
    if (!server.running()) GTEST_SKIP() << server.reason().toStdString();
    const QString preferred = server.hostKeyFingerprint(), other = server.hostKeyFingerprint("ecdsa");
    struct Case {
        const char* what;
        QStringList addresses; // 127.0.0.2 refuses at once: the race runs with one real attempt
        bool viaJump;
        QString pin;
        int connections; // at the server, the jump host's included
    };
    // Pinned to the other key, the first handshake shows the preferred key and a second one finds
    // the pinned key, which makes 2. Pinned to neither, there is one handshake per key and a third
    // that finds none. A jump host adds one connection.
    const Case cases[] = {
        {"direct, pinned to the other key", {"127.0.0.1"}, false, other, 2},
        {"raced, pinned to the other key", {"127.0.0.1", "127.0.0.2"}, false, other, 2},
        {"through a jump host, pinned to the other key", {"127.0.0.1"}, true, other, 3},
        // Each key of the server once, then a handshake that finds no key left.
        {"direct, pinned to neither", {"127.0.0.1"}, false, "SHA256:AAAA", 3},
        {"raced, pinned to neither", {"127.0.0.1", "127.0.0.2"}, false, "SHA256:AAAA", 3},
        {"through a jump host, pinned to neither", {"127.0.0.1"}, true, "SHA256:AAAA", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectOptions o;
        o.addresses = c.addresses;
        o.port = server.port();
        o.username = server.user();
        o.password = server.password();
        o.hostKey = c.pin;
        int asked = 0;
        o.onTrust = [&asked](QString, QString, std::optional<QString>, QString,
                             std::optional<QString>) -> QCoro::Task<std::optional<bool>> {
            ++asked;
            co_return true;
        };
        if (c.viaJump) {
            // The jump copy also starts with o's pin, so it is repinned to the preferred key,
            // leaving only the target hop to look for another key.
            auto jump = std::make_shared<ConnectOptions>(o);
            jump->addresses = {"127.0.0.1"};
            jump->hostKey = preferred;
            o.via = jump;
        }
        const int before = server.connectionCount();
        if (c.pin == other) {
            Connected connected = wait(connectSsh(o));
            EXPECT_EQ(connected.hostKey, other);
            EXPECT_EQ(connected.address, "127.0.0.1");
            EXPECT_EQ(run(*connected.client, "echo pinned"), "pinned");
            wait(connected.client->close());
        } else {
            try {
                Connected connected = wait(connectSsh(o));
                ADD_FAILURE() << "connected";
                wait(connected.client->close());
            } catch (const HostKeyMismatch& e) {
                EXPECT_EQ(e.expected(), c.pin);
                // The mismatch reports the key from the first handshake, not the last one tried.
                EXPECT_EQ(e.got(), preferred); // what the first handshake showed
            }
        }
        // With a pin set, no trust question is asked, whether or not the pin is found.
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(server.connectionCount() - before, c.connections);
    }
}

TEST_F(ConnectSsh, OpenClientLogsInWithTheDeviceKeyAndPinsTheKey) {
    QTemporaryDir dir;
    // A fresh state in an empty directory has its own device key, which is authorized at the
    // server before any login.
    auto state = wait(AppState::load(dir.path()));
    sshd().authorize(state->devicePublicKey().toUtf8());
    // The host has no fingerprint yet, so the first openClient needs a trust callback. Accepting
    // it stores the server's fingerprint on the host.
    auto host = std::make_shared<Host>(QStringList{"127.0.0.1"}, "fixture", sshd().user());
    host->port = sshd().port();
    wait(state->upsert(host));
    auto client = wait(state->openClient(
        host,
        [](QString, QString, std::optional<QString>, QString,
           std::optional<QString>) -> QCoro::Task<std::optional<bool>> { co_return true; }));
    EXPECT_EQ(run(*client, "echo device"), "device");
    EXPECT_EQ(host->fingerprint, sshd().hostKeyFingerprint());
    wait(client->close());
    // Pinned now: no prompt needed.
    auto again = wait(state->openClient(host));
    wait(again->close());
}

TEST_F(ConnectSsh, ARefusedLoginNamesTheHopWhoseServerRefused) {
    QTemporaryDir dir;
    auto state = wait(AppState::load(dir.path())); // its fresh device key is not authorized anywhere
    // Each host is pinned to the server's key, so no trust question arises and only the login can
    // fail. Its password, if any, is stored through upsert.
    auto add = [&](const char* name, AuthMethod auth, std::optional<QString> password,
                   std::optional<QString> jump) {
        auto h = std::make_shared<Host>(QStringList{"127.0.0.1"}, name, sshd().user());
        h->port = sshd().port();
        h->auth = auth;
        h->fingerprint = sshd().hostKeyFingerprint();
        h->jumpHostId = jump;
        wait(state->upsert(h, password));
        return h;
    };
    const QString right = sshd().password(), wrong = QStringLiteral("not-the-password");
    struct Case {
        const char* what;
        std::optional<QString> jumpPassword; // none: no jump host
        AuthMethod targetAuth;
        QString targetPassword;
        bool jumpRefuses;
    };
    const Case cases[] = {
        {"jump accepts, target refuses its password", right, AuthMethod::password, wrong, false},
        {"jump accepts, target refuses the device key", right, AuthMethod::deviceKey, {}, false},
        {"jump refuses, target would accept", wrong, AuthMethod::password, right, true},
        {"no jump, the host refuses", std::nullopt, AuthMethod::password, wrong, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostPtr jump;
        // A jump host is added only when the case gives it a password.
        if (c.jumpPassword) jump = add("jump", AuthMethod::password, c.jumpPassword, std::nullopt);
        HostPtr target =
            add("target", c.targetAuth,
                c.targetAuth == AuthMethod::password ? std::optional(c.targetPassword) : std::nullopt,
                jump ? std::optional(jump->id) : std::nullopt);
        // optionsFor gives each hop the id of its host, and the jump host's options hang under
        // via.
        ConnectOptions options = wait(state->optionsFor(target));
        EXPECT_EQ(options.hopId, target->id);
        if (jump) {
            ASSERT_TRUE(options.via);
            EXPECT_EQ(options.via->hopId, jump->id);
        }
        try {
            Connected connected = wait(connectSsh(std::move(options)));
            ADD_FAILURE() << "connected";
            wait(connected.client->close());
        } catch (const AuthRejected& e) {
            // hop() returns a std::string, so the expected id is converted before the comparison.
            EXPECT_EQ(e.hop(), (c.jumpRefuses ? jump->id : target->id).toStdString());
        }
    }
}
