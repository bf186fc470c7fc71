/*
 * Tests AppState, which ties hosts, settings, secrets, snippets and the device key to one folder.
 * A Fixture builds a state from hand-made parts over a temporary folder with in-memory secrets,
 * while the load tests go through AppState::load on real files to check start-up: removing
 * leftovers of interrupted saves, making and keeping the device key, refusing an empty secrets
 * file, narrowing file modes, and setting damaged stores aside. The lock tests check that
 * forgetPinAndPasswords clears secrets and the lock but no host, and that a failed hardware key
 * deletion keeps the lock. Each coroutine is run to completion with nuvrel::test::wait before its
 * effects are checked.
 */
#include "app/core/lock/pin_lock.h"
#include "app/core/secrets/secret_store.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/state/app_state.h"
#include "platform/engine/method_channel.h"
#include "platform/plugins/secure_storage.h"

#include "tests/app/support/test_memory_secrets.h"
#include "tests/support/coro_wait.h"
#include "tests/support/writer/save_child_run.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace {

using nuvrel::test::MemorySecrets;

// Members are destroyed in reverse order, so the state goes before the secrets and the temporary
// folder it uses.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
    std::unique_ptr<AppState> state;
    Fixture() {
        AppState::Parts p;
        p.folder = dir.path();
        p.hostStore = std::make_unique<HostStore>(dir.filePath("hosts.json"));
        p.secrets = secrets;
        p.settings = std::make_unique<AppSettings>(dir.filePath("settings.json"));
        state = std::make_unique<AppState>(std::move(p));
    }
    // Adds a host with one address "a" and user "u", waits for the save, and returns the pointer
    // the state holds, so later edits such as setting jumpHostId act on the stored host.
    HostPtr add(const char* name, std::optional<QString> jump = std::nullopt) {
        auto h = std::make_shared<Host>(QStringList{"a"}, name, "u");
        h->jumpHostId = jump;
        nuvrel::test::wait(state->upsert(h));
        return h;
    }
    QStringList names(const std::vector<HostPtr>& v) {
        QStringList out;
        for (auto& h : v)
            out << h->name;
        return out;
    }
};

// The platform's credential storage, in memory; it answers at once.
class MapStorage final : public nuvrel::plugins::SecureStorage {
  public:
    // Every call forwards to this MemorySecrets, so tests can inspect held.values after a load.
    MemorySecrets held;
    QCoro::Task<std::optional<QString>> read(QString key) override { return held.read(std::move(key)); }
    QCoro::Task<void> write(QString key, QString value) override {
        return held.write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { return held.remove(std::move(key)); }
};

} // namespace

TEST(AppStateHosts, UpsertAppendsOrReplacesInPlaceAndKeepsPasswords) {
    Fixture f;
    int notified = 0;
    QObject::connect(f.state.get(), &AppState::changed, [&] { ++notified; });
    auto a = f.add("a");
    f.add("b");
    // a2 reuses a's id, so upsert replaces a at its position instead of appending; the list stays
    // a2, b.
    auto a2 = std::make_shared<Host>(QStringList{"z"}, "a2", "u", a->id);
    nuvrel::test::wait(f.state->upsert(a2, QString("secret")));
    EXPECT_EQ(f.names(f.state->hosts), (QStringList{"a2", "b"}));
    // A password given to upsert goes to the secrets under "pw_" + id; a later upsert without one
    // leaves it as it was.
    EXPECT_EQ(f.secrets->values["pw_" + a->id], "secret");
    nuvrel::test::wait(f.state->upsert(a2));
    EXPECT_EQ(f.secrets->values["pw_" + a->id], "secret");
    // Four upserts, four changed signals: two additions and two replacements.
    EXPECT_EQ(notified, 4);
    // A fresh HostStore over the same file shows the replacement reached disk.
    auto reloaded = nuvrel::test::wait(HostStore(f.dir.filePath("hosts.json")).load());
    EXPECT_EQ(f.names(reloaded), (QStringList{"a2", "b"}));
    EXPECT_FALSE(QFile(f.dir.filePath("hosts.json")).readAll().contains("secret"));
}

// Removing a jump host clears the jump id of each host that used it, keeps those hosts, and drops
// its password.
TEST(AppStateHosts, RemoveClearsJumpsAndPassword) {
    Fixture f;
    auto bastion = f.add("bastion");
    nuvrel::test::wait(f.state->upsert(bastion, QString("pw")));
    auto x = f.add("x", bastion->id);
    auto y = f.add("y", bastion->id);
    nuvrel::test::wait(f.state->remove(bastion));
    EXPECT_EQ(f.names(f.state->hosts), (QStringList{"x", "y"}));
    EXPECT_FALSE(x->jumpHostId.has_value());
    EXPECT_FALSE(y->jumpHostId.has_value());
    EXPECT_EQ(f.secrets->values.count("pw_" + bastion->id), 0u);
}

// jumpChain follows jump ids from a host, leaving out the host itself, stops at a host already
// seen, and stops after five. A->B->A gives B; C->A->B->A gives A, B; seven linked hosts h0 to h6
// give h1 to h5.
TEST(AppStateHosts, JumpChainStopsAtLoopsSelfAndFive) {
    Fixture f;
    auto a = f.add("A");
    auto b = f.add("B", a->id);
    a->jumpHostId = b->id;
    auto c = f.add("C", a->id);
    EXPECT_EQ(f.names(f.state->jumpChain(*a)), QStringList{"B"});
    EXPECT_EQ(f.names(f.state->jumpChain(*c)), (QStringList{"A", "B"}));

    std::vector<HostPtr> chain;
    for (int i = 0; i < 7; ++i)
        chain.push_back(f.add(qPrintable(QString("h%1").arg(i))));
    for (int i = 0; i + 1 < 7; ++i)
        chain[i]->jumpHostId = chain[i + 1]->id;
    EXPECT_EQ(f.names(f.state->jumpChain(*chain[0])), (QStringList{"h1", "h2", "h3", "h4", "h5"}));

    // A jump id no host has gives an empty chain.
    auto dangling = f.add("d", QString("0000000000000000"));
    EXPECT_TRUE(f.state->jumpChain(*dangling).empty());
    EXPECT_EQ(f.state->hostById(std::nullopt), nullptr);
}

// Both entries with the same id load, and hostById returns the first in file order.
TEST(AppStateHosts, DuplicateIdsBothLoadAndTheFirstIsFound) {
    QTemporaryDir dir;
    QFile file(dir.filePath("hosts.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"([{"id":"same","name":"first","addresses":[],"port":22,"user":"u","auth":"password","mode":"plain"},)"
        R"({"id":"same","name":"second","addresses":[],"port":22,"user":"u","auth":"password","mode":"plain"}])");
    file.close();
    auto state = nuvrel::test::wait(AppState::load(dir.path()));
    ASSERT_EQ(state->hosts.size(), 2u);
    EXPECT_EQ(state->hostById(QString("same"))->name, "first");
}

// Each store's save killed in the middle leaves a whole copy beside the file; the next start removes those
// copies before anything is written, and nothing else in the folder.
TEST(AppStateLoad, RemovesWhatSavesKilledHalfWayLeftAndNothingElse) {
    QTemporaryDir dir;
    const QStringList stores{"hosts.json", "settings.json", "keys.json", "snippets.json", "secrets.json"};
    for (const QString& name : stores) {
        SCOPED_TRACE(name.toStdString());
        // A child process starts a 256 KiB save of this store and is killed while it reports
        // holding, leaving its .tmp copy.
        const savechild::Outcome o = savechild::runSaveChild("hold", dir.filePath(name), 256 * 1024);
        ASSERT_TRUE(o.output.contains("holding")) << o.output.toStdString();
        ASSERT_TRUE(o.killed);
    }
    const QDir folder(dir.path());
    const QStringList left = folder.entryList({"*.tmp"}, QDir::Files | QDir::Hidden);
    // One leftover per store, five in all.
    ASSERT_EQ(left.size(), stores.size()) << left.join(' ').toStdString();
    // Names a save never makes: another program's, or not this writer's pattern.
    const QStringList others{"notes.txt.1a2b.tmp",       "hosts.json.1A2B.tmp", "hosts.json.01a2b.tmp",
                             "hosts.json.1a2b.tmp.part", "hosts.json.tmp",      "keys.json.123456789.tmp"};
    // Each of these must come through the load byte for byte.
    for (const QString& name : others) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    // A directory with a leftover-like name must also stay.
    ASSERT_TRUE(folder.mkdir("settings.json.beef.tmp"));

    auto state = nuvrel::test::wait(AppState::load(dir.path()));
    ASSERT_TRUE(state);
    for (const QString& name : left)
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    for (const QString& name : others) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(f.readAll(), QByteArray("kept")) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("settings.json.beef.tmp")).isDir());
}

TEST(AppStateLoad, MakesTheDeviceKeyOnceAndKeepsIt) {
    QTemporaryDir dir;
    auto first = nuvrel::test::wait(AppState::load(dir.path()));
    const QString line = first->devicePublicKey();
    // The first load makes an ed25519 key; deviceId is the last 12 characters of the key field,
    // the second space-separated part of the line.
    EXPECT_TRUE(line.startsWith("ssh-ed25519 ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(" nuvrel-ssh-windows")) << line.toStdString();
    EXPECT_EQ(first->deviceId(), line.split(' ')[1].right(12));
    EXPECT_TRUE(QFile::exists(dir.filePath("secrets.json")));
    // A new folder starts with four snippets.
    EXPECT_EQ(first->snippets.size(), 4u);
    // The first state is destroyed before the second load reads the folder.
    first.reset();
    auto second = nuvrel::test::wait(AppState::load(dir.path()));
    EXPECT_EQ(second->devicePublicKey(), line);
}

// A secrets file cut to nothing has lost the device key with the rest: the start stops and names it, and
// nothing new is made over it.
TEST(AppStateLoad, AnEmptySecretsFileStopsTheStartAndIsKept) {
    QTemporaryDir dir;
    const QString file = dir.filePath("secrets.json");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    try {
        // The load must throw; describeError turns the error into a message that names the secrets
        // file's path.
        nuvrel::test::wait(AppState::load(dir.path()));
        ADD_FAILURE() << "started with a new device key";
    } catch (const std::exception& e) {
        const QString told = describeError(AppLocalizations::current(), e);
        EXPECT_TRUE(told.contains(file)) << told.toStdString();
    }
    EXPECT_EQ(QFileInfo(file).size(), 0) << "kept as it was";
    // No copy or temporary file of secrets.json appears beside it.
    EXPECT_TRUE(QDir(dir.path()).entryList({"secrets.json.*"}).isEmpty());
}

// The mode in octal, as ls and chmod write it.
std::string modeOf(const QString& path) {
    struct stat st {};
    // lstat reports a symlink's own mode; masking with 07777 keeps the permission, setuid, setgid
    // and sticky bits, and base 8 turns 0600 (384) into "600".
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return QString::number(st.st_mode & 07777, 8).toStdString();
}

// What the folder holds (names, addresses, users, pinned keys) is the user's alone, as ~/.ssh is: the folder
// 0700 and every file the app writes in it 0600, whatever the umask, and a folder made wider before is
// narrowed at the start.
TEST(AppStateLoad, TheFolderAndEveryFileInItAreTheOwnersAlone) {
    // Under umask 022 new files would be 0644 and folders 0755, so 0600 and 0700 show that the app
    // sets the modes itself; the old umask is restored after the loop.
    const mode_t umaskBefore = ::umask(022);
    const struct {
        const char* name;
        bool existing;    // a folder from before, 0755, with a damaged hosts.json 0644 in it
        bool secureStore; // the secrets in the platform's storage (and its marker in the folder)
    } cases[] = {
        {"new folder, secrets file", false, false},
        {"new folder, secure storage", false, true},
        {"folder from before", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("Nuvrel SSH");
        if (c.existing) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            QFile hosts(folder + "/hosts.json");
            ASSERT_TRUE(hosts.open(QIODevice::WriteOnly));
            hosts.write("[{");
            hosts.close();
            ASSERT_EQ(::chmod(QFile::encodeName(hosts.fileName()).constData(), 0644), 0);
        }
        MapStorage storage;
        // secureStorage picks the platform storage; nullptr means the secrets file in the folder.
        auto state =
            nuvrel::test::wait(AppState::load(folder, {.secureStorage = c.secureStore ? &storage : nullptr}));
        EXPECT_EQ(modeOf(folder), "700");
        // Writing to every store makes each of its files exist before the modes are checked.
        nuvrel::test::wait(state->upsert(std::make_shared<Host>(QStringList{"a"}, "n", "u"), QString("pw")));
        nuvrel::test::wait(state->settings().update([](AppSettings& s) { s.keepAwake = true; }));
        nuvrel::test::wait(state->saveSnippets());
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(files.contains("hosts.json") && files.contains("settings.json") &&
                    files.contains("snippets.json"))
            << files.join(' ').toStdString();
        // The platform storage leaves a marker file and no secrets.json; without it, the reverse.
        EXPECT_EQ(files.contains("secure-storage.json"), c.secureStore) << files.join(' ').toStdString();
        EXPECT_EQ(files.contains("secrets.json"), !c.secureStore) << files.join(' ').toStdString();
        // The broken hosts.json is copied aside only when the folder existed before.
        EXPECT_EQ(!QDir(folder).entryList({"hosts.json.damaged-*"}).isEmpty(), c.existing);
        // Hidden files, the marker and the damaged copy included, must all be 0600.
        for (const QString& name : files)
            EXPECT_EQ(modeOf(folder + "/" + name), "600") << name.toStdString();
    }
    ::umask(umaskBefore);
}

// Every store that start-up cannot read in full is copied aside before anything can overwrite it, and the
// state says which, so the user can be told; the entries that read are kept.
TEST(AppStateLoad, DamagedStoresAreSetAsideAndReported) {
    QTemporaryDir dir;
    const auto host = [](const char* id, const char* port) {
        return QByteArray(R"({"id":")") + id + R"(","name":"n","addresses":["x"],"port":)" + port +
               R"(,"user":"u","auth":"password","mode":"plain"})";
    };
    // Only host b fails, its port being a string, so a and c load and c lands second.
    const QByteArray hosts = "[" + host("a", "22") + "," + host("b", "\"22\"") + "," + host("c", "22") + "]";
    const std::map<QString, QByteArray> files = {{"snippets.json", "{not json"},
                                                 {"keys.json", "{not json"},
                                                 {"settings.json", R"({"themeMode":"dark",)"},
                                                 {"hosts.json", hosts}};
    for (const auto& [name, bytes] : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    auto state = nuvrel::test::wait(AppState::load(dir.path()));
    // Unreadable snippets fall back to the four defaults.
    EXPECT_EQ(state->snippets.size(), 4u);
    ASSERT_EQ(state->hosts.size(), 2u);
    EXPECT_EQ(state->hosts[1]->id, "c");
    std::map<QString, int> told;
    for (const SetAsideFile& f : state->setAsideFiles())
        told[QFileInfo(f.file).fileName()] = f.skipped;
    EXPECT_EQ(told, (std::map<QString, int>{
                        {"hosts.json", 1}, {"keys.json", 0}, {"settings.json", 0}, {"snippets.json", 0}}));
    // The first settings change rewrites "settings.json"; the original stays in its copy.
    nuvrel::test::wait(state->settings().update([](AppSettings& s) { s.keepAwake = true; }));
    // Four copies, each byte-identical to what was written; the part before ".damaged-" names the
    // original, so "hosts.json.damaged-x" maps back to "hosts.json".
    const QStringList aside = QDir(dir.path()).entryList({"*.damaged-*"});
    EXPECT_EQ(aside.size(), 4) << aside.join(' ').toStdString();
    for (const QString& a : aside) {
        QFile f(dir.filePath(a));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), files.at(a.section(".damaged-", 0, 0))) << a.toStdString();
    }
}

// After the reset the storage holds no device key, and it need not: the next start makes a new one.
TEST(AppStateLock, TheStartAfterAResetMakesANewDeviceKey) {
    QTemporaryDir dir;
    MapStorage storage;
    // With platform storage the seed lives there under device_key_seed.
    auto first = nuvrel::test::wait(AppState::load(dir.path(), {.secureStorage = &storage}));
    const QString before = first->devicePublicKey();
    ASSERT_TRUE(storage.held.values.count("device_key_seed"));
    // The reset removes the seed, so the next load must not throw but make a different key and
    // store a new seed.
    nuvrel::test::wait(first->forgetPinAndPasswords());
    first.reset();
    std::unique_ptr<AppState> next;
    try {
        next = nuvrel::test::wait(AppState::load(dir.path(), {.secureStorage = &storage}));
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    EXPECT_NE(next->devicePublicKey(), before);
    EXPECT_TRUE(storage.held.values.count("device_key_seed"));
}

TEST(AppStateLock, ForgettingTheLockTakesEveryPasswordTheSeedThePushKeyAndThePinButNoHost) {
    Fixture f;
    HostPtr a = f.add("a"), b = f.add("b");
    nuvrel::test::wait(f.state->upsert(a, QString("pw-a")));
    nuvrel::test::wait(f.state->upsert(b, QString("pw-b")));
    // Seeds outside the password keys, to show the reset clears them as well.
    f.secrets->values["device_key_seed"] = "seed";
    f.secrets->values["push_key"] = "kept";
    nuvrel::test::wait(f.state->pinLock().set("1234", true));
    nuvrel::test::wait(f.state->settings().update([](AppSettings& v) {
        v.appLock = true;
        v.lockMethod = "pin";
    }));
    // The hosts file's bytes before the reset; an unreadable file gives empty bytes.
    const QByteArray hosts = [&] {
        QFile h(f.dir.filePath("hosts.json"));
        return h.open(QIODevice::ReadOnly) ? h.readAll() : QByteArray();
    }();

    nuvrel::test::wait(f.state->forgetPinAndPasswords());
    EXPECT_TRUE(f.secrets->values.empty()) << "the push key goes too";
    EXPECT_FALSE(f.state->settings().appLock);
    QFile h(f.dir.filePath("hosts.json"));
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    EXPECT_EQ(h.readAll(), hosts);
    EXPECT_EQ(f.state->hosts.size(), 2u);
}

// A hardware key that the host program fails to delete stops the reset with the host program's reason: the
// lock stays, so the user sees what went wrong and can try again. No hardware key here is no failure.
TEST(AppStateLock, AHardwareKeyThatCannotBeDeletedIsReportedAndTheLockStays) {
    using nuvrel::engine::MethodResult;
    using nuvrel::engine::Value;
    // Each case answers the hwkey channel's call: success, not implemented and an "unavailable"
    // error all let the reset go on, while the "failed" error makes it throw with the reason's
    // text.
    const struct {
        const char* name;
        MethodResult answer;
        bool fails;
    } cases[] = {
        {"deleted", MethodResult::success(Value()), false},
        {"no hardware key here", MethodResult::notImplemented(), false},
        {"no usable TPM", MethodResult::error("unavailable", "no TPM"), false},
        {"TPM refuses", MethodResult::error("failed", "NTE_PERM 0x80090010"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A Messenger links a native end, here a handler that records method names, with the app
        // end handed to the state as hwkey.
        nuvrel::engine::Messenger messenger;
        QStringList calls;
        messenger.nativeEnd("nuvrelid/hwkey")
            ->setHandler([&](QString method, Value) -> QCoro::Task<MethodResult> {
                calls << method;
                co_return c.answer;
            });
        QTemporaryDir dir;
        auto secrets = std::make_shared<MemorySecrets>();
        AppState::Parts p;
        p.folder = dir.path();
        p.hostStore = std::make_unique<HostStore>(dir.filePath("hosts.json"));
        p.secrets = secrets;
        p.settings = std::make_unique<AppSettings>(dir.filePath("settings.json"));
        p.hwkey = messenger.appEnd("nuvrelid/hwkey");
        AppState state(std::move(p));
        nuvrel::test::wait(state.pinLock().set("1234", true));
        nuvrel::test::wait(state.settings().update([](AppSettings& v) {
            v.appLock = true;
            v.lockMethod = "pin";
        }));
        try {
            nuvrel::test::wait(state.forgetPinAndPasswords());
            EXPECT_FALSE(c.fails) << "the failed delete went unreported";
        } catch (const std::exception& e) {
            EXPECT_TRUE(c.fails) << e.what();
            EXPECT_TRUE(describeError(lookupAppLocalizations("en"), e).contains("NTE_PERM 0x80090010"))
                << describeError(lookupAppLocalizations("en"), e).toStdString();
        }
        // Exactly one "delete" call is made in every case, failing or not.
        EXPECT_EQ(calls, QStringList{"delete"});
        // The PIN and appLock remain only when the reset threw.
        EXPECT_EQ(secrets->values.count("app_pin") > 0, c.fails)
            << "the lock stays only when the reset failed";
        EXPECT_EQ(state.settings().appLock, c.fails);
    }
}
