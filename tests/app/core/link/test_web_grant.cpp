// Browser grants as stored: their JSON form and the reader's tolerance, the stream targets, the browser's
// payload, and the store's one queue of changes over a secret store whose every call yields.
#include "app/core/hosts/host.h"
#include "app/core/link/web_grant.h"
#include "app/core/link/web_grant_store.h"
#include "app/core/secrets/secret_store.h"
#include "platform/async/wake.h"
#include "tests/support/coro_wait.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace {

using json = nlohmann::ordered_json;
using nuvrel::test::wait;

// Secrets in memory; every call gives the event loop one turn first, as the real stores do.
class YieldingSecrets : public SecretStore {
  public:
    // After one event-loop turn, returns the stored value, or nullopt when the name is missing.
    QCoro::Task<std::optional<QString>> read(QString name) override {
        co_await turn();
        auto it = values.find(name);
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<void> write(QString name, QString value) override {
        co_await turn();
        values[name] = value;
        // Counts writes only, not removes; the store test uses it to see whether reading the list
        // rewrote it.
        ++writes;
    }
    QCoro::Task<void> remove(QString name) override {
        co_await turn();
        values.erase(name);
    }
    std::map<QString, QString> values;
    int writes = 0;

  private:
    // Posts a zero-delay timer that fires the Wake, then suspends on it, so the caller resumes on
    // a later turn of the event loop. The timer holds only a weak_ptr, so if the frame is
    // destroyed first the timer does nothing.
    static QCoro::Task<void> turn() {
        auto wake = std::make_shared<nuvrel::async::Wake>();
        QTimer::singleShot(0, [w = std::weak_ptr<nuvrel::async::Wake>(wake)] {
            if (auto s = w.lock()) s->fire();
        });
        co_await *wake;
    }
};

// auth is derived from the box as box + "-auth", and there is one server entry h1 to a1. The
// default until is far past the store's clock of 1000, so such a grant is not expired.
WebGrant grant(const QString& box, qint64 until = 2000000000) {
    WebGrant g;
    g.box = box;
    g.auth = box + QStringLiteral("-auth");
    g.name = QStringLiteral("Firefox");
    g.until = until;
    g.servers = {{QStringLiteral("h1"), QStringLiteral("a1")}};
    return g;
}

// Box names in list order, so the tests also check the order of the grants.
std::vector<QString> boxes(const std::vector<WebGrant>& grants) {
    std::vector<QString> out;
    for (const WebGrant& g : grants)
        out.push_back(g.box);
    return out;
}

// With the relay transport, view and targets are left out of the JSON. With the phone transport
// both are written, and each target keeps only h and p, so the c given here is dropped.
TEST(WebGrantJson, WritesKeysInOrderAndTargetsOnlyForThePhone) {
    WebGrant g = grant(QStringLiteral("B"), 1700000000);
    g.targets = json::array({json{{"h", "10.0.0.1"}, {"p", 22}, {"c", "x"}}});
    EXPECT_EQ(g.toJson().dump(), R"({"box":"B","auth":"B-auth","name":"Firefox","until":1700000000,)"
                                 R"("transport":"relay","servers":{"h1":"a1"}})");
    g.transport = WebTransport::phone;
    g.view = true;
    EXPECT_EQ(g.toJson().dump(), R"({"box":"B","auth":"B-auth","name":"Firefox","until":1700000000,)"
                                 R"("transport":"phone","view":true,"servers":{"h1":"a1"},)"
                                 R"("targets":[{"h":"10.0.0.1","p":22}]})");
    WebGrant back = WebGrant::fromJson(g.toJson());
    EXPECT_EQ(back.toJson(), g.toJson());
}

// An unknown transport reads as relay, a non-bool view as false, and an unknown target key is
// dropped. A missing box, a non-integer until, a non-string server value, a string port or a
// non-object each throw invalid_argument.
TEST(WebGrantJson, ReaderTakesDefaultsAndRefusesWhatIsNoGrant) {
    const WebGrant d =
        WebGrant::fromJson(json::parse(R"({"box":"b","auth":"a","until":5,"transport":"carrier",)"
                                       R"("view":"yes","targets":[{"h":"x","p":1,"z":2}]})"));
    EXPECT_EQ(d.name, QString());
    EXPECT_EQ(d.transport, WebTransport::relay);
    EXPECT_FALSE(d.view);
    EXPECT_TRUE(d.servers.empty());
    EXPECT_EQ(d.targets.dump(), R"([{"h":"x","p":1}])");
    for (const char* bad : {R"({"auth":"a","until":5})", R"({"box":"b","auth":"a","until":5.5})",
                            R"({"box":"b","auth":"a","until":5,"servers":{"h":1}})",
                            R"({"box":"b","auth":"a","until":5,"targets":[{"h":"x","p":"22"}]})", R"([1])"})
        EXPECT_THROW(WebGrant::fromJson(json::parse(bad)), std::invalid_argument) << bad;
}

// Empty text and [] give no grants and no damage. A bad entry among good ones counts as
// unreadable. Text that is not JSON, or JSON that is not an array, marks the list damaged.
TEST(WebGrantJson, DecodeAllSkipsOneBadEntryAndTellsAListThatIsNone) {
    struct Case {
        const char* text;
        size_t grants;
        size_t unreadable;
        bool damaged;
    } cases[] = {
        {"", 0, 0, false},
        {"[]", 0, 0, false},
        {R"([{"box":"a","auth":"x","until":1},{"box":2},{"box":"c","auth":"y","until":3}])", 2, 1, false},
        {"not json", 0, 0, true},
        {R"({"box":"a"})", 0, 0, true},
    };
    for (const Case& c : cases) {
        const WebGrant::Decoded d = WebGrant::decodeAll(QString::fromUtf8(c.text));
        EXPECT_EQ(d.grants.size(), c.grants) << c.text;
        EXPECT_EQ(d.unreadable.size(), c.unreadable) << c.text;
        EXPECT_EQ(d.damaged, c.damaged) << c.text;
    }
}

// A grant is expired from its until second on: at 99 it is not, at 100 it is.
TEST(WebGrantJson, ExpiredFromTheUntilSecondOn) {
    const WebGrant g = grant(QStringLiteral("b"), 100);
    EXPECT_FALSE(g.expired(99));
    EXPECT_TRUE(g.expired(100));
}

// Phone targets give one entry per address in host order, so a maps to targets 0 and 1 and c maps
// to 2. Relay targets give one entry per host, each carrying the hash of that host's secret, so
// the indexes are {0} and {1}.
TEST(WebTargetsBuild, PhoneTargetsPerAddressRelayTargetsPerHostWithTheSecretsHash) {
    Host a({QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("a"), QStringLiteral("u"));
    Host c({QStringLiteral("C")}, QStringLiteral("c"), QStringLiteral("u"));
    c.port = 2222;
    const WebTargets phone = webTargets({&a, &c});
    EXPECT_EQ(phone.targets.dump(), R"([{"h":"A","p":22},{"h":"B","p":22},{"h":"C","p":2222}])");
    EXPECT_EQ(phone.indexes, (std::vector<std::vector<int>>{{0, 1}, {2}}));
    const WebTargets relay = webRelayTargets({&a, &c}, {QStringLiteral("abc"), QStringLiteral("def")});
    // SHA-256 of "abc", base64url without "=".
    EXPECT_EQ(relay.targets[0].dump(),
              R"({"h":"A","p":22,"c":"ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"})");
    EXPECT_EQ(relay.indexes, (std::vector<std::vector<int>>{{0}, {1}}));
}

// The payload leaves out jumpHostId, and its targets are host a's indexes from webTargets, here 0
// and 1.
TEST(WebTargetsBuild, PayloadNamesTheServersWithoutJumpAndWithTheirTargets) {
    Host a({QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("a"), QStringLiteral("u"),
           QStringLiteral("id1"));
    a.jumpHostId = QStringLiteral("j");
    a.fingerprint = QStringLiteral("SHA256:x");
    a.mode = SessionMode::agent;
    const json p = webPayload(QStringLiteral("PC"), true, 77, {&a}, webTargets({&a}));
    EXPECT_EQ(p.dump(), R"({"v":1,"from":"PC","view":true,"until":77,"servers":[{"id":"id1","name":"a",)"
                        R"("addresses":["A","B"],"port":22,"user":"u","fp":"SHA256:x","mode":"agent",)"
                        R"("tmux":false,"targets":[0,1]}]})");
}

class GrantStore : public ::testing::Test {
  protected:
    std::shared_ptr<YieldingSecrets> secrets = std::make_shared<YieldingSecrets>();
    qint64 now = 1000;
    // The store reads time through this lambda, so the tests move its clock by changing now.
    WebGrantStore store{secrets, [this] { return now; }};
};

// All three updates start before any is awaited, over a store whose every call yields; the result
// has none of the changes lost.
TEST_F(GrantStore, ChangesAtOnceLoseNone) {
    wait(store.save({grant(QStringLiteral("A")), grant(QStringLiteral("B"))}));
    // The sweep ends A, a disconnect ends B and a new grant C is added, all at the same time.
    auto drop = [this](QString box) {
        return store.update([box](std::vector<WebGrant>& l) {
            std::erase_if(l, [&](const WebGrant& g) { return g.box == box; });
        });
    };
    auto sweep = drop(QStringLiteral("A"));
    auto disconnect = drop(QStringLiteral("B"));
    auto added = store.update([](std::vector<WebGrant>& l) { l.push_back(grant(QStringLiteral("C"))); });
    wait(std::move(sweep));
    wait(std::move(disconnect));
    wait(std::move(added));
    EXPECT_EQ(boxes(wait(store.grants())), std::vector<QString>{QStringLiteral("C")});
}

// B's until equals now, which is 1000, so the first read drops it and writes once. The second read
// finds nothing to drop and writes nothing.
TEST_F(GrantStore, ReadingDropsExpiredGrantsAndWritesOnlyThen) {
    wait(store.save({grant(QStringLiteral("A"), 2000), grant(QStringLiteral("B"), 1000),
                     grant(QStringLiteral("C"), 3000)}));
    const int before = secrets->writes;
    EXPECT_EQ(boxes(wait(store.grants())), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(secrets->writes, before + 1);
    wait(store.grants());
    EXPECT_EQ(secrets->writes, before + 1);
}

// An unreadable list reads as empty and is left as it was. The first update copies the raw text to
// web_grants_damaged before writing a new list. Entries that cannot be read are kept after the
// readable ones: a, then M, then {"box":7}.
TEST_F(GrantStore, AnUnreadableListIsKeptAsideAndBadEntriesStay) {
    secrets->values[QStringLiteral("web_grants")] = QStringLiteral("{oops");
    EXPECT_TRUE(wait(store.grants()).empty());
    EXPECT_EQ(secrets->values[QStringLiteral("web_grants")],
              QStringLiteral("{oops")); // reading rewrites nothing
    wait(store.update([](std::vector<WebGrant>& l) { l.push_back(grant(QStringLiteral("N"))); }));
    EXPECT_EQ(secrets->values[QStringLiteral("web_grants_damaged")], QStringLiteral("{oops"));

    secrets->values[QStringLiteral("web_grants")] =
        QStringLiteral(R"([{"box":7},{"box":"a","auth":"x","until":5000}])");
    wait(store.update([](std::vector<WebGrant>& l) { l.push_back(grant(QStringLiteral("M"))); }));
    const json stored = json::parse(secrets->values[QStringLiteral("web_grants")].toStdString());
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]["box"], "a");
    EXPECT_EQ(stored[1]["box"], "M");
    EXPECT_EQ(stored[2].dump(), R"({"box":7})");
}

// The revoke list follows the same rules: damaged text is set aside on update, and an unreadable
// entry stays in the list even after every readable one is cleared.
TEST_F(GrantStore, AnUnreadableRevokeListIsKeptAsideAndBadEntriesStay) {
    secrets->values[QStringLiteral("web_revokes")] = QStringLiteral("{oops");
    wait(store.updateRevokes([](std::vector<PendingRevoke>& p) {
        p.push_back({QStringLiteral("h"), QStringLiteral("d"), 5000});
    }));
    EXPECT_EQ(secrets->values[QStringLiteral("web_revokes_damaged")], QStringLiteral("{oops"));
    ASSERT_EQ(wait(store.pendingRevokes()).size(), 1u);

    secrets->values[QStringLiteral("web_revokes")] =
        QStringLiteral(R"([{"h":7},{"h":"a","d":"b","u":5000}])");
    const auto read = wait(store.pendingRevokes());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].host, QStringLiteral("a"));
    wait(store.updateRevokes([](std::vector<PendingRevoke>& p) { p.clear(); }));
    EXPECT_EQ(secrets->values[QStringLiteral("web_revokes")], QStringLiteral(R"([{"h":7}])"));
}

// A pending revoke lasts until its expiry: at now 2000 the one ending at 1500 is gone, and the one
// ending at 3000 is left.
TEST_F(GrantStore, PendingRevokesLastUntilTheKeyExpires) {
    wait(store.updateRevokes([](std::vector<PendingRevoke>& p) {
        p.push_back({QStringLiteral("h1"), QStringLiteral("a1"), 1500});
        p.push_back({QStringLiteral("h2"), QStringLiteral("a2"), 3000});
    }));
    EXPECT_EQ(wait(store.pendingRevokes()).size(), 2u);
    now = 2000;
    const auto left = wait(store.pendingRevokes());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].device, QStringLiteral("a2"));
}

} // namespace
