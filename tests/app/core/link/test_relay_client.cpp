// The relay client against the stand-in relay: each operation's statuses, faults and time limits, and a
// whole link window served by the stand-in sender.
#include "app/core/link/link_window.h"
#include "app/core/link/relay_client.h"
#include "tests/app/support/test_relay.h"
#include "tests/support/coro_wait.h"

#include <QTcpServer>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using nuvrel::test::wait;

// A relay of this file's own, apart from the one relaytest::relay() shares with the program's other files.
relaytest::Relay& ownRelay() {
    // Built on the first call, and every later call returns that same relay.
    static relaytest::Relay* r = new relaytest::Relay;
    return *r;
}

// An empty Outcome means success. A DeviceLinkError fills problem and message, and a
// RelayAnswerError sets only answerError.
struct Outcome {
    std::optional<DeviceLinkProblem> problem;
    std::optional<QString> message;
    bool answerError = false;
    bool operator==(const Outcome&) const = default;
};

// Runs the task to its end and sorts the result into an Outcome. Any other exception escapes to
// the test.
template <typename T> Outcome outcome(QCoro::Task<T> task) {
    try {
        wait(std::move(task));
    } catch (const DeviceLinkError& e) {
        return {e.problem(), e.message()};
    } catch (const RelayAnswerError&) {
        return {std::nullopt, std::nullopt, true};
    }
    return {};
}

Outcome relayError(const char* message) {
    return {DeviceLinkProblem::relay, QString::fromUtf8(message)};
}
// gone carries no message, so comparing against it also checks that the error has none.
const Outcome gone{DeviceLinkProblem::gone};
const Outcome ok{};

// A fresh mailbox on the stand-in, for one case.
struct Box {
    LinkSecrets secrets{newLinkCode()};
    // A random 32-byte read token in base64url. MailboxRules checks that the create request never
    // carries it as itself.
    QString readToken = b64url(randomBytes(32));
    // Creates the mailbox at once with "sealed-offer" as its offer, so every operation has a box
    // to act on.
    explicit Box(RelayBox& box) { wait(box.create(secrets, readToken, QStringLiteral("sealed-offer"))); }
};

TEST(RelayBox, StatusesOfEveryOperation) {
    RelayBox box(ownRelay().access());
    const std::string boxRoute = "GET /v1/box/{id}";
    struct Case {
        const char* what;
        std::optional<std::pair<std::string, json>> fault;
        std::function<QCoro::Task<void>(RelayBox&, Box&)> run;
        Outcome want;
    };
    auto poll = [](RelayBox& b, Box& m) -> QCoro::Task<void> { co_await b.poll(m.secrets, m.readToken); };
    auto offer = [](RelayBox& b, Box& m) -> QCoro::Task<void> { co_await b.offer(m.secrets); };
    auto put = [](RelayBox& b, Box& m) -> QCoro::Task<void> {
        co_await b.put(m.secrets, QStringLiteral("e"));
    };
    auto create = [](RelayBox& b, Box&) -> QCoro::Task<void> {
        co_await b.create(LinkSecrets(newLinkCode()), QStringLiteral("t"), QStringLiteral("o"));
    };
    // Each case sets a fault on one route, runs one operation and names the required result.
    // Bodies are trimmed into the message, as in "404 nope". For offer and put, 403, 404 or 409
    // read as gone, while poll turns only 404 into gone. A 200 poll whose body is not an object
    // with a string e is an answer error. More than 1 MiB gives "answer too large".
    const Case cases[] = {
        {"create 404 is the relay's failure",
         {{"POST /v1/box", {{"status", 404}, {"body", " nope\n"}}}},
         create,
         relayError("404 nope")},
        {"poll 500", {{boxRoute, {{"status", 500}, {"body", "oops\n"}}}}, poll, relayError("500 oops")},
        {"poll 404", {{boxRoute, {{"status", 404}}}}, poll, gone},
        {"poll 200 not an object",
         {{boxRoute, {{"status", 200}, {"body", "[\"e\"]"}}}},
         poll,
         {{}, {}, true}},
        {"poll 200 not JSON", {{boxRoute, {{"status", 200}, {"body", "<html>"}}}}, poll, {{}, {}, true}},
        {"poll 200 without e", {{boxRoute, {{"status", 200}, {"body", "{\"e\":1}"}}}}, poll, {{}, {}, true}},
        {"poll oversize",
         {{boxRoute, {{"status", 200}, {"size", (1 << 20) + 1}}}},
         poll,
         relayError("answer too large")},
        {"poll dropped", {{boxRoute, {{"drop", true}}}}, poll, {DeviceLinkProblem::relay, std::nullopt}},
        {"offer 403", {{"GET /v1/box/{id}/offer", {{"status", 403}}}}, offer, gone},
        {"offer 404", {{"GET /v1/box/{id}/offer", {{"status", 404}}}}, offer, gone},
        {"offer 200", std::nullopt, offer, ok},
        {"put 200", std::nullopt, put, ok},
        {"put 409", {{"PUT /v1/box/{id}", {{"status", 409}}}}, put, gone},
        {"put 403", {{"PUT /v1/box/{id}", {{"status", 403}}}}, put, gone},
        {"poll 204", std::nullopt, poll, ok},
    };
    for (const Case& c : cases) {
        // A fresh mailbox per case, so a payload put by one case can't change the next case's
        // answer.
        Box mailbox(box);
        // The HTTP client sends a request again when the connection drops before any answer.
        if (c.fault)
            ownRelay().fault(c.fault->first, c.fault->second, c.fault->second.contains("drop") ? 5 : 1);
        Outcome got = outcome(c.run(box, mailbox));
        // Clears any faults left unused so none carries into the next case.
        ownRelay().command({{"cmd", "clear"}});
        // A dropped connection's message is the socket's own text.
        if (!c.want.message && c.want.problem == DeviceLinkProblem::relay && got.message) got.message.reset();
        EXPECT_EQ(got, c.want) << c.what << ": " << (got.message ? got.message->toStdString() : "");
    }
}

TEST(RelayBox, MailboxRulesOfTheStandIn) {
    RelayBox box(ownRelay().access());
    Box m(box);
    // Before any put, a poll returns no payload rather than an error.
    EXPECT_EQ(wait(box.poll(m.secrets, m.readToken)), std::nullopt);
    EXPECT_EQ(wait(box.offer(m.secrets)), QStringLiteral("sealed-offer"));
    wait(box.put(m.secrets, QStringLiteral("payload")));
    EXPECT_EQ(wait(box.poll(m.secrets, m.readToken)), QStringLiteral("payload"));
    // A mailbox takes one payload, so a second put finds it gone.
    EXPECT_EQ(outcome(box.put(m.secrets, QStringLiteral("again"))), gone);
    // A wrong read token is the relay's 403, not gone, because the box still exists.
    EXPECT_EQ(outcome(box.poll(m.secrets, QStringLiteral("wrong token"))), relayError("403 forbidden"));
    wait(box.cancel(m.secrets, m.readToken));
    EXPECT_EQ(outcome(box.poll(m.secrets, m.readToken)), gone);
    wait(box.cancel(m.secrets, m.readToken)); // a second cancel is ignored

    // At creation the relay sees only the tokens' hashes; later a token travels as itself.
    const json log = ownRelay().log();
    const std::string auth = m.secrets.auth.toStdString(), read = m.readToken.toStdString();
    bool sawCreate = false;
    for (const json& entry : log) {
        const std::string body = entry["body"].get<std::string>();
        // The create request is found as the POST whose body names the box id.
        if (entry["method"] == "POST" && body.find(m.secrets.id.toStdString()) != std::string::npos) {
            sawCreate = true;
            EXPECT_EQ(body.find(auth), std::string::npos);
            EXPECT_EQ(body.find(read), std::string::npos);
            EXPECT_NE(body.find(m.secrets.authHash().toStdString()), std::string::npos);
        }
    }
    EXPECT_TRUE(sawCreate);
}

TEST(RelayWeb, StatusesOfEveryOperation) {
    RelayWeb web(ownRelay().access());
    const LinkSecrets grant(newLinkCode());
    const std::string route = "PUT /v1/web/{id}";
    // 422 reads as a relay error saying a server did not confirm. 503 gives only its status, and
    // the body is left out.
    ownRelay().fault(route, {{"status", 422}});
    EXPECT_EQ(outcome(web.set(grant, 2'000'000'000, QStringLiteral("relay"), json::array())),
              relayError("a server did not confirm"));
    ownRelay().fault(route, {{"status", 503}, {"body", "busy"}});
    EXPECT_EQ(outcome(web.set(grant, 2'000'000'000, QStringLiteral("relay"), json::array())),
              relayError("503"));
    wait(web.set(grant, 2'000'000'000, QStringLiteral("relay"), json::array()));
    // The previous call already set the entry, so setting it again under the same grant is gone.
    EXPECT_EQ(outcome(web.set(grant, 2'000'000'000, QStringLiteral("relay"), json::array())), gone);
    EXPECT_EQ(wait(web.alive(grant.id, grant.auth)), true);
    ownRelay().fault("GET /v1/web/{id}", {{"status", 500}});
    // alive is tri-state: a 500 gives std::nullopt (unknown), and a closed entry gives false.
    EXPECT_EQ(wait(web.alive(grant.id, grant.auth)), std::nullopt);
    wait(web.close(grant.id, grant.auth));
    EXPECT_EQ(wait(web.alive(grant.id, grant.auth)), false);
    wait(web.close(grant.id, grant.auth)); // 404 is done too
}

TEST(RelayClient, ClosedPortAndUntrustedCertificate) {
    // Listening without a port picks a free one. Closing it leaves a port where connections are
    // refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    RelayAccess closed = ownRelay().access();
    closed.baseUrl = QStringLiteral("https://127.0.0.1:%1/nuvrel-relay").arg(port);
    RelayBox box(closed);
    const LinkSecrets s(newLinkCode());
    // Every operation that must reach the relay reports the refused connection as a relay problem,
    // with the socket's text as the message.
    for (Outcome got : {outcome(box.create(s, QStringLiteral("t"), QStringLiteral("o"))),
                        outcome(box.poll(s, QStringLiteral("t"))), outcome(box.offer(s)),
                        outcome(box.put(s, QStringLiteral("e")))}) {
        EXPECT_EQ(got.problem, DeviceLinkProblem::relay);
        EXPECT_TRUE(got.message && got.message->contains(QStringLiteral("refused"), Qt::CaseInsensitive));
    }
    // Cancel ends quietly even when the relay can't be reached, and alive answers unknown.
    EXPECT_EQ(outcome(box.cancel(s, QStringLiteral("t"))), ok);
    EXPECT_EQ(wait(RelayWeb(closed).alive(s.id, s.auth)), std::nullopt);

    // The system's roots only: the test CA is not among them.
    RelayAccess strangers = ownRelay().access();
    // A certificate the client doesn't accept ends as an answer error, not as a relay problem.
    strangers.trust = [] { return appSecurityContext(); };
    EXPECT_EQ(outcome(RelayBox(strangers).poll(s, QStringLiteral("t"))), (Outcome{{}, {}, true}));
}

TEST(RelayClient, ARelayThatNeverAnswersEndsWithinItsLimits) {
    // The manual clock moves only when the test advances it, and it records each time limit the
    // client asks for.
    relaytest::ManualClock clock;
    RelayBox box(ownRelay().access(clock.clock()));
    Box m(box);
    // Drops the limits that creating the mailbox asked for, so only the poll's limits are checked.
    clock.requested().clear();
    // The relay takes the request and never answers it.
    ownRelay().fault("GET /v1/box/{id}", {{"hang", true}});
    const size_t before = ownRelay().log().size();
    std::optional<Outcome> got;
    auto run = [](RelayBox& b, Box& mailbox, std::optional<Outcome>& out) -> QCoro::Task<void> {
        try {
            co_await b.poll(mailbox.secrets, mailbox.readToken);
            out = Outcome{};
        } catch (const DeviceLinkError& e) {
            out = Outcome{e.problem(), e.message()};
        }
    };
    auto task = run(box, m, got);
    // Until the relay has the request, which then hangs: only the limits can end it.
    while (ownRelay().log().size() == before)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Steps the clock one second at a time. 45 s bounds the loop, and the poll must have ended by
    // then.
    while (!got && clock.now() < 45s)
        clock.advance(1s);
    // The timeout's result reaches the coroutine through the event loop, so the case keeps the
    // loop running until the outcome is set.
    while (!got)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(*got, relayError("timeout"));
    EXPECT_LE(clock.now(), 45s);
    // The first limit asked for is 10 s, and each later one is 15 s.
    EXPECT_EQ(clock.requested().front(), 10s);
    for (size_t i = 1; i < clock.requested().size(); ++i)
        EXPECT_EQ(clock.requested()[i], 15s);
}

TEST(LinkWindow, ReceivesWhatTheSenderDeposits) {
    RelayBox box(ownRelay().access());
    const LinkWindow window(
        QStringLiteral("Windows · desk"),
        QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl "
                       "nuvrel-ssh-windows"),
        linkNowSecs());
    // Exactly one space is left, so the offer keeps the key type and body and drops the trailing
    // comment.
    EXPECT_EQ(window.offer.key.count(QLatin1Char(' ')), 1);
    wait(window.open(box));
    // Opening deposits the offer. Until the sender puts something, receive gets nothing.
    EXPECT_EQ(wait(window.receive(box)), std::nullopt);

    QTemporaryFile payload;
    ASSERT_TRUE(payload.open());
    // Two servers, the second reached through the first, with a non-default port, agent mode and a
    // session name.
    const json servers = {{{"id", "a"},
                           {"name", "alpha"},
                           {"addresses", {"10.1.1.1"}},
                           {"port", 22},
                           {"user", "u"},
                           {"fp", "SHA256:x"}},
                          {{"id", "b"},
                           {"jump", "a"},
                           {"name", "beta"},
                           {"addresses", {"beta"}},
                           {"port", 2222},
                           {"user", "u"},
                           {"fp", "SHA256:y"},
                           {"mode", "agent"},
                           {"session", "main"}}};
    payload.write(QByteArray::fromStdString(json{{"v", 1}, {"from", "Pixel"}, {"servers", servers}}.dump()));
    payload.close();
    // Given the window's code, the sender reads the sealed offer, prints it as JSON and puts the
    // payload in the mailbox.
    const auto [exit, offer] =
        relaytest::runSender({QStringLiteral("send"), ownRelay().baseUrl(), ownRelay().caFile(),
                              window.secrets.code, payload.fileName()});
    ASSERT_EQ(exit, 0) << offer.dump();
    // The sender read our sealed offer with its own implementation.
    EXPECT_EQ(offer["n"], "Windows · desk");
    EXPECT_EQ(offer["p"], "windows");
    // The expiry travels as the decimal string of the window's offer expiry.
    EXPECT_EQ(offer["e"], std::to_string(window.offer.expires));

    const auto got = wait(window.receive(box));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->from, QStringLiteral("Pixel"));
    ASSERT_EQ(got->hosts.size(), 2u);
    // The received hosts keep their jump link: the second host's jump id equals the first host's
    // id.
    EXPECT_EQ(got->hosts[1]->jumpHostId, got->hosts[0]->id);
    EXPECT_EQ(got->hosts[1]->port, 2222);
}

} // namespace
