// Link payloads: reading received servers, the order a sender visits hosts, and the merge into a real data
// folder's "hosts.json".
#include "app/core/link/link_crypto.h"
#include "app/core/link/link_payload.h"
#include "app/state/app_state.h"
#include "app/state/linked_hosts.h"
#include "tests/support/coro_wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

// A valid payload entry: two addresses, port 22, plain mode, no tmux; fp and user can be changed
// per call.
json server(const char* id, const char* fp, const char* user = "ania") {
    return {{"id", id},
            {"name", std::string("srv-") + id},
            {"addresses", {"10.0.0.1", "web.example"}},
            {"port", 22},
            {"user", user},
            {"fp", fp},
            {"mode", "plain"},
            {"tmux", false}};
}

json payloadOf(json servers) {
    // The sender name holds double quotes, which parsing removes ("Pixel 8").
    return {{"v", 1}, {"from", "Pixel \"8\""}, {"servers", std::move(servers)}};
}

// True only when parsing throws a badPayload DeviceLinkError. No exception means false, and other
// exceptions pass through.
bool refused(const json& payload) {
    try {
        parseLinkPayload(payload);
    } catch (const DeviceLinkError& e) {
        return e.problem() == DeviceLinkProblem::badPayload;
    }
    return false;
}

TEST(LinkPayload, RefusesTheWholePayloadAtABadEntry) {
    // Changes one key of the second entry, or removes it when the value is null. The first entry
    // is always valid, so each case shows that one bad entry refuses the whole payload.
    auto changed = [](const char* key, json value) {
        json s = server("a", "SHA256:aaa");
        if (value.is_null())
            s.erase(key);
        else
            s[key] = value;
        return payloadOf({server("ok", "SHA256:ok"), s});
    };
    // Refused: ports that are 0, text, 65536 or a float; fp not SHA256 or missing; addresses
    // empty, option-like, with user@, with spaces or not text; name not text; no user; templates
    // not objects; an entry that is not an object; servers as an object.
    const json bad[] = {
        changed("port", 0),
        changed("port", "22"),
        changed("port", 65536),
        changed("port", 22.0),
        changed("fp", "MD5:aa"),
        changed("fp", nullptr),
        changed("addresses", json::array()),
        changed("addresses", {"-oProxyCommand=x"}),
        changed("addresses", {"root@host"}),
        changed("addresses", {"two words"}),
        changed("addresses", {7}),
        changed("name", 7),
        changed("user", nullptr),
        changed("templates", {"not an object"}),
        payloadOf({server("ok", "SHA256:ok"), 5}),
        json{{"v", 1}, {"servers", json::object()}},
    };
    for (const json& p : bad)
        EXPECT_TRUE(refused(p)) << p.dump();
    const LinkDelivery good = parseLinkPayload(payloadOf({server("a", "SHA256:a")}));
    ASSERT_EQ(good.hosts.size(), 1u);
    EXPECT_EQ(good.from, QStringLiteral("Pixel 8"));
    EXPECT_EQ(good.hosts[0]->auth, AuthMethod::deviceKey);
    EXPECT_EQ(good.hosts[0]->addresses, (QStringList{"10.0.0.1", "web.example"}));
    // Hosts get fresh ids rather than the sender's, and device-key authentication.
    EXPECT_NE(good.hosts[0]->id, QStringLiteral("a"));
}

// jump names a sender id. b→a is remapped to a's new id, while a missing target and a host jumping
// through itself lose the jump.
TEST(LinkPayload, JumpHostsPointAtTheNewIds) {
    json b = server("b", "SHA256:b");
    b["jump"] = "a";
    json c = server("c", "SHA256:c");
    c["jump"] = "missing";
    json self = server("d", "SHA256:d");
    self["jump"] = "d";
    json agent = server("e", "SHA256:e");
    agent["mode"] = "agent";
    agent["tmux"] = true;
    agent["session"] = "main";
    agent["templates"] = {{{"name", "logs"}, {"cmd", "tail -f log"}}};
    const LinkDelivery d = parseLinkPayload(payloadOf({server("a", "SHA256:a"), b, c, self, agent}));
    EXPECT_EQ(d.hosts[1]->jumpHostId, d.hosts[0]->id);
    EXPECT_FALSE(d.hosts[2]->jumpHostId);
    EXPECT_FALSE(d.hosts[3]->jumpHostId);
    EXPECT_EQ(d.hosts[4]->mode, SessionMode::agent);
    EXPECT_TRUE(d.hosts[4]->tmux);
    EXPECT_EQ(d.hosts[4]->lastSessionId, QStringLiteral("main"));
    ASSERT_EQ(d.hosts[4]->templates.size(), 1u);
    // What a sender writes reads back the same.
    const json again = hostToLink(*d.hosts[4]);
    EXPECT_EQ(again["templates"], agent["templates"]);
    EXPECT_EQ(again["session"], "main");
    EXPECT_FALSE(again.contains("jump"));
}

TEST(LinkPayload, SendOrderPutsJumpHostsFirst) {
    auto h = [](const char* name) {
        return std::make_shared<Host>(QStringList{"h"}, QString::fromLatin1(name), "u");
    };
    const HostPtr j0 = h("J0"), j1 = h("J1"), a = h("A"), b = h("B");
    // A and B report the chain j1 then j0; the other hosts have none.
    auto chain = [&](const Host& host) {
        return (host.name == "A" || host.name == "B") ? std::vector<HostPtr>{j1, j0} : std::vector<HostPtr>{};
    };
    const auto order = linkSendOrder({a, b, j1}, chain);
    std::vector<QString> names;
    for (const auto& x : order)
        names.push_back(x->name);
    // Jump hosts come before the hosts using them, in reverse chain order, and each host appears
    // once although J1 is both listed and in the chains.
    EXPECT_EQ(names, (std::vector<QString>{"J0", "J1", "A", "B"}));
}

class LinkMerge : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // State loads from an empty temporary folder, so hosts.json starts out absent.
        state = nuvrel::test::wait(AppState::load(dir.path()));
    }
    json hostsFile() const {
        QFile f(dir.filePath(QStringLiteral("hosts.json")));
        // An absent file reads as an empty list.
        if (!f.open(QIODevice::ReadOnly)) return json::array();
        return json::parse(f.readAll().toStdString());
    }
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
};

TEST_F(LinkMerge, AddsNewHostsAndFillsSavedOnesOnlyWhereEmpty) {
    auto saved =
        std::make_shared<Host>(QStringList{"old.example"}, QStringLiteral("mine"), QStringLiteral("ania"));
    saved->fingerprint = QStringLiteral("SHA256:a");
    saved->mode = SessionMode::agent;
    auto jump =
        std::make_shared<Host>(QStringList{"jump.example"}, QStringLiteral("jump"), QStringLiteral("ania"));
    jump->fingerprint = QStringLiteral("SHA256:j");
    nuvrel::test::wait(state->upsert(saved));
    nuvrel::test::wait(state->upsert(jump));

    json a = server("a", "SHA256:a");
    a["mode"] = "agent";
    a["session"] = "s1";
    a["name"] = "renamed";
    json other = server("x", "SHA256:a", "root"); // same key, other user: a host of its own
    json b = server("b", "SHA256:b");
    b["jump"] = "j";
    json j = server("j", "SHA256:j");
    const LinkDelivery d = parseLinkPayload(payloadOf({a, other, b, j}));
    // addLinkedHosts returns the saved host matching the first delivered entry (same fp and user).
    const HostPtr first = nuvrel::test::wait(addLinkedHosts(*state, d.hosts));

    EXPECT_EQ(first, saved);
    // The saved name and addresses are kept; only the empty session id is filled.
    EXPECT_EQ(saved->name, QStringLiteral("mine"));
    EXPECT_EQ(saved->addresses, QStringList{"old.example"});
    EXPECT_EQ(saved->lastSessionId, QStringLiteral("s1"));
    const json file = hostsFile();
    // Four hosts: saved (merged with a), jump (merged with j), the root host, and b. "other"
    // shares the fingerprint but not the user, so it is stored separately.
    ASSERT_EQ(file.size(), 4u);
    EXPECT_EQ(file[0]["lastSessionId"], "s1");
    EXPECT_EQ(file[2]["user"], "root");
    EXPECT_EQ(file[3]["name"], "srv-b");
    // B jumped through J, which the user already has: it now jumps through the saved one.
    EXPECT_EQ(file[3]["jump"], jump->id.toStdString());

    // The same payload again changes nothing; a saved session id is never replaced.
    json again = a;
    again["session"] = "s2";
    // A second delivery matches every entry to a saved host, so nothing is added and the filled
    // session id stays.
    nuvrel::test::wait(addLinkedHosts(*state, parseLinkPayload(payloadOf({again, other, b, j})).hosts));
    EXPECT_EQ(hostsFile().size(), 4u);
    EXPECT_EQ(saved->lastSessionId, QStringLiteral("s1"));
}

TEST_F(LinkMerge, PlanShowsWhatChangesAndDropsJumpsLeftOut) {
    auto saved = std::make_shared<Host>(QStringList{"h"}, QStringLiteral("mine"), QStringLiteral("ania"));
    saved->fingerprint = QStringLiteral("SHA256:a");
    json a = server("a", "SHA256:a");
    a["templates"] = {{{"name", "t"}}};
    json b = server("b", "SHA256:b");
    b["jump"] = "c";
    json c = server("c", "SHA256:c");
    const LinkDelivery d = parseLinkPayload(payloadOf({a, b, c}));
    // One plan per delivered host. a matches saved and takes its templates because saved has none;
    // it takes no session, since a sends none.
    const auto all = planLinkedHosts({saved}, d.hosts);
    EXPECT_TRUE(all[0].changesSaved());
    EXPECT_TRUE(all[0].takesTemplates);
    EXPECT_FALSE(all[0].takesSession);
    // b's jump points at c's new id, because c is in the same delivery.
    EXPECT_EQ(all[1].jumpHostId, d.hosts[2]->id);
    EXPECT_FALSE(all[1].jumpMissing);
    // B without C: B cannot go the way it was sent.
    const auto some = planLinkedHosts({saved}, {d.hosts[1]});
    EXPECT_FALSE(some[0].jumpHostId);
    EXPECT_TRUE(some[0].jumpMissing);
    // With this plan there is no host to open first.
    EXPECT_FALSE(firstHostToOpen(all));
}

// Only the chosen hosts are merged; one whose new jump host is left out is not saved as a host of its own,
// and neither is one behind it.
TEST_F(LinkMerge, AHostIsNeverSavedWithoutItsJumpHost) {
    json c = server("c", "SHA256:c");
    json b = server("b", "SHA256:b");
    b["jump"] = "c";
    json a = server("a", "SHA256:a");
    a["jump"] = "b";
    const LinkDelivery d = parseLinkPayload(payloadOf({c, b, a}));
    const QString ic = d.hosts[0]->id, ib = d.hosts[1]->id, ia = d.hosts[2]->id;
    // Without c, b has no jump host, so b is left out, and so is a behind it: nothing is written.
    nuvrel::test::wait(addLinkedHosts(*state, d.hosts, std::set<QString>{ib, ia}));
    EXPECT_EQ(hostsFile().size(), 0u) << hostsFile().dump();
    // With all three chosen they are saved in order, each jump pointing at the id stored for its
    // host.
    nuvrel::test::wait(addLinkedHosts(*state, d.hosts, std::set<QString>{ic, ib, ia}));
    const json file = hostsFile();
    ASSERT_EQ(file.size(), 3u) << file.dump();
    EXPECT_EQ(file[0]["name"], "srv-c");
    EXPECT_EQ(file[1]["jump"], file[0]["id"]);
    EXPECT_EQ(file[2]["jump"], file[1]["id"]);
}

} // namespace
