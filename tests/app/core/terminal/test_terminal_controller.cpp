// The terminal controller over a fake link and a stand-in session: the connect step's calls in order (the
// address that answered moved first, the first key pinned, the last error shown and cleared), one trust
// question per presented key, the refused password asked again only for the hop that refused it, the
// forwards started on the first connection and stopped with the controller, the ended line and its red
// reason, notices by the tab and window rules, finished long commands, the keep-awake count and the
// lifecycle. The forwards' own connection logs in to the real sshd.
#include "app/core/session/session_base.h"
#include "app/core/session/terminal_input.h"
#include "app/core/terminal/terminal_controller.h"
#include "app/core/terminal/terminal_link.h"
#include "app/core/tunnel/tunnel_runner.h"
#include "platform/async/wake.h"
#include "platform/ssh/ssh_errors.h"
#include "platform/terminal/model/terminal.h"
#include "tests/app/support/test_fake_notifier.h"
#include "tests/app/support/test_tunnel_loopback.h"
#include "tests/platform/ssh/ssh_test_support.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using nuvrel::test::drain;

// One link of the stand-in session; lost when closed or when the test says so.
struct StubLink : SessionLink {
    // Fired by close and by FakeSession::lose; the run waiting on it then returns.
    std::shared_ptr<nuvrel::async::Wake> lost = std::make_shared<nuvrel::async::Wake>();
    QCoro::Task<void> close() override {
        lost->fire();
        co_return;
    }
};

// Runs the controller's connect step for every attempt; a run lasts until the test loses or ends it.
class FakeSession : public SessionBase {
  public:
    // The base calls open for each attempt; open runs the controller's connect step before handing
    // out a link.
    FakeSession(SshConnect connect, SessionOptions options)
        : SessionBase([this, connect] { return open(connect); }, SessionNotices::english(),
                      std::move(options)) {}

    // Collects everything the controller sends to the session, so key routing can be checked.
    void write(const QByteArray& bytes) override { written += bytes; }
    void resize(int c, int r) override { storeSize(c, r); }
    void say(const QByteArray& bytes) { emitOutput(bytes); }
    // Fires the current link's wake. The run then returns over_, which is false here, so the
    // session reconnects. Does nothing before the first link exists.
    void lose() {
        if (link_) link_->lost->fire();
    }
    // Records the exit code and marks the run over before losing the link, so the run returns true
    // and the session ends instead of reconnecting.
    void end(std::optional<int> code) {
        setExitCode(code);
        over_ = true;
        lose();
    }

    // Connect step calls so far, failed ones included.
    int attempts = 0;
    // How many times the controller asked the session to check its link.
    int probes = 0;
    QByteArray written;

  protected:
    // Reports connected as soon as the run starts, then holds until the link is lost or closed.
    QCoro::Task<bool> runOnce(SessionLink& link) override {
        setState(LinkState::connected);
        std::shared_ptr<nuvrel::async::Wake> lost = static_cast<StubLink&>(link).lost;
        co_await *lost;
        co_return over_;
    }
    void probe() override { ++probes; }

  private:
    // The connect step's result is ignored. A new StubLink stands for the connection, and link_
    // tracks the newest one so that lose reaches it.
    QCoro::Task<std::shared_ptr<SessionLink>> open(SshConnect connect) {
        ++attempts;
        co_await connect(); // a stand-in server gives no client
        auto link = std::make_shared<StubLink>();
        link_ = link;
        co_return link;
    }
    std::shared_ptr<StubLink> link_;
    bool over_ = false;
};

// The application as the controller sees it: records every call and answers as the test scripted it.
class FakeLink : public TerminalLink {
  public:
    // Names of the TerminalLink calls, in the order the controller made them.
    QStringList calls;
    // What shown() answers; the tests expect a screen that is not shown to get no trust question
    // and no notice.
    bool isShown = true;
    bool keepAwake = false;
    // What noticesOn() answers; when it is false, no desktop notice is expected.
    bool push = true;
    bool realSessions = false;         // the application's own sessions instead of the stand-in
    bool trustFails = false;           // the trust question cannot be asked
    // Read by optionsFor to offer a stored password, written by savePassword.
    std::map<QString, QString> stored; // host id -> stored password
    // The agent config from the last session request, so tests can call its callbacks as the agent
    // would.
    std::optional<AgentSessionConfig> agent;
    // Not owned: the session holds the connect step, which holds this link.
    std::weak_ptr<FakeSession> made;
    // Null once the session is gone; made is reassigned for each session, so this reaches the
    // newest one.
    std::shared_ptr<FakeSession> session() const { return made.lock(); }

    // The server side of one attempt; by default the first address answers with the key "SHA256:key".
    std::function<QCoro::Task<Connected>(ConnectOptions)> server;

    // Trust questions wait until the test answers them.
    struct Question {
        // keyText is the fingerprint asked about; wake holds askTrust until answer fires it.
        QString keyText;
        std::shared_ptr<nuvrel::async::Wake> wake = std::make_shared<nuvrel::async::Wake>();
        bool answer = false;
    };
    std::vector<std::shared_ptr<Question>> questions;
    // Stores the answer before firing, so askTrust reads it when it resumes; at() throws for a
    // question not yet asked.
    void answer(size_t i, bool yes) {
        questions.at(i)->answer = yes;
        questions.at(i)->wake->fire();
    }

    // Consumed from the front; once the list is empty the prompt answers nullopt, as a cancelled
    // prompt would.
    std::vector<std::optional<QString>> passwordAnswers; // answers to the "Password rejected" prompt
    std::vector<QString> passwordAsked;                  // ids of the hosts asked for

    // Every session gets a clock whose waits are already fired, so back-off waits end at once,
    // plus shipping off and a silent log. With realSessions set, the request goes to the base
    // implementation instead.
    std::shared_ptr<SessionBase> makeSession(SessionRequest r) override {
        agent = r.agent;
        r.options.clock = [](std::chrono::milliseconds) {
            auto now = std::make_shared<nuvrel::async::Wake>();
            now->fire();
            return now;
        };
        r.options.shipping = false;
        r.options.log = [](const QString&) {};
        if (realSessions) return TerminalLink::makeSession(std::move(r));
        auto session = std::make_shared<FakeSession>(std::move(r.connect), std::move(r.options));
        made = session;
        return session;
    }
    bool shown() const override { return isShown; }
    // Only recorded; it opens the expected call order.
    QCoro::Task<void> askMissingPasswords(HostPtr) override {
        calls << QStringLiteral("missing");
        co_return;
    }
    // The password prompt given to the connect step calls the controller's onPassword with this
    // host and its stored password, or nullopt when none is stored.
    QCoro::Task<ConnectOptions> optionsFor(HostPtr host, ConnectOptions::TrustCallback onTrust,
                                           PasswordPrompt onPassword) override {
        calls << QStringLiteral("options");
        ConnectOptions o;
        o.addresses = host->addresses;
        o.onTrust = std::move(onTrust);
        std::optional<QString> pw;
        if (auto it = stored.find(host->id); it != stored.end()) pw = it->second;
        // pw is captured when the options are built, so a password saved later is not seen through
        // these options.
        o.askPassword = [onPassword, host, pw] { return onPassword(host, pw); };
        co_return o;
    }
    // Without a scripted server, the first address answers with the key makeHost stores, so no
    // trust question arises.
    QCoro::Task<Connected> connect(ConnectOptions options) override {
        calls << QStringLiteral("connect");
        if (server) co_return co_await server(std::move(options));
        Connected c;
        // value(0) gives an empty string when no address is listed.
        c.address = options.addresses.value(0);
        c.hostKey = QStringLiteral("SHA256:key");
        co_return c;
    }
    // The logged label is the hop's name. With trustFails set it throws before any Question
    // exists; otherwise it holds until the test answers.
    QCoro::Task<bool> askTrust(QString, QString keyText, QString name) override {
        calls << QStringLiteral("trust ") + name;
        if (trustFails) throw std::runtime_error("the question could not be shown");
        auto q = std::make_shared<Question>();
        q->keyText = keyText;
        questions.push_back(q);
        co_await *q->wake;
        co_return q->answer;
    }
    // Records which host was asked, then pops the next scripted answer.
    QCoro::Task<std::optional<QString>> askPassword(HostPtr host) override {
        passwordAsked.push_back(host->id);
        if (passwordAnswers.empty()) co_return std::nullopt;
        auto a = passwordAnswers.front();
        passwordAnswers.erase(passwordAnswers.begin());
        co_return a;
    }
    QCoro::Task<void> savePassword(HostPtr host, QString password) override {
        calls << QStringLiteral("save");
        stored[host->id] = password;
        co_return;
    }
    QCoro::Task<void> persist() override {
        calls << QStringLiteral("persist");
        co_return;
    }
    std::map<QString, HostPtr> hosts; // the saved hosts besides the tab's, by id
    // Looks up the saved hosts other than the tab's; returns null for an unknown id.
    HostPtr hostById(const QString& id) const override {
        auto it = hosts.find(id);
        return it == hosts.end() ? nullptr : it->second;
    }
    // The forwards' connection; none unless a test gives a server.
    std::function<QCoro::Task<std::unique_ptr<SshClient>>()> client;
    // Counted each time the forwards ask for a connection.
    int clientsOpened = 0;
    // Without a client script it throws StateError, so forwards can connect only in tests that set
    // one.
    QCoro::Task<std::unique_ptr<SshClient>> openClient(HostPtr) override {
        ++clientsOpened;
        if (!client) throw StateError(QStringLiteral("no server behind the fake"));
        co_return co_await client();
    }
    QString deviceId() const override { return QStringLiteral("device-1"); }
    QString devicePublicKey() const override { return QStringLiteral("ssh-ed25519 AAAAkey comment"); }
    // The notices test checks that this language reaches the agent config.
    QString sessionLanguage() const override { return QStringLiteral("pl"); }
    bool keepAwakeOn() const override { return keepAwake; }
    bool noticesOn() const override { return push; }
    SessionNotices notices() const override { return SessionNotices::english(); }
    // Fixed interface texts. The controller fills %1 and %2, which lets the ended test read jump
    // bastion: password refused.
    QString text(Text which) const override {
        switch (which) {
        case Text::passwordRejected:
            return QStringLiteral("password refused");
        case Text::deviceRejected:
            return QStringLiteral("device refused");
        case Text::sessionEnded:
            return QStringLiteral("session ended");
        case Text::sessionEndedCode:
            return QStringLiteral("session ended, code %1");
        case Text::jumpHostRefused:
            return QStringLiteral("jump %1: %2");
        case Text::lockedNotice:
            return QStringLiteral("news behind the lock");
        }
        return {};
    }
    // Puts error: before what(), so screens show lines such as error: Host key verification
    // failed.
    QString describe(const std::exception_ptr& error) const override {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QStringLiteral("error: ") + QString::fromUtf8(e.what());
        }
    }
    // Joins the command and the duration, giving done: make (3 h 0 min) in the long-command test.
    QString finished(const QString& command, const QString& duration) const override {
        return QStringLiteral("done: ") + command + QStringLiteral(" (") + duration + QStringLiteral(")");
    }
};

using nuvrel::test::FakeNotifier;

HostPtr makeHost(AuthMethod auth = AuthMethod::password, SessionMode mode = SessionMode::plain) {
    auto h = std::make_shared<Host>(QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")},
                                    QStringLiteral("box"), QStringLiteral("me"));
    h->auth = auth;
    h->mode = mode;
    h->fingerprint = QStringLiteral("SHA256:key");
    return h;
}

// An empty hop means the refusal names no hop; otherwise it names the host id that refused.
std::exception_ptr refusedBy(const QString& hop) {
    AuthRejected e("every method refused");
    e.setHop(hop.toStdString());
    return std::make_exception_ptr(e);
}

// A controller over a fake link, started the way a shown screen starts it.
struct Tab {
    // Builds the controller as a shown screen would, and collects the log lines it writes together
    // with their scope.
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::vector<std::pair<QString, QString>> logged; // scope, text
    std::unique_ptr<TerminalController> c;

    // prepare runs before the controller is built, so it can change the services and the link the
    // controller starts with.
    explicit Tab(HostPtr host, std::function<void(Tab&, TerminalServices&)> prepare = {}) {
        TerminalServices s;
        s.notifier = notifier;
        s.log = [this](const QString& scope, const QString& text) { logged.emplace_back(scope, text); };
        if (prepare) prepare(*this, s);
        c = std::make_unique<TerminalController>(TerminalTarget{std::move(host)}, link, s);
    }
    // The session is watched through a weak pointer taken before the controller goes. The test
    // then waits for the session to be freed or ended, and drains pending events.
    ~Tab() {
        std::weak_ptr<FakeSession> session = link->made;
        c.reset();
        // The session closes after the controller is gone; nothing may run past the test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return session.expired() || session.lock()->hasEnded(); }, 5000));
        drain();
    }
    TerminalController* operator->() const { return c.get(); }
    // Waits up to 5000 ms for the controller to report the state.
    bool reaches(LinkState state) const {
        return QTest::qWaitFor([&] { return c->linkState() == state; }, 5000);
    }
    // Matches the whole line, in any scope.
    bool wasLogged(const QString& text) const {
        for (const auto& [scope, line] : logged)
            if (line == text) return true;
        return false;
    }
    QString screen() const { return QString::fromStdString(c->terminal().screenText()); }
};

// A host with no stored key. The scripted server presents one new key from both addresses and lets
// the second address answer.
TEST(TerminalController, ConnectStepAsksThenConnectsAndKeepsWhatAnswered) {
    HostPtr host = makeHost();
    host->fingerprint.reset();
    Tab t(host);
    // The second address answers; both present the same new key at once, so one question is asked.
    t.link->server = [&t](ConnectOptions o) -> QCoro::Task<Connected> {
        // Both trust calls are made before either is awaited, so the second must join the question
        // the first raised.
        auto first = o.onTrust(QStringLiteral("ssh-ed25519"), QStringLiteral("SHA256:new"), std::nullopt,
                               QStringLiteral("10.0.0.1:22"), std::nullopt);
        auto second = o.onTrust(QStringLiteral("ssh-ed25519"), QStringLiteral("SHA256:new"), std::nullopt,
                                QStringLiteral("10.0.0.2:22"), std::nullopt);
        // One question only, though two addresses presented the same key.
        EXPECT_EQ(t.link->questions.size(), 1u);
        const std::optional<bool> a = co_await std::move(first);
        const std::optional<bool> b = co_await std::move(second);
        EXPECT_EQ(a, true);
        EXPECT_EQ(b, true);
        Connected c;
        c.address = QStringLiteral("10.0.0.2");
        c.hostKey = QStringLiteral("SHA256:new");
        co_return c;
    };
    t->start();
    // Answered as soon as the question is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.link->questions.empty(); }, 5000));
    t.link->answer(0, true);
    ASSERT_TRUE(t.reaches(LinkState::connected));
    // Expected order: the missing-password step, options, connect, one trust question named after
    // the host, then two saves.
    EXPECT_EQ(t.link->calls,
              (QStringList{"missing", "options", "connect", "trust box", "persist", "persist"}));
    // The address that answered has moved to the front.
    EXPECT_EQ(host->addresses, (QStringList{"10.0.0.2", "10.0.0.1"}));
    // The trusted key becomes the host's fingerprint.
    EXPECT_EQ(host->fingerprint, QStringLiteral("SHA256:new"));
    ASSERT_TRUE(t.wasLogged(QStringLiteral("ssh connected via 10.0.0.2")));
    // Log lines are scoped by the host id.
    EXPECT_EQ(t.logged.front().first, host->id);
    // The session was given the terminal's size.
    EXPECT_EQ(t.link->session()->cols(), t->terminal().cols());
}

// The first attempt times out and the second connects; the fake clock makes the wait between them
// instant.
TEST(TerminalController, AFailedAttemptShowsItsErrorUntilOneSucceeds) {
    HostPtr host = makeHost();
    Tab t(host);
    int attempt = 0;
    std::vector<bool> errorShown;
    // Records, on every change, whether an error is shown.
    QObject::connect(t.c.get(), &TerminalController::changed,
                     [&] { errorShown.push_back(t->lastError() != nullptr); });
    t.link->server = [&](ConnectOptions o) -> QCoro::Task<Connected> {
        if (++attempt == 1) throw SshTimeout(SshErrorKind::connectTimeout, "TCP connect timed out");
        Connected c;
        c.address = o.addresses.value(0);
        co_return c;
    };
    t->start();
    ASSERT_TRUE(t.reaches(LinkState::connected));
    EXPECT_EQ(t.link->session()->attempts, 2);
    // Shown while the second attempt runs, gone once it succeeds; nothing was saved (nothing changed).
    ASSERT_GE(errorShown.size(), 2u);
    EXPECT_TRUE(std::find(errorShown.begin(), errorShown.end(), true) != errorShown.end());
    // The error is cleared once an attempt succeeds.
    EXPECT_FALSE(t->lastError());
    EXPECT_FALSE(t.link->calls.contains(QStringLiteral("persist")));
}

// trust remembers a yes for each hop and key; a no is not remembered, and a screen that is not
// shown answers no without asking.
TEST(TerminalController, TrustIsAskedOncePerHopAndPresentedKey) {
    struct Case {
        const char* name;
        bool shown;
        bool firstAnswer;
        QString laterKey;  // a later attempt presents this key
        QString laterHop;  // at this hop
        int questions;     // asked in all
        bool laterTrusted; // the later attempt's answer (once answered yes where asked)
    };
    const std::vector<Case> cases = {
        {"yes: the same key is not asked again", true, true, "SHA256:a", "j1", 1, true},
        {"no: the same key is asked anew", true, false, "SHA256:a", "j1", 2, true},
        {"another key is its own question", true, true, "SHA256:b", "j1", 2, true},
        {"another hop showing the same key is its own question", true, true, "SHA256:a", "t1", 2, true},
        {"a screen not shown asks nothing", false, true, "SHA256:a", "j1", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tab t(makeHost());
        t.link->isShown = c.shown;
        // Two addresses of hop j1 present key a together; the table expects them to share one
        // question.
        auto one =
            t->trust("ssh-ed25519", "SHA256:a", QStringLiteral("jump"), "10.0.0.1:22", QStringLiteral("j1"));
        auto two =
            t->trust("ssh-ed25519", "SHA256:a", QStringLiteral("jump"), "10.0.0.2:22", QStringLiteral("j1"));
        if (c.shown) {
            ASSERT_EQ(t.link->questions.size(), 1u);
            // The question's label is the name passed to trust.
            EXPECT_EQ(t.link->calls.last(), QStringLiteral("trust jump")) << "the label names the hop";
            t.link->answer(0, c.firstAnswer);
        }
        // Both waiting calls take the one answer; with no screen shown, both get false.
        EXPECT_EQ(nuvrel::test::wait(std::move(one)), c.shown && c.firstAnswer);
        EXPECT_EQ(nuvrel::test::wait(std::move(two)), c.shown && c.firstAnswer);
        // A third call, with the case's key and hop, made after the first answer.
        auto later = t->trust("ssh-ed25519", c.laterKey, std::nullopt, "10.0.0.1:22", c.laterHop);
        // Answered yes if it raised a second question.
        if (t.link->questions.size() == 2u) t.link->answer(1, true);
        EXPECT_EQ(nuvrel::test::wait(std::move(later)), c.laterTrusted);
        EXPECT_EQ(int(t.link->questions.size()), c.questions);
    }
}

// A password refusal that names the target, or names no hop, asks the user for the target's
// password again; a refusal after the jump host's password asks nothing.
TEST(TerminalController, ARefusedStoredPasswordIsAskedAgainOnlyForTheHopThatRefused) {
    struct Case {
        const char* name;
        bool jumpOffered; // the jump host's stored password was offered, not the target's
        bool hopKnown;    // the refusal names the hop
        std::optional<QString> answer;
        bool asked;
        bool connects;
    };
    const std::vector<Case> cases = {
        {"the target's password, a new one entered", false, true, QStringLiteral("new"), true, true},
        {"the refusal names no hop", false, false, QStringLiteral("new"), true, true},
        {"the prompt cancelled", false, true, std::nullopt, true, false},
        {"the jump host's right password is kept", true, true, QStringLiteral("new"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostPtr target = makeHost();
        HostPtr jump = makeHost();
        Tab t(target);
        // The stored target password, which the server refuses.
        t.link->stored[target->id] = QStringLiteral("wrong");
        // One scripted answer for the password prompt.
        t.link->passwordAnswers = {c.answer};
        // Either the controller supplies the jump host's password, or the target's prompt from the
        // options is called.
        t.link->server = [&](ConnectOptions o) -> QCoro::Task<Connected> {
            std::optional<QString> offered;
            if (c.jumpOffered)
                offered = co_await t->password(jump, QStringLiteral("right"));
            else
                offered = co_await o.askPassword();
            // Anything but new is refused, naming the target when hopKnown and no hop otherwise;
            // an offering of the jump host's password is refused as well.
            if (offered != QStringLiteral("new") || c.jumpOffered)
                std::rethrow_exception(refusedBy(c.hopKnown ? target->id : QString()));
            Connected done;
            done.address = o.addresses.value(0);
            co_return done;
        };
        t->start();
        // Waits until the session settles, either way.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return t->linkState() == LinkState::connected || t->linkState() == LinkState::ended; },
            5000));
        // The user is asked for the target's password once, and only in the cases marked asked.
        EXPECT_EQ(t.link->passwordAsked, c.asked ? std::vector<QString>{target->id} : std::vector<QString>{});
        EXPECT_EQ(t->linkState(), c.connects ? LinkState::connected : LinkState::ended);
        // The new password is saved only when the connection succeeds; otherwise the stored one
        // stays.
        EXPECT_EQ(t.link->stored[target->id], c.connects ? QStringLiteral("new") : QStringLiteral("wrong"));
        if (c.connects) {
            // Retried at once, without a back-off wait, and the refusal no longer shows.
            EXPECT_EQ(t.link->session()->attempts, 1);
            EXPECT_FALSE(t->lastError());
        } else {
            // A failed case ends with the refusal on the screen.
            EXPECT_TRUE(t.screen().contains(QStringLiteral("password refused"))) << t.screen().toStdString();
        }
    }
}

// The forwards' own connection logs in to the real sshd.
class TerminalControllerForwards : public SshdSuite {
  protected:
    // Logs in to the suite's sshd with password credentials; the forwards use it as their client.
    static QCoro::Task<std::unique_ptr<SshClient>> login() {
        return SshClient::connect(passwordParams(*sshd));
    }
};

// A host-key check that fails by itself at the real sshd (the trust question could not be asked) ends an
// agent session for good with its reason, and keeps the host's last session id for "Connect again".
TEST_F(TerminalControllerForwards, AHostKeyCheckThatFailsEndsWithItsReasonAndKeepsTheSessionId) {
    // An agent-mode host with no stored key, and a last session id that must survive the failure.
    HostPtr host = makeHost(AuthMethod::password, SessionMode::agent);
    host->fingerprint.reset();
    host->lastSessionId = QStringLiteral("s-1");
    Tab t(host);
    // The application's own session is used, so the real trust callback runs against sshd;
    // trustFails makes the question fail.
    t.link->realSessions = true;
    t.link->trustFails = true;
    // Swaps the fake addresses and credentials for the sshd's and drops the password prompt, while
    // keeping the controller's trust callback.
    t.link->server = [](ConnectOptions o) -> QCoro::Task<Connected> {
        o.addresses = {sshd->address()};
        o.port = sshd->port();
        o.username = sshd->user();
        o.password = sshd->password();
        o.askPassword = {};
        co_return co_await connectSsh(std::move(o));
    };
    t->start();
    // Allows up to 20 s, since a real login is involved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->linkState() == LinkState::ended; }, 20000));
    EXPECT_TRUE(t.link->calls.contains(QStringLiteral("trust box")));
    EXPECT_TRUE(t.screen().contains(QStringLiteral("error: Host key verification failed")))
        << t.screen().toStdString();
    // Pending events run first, so any late write to the host would show.
    drain();
    EXPECT_EQ(host->lastSessionId, QStringLiteral("s-1"));
    // No key was stored, since the check failed.
    EXPECT_FALSE(host->fingerprint);
}

// Autostart forwards start on the first connection, a forward stopped by hand stays stopped across
// a reconnect, and every forward closes with the tab.
TEST_F(TerminalControllerForwards, StartOnTheFirstConnectionAndStopWithTheController) {
    HostPtr host = makeHost();
    auto forward = [](bool autoStart) {
        auto f = std::make_shared<PortForward>();
        f->l = 0; // the system picks a free port
        f->h = QStringLiteral("127.0.0.1");
        f->r = 9;
        f->autoStart = autoStart;
        return f;
    };
    // Two autostart forwards, one of which is later stopped by hand, and one forward started only
    // by hand.
    PortForwardPtr kept = forward(true), stopped = forward(true), manual = forward(false);
    host->forwards = {kept, stopped, manual};
    auto t = std::make_unique<Tab>(host);
    // The forwards log in over a real connection to sshd.
    t->link->client = login;
    (*t)->start();
    ASSERT_TRUE((*t).reaches(LinkState::connected));
    TunnelRunner& tunnels = (*t)->tunnels();
    // Only the two autostart forwards become active; on failure, the message shows the kept
    // forward's state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tunnels.active() == 2; }, 20000))
        << int(tunnels.status(kept).state) << " " << tunnels.status(kept).message.value_or("").toStdString();
    EXPECT_EQ(tunnels.status(manual).state, TunnelState::stopped);
    // Stopped by hand while connected.
    nuvrel::test::wait(tunnels.stop(stopped), 20000);
    // A later connection of the tab starts nothing again.
    t->link->session()->lose();
    // The loss led to a second attempt, which must not restart the stopped forward.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->link->session()->attempts == 2; }, 5000));
    ASSERT_TRUE((*t).reaches(LinkState::connected));
    drain();
    EXPECT_EQ(tunnels.status(stopped).state, TunnelState::stopped);
    // The port the system bound for the kept forward.
    const quint16 port = tunnels.boundPort(kept);
    ASSERT_NE(port, 0);
    const int fd = tunneltest::connectLoopback(port);
    EXPECT_GE(fd, 0) << "listening while the tab is open";
    if (fd >= 0) ::close(fd);
    // Destroying the tab stops the forwards, so the port no longer accepts connections.
    t.reset();
    drain();
    EXPECT_LT(tunneltest::connectLoopback(port), 0);
}

// Ends a session by an exit code or by each kind of connect failure. Checks the ended line and the
// reason, and behind a jump host, whose reason is shown.
TEST(TerminalController, AnEndedSessionSaysWhyInTheTerminal) {
    struct Case {
        const char* name;
        AuthMethod auth;
        // Of the connect step, given the jump host's id; none: the shell exits with 3.
        std::function<std::exception_ptr(const QString&)> error;
        QString line;
        QString reason;
        std::optional<AuthMethod> jumpAuth; // the tab's host is reached through a jump host that logs in so
    };
    // refusedBy with no hop, with the jump host's id, or with target, which is the id given to the
    // tab's host below.
    const auto none = [](const QString&) { return refusedBy({}); };
    const auto byJump = [](const QString& jump) { return refusedBy(jump); };
    const auto byTarget = [](const QString&) { return refusedBy(QStringLiteral("target")); };
    const std::vector<Case> cases = {
        {"exit code", AuthMethod::password, {}, "[session ended, code 3]", ""},
        {"password refused", AuthMethod::password, none, "[session ended]", "password refused"},
        {"device refused", AuthMethod::deviceKey, none, "[session ended]", "device refused"},
        {"trust declined", AuthMethod::password,
         [](const QString&) { return std::make_exception_ptr(TrustDeclined()); }, "[session ended]",
         "error: "},
        {"a host-key check that failed by itself", AuthMethod::password,
         [](const QString&) { return std::make_exception_ptr(HostKeyRefused()); }, "[session ended]",
         "error: Host key verification failed"},
        {"the jump host refused its password", AuthMethod::deviceKey, byJump, "[session ended]",
         "jump bastion: password refused", AuthMethod::password},
        {"the jump host refused the device key", AuthMethod::password, byJump, "[session ended]",
         "jump bastion: device refused", AuthMethod::deviceKey},
        {"the target refused, behind a jump host", AuthMethod::deviceKey, byTarget, "[session ended]",
         "device refused", AuthMethod::password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostPtr host = makeHost(c.auth);
        host->id = QStringLiteral("target");
        Tab t(host);
        HostPtr jump = makeHost(c.jumpAuth.value_or(AuthMethod::password));
        jump->name = QStringLiteral("bastion");
        // The jump host is wired in only for cases with a jump auth.
        if (c.jumpAuth) {
            host->jumpHostId = jump->id;
            t.link->hosts[jump->id] = jump;
        }
        int ends = 0;
        // Counts ended signals; each case expects exactly one.
        QObject::connect(t.c.get(), &TerminalController::ended, [&] { ++ends; });
        // Every connect attempt fails with the case's error.
        if (c.error)
            t.link->server = [&](ConnectOptions) -> QCoro::Task<Connected> {
                std::rethrow_exception(c.error(jump->id));
                co_return Connected();
            };
        t->start();
        if (!c.error) {
            ASSERT_TRUE(t.reaches(LinkState::connected));
            EXPECT_FALSE(t->readOnly());
            // The shell exits with code 3.
            t.link->session()->end(3);
        }
        ASSERT_TRUE(t.reaches(LinkState::ended));
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(t->readOnly());
        // Only the exit case ends with a code.
        EXPECT_EQ(t->endedWithCode(), !c.error);
        EXPECT_TRUE(t.screen().contains(c.line)) << t.screen().toStdString();
        // Cases without a reason must show no refusal at all.
        if (c.reason.isEmpty()) {
            EXPECT_FALSE(t.screen().contains(QStringLiteral("refused")));
        } else {
            EXPECT_TRUE(t.screen().contains(c.reason)) << t.screen().toStdString();
        }
        // When the jump host refused, the target's own refusal is not shown beside it.
        if (c.jumpAuth && c.reason.startsWith(QStringLiteral("jump"))) {
            EXPECT_EQ(t.screen().count(QStringLiteral("refused")), 1) << "only the jump host's reason";
        }
        // When the target refused behind a jump host, the jump host's name is not shown.
        if (c.jumpAuth && !c.reason.startsWith(QStringLiteral("jump"))) {
            EXPECT_FALSE(t.screen().contains(QStringLiteral("bastion")));
        }
    }
}

// A notice shows in the tab whenever the screen is shown. It also goes to the desktop when notices
// are on and either the tab is not active or the window is not in front; when the window gives no
// answer, the application state decides.
TEST(TerminalController, NoticesReachTheTabAndTheDesktopByTheRules) {
    struct Case {
        const char* name;
        bool active;
        std::optional<bool> front;
        Qt::ApplicationState lifecycle;
        bool push;
        bool shown;
        bool inTab;
        bool desktop;
    };
    const std::vector<Case> cases = {
        {"visible tab, window in front", true, true, Qt::ApplicationActive, true, true, true, false},
        {"visible tab, window behind", true, false, Qt::ApplicationActive, true, true, true, true},
        {"no answer, application inactive", true, std::nullopt, Qt::ApplicationInactive, true, true, true,
         true},
        {"no answer, application resumed", true, std::nullopt, Qt::ApplicationActive, true, true, true,
         false},
        {"hidden tab, window in front", false, true, Qt::ApplicationActive, true, true, true, true},
        {"notices switched off", false, false, Qt::ApplicationActive, false, true, true, false},
        {"screen no longer shown", false, false, Qt::ApplicationActive, true, false, false, false},
    };
    // An agent-mode host with a session id, so the session request carries agent callbacks.
    HostPtr host = makeHost(AuthMethod::password, SessionMode::agent);
    host->lastSessionId = QStringLiteral("s-1");
    Tab t(host);
    t->start();
    ASSERT_TRUE(t.link->agent && t.link->agent->onNotice);
    EXPECT_EQ(t.link->agent->sessionId, QStringLiteral("s-1"));
    // The language comes from sessionLanguage.
    EXPECT_EQ(t.link->agent->lang, QStringLiteral("pl"));
    QStringList inTab;
    QObject::connect(t.c.get(), &TerminalController::notice, [&](const QString& text) { inTab << text; });
    // One controller serves every row; each row resets all the inputs it reads.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t->setActive(c.active);
        t->setApplicationState(c.lifecycle);
        t.notifier->front = c.front;
        t.notifier->shown.clear();
        t.link->push = c.push;
        t.link->isShown = c.shown;
        inTab.clear();
        // The row's name is the notice text, and is checked as the desktop body.
        t.link->agent->onNotice(QString::fromLatin1(c.name));
        EXPECT_EQ(inTab.size(), c.inTab ? 1 : 0);
        ASSERT_EQ(t.notifier->shown.size(), c.desktop ? 1u : 0u);
        if (c.desktop) {
            EXPECT_EQ(t.notifier->shown[0].title, QStringLiteral("box"));
            EXPECT_EQ(t.notifier->shown[0].body, QString::fromLatin1(c.name));
            // The desktop notice carries the host's fingerprint and the session id.
            EXPECT_EQ(t.notifier->shown[0].data,
                      nlohmann::ordered_json::parse(R"({"fp":"SHA256:key","session":"s-1"})"));
        }
    }
    t.link->isShown = true;
    // A new id from the agent is stored and saved.
    t.link->agent->onSessionId(QStringLiteral("s-2"));
    EXPECT_EQ(host->lastSessionId, QStringLiteral("s-2"));
    EXPECT_EQ(t.link->calls.count(QStringLiteral("persist")), 1);
}

// A command that stays in the foreground for at least 120000 ms is announced when the shell
// returns; one that ran 119999 ms is not.
TEST(TerminalController, ALongCommandThatFinishesIsADesktopNotice) {
    // The controller's clock reads this shared time point, which the test moves by hand.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    Tab t(makeHost(AuthMethod::password, SessionMode::agent),
          [now](Tab&, TerminalServices& s) { s.clock = [now] { return *now; }; });
    // The window is behind, so desktop notices are allowed.
    t.notifier->front = false;
    t->start();
    auto& foreground = t.link->agent->onForeground;
    struct Case {
        std::chrono::milliseconds ran;
        bool reported;
    };
    for (const Case& c : {Case{119999ms, false}, Case{120000ms, true}, Case{3h + 30s, true}}) {
        t.notifier->shown.clear();
        // make comes to the foreground, time passes, then the shell -bash returns.
        foreground(QStringLiteral("make"));
        *now += c.ran;
        foreground(QStringLiteral("-bash"));
        ASSERT_EQ(t.notifier->shown.size(), c.reported ? 1u : 0u) << c.ran.count();
    }
    // shown is cleared on each row, so this notice is from the 3 h 30 s run, shown without its
    // seconds.
    EXPECT_EQ(t.notifier->shown[0].body, QStringLiteral("done: make (3 h 0 min)"));
}

// KeepAwake is switched on by the first counted tab and off when the last counted tab goes.
TEST(TerminalController, KeepAwakeFollowsTheControllersThatCounted) {
    std::vector<bool> switched;
    auto keepAwake = std::make_shared<KeepAwake>([&](bool on) { switched.push_back(on); });
    auto tab = [&](bool settingOn) {
        auto t = std::make_unique<Tab>(makeHost(), [&](Tab& tab, TerminalServices& s) {
            s.keepAwake = keepAwake;
            // The setting as the controller starts; a tab counts only if the setting was on at
            // that point.
            tab.link->keepAwake = settingOn;
        });
        (*t)->start();
        return t;
    };
    auto one = tab(true);
    auto two = tab(true);
    // A tab opened while the setting is off never counts.
    auto three = tab(false);
    EXPECT_TRUE((*one)->counted());
    EXPECT_FALSE((*three)->counted());
    EXPECT_EQ(keepAwake->count(), 2);
    one.reset();
    EXPECT_EQ(keepAwake->count(), 1);
    // One counted tab remains, so nothing is switched off yet.
    EXPECT_EQ(switched, std::vector<bool>{true});
    three.reset();
    // Closing the tab that never counted changes nothing.
    EXPECT_EQ(switched, std::vector<bool>{true});
    two.reset();
    EXPECT_EQ(keepAwake->count(), 0);
    EXPECT_EQ(switched, (std::vector<bool>{true, false}));
}

TEST(TerminalController, LifecycleIsLoggedAndAResumeProbesTheLink) {
    Tab t(makeHost());
    t->start();
    ASSERT_TRUE(t.reaches(LinkState::connected));
    t->setApplicationState(Qt::ApplicationHidden);
    // Hiding does not probe the link.
    EXPECT_EQ(t.link->session()->probes, 0);
    t->setApplicationState(Qt::ApplicationActive);
    // Coming back to active probes once.
    EXPECT_EQ(t.link->session()->probes, 1);
    EXPECT_TRUE(t.wasLogged(QStringLiteral("lifecycle hidden")));
    EXPECT_TRUE(t.wasLogged(QStringLiteral("lifecycle resumed")));
    // The state a screen starts with is noted, not announced.
    t->setApplicationState(Qt::ApplicationInactive, false);
    EXPECT_FALSE(t.wasLogged(QStringLiteral("lifecycle inactive")));
}

TEST(TerminalController, OutputReachesTheTerminalAndKeysTheSession) {
    Tab t(makeHost());
    t->start();
    ASSERT_TRUE(t.reaches(LinkState::connected));
    int shown = 0;
    QObject::connect(t.c.get(), &TerminalController::outputShown, [&] { ++shown; });
    // A character cut in two chunks is whole on the screen.
    t.link->session()->say("caf\xc3");
    t.link->session()->say("\xa9 ok");
    EXPECT_TRUE(t.screen().contains(QStringLiteral("café ok"))) << t.screen().toStdString();
    // One outputShown per chunk.
    EXPECT_EQ(shown, 2);
    // A key bar key and a key the terminal model translates both reach the session's write.
    t->input().fixedKey(QStringLiteral("pipe"));
    t->terminal().sendKeyByName("up");
    EXPECT_EQ(t.link->session()->written, QByteArray("|\x1b[A"));
    // Once disposed nothing reaches the session.
    t->dispose();
    t->input().fixedKey(QStringLiteral("pipe"));
    // Nothing was added after dispose.
    EXPECT_EQ(t.link->session()->written, QByteArray("|\x1b[A"));
}

} // namespace
