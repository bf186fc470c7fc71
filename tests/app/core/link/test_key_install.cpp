// Key installation against a real sshd: the script on a plain server and the stand-in agent's
// "devices add" and "revoke", each followed by a login with the offered key.
#include "app/core/hosts/host.h"
#include "app/core/link/key_install.h"
#include "platform/async/wake.h"
#include "tests/app/support/test_link_server.h"

#include <QDate>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace linktest;
using nuvrel::test::wait;

namespace {

// Each test here talks to the real sshd from the support code; when it is not running the test is
// skipped with its reason. SetUp also resets the home folder and opens one password session that
// every install and revoke in the test goes through.
class KeyInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP leaves client_ empty, yet TearDown still runs, which is why TearDown checks
        // client_ before closing it.
        if (!sshd().running()) GTEST_SKIP() << sshd().reason().toStdString();
        resetHome();
        client_ = passwordLogin();
    }
    void TearDown() override {
        // The close is awaited so the session is over before the next test resets the home folder
        // under it.
        if (client_) wait(client_->close());
    }

    // The session mode of this Host is what installDeviceKey looks at: plain hosts get the script,
    // agent hosts ask the agent first and fall back to the script when no agent answers.
    Host host(SessionMode mode) {
        Host h({sshd().address()}, QStringLiteral("server"), sshd().user());
        h.mode = mode;
        return h;
    }
    // The default name holds a single quote, so every install through this helper also exercises
    // the shell quoting checked in CommandLinesQuoteWhatCameFromOutside.
    KeyOffer offerFor(const KeyPair& key, const QString& name = QStringLiteral("Ola's PC")) {
        return KeyOffer{key.publicKeyLine(), name, QStringLiteral("windows")};
    }
    // The error text of an install, or "" when it went through.
    QString install(SessionMode mode, const KeyOffer& offer) {
        try {
            // outcome_ is written only on success; after a failure it keeps the previous value, so
            // tests read it only after an empty return.
            outcome_ = wait(installDeviceKey(*client_, host(mode), offer));
            return {};
        } catch (const InstallFailed& e) {
            return e.error();
        }
    }

    std::unique_ptr<SshClient> client_;
    // Meaningful only after install returned an empty string.
    KeyInstallOutcome outcome_ = KeyInstallOutcome::added;
};

// Relative to the home folder that readHome, writeHome and homeMode work in.
const QString keysFile = QStringLiteral(".ssh/authorized_keys");

// Every value from outside goes in single quotes, with an inner quote written as '\'' (close,
// escaped quote, reopen). The PATH prefix puts ~/.local/bin first so the agent is found there.
TEST(KeyInstallLines, CommandLinesQuoteWhatCameFromOutside) {
    const KeyOffer offer{QStringLiteral("ssh-ed25519 AAAA"), QStringLiteral("Ola's PC"),
                         QStringLiteral("windows")};
    const QString prefix = QStringLiteral("env PATH=\"$HOME/.local/bin:$PATH\" nuvrel-ssh");
    EXPECT_EQ(agentAddCommand(offer),
              prefix + QStringLiteral(" devices add --json --key 'ssh-ed25519 AAAA' --name "
                                      "'Ola'\\''s PC' --platform 'windows'"));
    // The web command fixes the platform to web and takes the expiry as a plain number; --view and
    // --confirm are optional, and stderr is merged with 2>&1.
    struct Case {
        bool view;
        QString confirm;
        QString tail;
    } cases[] = {
        {false, {}, QStringLiteral(" --platform web --expires 1700000000 2>&1")},
        {true, {}, QStringLiteral(" --platform web --expires 1700000000 --view 2>&1")},
        {true, QStringLiteral("box.c2VjcmV0"),
         QStringLiteral(" --platform web --expires 1700000000 --view --confirm "
                        "'box.c2VjcmV0' 2>&1")},
    };
    // All three cases share the prefix and the key and name part; only the tail differs.
    for (const Case& c : cases)
        EXPECT_EQ(webAddCommand(offer, 1700000000, c.confirm, c.view),
                  prefix +
                      QStringLiteral(" devices add --json --key 'ssh-ed25519 AAAA' --name 'Ola'\\''s PC'") +
                      c.tail);
}

// The tag is followed by eight lowercase hex characters. The name loses double quotes,
// backslashes, backticks and newlines. The platform keeps only lowercase letters and digits, so
// "Mac-OS 14" becomes "ac14", and "--" keeps nothing and becomes unknown.
TEST(KeyInstallLines, KeyLineCarriesTagNamePlatformAndDay) {
    struct Case {
        QString name, platform, expected;
    } cases[] = {
        {QStringLiteral("Ola's PC"), QStringLiteral("windows"),
         QStringLiteral(" name=\"Ola's PC\" platform=windows added=2026-03-04")},
        {QStringLiteral("a\"b\\c`d\ne"), QStringLiteral("Mac-OS 14"),
         QStringLiteral(" name=\"abcde\" platform=ac14 added=2026-03-04")},
        {QStringLiteral("x"), QStringLiteral("--"),
         QStringLiteral(" name=\"x\" platform=unknown added=2026-03-04")},
    };
    for (const Case& c : cases) {
        const QString line = deviceKeyLine(KeyOffer{QStringLiteral("ssh-ed25519 AAAA"), c.name, c.platform},
                                           QDate(2026, 3, 4));
        // anchoredPattern makes the whole line match. escape turns the expected tail into literal
        // text, so its quotes and dots are compared exactly.
        const QRegularExpression form(QRegularExpression::anchoredPattern(
            QStringLiteral("ssh-ed25519 AAAA nuvrel-ssh-device:[0-9a-f]{8}") +
            QRegularExpression::escape(c.expected)));
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    }
}

TEST_F(KeyInstall, ScriptAddsTheLineOnceAndLeavesOtherLinesAlone) {
    const KeyPair key = newKey();
    const QByteArray keyText = key.publicKeyLine().toUtf8();
    // A second, unrelated key with the comment "other", used to check that lines around the
    // offered key are left untouched.
    const QByteArray other = newKey().publicKeyLine().toUtf8() + " other\n";
    using O = KeyInstallOutcome;
    struct Case {
        const char* what;
        std::optional<QByteArray> before; // none: no ~/.ssh at all
        KeyInstallOutcome outcome;        // added: one line appended; otherwise the file stays as it was
        bool logsIn;
    } cases[] = {
        {"no ~/.ssh yet", std::nullopt, O::added, true},
        {"present with a comment", other + keyText + " laptop\n", O::present, true},
        {"present without a comment", other + keyText + "\n", O::present, true},
        {"present with CRLF", keyText + "\r\n", O::present, true},
        {"last line without a newline", other.chopped(1), O::added, true},
        {"commented out", "#" + keyText + " old\n# " + keyText + "\n", O::added, true},
        {"another key's comment holds it", other.chopped(1) + " " + keyText + "\n", O::added, true},
        // The server's limits on the key stay the only line for it.
        {"limited by restrict and command=", "restrict,command=\"true\" " + keyText + " forced\n",
         O::presentRestricted, true},
        {"limited by command= with blanks and quotes",
         other + "command=\"echo \\\"a b\\\" c\" " + keyText + "\n", O::presentRestricted, true},
        {"limited by from= elsewhere", "from=\"10.9.9.9,192.0.2.1\" " + keyText + " office\n" + other,
         O::presentRestricted, false},
        {"limited and also bare", "from=\"10.9.9.9\" " + keyText + "\n" + keyText + "\n", O::present, true},
    };
    // Each case starts from a fresh home folder, so no case sees a file another one left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetHome();
        // The file is written only when the case has one, with owner-only permissions.
        if (c.before) writeHome(keysFile, *c.before, 0600);
        // In every case the script itself succeeds; only the outcome and the file differ.
        EXPECT_EQ(install(SessionMode::plain, offerFor(key)), QString());
        EXPECT_EQ(int(outcome_), int(c.outcome));
        const QByteArray after = readHome(keysFile);
        // Every outcome other than added must leave the bytes exactly as they were, CRLF endings
        // and commented-out lines included.
        if (c.outcome != O::added) {
            EXPECT_EQ(after, *c.before);
        } else {
            // The old content must survive as a prefix. A missing final newline is added first, so
            // other.chopped(1) gets its '\n' back before the new line; with no ~/.ssh the prefix
            // is empty.
            QByteArray start = c.before.value_or(QByteArray());
            if (!start.isEmpty() && !start.endsWith('\n')) start += '\n';
            ASSERT_TRUE(after.startsWith(start)) << after.toStdString();
            // What follows the old content is exactly one newline-terminated line: the key, the
            // device tag, then name, platform and day.
            const QByteArray added = after.mid(start.size());
            EXPECT_TRUE(added.startsWith(keyText + " nuvrel-ssh-device:")) << added.toStdString();
            EXPECT_TRUE(added.contains(" name=\"Ola's PC\" platform=windows added=")) << added.toStdString();
            EXPECT_EQ(added.count('\n'), 1);
            EXPECT_TRUE(added.endsWith('\n'));
        }
        // When the script had to create ~/.ssh, it must make the folder 0700 and the file 0600.
        if (!c.before) {
            EXPECT_EQ(homeMode(QStringLiteral(".ssh")), 0700);
            EXPECT_EQ(homeMode(keysFile), 0600);
        }
        // The key is present in the from= case, but login fails because it only allows other
        // source addresses. Commented-out copies, or a copy inside another key's comment, do not
        // count as present, so those cases add a line and log in.
        EXPECT_EQ(keyLogsIn(key), c.logsIn);
    }
}

// A plain file named .ssh blocks the folder, so the script exits with 3 and the install reports
// that code.
TEST_F(KeyInstall, ScriptThatCannotMakeTheFileExitsThree) {
    const KeyPair key = newKey();
    writeHome(QStringLiteral(".ssh"), "a file where the folder should be");
    EXPECT_EQ(install(SessionMode::plain, offerFor(key)), QStringLiteral("authorized_keys: exit 3"));
    EXPECT_FALSE(keyLogsIn(key));
}

TEST_F(KeyInstall, KeyThatIsNotOneKeyIsRefusedBeforeAnythingRuns) {
    const KeyPair key = newKey();
    // Three refused forms: a second line after the key, an options prefix in front of it, and an
    // empty string.
    for (const QString& bad : {key.publicKeyLine() + QStringLiteral("\nssh-ed25519 AAAA"),
                               QStringLiteral("command=\"x\" ") + key.publicKeyLine(), QString()}) {
        EXPECT_EQ(install(SessionMode::plain, KeyOffer{bad, QStringLiteral("x"), QStringLiteral("windows")}),
                  QStringLiteral("the key is not an SSH public key"));
    }
    // No authorized_keys was written, so each refusal happened before the script touched the
    // server.
    EXPECT_TRUE(readHome(keysFile).isEmpty());
}

// The faults string picks how the test agent misbehaves. In every case the agent is called exactly
// once. devices-old makes the client fall back to the script, which is why only that case leaves a
// name= line in the file.
TEST_F(KeyInstall, AgentAnswersDecide) {
    struct Case {
        const char* faults;
        QString error; // "" for success
        bool throughScript;
        bool keyThere;
    } cases[] = {
        {"", {}, false, true},
        {"devices-log", {}, false, true},
        {"devices-refuse", QStringLiteral("not allowed by the stand-in"), false, false},
        {"devices-bare", QStringLiteral("agent refused"), false, false},
        {"devices-junk", QStringLiteral("the agent's answer is not JSON"), false, false},
        {"devices-exit5", QStringLiteral("agent: exit 5"), false, false},
        {"devices-old", {}, true, true},
        // The agent added it, but its answer never came through: reported as not added.
        {"devices-flood", QStringLiteral("the server's answer is over 1024 KiB"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        resetHome();
        installAgent(c.faults);
        const KeyPair key = newKey();
        EXPECT_EQ(install(SessionMode::agent, offerFor(key)), c.error);
        // agentCalls gives the argv each agent run received; the quoted name must arrive as one
        // raw argument, its quote intact.
        const std::vector<QStringList> calls = agentCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], (QStringList{"devices", "add", "--json", "--key", key.publicKeyLine(), "--name",
                                         "Ola's PC", "--platform", "windows"}));
        EXPECT_EQ(keyLogsIn(key), c.keyThere);
        // Only the script writes the name= field into authorized_keys, so its presence tells which
        // path added the key.
        EXPECT_EQ(readHome(keysFile).contains(" name=\"Ola's PC\""), c.throughScript);
    }
}

// SetUp reset the home and no agent is installed here, so the agent-mode host has to fall back to
// the script.
TEST_F(KeyInstall, AgentHostWithoutAgentGetsTheKeyThroughTheScript) {
    const KeyPair key = newKey();
    EXPECT_EQ(install(SessionMode::agent, offerFor(key)), QString());
    EXPECT_TRUE(readHome(keysFile).startsWith(key.publicKeyLine().toUtf8() + " nuvrel-ssh-device:"));
    EXPECT_TRUE(keyLogsIn(key));
}

// A browser key has no script fallback. A missing agent (shell exit 127) or one without the needed
// flags gets the update message. confirm-fail still adds the key but reports it as not confirmed.
TEST_F(KeyInstall, BrowserKeyThroughTheAgentOnly) {
    struct Case {
        const char* faults;
        QString confirm;
        QString error;
        bool confirmed;
    } cases[] = {
        {"", QStringLiteral("box.c2VjcmV0"), {}, true},
        {"", {}, {}, false},
        {"confirm-fail", QStringLiteral("box.c2VjcmV0"), {}, false},
        {"devices-noid", {}, QStringLiteral("agent refused"), false},
        {"devices-refuse", {}, QStringLiteral("not allowed by the stand-in"), false},
        {"devices-flags", {}, QStringLiteral("agent 0.1.27+ (nuvrel-ssh update)"), false},
        {"devices-old", {}, QStringLiteral("agent 0.1.27+ (nuvrel-ssh update)"), false},
        {"devices-exit5", {}, QStringLiteral("agent: exit 5"), false},
        {nullptr, {}, QStringLiteral("agent 0.1.27+ (nuvrel-ssh update)"), false}, // no agent: 127
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults ? c.faults : "no agent");
        resetHome();
        if (c.faults) installAgent(c.faults);
        const KeyPair key = newKey();
        try {
            // The last argument asks for --view. The expiry is passed on as a plain number.
            const WebKeyResult r = wait(installWebKey(*client_, offerFor(key, QStringLiteral("Firefox")),
                                                      1700000000, c.confirm, true));
            EXPECT_EQ(c.error, QString());
            // The device id returned is exactly eight lowercase hex characters, the form
            // revokeWebKey accepts.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A[0-9a-f]{8}\\z")).match(r.deviceId).hasMatch());
            EXPECT_EQ(r.confirmed, c.confirmed);
        } catch (const InstallFailed& e) {
            EXPECT_EQ(e.error(), c.error);
        }
        // Only for successful agent runs: --view is always sent, and --confirm only when a confirm
        // token was given.
        if (c.faults && c.error.isEmpty()) {
            const QStringList call = agentCalls().at(0);
            EXPECT_TRUE(call.contains("--view"));
            EXPECT_EQ(call.contains("--confirm"), !c.confirm.isEmpty());
        }
    }
}

TEST_F(KeyInstall, RevokeSendsOnlyPlainIds) {
    installAgent();
    const KeyPair key = newKey();
    const WebKeyResult added =
        wait(installWebKey(*client_, offerFor(key, QStringLiteral("Firefox")), 1700000000, {}, false));
    ASSERT_TRUE(keyLogsIn(key));
    // Thirty-three letters: too long to pass.
    const QString longId(33, QLatin1Char('a'));
    for (const QString& bad : {QString(), QStringLiteral("a/b"), QStringLiteral("a.b"),
                               QStringLiteral("A1B2"), QStringLiteral("a1b2; rm -rf ~"), longId})
        EXPECT_FALSE(wait(revokeWebKey(*client_, bad))) << bad.toStdString();
    // The call count proves that none of the refused ids reached the server.
    EXPECT_EQ(agentCalls().size(), 1u); // only the add
    EXPECT_TRUE(wait(revokeWebKey(*client_, added.deviceId)));
    const std::vector<QStringList> calls = agentCalls();
    ASSERT_EQ(calls.size(), 2u);
    // A valid id reaches the agent as its own argument after "revoke", and the key stops working.
    EXPECT_EQ(calls[1], (QStringList{"revoke", added.deviceId}));
    EXPECT_FALSE(keyLogsIn(key));
}

// A revoke the agent did not carry out must not pass for one that did: the key is still on the server.
TEST_F(KeyInstall, ARevokeTheAgentDidNotCarryOutFailsWithItsReason) {
    const struct {
        const char* faults;
        bool knownId;
        QString error;
    } cases[] = {
        {"", false, QStringLiteral("agent: exit 1")}, // an id the agent does not know
        {"revoke-exit5", true, QStringLiteral("agent: exit 5")},
        {"revoke-refuse", true, QStringLiteral("not allowed by the stand-in")},
        {"revoke-junk", true, QStringLiteral("the agent's answer is not JSON")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        resetHome();
        installAgent(c.faults);
        const KeyPair key = newKey();
        const WebKeyResult added =
            wait(installWebKey(*client_, offerFor(key, QStringLiteral("Firefox")), 1700000000, {}, false));
        // "00ff" has a valid form but was never issued, so the test agent exits with 1.
        const QString id = c.knownId ? added.deviceId : QStringLiteral("00ff");
        try {
            wait(revokeWebKey(*client_, id));
            ADD_FAILURE() << "the revoke passed";
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), c.error);
        }
        // In every case the revoke was really sent, and the key still logs in, so a failure here
        // is true.
        EXPECT_EQ(agentCalls().back(), (QStringList{"revoke", id}));
        EXPECT_TRUE(keyLogsIn(key));
    }
}

// Time that moves only when the test fires a wait.
struct ManualClock {
    // Each wait asked for, with its duration. The weak_ptr keeps the record from holding a Wake
    // alive after the code under test has dropped it; held then skips it.
    std::vector<std::pair<std::chrono::milliseconds, std::weak_ptr<nuvrel::async::Wake>>> armed;
    // Every request makes a fresh Wake that fires only when the test calls fire(). The lambda
    // captures this, so the ManualClock must outlive every use of the clock it hands out.
    nuvrel::async::Clock clock() {
        return [this](std::chrono::milliseconds d) {
            auto wake = std::make_shared<nuvrel::async::Wake>();
            armed.emplace_back(d, wake);
            return wake;
        };
    }
    // Returns the first wait armed for exactly d that is still held by the code under test, or
    // null.
    std::shared_ptr<nuvrel::async::Wake> held(std::chrono::milliseconds d) const {
        for (const auto& [after, wake] : armed)
            if (after == d)
                if (auto w = wake.lock()) return w;
        return nullptr;
    }
};

TEST_F(KeyInstall, OutputThatNeverEndsFailsAtTwentySeconds) {
    // devices-stall makes the agent start but never finish its output.
    installAgent("devices-stall");
    ManualClock clock;
    RemoteLimits limits;
    limits.clock = clock.clock();
    std::optional<QString> error;
    // error is left empty while the install runs, becomes "" on success and the error text on
    // failure, so the test can tell "still waiting" apart from each result.
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await installDeviceKey(*client_, host(SessionMode::agent), offerFor(newKey()), limits);
            error = QString();
        } catch (const InstallFailed& e) {
            error = e.error();
        }
    };
    // The returned task is kept alive here; it only progresses while qWaitFor spins the event
    // loop.
    auto task = runner();
    // The output wait is armed once the channel is open; only firing it ends the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.held(std::chrono::seconds(20)) != nullptr; }, 20000));
    EXPECT_FALSE(error);
    clock.held(std::chrono::seconds(20))->fire();
    ASSERT_TRUE(QTest::qWaitFor([&] { return error.has_value(); }, 5000));
    EXPECT_EQ(*error, QStringLiteral("no answer from the server within 20 s"));
    // The first wait armed asks for 15 s, before the 20 s output wait.
    EXPECT_EQ(clock.armed.at(0).first, std::chrono::seconds(15));
}

} // namespace
