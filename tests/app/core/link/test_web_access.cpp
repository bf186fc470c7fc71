// Letting a browser in and ending it, against the stand-in relay, the stand-in agent behind a real sshd and
// a stand-in browser that makes the offer, opens the payload and logs in with its key.
#include "app/core/link/key_install.h"
#include "app/core/link/web_grant_store.h"
#include "app/state/app_state.h"
#include "app/state/web_access.h"
#include "platform/async/spawn.h"
#include "tests/app/support/test_link_server.h"
#include "tests/app/support/test_relay.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace linktest;
using nuvrel::test::wait;

namespace {

using json = nlohmann::ordered_json;

using relaytest::relay;
using relaytest::settle;

// The browser's side: its keys, the offer it shows and the mailbox that will hold the payload.
struct Browser {
    // Each Browser draws a fresh link code, so two Browsers in one test get separate mailboxes and
    // tests tell their grants apart by secrets.id.
    LinkSecrets secrets{newLinkCode()};
    LinkKeyPair keys = LinkKeyPair::generate();
    // The SSH key that a grant installs on the servers; keyLogsIn(ssh) is how the tests check
    // whether the key is on sshd or has been taken off.
    KeyPair ssh = newKey(QStringLiteral("browser"));
    // The same token is given when the box is created and again when payload() polls it, so both
    // must use this one value.
    QString readToken = b64url(randomBytes(32));
    DeviceOffer offer;

    // The default expiry is 300 seconds ahead; passing linkNowSecs() - 1 gives an offer that has
    // already expired. The box is created on the relay here, before any grant, so the sealed
    // payload has somewhere to go.
    explicit Browser(qint64 expires = linkNowSecs() + 300) {
        offer.code = secrets.code;
        // section(' ', 0, 1) keeps only the first two space-separated fields of the public key
        // line and drops anything after them.
        offer.key = ssh.publicKeyLine().section(QLatin1Char(' '), 0, 1);
        offer.x = keys.publicKey;
        offer.name = QStringLiteral("Firefox");
        offer.platform = QStringLiteral("web");
        offer.expires = expires;
        wait(RelayBox(relay().access()).create(secrets, readToken, offer.seal(secrets)));
    }
    // Returns an empty json when the poll yields nothing; otherwise it decrypts with the browser's
    // own key pair and link secrets.
    json payload() {
        auto sealed = wait(RelayBox(relay().access()).poll(secrets, readToken));
        if (!sealed) return {};
        return decryptFromPhone(keys, secrets, *sealed);
    }
};

class WebAccess : public ::testing::Test {
  protected:
    // Skips the test when sshd is not running. The device public key is authorized on sshd only
    // after AppState has loaded, since the key is read from the loaded state.
    void SetUp() override {
        if (!sshd().running()) GTEST_SKIP() << sshd().reason().toStdString();
        resetHome();
        installAgent();
        AppState::Platform platform;
        platform.relay = relay().access(); // what the flows that take no relay of their own reach
        state = wait(AppState::load(dir.path(), std::move(platform)));
        sshd().authorize(state->devicePublicKey().toUtf8());
    }

    // An agent host on the fixture, its key pinned by a first login.
    HostPtr agentHost(const QString& name, quint16 port = 0) {
        // A host with the fixture's single address and user, in agent mode.
        auto h = std::make_shared<Host>(QStringList{sshd().address()}, name, sshd().user());
        h->mode = SessionMode::agent;
        // A port of 0 means the fixture's sshd port; tests pass closedPort() to get a host that
        // cannot be reached.
        h->port = port ? port : sshd().port();
        // The fingerprint is copied from sshd up front, so the first connection is checked against
        // a known key.
        h->fingerprint = sshd().hostKeyFingerprint();
        wait(state->upsert(h));
        return h;
    }
    // from is the sender name the browser's payload shows; the first test checks that p["from"] is
    // "Desk".
    WebAccessDeps deps() {
        WebAccessDeps d;
        d.relay = relay().access();
        d.from = QStringLiteral("Desk");
        return d;
    }
    // Counts agent calls whose first argument is "revoke". Tests that grant before ending compare
    // against a count taken earlier.
    int revokes() {
        int n = 0;
        for (const QStringList& c : agentCalls())
            n += c.value(0) == QLatin1String("revoke");
        return n;
    }
    // True if any relay log entry has exactly this method and a path that contains pathPart as a
    // substring.
    bool relayLogged(const QString& method, const QString& pathPart) {
        for (const json& e : relay().log())
            if (QString::fromStdString(e["method"].get<std::string>()) == method &&
                QString::fromStdString(e["path"].get<std::string>()).contains(pathPart))
                return true;
        return false;
    }
    // A port on which nothing listens.
    static quint16 closedPort() {
        // Listening with no port chosen lets the OS pick a free one; the server closes on return,
        // so the port has no listener.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        return s.serverPort(); // closed when `s` goes
    }
    WebGrantOutcome grant(Browser& b, std::vector<HostPtr> hosts, WebTransport transport,
                          std::map<QString, WebHostReport>* reports = nullptr) {
        // Every grant here uses the same two middle values; only the offer, secrets, hosts and
        // transport vary between tests.
        WebGrantRequest r{b.offer, b.secrets, std::move(hosts), 1, false, transport};
        return wait(grantWebAccess(
            *state, r,
            [reports](const WebHostReport& rep) {
                if (reports) (*reports)[rep.hostId] = rep;
            },
            deps()));
    }

    // Declared before state, so state is destroyed first and never outlives the directory that
    // holds its files.
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
};

// Two hosts, one of them on a closed port: the failure of one host still leaves a granted outcome
// with a count of 1.
TEST_F(WebAccess, RelayTransportConfirmedLetsTheBrowserInAndStoresTheGrant) {
    Browser b;
    HostPtr a = agentHost(QStringLiteral("a"));
    HostPtr down = agentHost(QStringLiteral("down"), closedPort());
    std::map<QString, WebHostReport> reports;
    const WebGrantOutcome o = grant(b, {down, a}, WebTransport::relay, &reports);
    ASSERT_EQ(o.kind, WebGrantOutcome::Kind::granted);
    EXPECT_EQ(o.count, 1);
    EXPECT_EQ(reports[a->id].status, LinkStatus::ok);
    EXPECT_EQ(reports[down->id].status, LinkStatus::failed); // the other host still got the grant
    EXPECT_TRUE(reports[down->id].error);

    // The agent was asked to vouch with the mailbox id and a secret whose hash alone went to the relay.
    const QStringList add = agentCalls().at(0);
    // The argument after --confirm has the form "<box id>.<secret>"; the secret is split off to
    // check that only its hash reached the relay.
    const QString confirm = add.value(add.indexOf(QStringLiteral("--confirm")) + 1);
    ASSERT_TRUE(confirm.startsWith(b.secrets.id + QLatin1Char('.')));
    const QString secret = confirm.mid(b.secrets.id.size() + 1);
    json set;
    // Keeps the body of the last PUT to /v1/web/<box id>. If there is none, set stays null and the
    // expectations below fail.
    for (const json& e : relay().log())
        if (e["method"] == "PUT" &&
            QString::fromStdString(e["path"]).endsWith(QStringLiteral("/v1/web/") + b.secrets.id))
            set = json::parse(e["body"].get<std::string>());
    EXPECT_EQ(set["mode"], "relay");
    // The c field of target 0 must be the base64url SHA-256 of the secret, and the next check
    // requires the plain secret to appear nowhere in the body.
    EXPECT_EQ(set["targets"][0]["c"], b64url(sha256Bytes(secret.toUtf8())).toStdString());
    EXPECT_EQ(set.dump().find(secret.toStdString()), std::string::npos);

    const json p = b.payload();
    EXPECT_EQ(p["from"], "Desk");
    ASSERT_EQ(p["servers"].size(), 1u);
    EXPECT_EQ(p["servers"][0]["id"], a->id.toStdString());
    EXPECT_EQ(p["servers"][0]["targets"], json::array({0}));
    EXPECT_TRUE(keyLogsIn(b.ssh));

    const auto stored = wait(state->webGrants());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].box, b.secrets.id);
    EXPECT_EQ(stored[0].servers.size(), 1u);
}

// The agent refuses to vouch, so the key it already added is revoked once. Nothing is PUT to the
// relay for this box and no grant is stored.
TEST_F(WebAccess, RelayTransportUnconfirmedRevokesAtOnceAndSendsNothing) {
    installAgent("confirm-fail");
    Browser b;
    HostPtr a = agentHost(QStringLiteral("a"));
    std::map<QString, WebHostReport> reports;
    const WebGrantOutcome o = grant(b, {a}, WebTransport::relay, &reports);
    EXPECT_EQ(o.kind, WebGrantOutcome::Kind::noneAccepted);
    EXPECT_TRUE(reports[a->id].couldNotVouch);
    EXPECT_EQ(revokes(), 1);
    EXPECT_FALSE(keyLogsIn(b.ssh));
    EXPECT_FALSE(relayLogged(QStringLiteral("PUT"), QStringLiteral("/v1/web/") + b.secrets.id));
    EXPECT_TRUE(wait(state->webGrants()).empty());
}

// The agent neither vouches nor revokes, so the key still logs in and one removal is left pending
// until a sweep clears it.
TEST_F(WebAccess, AnUnvouchedKeyTheAgentKeepsIsRemovedAtTheNextSweep) {
    installAgent("confirm-fail revoke-refuse");
    Browser b;
    HostPtr a = agentHost(QStringLiteral("a"));
    EXPECT_EQ(grant(b, {a}, WebTransport::relay).kind, WebGrantOutcome::Kind::noneAccepted);
    EXPECT_TRUE(keyLogsIn(b.ssh));
    ASSERT_EQ(wait(state->webGrantStore().pendingRevokes()).size(), 1u);
    // An empty fault file clears the agent's faults, so the sweep's revoke succeeds.
    writeHome(QStringLiteral(".nuvrel-agent-fault"), {});
    // Sweeps with no stored grants and a condition that always holds, so only the pending removal
    // is acted on.
    wait(sweepWebGrants(
        *state, {}, [] { return true; }, {}, relay().access()));
    EXPECT_TRUE(wait(state->webGrantStore().pendingRevokes()).empty());
    EXPECT_FALSE(keyLogsIn(b.ssh));
}

// Even with confirm-fail installed, the phone transport passes no --confirm and the grant
// succeeds. Its stored targets hold only the sshd address and port.
TEST_F(WebAccess, PhoneTransportNeedsNoVouchingAndStoresItsTargets) {
    installAgent("confirm-fail");
    Browser b;
    HostPtr a = agentHost(QStringLiteral("a"));
    const WebGrantOutcome o = grant(b, {a}, WebTransport::phone);
    ASSERT_EQ(o.kind, WebGrantOutcome::Kind::granted);
    EXPECT_FALSE(agentCalls().at(0).contains(QStringLiteral("--confirm")));
    const json p = b.payload();
    EXPECT_EQ(p["servers"][0]["targets"], json::array({0}));
    EXPECT_TRUE(keyLogsIn(b.ssh));
    const auto stored = wait(state->webGrants());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].targets.dump(),
              json::array({json{{"h", sshd().address().toStdString()}, {"p", sshd().port()}}}).dump());
}

// The offer expired one second ago, so the grant stops before the agent is called at all.
TEST_F(WebAccess, AnExpiredOfferStopsBeforeAnyServer) {
    Browser b(linkNowSecs() - 1);
    HostPtr a = agentHost(QStringLiteral("a"));
    EXPECT_EQ(grant(b, {a}, WebTransport::phone).kind, WebGrantOutcome::Kind::expired);
    EXPECT_TRUE(agentCalls().empty());
}

// The payload PUT fails after the grant was set at /v1/web. The grant is then DELETEd there and
// the key revoked; settle is used because the revoke may finish after the outcome returns.
TEST_F(WebAccess, AFailureAfterTheRelayHasTheGrantClosesItThereAndRemovesTheKeys) {
    Browser b;
    HostPtr a = agentHost(QStringLiteral("a"));
    relay().fault("PUT /v1/box/{id}", {{"status", 500}, {"body", "full"}});
    const WebGrantOutcome o = grant(b, {a}, WebTransport::phone);
    ASSERT_EQ(o.kind, WebGrantOutcome::Kind::failed);
    EXPECT_TRUE(relayLogged(QStringLiteral("DELETE"), QStringLiteral("/v1/web/") + b.secrets.id));
    EXPECT_TRUE(settle([&] { return revokes() == 1; }));
    EXPECT_FALSE(keyLogsIn(b.ssh));
    EXPECT_TRUE(wait(state->webGrants()).empty());
}

TEST_F(WebAccess, EndingWithTheRelayDownStillRemovesKeysAndTheGrant) {
    Browser b;
    HostPtr a = agentHost(QStringLiteral("a"));
    const WebGrant g = *grant(b, {a}, WebTransport::relay).grant;
    RelayAccess down = relay().access();
    // Points the relay at a closed port while the agent stays reachable: the relay is not reached,
    // yet the keys and the stored grant are removed.
    down.baseUrl = QStringLiteral("https://127.0.0.1:%1/nuvrel-relay").arg(closedPort());
    const WebEndResult r = wait(endGrant(*state, g, down));
    EXPECT_FALSE(r.reached);
    EXPECT_EQ(r.keysLeft, 0);
    EXPECT_FALSE(keyLogsIn(b.ssh));
    EXPECT_TRUE(wait(state->webGrants()).empty());
}

// A host that cannot be reached and one whose agent does not remove the key both keep the removal for the
// next sweep, and the result counts the key as still on the server.
TEST_F(WebAccess, AHostThatDoesNotRemoveTheKeyKeepsItsRemovalForTheNextSweep) {
    const quint16 port = sshd().port();
    // Each case breaks only the ending, either through the host's port or through the agent's
    // faults. The grant itself always runs against the working sshd.
    const struct {
        const char* what;
        quint16 port;      // the host's port while the grant ends
        QByteArray faults; // the agent's faults while the grant ends
    } cases[] = {
        {"unreachable", closedPort(), {}},
        {"agent exits non-zero", port, "revoke-exit5"},
        {"agent answers ok false", port, "revoke-refuse"},
        {"agent answers no JSON", port, "revoke-junk"},
    };
    // Each pass uses a new Browser and a new host named "a", so a key from an earlier pass has
    // already been swept before the next one starts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Browser b;
        HostPtr a = agentHost(QStringLiteral("a"));
        const WebGrant g = *grant(b, {a}, WebTransport::relay).grant;
        a->port = c.port;
        wait(state->upsert(a));
        writeHome(QStringLiteral(".nuvrel-agent-fault"), c.faults);
        const WebEndResult r = wait(endGrant(*state, g, relay().access()));
        // The relay is up, so reached is true, and keysLeft counts the one key that was not
        // removed. The grant is dropped anyway and its removal is kept pending.
        EXPECT_TRUE(r.reached);
        EXPECT_EQ(r.keysLeft, 1);
        EXPECT_TRUE(wait(state->webGrants()).empty());
        EXPECT_TRUE(keyLogsIn(b.ssh));
        ASSERT_EQ(wait(state->webGrantStore().pendingRevokes()).size(), 1u);

        // Restores the real port and clears the faults so the sweep can remove the key.
        a->port = port;
        wait(state->upsert(a));
        writeHome(QStringLiteral(".nuvrel-agent-fault"), {});
        wait(sweepWebGrants(
            *state, {}, [] { return true; }, {}, relay().access()));
        EXPECT_TRUE(wait(state->webGrantStore().pendingRevokes()).empty());
        EXPECT_FALSE(keyLogsIn(b.ssh));
    }
}

// The sweep and "Disconnect" at once, and then a copy of the list from before: the keys are removed once
// and no removal is left pending.
TEST_F(WebAccess, EndingAGrantTwiceEndsItOnce) {
    // Two endGrant calls run concurrently, then a third runs with the same copy of the grant. All
    // three report the relay reached and no keys left, and exactly one revoke reaches the agent.
    Browser b;
    HostPtr a = agentHost(QStringLiteral("a"));
    const WebGrant g = *grant(b, {a}, WebTransport::relay).grant;
    const int before = revokes();
    std::vector<WebEndResult> results;
    for (int i = 0; i < 2; ++i)
        nuvrel::async::spawn(
            [](AppState& st, WebGrant grant, std::vector<WebEndResult>& out) -> QCoro::Task<void> {
                out.push_back(co_await endGrant(st, std::move(grant), relay().access()));
            }(*state, g, results),
            {});
    ASSERT_TRUE(settle([&] { return results.size() == 2; }));
    results.push_back(wait(endGrant(*state, g, relay().access())));
    for (const WebEndResult& r : results) {
        EXPECT_TRUE(r.reached);
        EXPECT_EQ(r.keysLeft, 0);
    }
    EXPECT_EQ(revokes() - before, 1);
    EXPECT_TRUE(wait(state->webGrantStore().pendingRevokes()).empty());
    EXPECT_TRUE(wait(state->webGrants()).empty());
    EXPECT_FALSE(keyLogsIn(b.ssh));
}

// Only lost is expired on the relay. The sweep over the stored grants ends that grant alone, and
// reports it to the callback in the same order it returns.
TEST_F(WebAccess, TheSweepEndsOnlyGrantsTheRelayNoLongerKnows) {
    Browser live, gone;
    HostPtr a = agentHost(QStringLiteral("a"));
    const WebGrant keep = *grant(live, {a}, WebTransport::relay).grant;
    const WebGrant lost = *grant(gone, {a}, WebTransport::relay).grant;
    relay().command({{"cmd", "expire"}, {"id", lost.box.toStdString()}});
    std::vector<QString> ending;
    const auto ended = wait(sweepWebGrants(
        *state, wait(state->webGrants()), [] { return true; },
        [&](const QString& box) { ending.push_back(box); }, relay().access()));
    EXPECT_EQ(ended, std::vector<QString>{lost.box});
    EXPECT_EQ(ending, ended);
    const auto left = wait(state->webGrants());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].box, keep.box);
    EXPECT_TRUE(keyLogsIn(live.ssh));
    EXPECT_FALSE(keyLogsIn(gone.ssh));
}

// The reset of the lock ("Forgot PIN?") takes everything that opens the servers: it ends every grant as
// "Disconnect" does while the device key can still log in, a key it cannot remove stays pending, and the
// push key goes too.
TEST_F(WebAccess, TheResetOfTheLockEndsEveryGrantAndTakesThePushKey) {
    // Host b is made unreachable before the reset, so its revoke stays pending while host a's key
    // is removed. push_key is written so its removal can be checked.
    Browser one, two;
    HostPtr a = agentHost(QStringLiteral("a"));
    HostPtr b = agentHost(QStringLiteral("b"));
    const WebGrant first = *grant(one, {a}, WebTransport::relay).grant;
    const WebGrant second = *grant(two, {b}, WebTransport::relay).grant;
    ASSERT_TRUE(keyLogsIn(one.ssh));
    b->port = closedPort(); // this one cannot be reached while the grants end
    wait(state->upsert(b));
    wait(state->secrets()->write(QStringLiteral("push_key"), QStringLiteral("k")));

    wait(state->forgetPinAndPasswords());

    EXPECT_TRUE(relayLogged(QStringLiteral("DELETE"), QStringLiteral("/v1/web/") + first.box));
    EXPECT_TRUE(relayLogged(QStringLiteral("DELETE"), QStringLiteral("/v1/web/") + second.box));
    EXPECT_FALSE(keyLogsIn(one.ssh)) << "the browser's key is gone from the server";
    EXPECT_TRUE(wait(state->webGrants()).empty());
    const auto pending = wait(state->webGrantStore().pendingRevokes());
    ASSERT_EQ(pending.size(), 1u) << "the server that could not be reached keeps its removal pending";
    EXPECT_EQ(pending[0].host, b->id);
    EXPECT_EQ(wait(state->secrets()->read(QStringLiteral("push_key"))), std::nullopt);
    // The reset also removes the device key's seed.
    EXPECT_EQ(wait(state->secrets()->read(QStringLiteral("device_key_seed"))), std::nullopt);
}

} // namespace
