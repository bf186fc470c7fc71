// Sending hosts to a new device: the ticks along jump chains, and the whole run against a real sshd (the
// second host reached through the first over direct-tcpip), the stand-in relay and the stand-in new
// device, which opens the payload and then logs in with its own key.
#include "app/core/connect/connect_ssh.h"
#include "app/core/link/link_send.h"
#include "app/core/link/relay_client.h"
#include "tests/app/support/test_link_server.h"
#include "tests/app/support/test_relay.h"
#include "tests/app/support/test_ui_host_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace linktest;
using nuvrel::test::wait;

namespace {

using json = nlohmann::ordered_json;

// Builds a bare host whose id and name are both `name`, with a placeholder address and user. The
// jump host is given by id, and only `pinned` sets a host-key fingerprint.
HostPtr hostNamed(const QString& name, std::optional<QString> jump = std::nullopt, bool pinned = true) {
    auto h = std::make_shared<Host>(QStringList{QStringLiteral("10.0.0.1")}, name, QStringLiteral("u"), name);
    h->jumpHostId = std::move(jump);
    if (pinned) h->fingerprint = QStringLiteral("SHA256:x");
    return h;
}

// The hosts form J0 ← J1 ← A and B, plus P without a pinned key and Q behind P. The chain rules
// are therefore checked at two depths and against an unpinned link.
TEST(LinkChoice, TicksFollowJumpChains) {
    const std::vector<HostPtr> hosts{hostNamed("J0"),
                                     hostNamed("J1", "J0"),
                                     hostNamed("A", "J1"),
                                     hostNamed("B", "J1"),
                                     hostNamed("P", std::nullopt, false),
                                     hostNamed("Q", "P")};
    // Linear lookup. An unknown or empty id gives a null pointer, and that null is what ends the
    // chain walk below.
    auto byId = [&](const QString& id) {
        for (const HostPtr& h : hosts)
            if (h->id == id) return h;
        return HostPtr();
    };
    // Walks jumpHostId upward, nearest jump first. For A it gives [J1, J0], and for J0 an empty
    // chain.
    JumpChainOf chainOf = [&](const Host& h) {
        std::vector<HostPtr> chain;
        for (HostPtr j = byId(h.jumpHostId.value_or(QString())); j;
             j = byId(j->jumpHostId.value_or(QString())))
            chain.push_back(j);
        return chain;
    };
    EXPECT_FALSE(isLinkUsable(*byId("P"), chainOf));
    EXPECT_FALSE(isLinkUsable(*byId("Q"), chainOf)); // its jump host has no pinned key
    // With false, every usable host starts ticked. P and Q drop out because neither can be reached
    // over pinned keys alone.
    EXPECT_EQ(initialLinkChoice(hosts, false, chainOf), (std::set<QString>{"J0", "J1", "A", "B"}));
    EXPECT_TRUE(initialLinkChoice(hosts, true, chainOf).empty());

    std::set<QString> chosen;
    // Ticking a host also ticks each host in its chain, because it can't be reached without them.
    tickLinkHost(chosen, *byId("A"), chainOf);
    EXPECT_EQ(chosen, (std::set<QString>{"J0", "J1", "A"}));
    tickLinkHost(chosen, *byId("B"), chainOf);
    // Before this call the set is {J0, J1, A, B}. Unticking J1 also unticks A and B, whose chains
    // pass through J1, and leaves J0, which does not depend on J1.
    untickLinkHost(chosen, *byId("J1"), hosts, chainOf);
    EXPECT_EQ(chosen, std::set<QString>{"J0"});
    const KeyPair key = newKey();
    // The offer carries only a public key line, and the fingerprint read from it must equal the
    // one the key pair computes itself.
    EXPECT_EQ(offerKeyFingerprint(DeviceOffer{QStringLiteral("C"), key.publicKeyLine()}), key.fingerprint());
}

// A real run: hosts in the state's order B (through A), A, and C without a pinned key.
class LinkSend : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!sshd().running()) GTEST_SKIP() << sshd().reason().toStdString();
        resetHome();
        json opened = receiver(
            {"open", relay_.baseUrl(), relay_.caFile(), stateFile(), "New laptop", "windows", "300"});
        code_ = QString::fromStdString(opened["code"].get<std::string>());
        // The seed arrives as base64url. Its first 32 bytes rebuild the new device's ed25519 key,
        // so the cases can check whether the server accepts it afterwards.
        const QByteArray seed = QByteArray::fromBase64(
            QByteArray::fromStdString(opened["ssh_seed"].get<std::string>()), QByteArray::Base64UrlEncoding);
        newDeviceKey_ =
            KeyPair::ed25519FromSeed(ByteView(reinterpret_cast<const uint8_t*>(seed.constData()), 32));
        a_ = addHost("A", std::nullopt, SessionMode::plain);
        b_ = addHost("B", a_->id, SessionMode::agent);
        // C has no port and no fingerprint, so it is not usable and no case ticks it.
        auto c = std::make_shared<Host>(QStringList{sshd().address()}, QStringLiteral("C"), sshd().user());
        wait(state_.state->upsert(c));
        // B before A in the list: the run still visits A first.
        std::rotate(state_.state->hosts.begin(), state_.state->hosts.begin() + 1,
                    state_.state->hosts.begin() + 2);
    }

    // Stores the host with the sshd password and the real host key, so the run can log in by
    // password and then install the new device's key.
    HostPtr addHost(const QString& name, std::optional<QString> jump, SessionMode mode) {
        auto h = std::make_shared<Host>(QStringList{sshd().address()}, name, sshd().user());
        h->port = sshd().port();
        h->auth = AuthMethod::password;
        h->mode = mode;
        h->jumpHostId = std::move(jump);
        h->fingerprint = sshd().hostKeyFingerprint();
        wait(state_.state->upsert(h, sshd().password()));
        return h;
    }
    QString stateFile() const { return dir_.filePath(QStringLiteral("receiver.json")); }
    // Runs the receiver script with a 30 s limit and parses its trimmed stdout as one JSON value.
    // Empty stdout counts as a failure, and the exception carries stderr.
    json receiver(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("python3"), QStringList{relaytest::supportFile("receiver.py")} + args);
        if (!p.waitForFinished(30000)) throw std::runtime_error("receiver did not finish");
        const QByteArray out = p.readAllStandardOutput().trimmed();
        if (out.isEmpty())
            throw std::runtime_error("receiver failed: " + p.readAllStandardError().toStdString());
        return json::parse(out.toStdString());
    }
    // Reads the mailbox as the new device would. The result is either the opened payload or a
    // status, such as 204 when nothing was put.
    json received() { return receiver({"receive", relay_.baseUrl(), relay_.caFile(), stateFile()}); }

    // Fetches the sealed offer and opens it with secrets derived from the code. It then sends the
    // chosen hosts, recording each host's progress in marks_ and counting redraws. A given `now`
    // replaces the run's clock.
    LinkSendResult run(std::set<QString> chosen, std::function<qint64()> now = {}) {
        const LinkSecrets secrets(code_);
        const DeviceOffer offer = DeviceOffer::open(secrets, wait(RelayBox(relay_.access()).offer(secrets)));
        AppState* st = state_.state.get();
        LinkSendWork work =
            standardLinkSendWork([st](HostPtr h) { return st->openClient(h); }, relay_.access());
        work.from = QStringLiteral("Test sender");
        if (now) work.now = now;
        return wait(sendToDevice(
            st->hosts, std::move(chosen), [st](const Host& h) { return st->jumpChain(h); }, offer, secrets,
            work, marks_, [this] { ++redraws_; }));
    }
    // operator[] inserts a default entry for a host the run never marked.
    LinkStatus status(const HostPtr& h) { return (*marks_)[h->id].status; }

    QTemporaryDir dir_;
    relaytest::Relay relay_;
    hosttest::State state_;
    QString code_;
    KeyPair newDeviceKey_ = newKey();
    HostPtr a_, b_;
    // Shared with the run, which writes each host's status, error, jump-host name and restriction
    // flag here.
    std::shared_ptr<std::map<QString, LinkHostState>> marks_ =
        std::make_shared<std::map<QString, LinkHostState>>();
    int redraws_ = 0;
};

TEST_F(LinkSend, HostsThroughTheirJumpHostReachTheNewDevice) {
    EXPECT_FALSE(keyLogsIn(newDeviceKey_));
    const int connections = sshd().connectionCount();
    const LinkSendResult r = run({b_->id, a_->id});
    EXPECT_EQ(r.kind, LinkSendResult::Kind::sent);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(status(a_), LinkStatus::ok);
    EXPECT_EQ(status(b_), LinkStatus::ok);
    EXPECT_GE(redraws_, 4);
    // A once, then A again to reach B and B itself through A's direct-tcpip channel.
    EXPECT_EQ(sshd().connectionCount(), connections + 3);
    const json got = received();
    ASSERT_TRUE(got.contains("payload")) << got.dump();
    const json& payload = got["payload"];
    EXPECT_EQ(payload["v"], 1);
    EXPECT_EQ(payload["from"], "Test sender");
    ASSERT_EQ(payload["servers"].size(), 2u);
    // A comes first even though the state lists B first, and only B names a jump host.
    EXPECT_EQ(payload["servers"][0]["id"], a_->id.toStdString());
    EXPECT_FALSE(payload["servers"][0].contains("jump"));
    EXPECT_EQ(payload["servers"][1]["id"], b_->id.toStdString());
    EXPECT_EQ(payload["servers"][1]["jump"], a_->id.toStdString());
    EXPECT_EQ(payload["servers"][1]["mode"], "agent");
    // The payload must never carry the password the sender used to log in.
    EXPECT_FALSE(payload.dump().find(sshd().password().toStdString()) != std::string::npos);
    EXPECT_TRUE(keyLogsIn(newDeviceKey_));
}

TEST_F(LinkSend, JumpHostThatFailsBlocksWhatIsBehindIt) {
    // A well-formed fingerprint that doesn't match the real host key, so the connection to A fails
    // on the key check.
    a_->fingerprint = QStringLiteral("SHA256:") + QString(43, QLatin1Char('A'));
    const int connections = sshd().connectionCount();
    const LinkSendResult r = run({b_->id, a_->id});
    EXPECT_EQ(r.kind, LinkSendResult::Kind::nothingAccepted);
    EXPECT_EQ(status(a_), LinkStatus::failed);
    EXPECT_THROW(std::rethrow_exception((*marks_)[a_->id].error), HostKeyMismatch);
    EXPECT_EQ(status(b_), LinkStatus::failed);
    // B is not tried on its own. It is marked failed and names the jump host that blocked it.
    EXPECT_EQ((*marks_)[b_->id].jumpHostName, QStringLiteral("A"));
    // Only A's refused tries (a second one with another host-key type); B would have needed A again.
    EXPECT_LE(sshd().connectionCount() - connections, 2);
    // With nothing accepted the mailbox stays empty, so the receiver sees 204.
    EXPECT_EQ(received()["status"], 204);
    for (const json& request : relay_.log())
        EXPECT_NE(request["method"], "PUT") << "nothing was delivered";
}

TEST_F(LinkSend, AKeyTheServerAlreadyLimitsStaysLimited) {
    // The new device's key is already on the server, behind a from= option that excludes the
    // test's address.
    const QByteArray limited = "from=\"10.9.9.9\" " + newDeviceKey_.publicKeyLine().toUtf8() + " office\n";
    writeHome(QStringLiteral(".ssh/authorized_keys"), limited, 0600);
    const LinkSendResult r = run({a_->id});
    EXPECT_EQ(r.kind, LinkSendResult::Kind::sent);
    EXPECT_EQ(status(a_), LinkStatus::ok);
    EXPECT_TRUE((*marks_)[a_->id].restricted);
    // The existing line is kept byte for byte, so its restriction survives, and the host is
    // reported as restricted while still ok.
    EXPECT_EQ(readHome(QStringLiteral(".ssh/authorized_keys")), limited);
    EXPECT_FALSE(keyLogsIn(newDeviceKey_)); // from 127.0.0.1: the server's from= still decides
}

TEST_F(LinkSend, OfferThatExpiresHalfWayStopsTheRun) {
    const LinkSecrets secrets(code_);
    const qint64 expires = DeviceOffer::open(secrets, wait(RelayBox(relay_.access()).offer(secrets))).expires;
    int asked = 0;
    // Before the first host and after it: in time; from the second host on: past the expiry.
    const LinkSendResult r = run({b_->id, a_->id}, [&] { return ++asked <= 1 ? expires : expires + 1; });
    // The first call returns exactly `expires`, which still counts as in time, so A is sent. B
    // stays idle, and the payload holds one server.
    EXPECT_EQ(r.kind, LinkSendResult::Kind::sent);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(status(a_), LinkStatus::ok);
    EXPECT_EQ(status(b_), LinkStatus::idle);
    const json got = received();
    ASSERT_TRUE(got.contains("payload"));
    EXPECT_EQ(got["payload"]["servers"].size(), 1u);
}

} // namespace
