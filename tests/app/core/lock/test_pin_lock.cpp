// The PIN lock: Argon2id against the argon2 command-line tool and fixed vectors made with it, the stored
// record, the lock-out table on a virtual clock (also across a restart on a real secrets file and across
// wall-clock jumps), wrong and right entries, change and removal, damaged records, a store that cannot
// write, and a diagnostics log without secrets.
#include "app/core/base/diag.h"
#include "app/core/lock/pin_lock.h"
#include "app/core/secrets/secret_file_store.h"
#include "app/core/secrets/secret_store.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"

#include "tests/app/support/test_pool_gate.h"
#include "tests/support/coro_wait.h"

#include <QByteArray>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

using json = nlohmann::ordered_json;
using std::chrono::milliseconds;
using std::chrono::seconds;

template <typename T> T run(QCoro::Task<T> task) {
    return nuvrel::test::wait(std::move(task));
}

// A cheap cost for the lock-out rules; the real cost is checked against the reference tool.
constexpr PinParams cheap{64, 1};

// A secret store in memory whose writes of chosen names can be made to fail.
class MemoryStore final : public SecretStore {
  public:
    std::map<QString, QString> values;
    QString failWritesOf;   // writes of this name fail
    QString failReadsOf;    // reads of this name fail, as a store that does not answer
    bool slowReads = false; // reads answer what was stored when asked, but in a later turn of the event loop
    int writes = 0;

    QCoro::Task<std::optional<QString>> read(QString name) override {
        if (name == failReadsOf) throw std::runtime_error("the credential service is not running");
        const auto it = values.find(name);
        std::optional<QString> value;
        if (it != values.end()) value = it->second;
        if (slowReads) co_await QCoro::sleepFor(milliseconds(0));
        co_return value;
    }
    QCoro::Task<void> write(QString name, QString value) override {
        if (name == failWritesOf) throw std::runtime_error("disk full");
        ++writes;
        values[name] = value;
        co_return;
    }
    QCoro::Task<void> remove(QString name) override {
        values.erase(name);
        co_return;
    }
};

// Wall and monotonic time that only the test moves.
struct VirtualClock {
    int64_t wall = 1'765'800'000'000; // Dec 2025
    int64_t mono = 42'000;
    PinLock::Clock clock() {
        return {[this] { return wall; }, [this] { return mono; }};
    }
    void pass(milliseconds d) {
        wall += d.count();
        mono += d.count();
    }
};

PinLock::SaltSource fixedSalt(QByteArray text) {
    return [text](size_t size) {
        EXPECT_EQ(size, size_t(text.size()));
        return SecureBytes(text.begin(), text.end());
    };
}

QString hexOf(const SecureBytes& b) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())).toHex());
}

json stored(const MemoryStore& s, const char* name) {
    const auto it = s.values.find(QString::fromLatin1(name));
    if (it == s.values.end()) return json();
    return json::parse(it->second.toStdString());
}

QString failsText(const MemoryStore& s) {
    const auto it = s.values.find(QString::fromLatin1(PinLock::failsName));
    return it == s.values.end() ? QString() : it->second;
}

void expectVerdict(const PinVerdict& v, PinCheck check, milliseconds wait) {
    EXPECT_EQ(int(v.check), int(check));
    EXPECT_EQ(v.wait.count(), wait.count());
}

// Hex of the Argon2id hash as the argon2 tool prints it (-r); empty when the tool is not installed.
QString argon2Tool(const QByteArray& secret, const QByteArray& salt, int64_t memoryKiB, int64_t passes) {
    const QString tool = QStandardPaths::findExecutable("argon2");
    if (tool.isEmpty()) return {};
    QProcess p;
    p.start(tool, {QString::fromLatin1(salt), "-id", "-t", QString::number(passes), "-k",
                   QString::number(memoryKiB), "-p", "1", "-l", "32", "-r"});
    if (!p.waitForStarted()) return {};
    p.write(secret);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromLatin1(p.readAllStandardOutput().trimmed());
}

// ---- Argon2id and the stored record ----

// Vectors made with the argon2 tool ("argon2 <salt> -id -t T -k M -p 1 -l 32"); the tool itself is asked
// again when it is installed, also for an entry no vector holds.
TEST(PinLockDerive, MatchesTheArgon2ReferenceTool) {
    const struct {
        const char* secret;
        QByteArray salt;
        PinParams params;
        const char* hex;
    } cases[] = {
        {"2468", "nuvrel-pin-salt!", PinLock::defaultParams,
         "5a00c9db23585a2dbeb24fc40ff13a13e6f9c137806d5ac2ea468fe9f8031a21"},
        {"zażółć gęślą",
         "0123456789abcdef",
         {1024, 1},
         "899a84979cb9d67d87581c743a7102def8ab30eac04a4b0710c4da87750adc83"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secret);
        nuvrel::test::PoolGate gate;
        auto task =
            PinLock::derive(QString::fromUtf8(c.secret), SecureBytes(c.salt.begin(), c.salt.end()), c.params);
        // The pool cannot start it while the gate is held: ready now means it ran on this thread.
        EXPECT_FALSE(task.isReady()) << "the hash must not run on the calling thread";
        gate.open();
        EXPECT_EQ(hexOf(run(std::move(task))), QString::fromLatin1(c.hex));
        const QString tool = argon2Tool(QByteArray(c.secret), c.salt, c.params.m, c.params.t);
        if (!tool.isEmpty()) {
            EXPECT_EQ(tool, QString::fromLatin1(c.hex));
        }
    }
    const QByteArray secret = "correct horse 7", salt = "0f1e2d3c4b5a6978";
    const QString tool = argon2Tool(secret, salt, 65536, 2);
    if (tool.isEmpty()) GTEST_SKIP() << "argon2 tool not installed; fixed vectors only";
    EXPECT_EQ(hexOf(run(PinLock::derive(QString::fromLatin1(secret), SecureBytes(salt.begin(), salt.end()),
                                        PinLock::defaultParams))),
              tool);
}

TEST(PinLockDerive, RefusesACostArgon2CannotRun) {
    for (PinParams p : {PinParams{4, 1}, PinParams{1024, 0}, PinParams{int64_t(1) << 40, 1}}) {
        SCOPED_TRACE(p.m);
        EXPECT_THROW(run(PinLock::derive("1234", SecureBytes(16, 1), p)), std::invalid_argument);
    }
}

TEST(PinLock, SetStoresTheArgon2idRecordAndForgetsFailures) {
    MemoryStore store;
    store.values[PinLock::failsName] = R"({"n":3})";
    PinLock lock(store, PinLock::defaultParams, {}, fixedSalt("nuvrel-pin-salt!"));
    run(lock.set("2468", true));
    // Salt and hash as the argon2 tool encodes them for the same entry (there in unpadded base64).
    EXPECT_EQ(store.values[PinLock::recordName],
              QString(R"({"v":1,"kdf":"argon2id","m":65536,"t":2,"salt":"bnV2cmVsLXBpbi1zYWx0IQ==",)"
                      R"("hash":"WgDJ2yNYWi2+sk/ED/E6E+b5wTeAbVrC6kaP6fgDGiE=","numeric":true})"));
    EXPECT_FALSE(store.values.count(PinLock::failsName));
    EXPECT_TRUE(run(lock.isNumeric()));
    expectVerdict(run(lock.verify("2469")), PinCheck::wrong, milliseconds(0));
    expectVerdict(run(lock.verify("2468")), PinCheck::ok, milliseconds(0));
    EXPECT_FALSE(store.values.count(PinLock::failsName));
}

TEST(PinLock, RandomSaltsDifferAndTheEntryNeverAppearsInTheRecord) {
    MemoryStore store;
    PinLock lock(store, cheap);
    run(lock.set("correct horse", false));
    const json first = stored(store, PinLock::recordName);
    run(lock.set("correct horse", false));
    const json second = stored(store, PinLock::recordName);
    EXPECT_NE(first["salt"], second["salt"]);
    EXPECT_NE(first["hash"], second["hash"]);
    EXPECT_EQ(second["m"], 64);
    EXPECT_EQ(second["t"], 1);
    EXPECT_EQ(second["numeric"], false);
    EXPECT_FALSE(store.values[PinLock::recordName].contains("correct horse"));
    EXPECT_FALSE(run(lock.isNumeric()));
}

// A record made elsewhere with another cost (here by the argon2 tool: -t 1 -k 1024) still verifies with
// its own cost, whatever the lock's own cost is.
TEST(PinLock, RecordWithAnotherCostVerifiesWithThatCost) {
    MemoryStore store;
    store.values[PinLock::recordName] =
        R"({"v":1,"kdf":"argon2id","m":1024,"t":1,"salt":"MDEyMzQ1Njc4OWFiY2RlZg==",)"
        R"("hash":"iZqEl5y51n2HWBx0OnEC3virMOrASksHEMTah3UK3IM=","numeric":false})";
    PinLock lock(store, PinLock::defaultParams);
    EXPECT_FALSE(run(lock.isNumeric()));
    expectVerdict(run(lock.verify(QString::fromUtf8("zażółć gęśla"))), PinCheck::wrong, milliseconds(0));
    EXPECT_EQ(stored(store, PinLock::failsName), json::parse(R"({"n":1})"));
    expectVerdict(run(lock.verify(QString::fromUtf8("zażółć gęślą"))), PinCheck::ok, milliseconds(0));
    EXPECT_FALSE(store.values.count(PinLock::failsName));
}

TEST(PinLock, ValidateAndSetRefuseShortOrNonDigitEntries) {
    const struct {
        const char* secret;
        bool numeric;
        const char* code; // nullptr: accepted
    } cases[] = {
        {"1234", true, nullptr},
        {"12345678", true, nullptr},
        {"123", true, "pinLength"},
        {"123456789", true, "pinLength"},
        {"12a4", true, "pinLength"},
        {"", true, "pinLength"},
        {"١٢٣٤", true, "pinLength"},
        {" 1234", true, "pinLength"},
        {"1234\n", true, "pinLength"},
        {"abcde", false, "passwordLength"},
        {"abcdef", false, nullptr},
        {"1234", false, "passwordLength"},
        {"żółć😀", false, "passwordLength"},
        {"żółć😀😀", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secret);
        const auto code = PinLock::validate(QString::fromUtf8(c.secret), c.numeric);
        EXPECT_EQ(code, c.code ? std::optional<QString>(QString::fromLatin1(c.code)) : std::nullopt);
        if (!c.code) continue;
        MemoryStore store;
        PinLock lock(store, cheap);
        try {
            run(lock.set(QString::fromUtf8(c.secret), c.numeric));
            ADD_FAILURE() << "set accepted it";
        } catch (const PinInvalid& e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(c.code));
        }
        EXPECT_TRUE(store.values.empty());
    }
}

// ---- Lock-out ----

TEST(PinLock, DelayTable) {
    const std::pair<int64_t, int64_t> table[] = {
        {-1, 0},  {0, 0},    {1, 0},     {4, 0},     {5, 30},    {6, 60},      {7, 120},         {8, 240},
        {9, 480}, {10, 960}, {11, 1920}, {12, 3600}, {13, 3600}, {1000, 3600}, {INT64_MAX, 3600}};
    for (const auto& [n, s] : table) {
        SCOPED_TRACE(n);
        EXPECT_EQ(PinLock::delayAfter(n), milliseconds(seconds(s)));
    }
}

// Every wrong entry from the first to the fourteenth, each after the previous lock-out has run out: its
// verdict and the record it leaves. Then an entry during a lock-out, the right one, and the count anew.
TEST(PinLock, LockOutTableOnAVirtualClock) {
    MemoryStore store;
    VirtualClock t;
    PinLock lock(store, cheap, t.clock());
    run(lock.set("2468", true));
    for (int n = 1; n <= 14; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(run(lock.waitLeft()), milliseconds(0));
        const milliseconds delay = PinLock::delayAfter(n);
        expectVerdict(run(lock.verify("1357")), PinCheck::wrong, delay);
        json want = {{"n", n}};
        if (delay > milliseconds(0)) want["until"] = t.wall + delay.count();
        EXPECT_EQ(stored(store, PinLock::failsName), want);
        EXPECT_EQ(run(lock.waitLeft()), delay);
        t.pass(delay);
    }
    // Waiting a lock-out out does not lower the count: the next wrong entry locks for an hour again.
    expectVerdict(run(lock.verify("1111")), PinCheck::wrong, seconds(3600));

    // During the lock-out even the right entry only hears how long is left, and nothing changes.
    t.pass(seconds(1000));
    const QString before = failsText(store);
    const int writes = store.writes;
    expectVerdict(run(lock.verify("2468")), PinCheck::wait, seconds(2600));
    expectVerdict(run(lock.verify("0000")), PinCheck::wait, seconds(2600));
    EXPECT_EQ(failsText(store), before);
    EXPECT_EQ(store.writes, writes);

    t.pass(seconds(2600));
    expectVerdict(run(lock.verify("2468")), PinCheck::ok, milliseconds(0));
    EXPECT_FALSE(store.values.count(PinLock::failsName));
    for (int n = 1; n <= 4; ++n)
        expectVerdict(run(lock.verify("1357")), PinCheck::wrong, milliseconds(0));
    expectVerdict(run(lock.verify("1357")), PinCheck::wrong, seconds(30));
}

TEST(PinLock, RestartDuringALockOutKeepsItOnARealSecretsFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("secrets.json");
    VirtualClock t;
    {
        FileSecretStore store(file);
        PinLock lock(store, cheap, t.clock());
        run(lock.set("24680", true));
        for (int n = 1; n <= 5; ++n)
            run(lock.verify("13579"));
    }
    t.pass(seconds(10));
    t.mono = 7; // a new process: its monotonic clock starts anew
    {
        FileSecretStore store(file);
        PinLock lock(store, cheap, t.clock());
        EXPECT_EQ(run(lock.waitLeft()), seconds(20));
        expectVerdict(run(lock.verify("24680")), PinCheck::wait, seconds(20));
    }
    t.pass(seconds(20));
    t.mono = 3;
    FileSecretStore store(file);
    PinLock lock(store, cheap, t.clock());
    expectVerdict(run(lock.verify("11111")), PinCheck::wrong, seconds(60)); // the sixth
    t.pass(seconds(60));
    expectVerdict(run(lock.verify("24680")), PinCheck::ok, milliseconds(0));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const json secrets = json::parse(f.readAll().toStdString());
    EXPECT_TRUE(secrets.contains(PinLock::recordName));
    EXPECT_FALSE(secrets.contains(PinLock::failsName));
}

// The stored end of a lock-out is wall time; a jump of the wall clock must neither lengthen a lock-out
// beyond its length nor end it early in the same run, and never lower the count.
TEST(PinLock, WallClockJumpsNeitherEndNorStretchALockOut) {
    MemoryStore store;
    VirtualClock t;
    PinLock lock(store, cheap, t.clock());
    run(lock.set("2468", true));
    for (int n = 1; n <= 5; ++n)
        run(lock.verify("1357"));
    t.pass(seconds(10));

    t.wall += int64_t(24) * 3600 * 1000; // a day forward: 20 s still left in this run
    EXPECT_EQ(run(lock.waitLeft()), seconds(20));
    expectVerdict(run(lock.verify("2468")), PinCheck::wait, seconds(20));
    t.wall -= int64_t(48) * 3600 * 1000; // then a day back: still 20 s, not a day
    EXPECT_EQ(run(lock.waitLeft()), seconds(20));

    {
        // A restart while the clock is a day behind: one lock-out length at most, then it counts down.
        t.mono = 0;
        PinLock restarted(store, cheap, t.clock());
        EXPECT_EQ(run(restarted.waitLeft()), seconds(30));
        t.pass(seconds(30));
        EXPECT_EQ(run(restarted.waitLeft()), milliseconds(0));
        expectVerdict(run(restarted.verify("1357")), PinCheck::wrong, seconds(60)); // the count went on
    }
    // A clock before the epoch is just another time.
    t.wall = -5000;
    PinLock early(store, cheap, t.clock());
    EXPECT_EQ(run(early.waitLeft()), seconds(60));
    t.pass(seconds(60));
    expectVerdict(run(early.verify("1357")), PinCheck::wrong, seconds(120));
    EXPECT_EQ(stored(store, PinLock::failsName), json({{"n", 7}, {"until", t.wall + 120000}}));
}

// Two entries submitted together are both counted.
TEST(PinLock, OverlappingEntriesAreEachCounted) {
    MemoryStore store;
    PinLock lock(store, cheap);
    run(lock.set("2468", true));
    store.slowReads = true;
    auto a = lock.verify("1111");
    auto b = lock.verify("2222");
    expectVerdict(run(std::move(a)), PinCheck::wrong, milliseconds(0));
    expectVerdict(run(std::move(b)), PinCheck::wrong, milliseconds(0));
    EXPECT_EQ(stored(store, PinLock::failsName), json({{"n", 2}}));
}

// A store that cannot write the failure record must not turn into unlimited free guesses: the entry is
// refused before it is checked, the right one as well.
TEST(PinLock, FailedCountWriteRefusesEntriesUnchecked) {
    MemoryStore store;
    VirtualClock t;
    PinLock lock(store, cheap, t.clock());
    run(lock.set("2468", true));
    for (int n = 1; n <= 4; ++n)
        run(lock.verify("1357"));
    store.failWritesOf = PinLock::failsName;
    for (int i = 0; i < 10; ++i)
        EXPECT_THROW(run(lock.verify("1357")), std::runtime_error);
    EXPECT_THROW(run(lock.verify("2468")), std::runtime_error);
    EXPECT_EQ(stored(store, PinLock::failsName), json({{"n", 4}}));
    store.failWritesOf.clear();
    expectVerdict(run(lock.verify("1357")), PinCheck::wrong, seconds(30)); // the fifth counted entry
}

// ---- Change, removal, damage ----

TEST(PinLock, ChangeAndRemove) {
    MemoryStore store;
    VirtualClock t;
    PinLock lock(store, cheap, t.clock());
    EXPECT_THROW(run(lock.verify("1234")), AppError) << "no record is not a wrong entry";
    EXPECT_TRUE(store.values.empty()) << "no record: nothing is counted";
    EXPECT_TRUE(run(lock.isNumeric()));

    run(lock.set("1234", true));
    for (int n = 1; n <= 5; ++n)
        run(lock.verify("9999"));
    run(lock.set("open sesame", false)); // a change forgets the lock-out
    EXPECT_FALSE(store.values.count(PinLock::failsName));
    EXPECT_EQ(run(lock.waitLeft()), milliseconds(0));
    EXPECT_FALSE(run(lock.isNumeric()));
    expectVerdict(run(lock.verify("1234")), PinCheck::wrong, milliseconds(0));
    expectVerdict(run(lock.verify("open sesame")), PinCheck::ok, milliseconds(0));

    run(lock.verify("wrong one"));
    run(lock.clear());
    EXPECT_TRUE(store.values.empty());
    EXPECT_TRUE(run(lock.isNumeric()));
    EXPECT_THROW(run(lock.verify("open sesame")), AppError);
    EXPECT_TRUE(store.values.empty());
}

// A record that is there but cannot be checked fails with PinRecordDamaged naming the field: never a
// verdict that unlocks, nothing counted, no value in the text. A record that is not a JSON object at all
// is damaged as a whole: never told as a wrong entry, nothing counted.
TEST(PinLock, DamagedRecordFailsClearlyWithoutUnlocking) {
    MemoryStore probe;
    PinLock maker(probe, cheap, {}, fixedSalt("0123456789abcdef"));
    run(maker.set("2468", true));
    const json good = stored(probe, PinLock::recordName);

    const struct {
        const char* name;
        const char* key;
        json value;
    } cases[] = {
        {"cost as text", "m", "64"},
        {"cost as fraction", "m", 64.0},
        {"cost below Argon2's floor", "m", 4},
        {"cost of a terabyte", "m", int64_t(1) << 30},
        {"no passes", "t", 0},
        {"passes as text", "t", "1"},
        {"salt not base64", "salt", "not base64!"},
        {"salt too short", "salt", "AAAA"},
        {"hash not base64", "hash", "%%%"},
        {"hash of 31 bytes", "hash", QByteArray(31, 'h').toBase64().toStdString()},
        {"hash missing", "hash", nullptr},
        {"other KDF", "kdf", "argon2i"},
        {"other version", "v", 2},
    };
    const AppLocalizations& en = lookupAppLocalizations("en");
    const AppLocalizations& pl = lookupAppLocalizations("pl");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json record = good;
        if (c.value.is_null())
            record.erase(c.key);
        else
            record[c.key] = c.value;
        MemoryStore store;
        store.values[PinLock::recordName] = QString::fromStdString(record.dump());
        store.values[PinLock::failsName] = R"({"n":2})";
        PinLock lock(store, cheap);
        try {
            run(lock.verify("2468"));
            ADD_FAILURE() << "a verdict from a damaged record";
        } catch (const PinRecordDamaged& e) {
            EXPECT_EQ(e.field(), QString::fromLatin1(c.key));
            EXPECT_EQ(e.text(), QStringLiteral("The stored app PIN is damaged (%1)").arg(c.key));
            EXPECT_EQ(describeError(en, e),
                      QStringLiteral("The stored app PIN is damaged and cannot be checked."));
            EXPECT_EQ(describeError(pl, e),
                      QString::fromUtf8("Zapisany PIN aplikacji jest uszkodzony i nie można go sprawdzić."));
        }
        EXPECT_EQ(failsText(store), QString(R"({"n":2})"));
    }

    for (const char* raw : {"not json", "[1,2]", "\"2468\"", ""}) {
        SCOPED_TRACE(raw);
        MemoryStore store;
        store.values[PinLock::recordName] = QString::fromLatin1(raw);
        PinLock lock(store, cheap);
        try {
            run(lock.verify("2468"));
            ADD_FAILURE() << "a verdict from a record that is not an object";
        } catch (const PinRecordDamaged& e) {
            EXPECT_EQ(e.field(), QStringLiteral("record"));
        }
        EXPECT_EQ(store.values.size(), size_t(1));
        EXPECT_TRUE(run(lock.isNumeric()));
    }
}

// A record the store cannot give (it does not answer) or does not hold is told as such in the user's
// language, never as a wrong entry, and the entry is not counted.
TEST(PinLock, RecordThatCannotBeReadIsToldAsSuchAndCountsNothing) {
    const AppLocalizations& en = lookupAppLocalizations("en");
    const AppLocalizations& pl = lookupAppLocalizations("pl");
    const struct {
        const char* name;
        bool storeFails;
        const char* english;
        const char* polish;
    } cases[] = {
        {"store does not answer", true,
         "The app PIN cannot be read (the credential service is not running). Nothing was counted; try "
         "again.",
         "Nie można odczytać PIN-u aplikacji (the credential service is not running). Próby nie policzono; "
         "spróbuj ponownie."},
        {"no record in the store", false, "No app PIN is stored, so none can be checked.",
         "Nie zapisano PIN-u aplikacji, więc nie można go sprawdzić."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStore store;
        PinLock maker(store, cheap);
        if (c.storeFails) {
            run(maker.set("2468", true));
            store.failReadsOf = QString::fromLatin1(PinLock::recordName);
        }
        store.values[PinLock::failsName] = R"({"n":3})";
        PinLock lock(store, cheap);
        try {
            run(lock.verify("2468"));
            ADD_FAILURE() << "a verdict without a record";
        } catch (const std::exception& e) {
            EXPECT_EQ(describeError(en, e), QString::fromUtf8(c.english));
            EXPECT_EQ(describeError(pl, e), QString::fromUtf8(c.polish));
        }
        EXPECT_EQ(failsText(store), QString(R"({"n":3})")) << "no attempt counted";
    }
}

// How a failure record is read, seen through the next wrong entry.
TEST(PinLock, FailureRecordThatCannotBeReadCountsAsLittleAsPossible) {
    const struct {
        const char* raw;
        int64_t next; // n after one more wrong entry
    } cases[] = {
        {"garbage", 1},
        {"[3]", 1},
        {R"({"n":"7"})", 1},
        {R"({"n":-3})", 1},
        {R"({})", 1},
        {R"({"n":3})", 4},
        // An unusable end keeps the count.
        {R"({"n":7,"until":"soon"})", 8},
        {R"({"n":7,"until":1e300})", 8},
        {R"({"n":7,"until":18446744073709551615})", 8},
        {R"({"n":1e30})", 1},
        {R"({"n":18446744073709551615})", 1'000'000'001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        MemoryStore store;
        VirtualClock t;
        PinLock lock(store, cheap, t.clock());
        run(lock.set("2468", true));
        store.values[PinLock::failsName] = QString::fromLatin1(c.raw);
        expectVerdict(run(lock.verify("1357")), PinCheck::wrong, PinLock::delayAfter(c.next));
        EXPECT_EQ(stored(store, PinLock::failsName)["n"], c.next);
    }
}

// ---- Diagnostics ----

TEST(PinLock, DiagnosticsLogHoldsNoSecret) {
    Diag& diag = Diag::instance();
    const int before = int(diag.lines().size());
    MemoryStore store;
    VirtualClock t;
    PinLock lock(store, cheap, t.clock());
    run(lock.set("739146", true));
    const json record = stored(store, PinLock::recordName);
    for (int n = 1; n <= 5; ++n)
        run(lock.verify("815204"));
    t.pass(seconds(30));
    run(lock.verify("739146"));
    run(lock.set("tr0ub4dor&3", false));
    store.values[PinLock::recordName] =
        R"({"v":1,"kdf":"argon2id","m":64,"t":1,"salt":"c2VjcmV0LXNhbHQ=","hash":"x"})";
    EXPECT_THROW(run(lock.verify("tr0ub4dor&3")), PinRecordDamaged);
    run(lock.clear());

    QStringList lines = diag.lines().mid(before);
    ASSERT_FALSE(lines.isEmpty());
    const QString all = lines.join('\n');
    for (const QString& secret :
         {QStringLiteral("739146"), QStringLiteral("815204"), QStringLiteral("tr0ub4dor"),
          QString::fromStdString(record["salt"].get<std::string>()),
          QString::fromStdString(record["hash"].get<std::string>()), QStringLiteral("c2VjcmV0LXNhbHQ")})
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString() << " in:\n" << all.toStdString();
    EXPECT_TRUE(all.contains("locked for 30 s")) << all.toStdString();
    EXPECT_TRUE(all.contains("stored record damaged (hash)")) << all.toStdString();
}

} // namespace
