// The secret stores: the file store on the real file system, the secure store's parts over a fake
// credential storage that refuses values above 2,560 bytes, and the start-up choice between them.
#include "app/core/base/diag.h"
#include "app/core/secrets/secret_errors.h"
#include "app/core/secrets/secret_file_store.h"
#include "app/core/secrets/secret_secure_store.h"
#include "app/core/secrets/secret_select.h"
#include "platform/plugins/secure_storage.h"

#include "platform/async/wake.h"
#include "tests/app/support/test_gate.h"
#include "tests/support/coro_wait.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

template <typename T> T run(QCoro::Task<T> task) {
    return nuvrel::test::wait(std::move(task));
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 07777;
}

using nuvrel::test::Gate;

// The platform's credential storage as Windows behaves: values above 2,560 bytes are refused.
class FakeStorage final : public nuvrel::plugins::SecureStorage {
  public:
    std::map<QString, QString> values;
    Gate* gate = nullptr;   // when set, every operation waits for it
    bool failReads = false; // every read fails
    int writesLeft = -1;    // writes that succeed before the storage starts failing; -1: all succeed
    int reads = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (gate) co_await gate->wait();
        ++reads;
        if (failReads) throw nuvrel::plugins::SecureStorageError("the credential service is not running");
        const auto it = values.find(key);
        if (it == values.end()) co_return std::nullopt;
        // A copy: QCoro moves from whatever co_return names, even a reference.
        std::optional<QString> value = it->second;
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        if (gate) co_await gate->wait();
        if (writesLeft == 0) throw nuvrel::plugins::SecureStorageError("write refused");
        if (writesLeft > 0) --writesLeft;
        if (value.toUtf8().size() > 2560) throw nuvrel::plugins::SecureStorageError("value too large");
        values[key] = value;
    }
    QCoro::Task<void> remove(QString key) override {
        if (gate) co_await gate->wait();
        values.erase(key);
    }
};

// ---- File store ----

TEST(FileSecretStore, RoundTripIsOwnerOnlyCompactJsonAndRemovesCleanly) {
    QTemporaryDir dir;
    const QString file = dir.filePath("secrets.json");
    FileSecretStore store(file);
    EXPECT_EQ(run(store.read("pw_1")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(file)) << "reading creates nothing";

    run(store.write("pw_1", "hunter2"));
    run(store.write("device_key_seed", QString::fromUtf8("zażółć")));
    EXPECT_EQ(run(store.read("pw_1")), QString("hunter2"));
    EXPECT_EQ(run(store.read("device_key_seed")), QString::fromUtf8("zażółć"));
    EXPECT_EQ(readAll(file), QByteArray(R"({"pw_1":"hunter2","device_key_seed":"zażółć"})"));
    EXPECT_EQ(modeOf(file), mode_t(0600));

    run(store.write("pw_1", "changed"));
    run(store.remove("device_key_seed"));
    EXPECT_EQ(readAll(file), QByteArray(R"({"pw_1":"changed"})"));

    // Removing a name that is not there changes nothing, not even the file's time.
    const auto before = QFileInfo(file).lastModified();
    const auto inodeBefore = QFileInfo(file).fileTime(QFileDevice::FileMetadataChangeTime);
    run(store.remove("nothing"));
    EXPECT_EQ(readAll(file), QByteArray(R"({"pw_1":"changed"})"));
    EXPECT_EQ(QFileInfo(file).lastModified(), before);
    EXPECT_EQ(QFileInfo(file).fileTime(QFileDevice::FileMetadataChangeTime), inodeBefore);
    EXPECT_EQ(entries(dir.path()), QStringList{"secrets.json"});
}

TEST(FileSecretStore, ReadIssuedRightAfterAWriteAnswersTheNewValue) {
    QTemporaryDir dir;
    FileSecretStore store(dir.filePath("secrets.json"));
    run(store.write("a", "old"));
    auto write = store.write("a", "new");
    auto read = store.read("a");
    EXPECT_EQ(run(std::move(read)), QString("new"));
    run(std::move(write));
}

TEST(FileSecretStore, WiderModeOfAnOlderFileIsNarrowed) {
    QTemporaryDir dir;
    const QString file = dir.filePath("secrets.json");
    writeRaw(file, R"({"a":"1"})");
    ::chmod(QFile::encodeName(file).constData(), 0644);
    FileSecretStore store(file);
    EXPECT_EQ(run(store.read("a")), QString("1"));
    EXPECT_EQ(modeOf(file), mode_t(0600));
    run(store.write("b", "2"));
    EXPECT_EQ(modeOf(file), mode_t(0600));
}

// A file that exists but cannot be used fails every operation loudly and stays exactly as it was: the
// next change must not rewrite it without the other secrets.
TEST(FileSecretStore, UnusableFileFailsLoudlyAndIsKept) {
    const struct {
        const char* name;
        QByteArray bytes; // null: a folder in the file's place
        SecretFileError::Problem problem;
    } cases[] = {
        {"folder in its place", {}, SecretFileError::Problem::unreadable},
        // Every write leaves a whole object, so an empty file has lost what it held.
        {"empty", "", SecretFileError::Problem::damaged},
        {"not JSON", "{\"pw_1\":\"hunter2\"", SecretFileError::Problem::damaged},
        {"a list", "[\"hunter2\"]", SecretFileError::Problem::damaged},
        {"a number as value", "{\"pw_1\":\"hunter2\",\"n\":1}", SecretFileError::Problem::damaged},
        {"bad UTF-8", "{\"pw_1\":\"\xff\xfe\"}", SecretFileError::Problem::damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("secrets.json");
        if (c.bytes.isNull())
            ASSERT_TRUE(QDir().mkpath(file));
        else
            writeRaw(file, c.bytes);
        FileSecretStore store(file);
        for (int op = 0; op < 3; ++op) {
            try {
                if (op == 0) run(store.read("pw_1"));
                if (op == 1) run(store.write("device_key_seed", "new-seed"));
                if (op == 2) run(store.remove("pw_1"));
                ADD_FAILURE() << "operation " << op << " did not fail";
            } catch (const SecretFileError& e) {
                EXPECT_EQ(e.problem(), c.problem);
                EXPECT_EQ(e.path(), file);
                EXPECT_FALSE(e.text().contains("hunter2")) << "no secret in the error";
            }
        }
        if (c.bytes.isNull()) {
            EXPECT_TRUE(QFileInfo(file).isDir());
        } else {
            EXPECT_EQ(readAll(file), c.bytes);
        }
        EXPECT_EQ(entries(dir.path()), QStringList{"secrets.json"});
    }
}

// A write that fails part-way (the file-size limit cuts it off after the temporary file was made)
// leaves the old file and no temporary copy of the secrets; the next write works.
TEST(FileSecretStore, FailedWriteLeavesOldFileAndNoTemporaryCopy) {
    QTemporaryDir dir;
    const QString file = dir.filePath("secrets.json");
    FileSecretStore store(file, [] { return 0xc0ffeeu; });
    run(store.write("pw_1", "hunter2"));
    const QByteArray old = readAll(file);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(run(store.write("ikey_1", QString(4000, 'k'))), SecretFileError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(entries(dir.path()), QStringList{"secrets.json"});

    // A temporary name already taken (here by a folder) fails the write before anything is written.
    ASSERT_TRUE(QDir().mkpath(file + ".c0ffee.tmp"));
    EXPECT_THROW(run(store.write("ikey_1", "k")), SecretFileError);
    EXPECT_EQ(readAll(file), old);
    QDir().rmdir(file + ".c0ffee.tmp");

    run(store.write("ikey_1", "k"));
    EXPECT_EQ(readAll(file), QByteArray(R"({"pw_1":"hunter2","ikey_1":"k"})"));
    EXPECT_EQ(entries(dir.path()), QStringList{"secrets.json"});
}

// ---- Secure store ----

TEST(SecureSecretStore, LongValuesGoInPartsThatCallersNeverSee) {
    const QString ascii2560(2560, 'a');
    const QString multiByte = "a" + QString(1280, QChar(0x017C)); // 2,561 bytes: byte 2,560 is inside a "ż"
    const struct {
        const char* name;
        QString value;
        size_t storedNames;
    } cases[] = {
        {"empty", "", 1},
        {"short", "hunter2", 1},
        {"exactly the limit", ascii2560, 1},
        {"one byte over", ascii2560 + "b", 3},
        {"two-byte characters over the limit", multiByte, 3},
        {"large RSA key", QString(10000, 'r'), 5},
        {"short value that looks like a header", QString(QChar(0x01)) + "parts:0:1:0123456789abcdef", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStorage storage;
        SecureSecretStore store(&storage);
        run(store.write("ikey_1", c.value));
        EXPECT_EQ(storage.values.size(), c.storedNames);
        EXPECT_EQ(run(store.read("ikey_1")), c.value);
        run(store.remove("ikey_1"));
        EXPECT_TRUE(storage.values.empty());
        EXPECT_EQ(run(store.read("ikey_1")), std::nullopt);
    }
}

TEST(SecureSecretStore, ReplacingAValueLeavesNoStaleParts) {
    FakeStorage storage;
    SecureSecretStore store(&storage);
    const QString big(9000, 'x'), bigger(12000, 'y'), smaller(3000, 'z');
    for (const QString& v : {big, bigger, smaller, QString("short"), big}) {
        run(store.write("web_grants", v));
        EXPECT_EQ(run(store.read("web_grants")), v);
        const size_t parts = v.size() <= 2560 ? 0 : (v.size() + 2559) / 2560;
        EXPECT_EQ(storage.values.size(), 1 + parts);
    }
    run(store.write("other", "kept"));
    run(store.remove("web_grants"));
    EXPECT_EQ(storage.values.size(), 1u);
    EXPECT_EQ(run(store.read("other")), QString("kept"));
}

TEST(SecureSecretStore, WriteCutShortKeepsTheOldValueAndTheNextWriteCleansUp) {
    FakeStorage storage;
    SecureSecretStore store(&storage);
    const QString old(6000, 'o'), next(8000, 'n');
    run(store.write("ikey_1", old));
    storage.writesLeft = 2; // two of the four new parts, then the storage fails
    EXPECT_THROW(run(store.write("ikey_1", next)), nuvrel::plugins::SecureStorageError);
    EXPECT_EQ(run(store.read("ikey_1")), old);
    storage.writesLeft = -1;
    run(store.write("ikey_1", "small"));
    EXPECT_EQ(run(store.read("ikey_1")), QString("small"));
    EXPECT_EQ(storage.values.size(), 1u) << "the parts of both attempts are gone";
}

TEST(SecureSecretStore, MissingOrForeignPartIsDamageNotAWrongValue) {
    FakeStorage storage;
    SecureSecretStore store(&storage);
    run(store.write("ikey_1", QString(6000, 'a')));
    auto part = std::find_if(storage.values.begin(), storage.values.end(),
                             [](const auto& kv) { return kv.first.endsWith(".2"); });
    ASSERT_NE(part, storage.values.end());
    part->second[0] = 'b';
    EXPECT_THROW(run(store.read("ikey_1")), SecretDamaged);
    storage.values.erase(part);
    EXPECT_THROW(run(store.read("ikey_1")), SecretDamaged);
    // A damaged value can still be replaced.
    run(store.write("ikey_1", "fresh"));
    EXPECT_EQ(run(store.read("ikey_1")), QString("fresh"));
    EXPECT_EQ(storage.values.size(), 1u);
}

TEST(SecureSecretStore, StorageFailuresReachTheCaller) {
    FakeStorage storage;
    storage.failReads = true;
    SecureSecretStore store(&storage);
    EXPECT_THROW(run(store.read("pw_1")), nuvrel::plugins::SecureStorageError);
}

TEST(SecureSecretStore, OperationsOnASlowStorageRunInCallOrder) {
    FakeStorage storage;
    Gate gate;
    storage.gate = &gate;
    SecureSecretStore store(&storage);
    auto w1 = store.write("a", QString(5000, '1'));
    auto w2 = store.write("a", "2");
    auto r = store.read("a");
    EXPECT_FALSE(r.isReady());
    gate.fire();
    EXPECT_EQ(run(std::move(r)), QString("2"));
    run(std::move(w1));
    run(std::move(w2));
    EXPECT_EQ(storage.values.size(), 1u);
}

// ---- Choice at start-up ----

enum class Probe { value, none, fails, late, noPlugin };

TEST(SecretStoreChoice, Table) {
    const struct {
        const char* name;
        bool fileExists;
        Probe probe;
        bool secure;
        const char* logged; // the end of the diagnostics line, or nullptr for none
    } cases[] = {
        {"file exists, storage works and lacks the value: moved into it", true, Probe::none, true,
         "secrets moved from the file into secure storage"},
        {"file exists, storage holds another value: the storage's kept, the file set aside", true,
         Probe::value, true, "values differ from the secure storage's, which were kept: device_key_seed"},
        {"file exists, storage broken", true, Probe::fails, false,
         "secure storage still unavailable, keeping file store: the credential service is not running"},
        {"file exists, no plug-in", true, Probe::noPlugin, false, nullptr},
        {"probe finds the seed", false, Probe::value, true, nullptr},
        {"probe finds nothing", false, Probe::none, true, nullptr},
        {"probe fails", false, Probe::fails, false,
         "secure storage unavailable, using file store: the credential service is not running"},
        {"probe answers after the limit", false, Probe::late, false,
         "secure storage unavailable, using file store: timed out after 3 s"},
        {"no secure-storage plug-in", false, Probe::noPlugin, false,
         "secure storage unavailable, using file store: no secure storage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        if (c.fileExists) writeRaw(dir.filePath("secrets.json"), R"({"device_key_seed":"from-file"})");
        FakeStorage storage;
        if (c.probe == Probe::value) storage.values["device_key_seed"] = "from-keychain";
        storage.failReads = c.probe == Probe::fails;
        Gate answer;
        auto limit = std::make_shared<nuvrel::async::Wake>();
        if (c.probe == Probe::late) storage.gate = &answer;
        const int linesBefore = Diag::instance().lines().size();

        auto choosing = secretStore(dir.path(), c.probe == Probe::noPlugin ? nullptr : &storage,
                                    [limit] { return limit; });
        if (c.probe == Probe::late) {
            EXPECT_FALSE(choosing.isReady()) << "waits for the probe until the limit";
            limit->fire();
            EXPECT_TRUE(choosing.isReady());
        }
        const auto store = run(std::move(choosing));
        if (c.probe == Probe::late) answer.fire(); // the late answer changes nothing

        ASSERT_TRUE(store);
        EXPECT_EQ(dynamic_cast<SecureSecretStore*>(store.get()) != nullptr, c.secure);
        QStringList lines = Diag::instance().lines().mid(linesBefore);
        lines.removeIf(
            [](const QString& l) { return l.endsWith("secure storage holds the secrets from now on"); });
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].endsWith(QString(c.logged))) << lines[0].toStdString();
        } else {
            EXPECT_TRUE(lines.isEmpty());
        }
        // The file store creates its file only when it first writes.
        if (!c.secure && !c.fileExists) {
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("secrets.json")));
            run(store->write("pw_1", "x"));
            EXPECT_EQ(modeOf(dir.filePath("secrets.json")), mode_t(0600));
        }
        if (c.fileExists) {
            // A value the storage holds is never written over by the file's.
            const bool held = c.secure && c.probe == Probe::value;
            EXPECT_EQ(run(store->read("device_key_seed")), QString(held ? "from-keychain" : "from-file"));
            EXPECT_EQ(QFileInfo::exists(dir.filePath("secrets.json")), !c.secure) << "moved means removed";
            const QStringList aside = QDir(dir.path()).entryList({"secrets.json.damaged-*"}, QDir::Files);
            ASSERT_EQ(aside.size(), held ? 1 : 0);
            if (held) {
                EXPECT_EQ(readAll(dir.filePath(aside[0])), QByteArray(R"({"device_key_seed":"from-file"})"))
                    << "kept whole";
            }
        }
    }
}

// Once the storage has held the app's secrets, a start where it does not answer makes nothing: no file
// store that would read no device key and make a new one. Before that, the file store as ever.
TEST(SecretStoreChoice, AStorageThatHeldTheSecretsIsNeverReplacedByAFileStore) {
    QTemporaryDir dir;
    {
        FakeStorage storage;
        auto never = std::make_shared<nuvrel::async::Wake>();
        const auto store = run(secretStore(dir.path(), &storage, [never] { return never; }));
        ASSERT_NE(dynamic_cast<SecureSecretStore*>(store.get()), nullptr);
        run(store->write("device_key_seed", "original"));
    }
    const QStringList before = entries(dir.path());
    const struct {
        const char* name;
        Probe probe;
    } cases[] = {{"probe fails", Probe::fails},
                 {"probe answers too late", Probe::late},
                 {"no plug-in", Probe::noPlugin}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStorage storage;
        storage.failReads = c.probe == Probe::fails;
        Gate answer;
        if (c.probe == Probe::late) storage.gate = &answer;
        auto limit = std::make_shared<nuvrel::async::Wake>();
        auto choosing = secretStore(dir.path(), c.probe == Probe::noPlugin ? nullptr : &storage,
                                    [limit] { return limit; });
        limit->fire();
        try {
            run(std::move(choosing));
            ADD_FAILURE() << "a store was chosen";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("The secure storage holds this app's secrets"))
                << e.what();
        }
        answer.fire();
        EXPECT_EQ(entries(dir.path()), before) << "nothing made";
    }
    // A storage that never held anything leaves the file store to a start without it.
    QTemporaryDir fresh;
    FakeStorage empty;
    empty.failReads = true;
    const auto store =
        run(secretStore(fresh.path(), &empty, [] { return std::make_shared<nuvrel::async::Wake>(); }));
    EXPECT_NE(dynamic_cast<FileSecretStore*>(store.get()), nullptr);
}

// A storage that stops taking writes part-way through the move: the file stays byte for byte, the storage
// holds what it held before, and the file store is used.
TEST(SecretStoreChoice, MoveCutShortLeavesTheFileAndTheStorageAsTheyWere) {
    QTemporaryDir dir;
    const QByteArray file = R"({"pw_a":"one","ikey_b":"two","device_key_seed":"three"})";
    writeRaw(dir.filePath("secrets.json"), file);
    FakeStorage storage;
    storage.values["push_key"] = "kept";
    storage.writesLeft = 2;
    const auto before = storage.values;
    auto never = std::make_shared<nuvrel::async::Wake>(); // a probe limit that does not run out here
    const auto store = run(secretStore(dir.path(), &storage, [never] { return never; }));
    EXPECT_NE(dynamic_cast<FileSecretStore*>(store.get()), nullptr);
    EXPECT_EQ(readAll(dir.filePath("secrets.json")), file);
    EXPECT_EQ(storage.values, before);
    EXPECT_EQ(run(store->read("ikey_b")), QString("two"));
}

TEST(SecretStoreChoice, RealTimerLimitGivesUpOnAStorageThatNeverAnswers) {
    QTemporaryDir dir;
    FakeStorage storage;
    Gate never;
    storage.gate = &never;
    const auto store = run(secretStore(dir.path(), &storage, timerDeadline(std::chrono::milliseconds(20))));
    EXPECT_NE(dynamic_cast<FileSecretStore*>(store.get()), nullptr);
    // The abandoned probe ends now rather than waiting on a gate that is about to go.
    never.fire();
}

} // namespace
