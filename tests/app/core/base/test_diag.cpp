// The diagnostics log: its lines and ring of 3000, and shipping to "applog" over a fake remote command
// on virtual time.
#include "app/core/base/diag.h"
#include "app/core/base/diag_exec.h"
#include "app/core/device/device_key.h"
#include "app/core/device/device_key_load.h"
#include "app/core/secrets/secret_file_store.h"
#include "app/core/secrets/secret_select.h"
#include "app/core/session/agent_commands.h"

#include "platform/async/wake.h"
#include "tests/app/support/test_gate.h"
#include "tests/support/coro_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs a coroutine to completion through the shared test helper and returns its value.
template <typename T> T run(QCoro::Task<T> task) {
    return nuvrel::test::wait(std::move(task));
}

using nuvrel::test::Gate;

// Virtual time for the shipment: each limit asked for is a wake the test fires.
struct Limits {
    // Every limit duration Diag requested, in order; front() is checked to be 10 s.
    std::vector<std::chrono::milliseconds> asked;
    // One wake per requested limit; firing it makes that limit expire.
    std::vector<std::shared_ptr<nuvrel::async::Wake>> gates;
    // Hands Diag a deadline source that records each request and returns a deadline whose wake the
    // test fires at will.
    Diag::DeadlineSource source() {
        return [this](std::chrono::milliseconds ms) -> Deadline {
            asked.push_back(ms);
            auto limit = std::make_shared<nuvrel::async::Wake>();
            gates.push_back(limit);
            return [limit] { return limit; };
        };
    }
};

struct FakeExec;
// A remote command that records its input into the owning FakeExec and ends when that exec's end
// gate allows it.
struct FakeCommand final : RemoteCommand {
    FakeExec* exec;
    explicit FakeCommand(FakeExec* e) : exec(e) {}
    QCoro::Task<void> send(QByteArray input) override;
    QCoro::Task<std::optional<int>> finished() override;
    void abort() override;
};

// Stands in for the remote side: it records each started command line and can hold the start or
// the end on a gate, fail the start, or end with a chosen exit status or none.
struct FakeExec final : RemoteExec {
    QStringList commands;
    QList<QByteArray> inputs;
    Gate* startGate = nullptr; // the channel opens when it fires
    Gate* endGate = nullptr;   // the command ends when it fires
    bool startFails = false;
    std::optional<int> status = 0;
    int aborted = 0;

    QCoro::Task<std::unique_ptr<RemoteCommand>> start(QString command) override {
        commands << command;
        if (startGate) co_await startGate->wait();
        // Thrown after the command line is recorded, so the commands list still shows the attempt.
        if (startFails) throw std::runtime_error("channel open failed");
        co_return std::make_unique<FakeCommand>(this);
    }
};

QCoro::Task<void> FakeCommand::send(QByteArray input) {
    exec->inputs << input;
    co_return;
}
// Waits for endGate when one is set, then reports the configured status, which may be nullopt.
QCoro::Task<std::optional<int>> FakeCommand::finished() {
    if (exec->endGate) co_await exec->endGate->wait();
    co_return exec->status;
}
// Only counted: the outcome table checks that a command that never ends is aborted exactly once.
void FakeCommand::abort() {
    ++exec->aborted;
}

// A fixed clock, so every line's time stamp reads 09:05:07.042.
QTime fixedTime() {
    return QTime(9, 5, 7, 42);
}

TEST(Diag, LinesCarryTheTimeOfDayAndTheRingKeeps3000) {
    Diag diag(fixedTime);
    diag.add("app start");
    EXPECT_EQ(diag.lines(), QStringList{"09:05:07.042 app start"});
    // Together with "app start" this adds 3001 lines. The ring keeps 3000, so the first line goes,
    // "2" becomes the oldest, and dropped() is 1.
    for (int i = 2; i <= 3001; ++i)
        diag.add(QString::number(i));
    EXPECT_EQ(diag.lines().size(), 3000);
    EXPECT_EQ(diag.lines().first(), "09:05:07.042 2");
    EXPECT_EQ(diag.dropped(), 1);
    diag.device = "windows 10.0.22631";
    const QString dump = diag.dump();
    // The dump opens with a header of the device and the dropped count, then lists the lines
    // oldest first, one per line.
    EXPECT_TRUE(dump.startsWith("device: windows 10.0.22631, dropped: 1\n09:05:07.042 2\n"));
    EXPECT_TRUE(dump.endsWith("\n09:05:07.042 3001"));
}

enum class Outcome { exit0, exit1, exit127, noStatus, startFails, startTimesOut, endTimesOut };

TEST(DiagShip, OutcomeTable) {
    const struct {
        const char* name;
        Outcome outcome;
        Diag::ShipResult result;
    } cases[] = {
        {"exit 0", Outcome::exit0, Diag::ShipResult::shipped},
        {"exit 1", Outcome::exit1, Diag::ShipResult::failed},
        {"exit 127: no agent on the server", Outcome::exit127, Diag::ShipResult::agentMissing},
        {"no exit status", Outcome::noStatus, Diag::ShipResult::failed},
        {"start fails", Outcome::startFails, Diag::ShipResult::failed},
        {"start takes longer than 10 s", Outcome::startTimesOut, Diag::ShipResult::failed},
        {"command never ends", Outcome::endTimesOut, Diag::ShipResult::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Limits limits;
        Diag diag(fixedTime, limits.source());
        diag.device = "windows 11";
        diag.setShipping(true);
        diag.add("connect ok", "h");
        diag.add("typed 5 chars", "h");

        FakeExec exec;
        Gate start, end;
        // Exit 1, exit 127 and no status set the status; every other outcome ends with 0, so only
        // its gate or its start failure decides the result.
        exec.status = c.outcome == Outcome::exit1      ? std::optional<int>(1)
                      : c.outcome == Outcome::exit127  ? std::optional<int>(127)
                      : c.outcome == Outcome::noStatus ? std::nullopt
                                                       : std::optional<int>(0);
        exec.startFails = c.outcome == Outcome::startFails;
        // A gate left unfired until the limit expires models the time-out of that step.
        if (c.outcome == Outcome::startTimesOut) exec.startGate = &start;
        if (c.outcome == Outcome::endTimesOut) exec.endGate = &end;

        auto shipping = diag.ship(exec, agentApplogCommand(), "h");
        if (c.outcome == Outcome::startTimesOut || c.outcome == Outcome::endTimesOut) {
            // Still waiting on the gate, the shipment is unfinished and Diag reports itself busy
            // until the limit fires.
            EXPECT_FALSE(shipping.isReady());
            EXPECT_TRUE(diag.busy());
            // Fires the most recent limit, the one guarding the step that hangs.
            limits.gates.back()->fire();
        }
        EXPECT_EQ(run(std::move(shipping)), c.result);
        EXPECT_FALSE(diag.busy());
        EXPECT_EQ(exec.commands, QStringList{agentApplogCommand()});
        // A failed shipment marks neither of the two lines as shipped.
        EXPECT_EQ(diag.shipped(), c.result == Diag::ShipResult::shipped ? 2 : 0);
        // Only a command that never ends is aborted; a start that hangs never produced a command
        // to abort.
        EXPECT_EQ(exec.aborted, c.outcome == Outcome::endTimesOut ? 1 : 0);
        ASSERT_FALSE(limits.asked.empty());
        // In every case the first limit asked for is 10 s.
        EXPECT_EQ(limits.asked.front(), std::chrono::milliseconds(10000));

        // Whatever happened, the next attempt runs; lines not shipped go again.
        exec.startGate = nullptr;
        exec.endGate = nullptr;
        exec.startFails = false;
        exec.status = 0;
        // Releases any wait still held on this attempt's gates.
        start.fire();
        end.fire();
        run(diag.ship(exec, agentApplogCommand(), "h"));
        EXPECT_EQ(diag.shipped(), 2);
        // The retry sends both lines, each prefixed with the device in brackets and its time
        // stamp.
        EXPECT_EQ(exec.inputs.last(),
                  "[windows 11] 09:05:07.042 connect ok\n[windows 11] 09:05:07.042 typed 5 chars\n");
    }
}

TEST(DiagShip, NothingStartsWhenOffIdleOrBusy) {
    Diag diag(fixedTime);
    FakeExec exec;
    diag.add("line", "h");
    // Shipping is still off here, so no command starts; the count checked below is 1.
    run(diag.ship(exec, agentApplogCommand(), "h")); // shipping off
    diag.setShipping(true);
    Gate end;
    exec.endGate = &end;
    // Held on endGate, so this shipment stays in progress.
    auto first = diag.ship(exec, agentApplogCommand(), "h");
    // Busy: this call returns without starting a second command.
    run(diag.ship(exec, agentApplogCommand(), "h")); // busy: returns at once
    EXPECT_EQ(exec.commands.size(), 1);
    end.fire();
    run(std::move(first));
    // The first attempt already shipped the line, so nothing is left and no command starts.
    run(diag.ship(exec, agentApplogCommand(), "h")); // nothing new
    EXPECT_EQ(exec.commands.size(), 1);
}

// A line of a host's session goes to that host only; the application's own lines, which belong to no
// session, go nowhere, and a connection of no known host gets nothing.
TEST(DiagShip, EachServerIsSentOnlyItsOwnLines) {
    Diag diag(fixedTime);
    diag.device = "pc";
    diag.setShipping(true);
    diag.add("app start");
    diag.add("connect attempt=0", "host-a");
    diag.add("ssh connected via 10.0.0.2", "host-b");
    // Names host-b only in its text; with no host given, the line still goes nowhere.
    diag.add("web access: key not removed from host-b");
    diag.add("link closed", "host-a");
    FakeExec exec;
    EXPECT_EQ(run(diag.ship(exec, agentApplogCommand(), "host-a")), Diag::ShipResult::shipped);
    EXPECT_EQ(exec.inputs.last(), "[pc] 09:05:07.042 connect attempt=0\n[pc] 09:05:07.042 link closed\n");
    // host-a's lines are already shipped, so the result is nothing and no second command starts.
    EXPECT_EQ(run(diag.ship(exec, agentApplogCommand(), "host-a")), Diag::ShipResult::nothing);
    EXPECT_EQ(exec.commands.size(), 1);
    EXPECT_EQ(run(diag.ship(exec, agentApplogCommand(), "host-b")), Diag::ShipResult::shipped);
    EXPECT_EQ(exec.inputs.last(), "[pc] 09:05:07.042 ssh connected via 10.0.0.2\n");
    diag.add("connect attempt=1", "host-a");
    // No host is given, so nothing is sent even though host-a has a new line; the command count
    // stays at 2.
    EXPECT_EQ(run(diag.ship(exec, agentApplogCommand())), Diag::ShipResult::nothing);
    EXPECT_EQ(exec.commands.size(), 2);
    for (const QByteArray& sent : exec.inputs) {
        EXPECT_FALSE(sent.contains("app start"));
        EXPECT_FALSE(sent.contains("web access"));
    }
}

TEST(DiagShip, LinesDroppedDuringAShipmentAreAccountedFor) {
    Diag diag(fixedTime);
    diag.setShipping(true);
    FakeExec exec;
    // The 2990 lines are all shipped at once, leaving 10 free slots in the ring.
    for (int i = 0; i < 2990; ++i)
        diag.add("old " + QString::number(i), "h");
    run(diag.ship(exec, agentApplogCommand(), "h"));
    ASSERT_EQ(diag.shipped(), 2990);
    // The 10 mid lines fill the ring to 3000; only they are unshipped.
    for (int i = 0; i < 10; ++i)
        diag.add("mid " + QString::number(i), "h");

    Gate end;
    exec.endGate = &end;
    // Held open while it ships the 10 mid lines.
    auto shipping = diag.ship(exec, agentApplogCommand(), "h");
    for (int i = 0; i < 20; ++i)
        diag.add("new " + QString::number(i), "h"); // pushes 20 old lines out
    end.fire();
    run(std::move(shipping));
    EXPECT_EQ(diag.lines().size(), 3000);
    ASSERT_LT(diag.shipped(), 3000);
    // After the 20 pushes, old 0 to old 19 are gone. Old 20 to old 2989 (2970 lines) and the 10
    // mid lines count as shipped, 2980 in all, so index 2980 is the first new line.
    EXPECT_EQ(diag.lines()[diag.shipped()], "09:05:07.042 new 0");
    // The shipment carried exactly the 10 mid lines, one newline each.
    EXPECT_EQ(exec.inputs.last().count('\n'), 10);
}

TEST(DiagShip, ApplogRunsWithTheAgentPathPrefix) {
    EXPECT_EQ(agentApplogCommand(), "env PATH=\"$HOME/.local/bin:$PATH\" nuvrel-ssh applog");
    // Each argument is single-quoted for the remote shell; the apostrophe in the name becomes '\''
    // (close the quote, an escaped quote, reopen).
    EXPECT_EQ(agentDevicesAddCommand("ssh-ed25519 AAAA x", "Ola's PC", "windows"),
              "env PATH=\"$HOME/.local/bin:$PATH\" nuvrel-ssh devices add --json --key 'ssh-ed25519 AAAA x' "
              "--name 'Ola'\\''s PC' --platform 'windows'");
    // The semicolon stays inside the quotes, so the whole text is one argument to revoke.
    EXPECT_EQ(agentRevokeCommand("ab12; rm -rf ~"),
              "env PATH=\"$HOME/.local/bin:$PATH\" nuvrel-ssh revoke 'ab12; rm -rf ~'");
}

// A start-up's worth of secret handling leaves neither the password nor the device seed in the log.
TEST(DiagLog, NoSecretReachesTheLog) {
    // A password distinctive enough that any copy of it in the log would be found.
    const QString password = "Tr0ub4dor&3-correct-horse";
    QTemporaryDir dir;
    auto store = run(secretStore(dir.path(), nullptr));
    run(store->write("pw_0123456789abcdef", password));
    const auto key = run(loadDeviceKey(*store, nullptr));
    // The seed stored by loadDeviceKey, read back so the log can be searched for it.
    const QString seed = run(store->read("device_key_seed")).value();

    // A damaged file fails, loudly but without its content.
    QFile f(dir.filePath("secrets.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncated JSON that holds the password: the read must fail without quoting the file.
    f.write(("{\"pw_1\":\"" + password + "\"").toUtf8());
    f.close();
    try {
        run(store->read("pw_1"));
    } catch (const std::exception& e) {
        // The error text goes into the process-wide log, which the test then dumps.
        Diag::log(QStringLiteral("load failed: ") + QString::fromUtf8(e.what()));
    }

    const QString log = Diag::instance().dump();
    EXPECT_TRUE(log.contains("load failed: The secrets file")) << log.toStdString();
    EXPECT_FALSE(log.contains(password));
    EXPECT_FALSE(log.contains(seed));
    // Also checks the seed's hex form, decoded from its base64 text.
    EXPECT_FALSE(log.contains(QString::fromLatin1(QByteArray::fromBase64(seed.toLatin1()).toHex())));
}

} // namespace
