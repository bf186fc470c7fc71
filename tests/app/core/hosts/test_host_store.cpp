/*
 * Exercises the hosts file on disk through HostStore, together with the JSON and text forms of
 * Host and PortForward. Each file test writes hosts.json into its own temporary directory, builds
 * a HostStore on that path and awaits load and save with nuvrel::test::wait. setAside is only
 * inspected after load, and save is always given what load returned. The damaged-file copy takes
 * its name from the clock passed to the constructor, which is why one test injects a fixed time.
 */
#include "app/core/hosts/host.h"
#include "app/core/hosts/host_store.h"

#include "tests/support/coro_wait.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions that return void.
// A failed open returns an empty array, which then fails the caller's comparison.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT here returns only from writeAll, so the test goes on with whatever file
    // exists.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every key that a host record can carry, in the order the file keeps them.
const char* fullHosts =
    R"([{"id":"0123456789abcdef","name":"web","addresses":["web.example","10.0.0.5"],"port":2222,"user":"root",)"
    R"("auth":"key","mode":"agent","tmux":true,"fingerprint":"SHA256:abc","lastSessionId":"s1","keyId":"k1",)"
    R"("jump":"fedcba9876543210","forwards":[{"l":8080,"h":"db","r":5432},)"
    R"({"l":9000,"h":"localhost","r":3000,"k":"remote","all":true,"auto":false},{"l":1080,"h":"","r":0,"k":"dynamic"}],)"
    R"("terminalTheme":"gruvbox","templates":[{"name":"logs","dir":"/var/log","cmd":"tail -f syslog"},{"name":"home","dir":"~"}]},)"
    R"({"id":"fedcba9876543210","name":"bastion","addresses":["b"],"port":22,"user":"me","auth":"deviceKey",)"
    R"("mode":"plain","tmux":false,"fingerprint":null,"lastSessionId":null,"forwards":[]}])";

} // namespace

// fullHosts uses every key a record can carry, including the optional keyId, jump and
// terminalTheme, and nulls on the second host. Saving the loaded hosts must reproduce the same
// bytes, which checks key order, compact output and which keys are written.
TEST(HostFile, FullFileRoundTripsByteForByte) {
    QTemporaryDir dir;
    const QString path = dir.filePath("hosts.json");
    writeAll(path, fullHosts);
    HostStore store(path);
    auto hosts = nuvrel::test::wait(store.load());
    ASSERT_EQ(hosts.size(), 2u);
    const Host& web = *hosts[0];
    EXPECT_EQ(web.port, 2222);
    EXPECT_EQ(web.auth, AuthMethod::key);
    EXPECT_EQ(web.mode, SessionMode::agent);
    // The file's "jump" key is read into jumpHostId.
    EXPECT_EQ(web.jumpHostId, QString("fedcba9876543210"));
    ASSERT_EQ(web.forwards.size(), 3u);
    EXPECT_EQ(web.forwards[1]->kind, ForwardKind::remote);
    EXPECT_FALSE(web.forwards[1]->autoStart);
    ASSERT_EQ(web.templates.size(), 2u);
    // The "home" template has no "cmd" key, so its cmd has no value.
    EXPECT_FALSE(web.templates[1].cmd.has_value());
    EXPECT_FALSE(hosts[1]->fingerprint.has_value());

    nuvrel::test::wait(store.save(hosts));
    EXPECT_EQ(readAll(path), QByteArray(fullHosts));
}

// An entry without tmux, fingerprint, lastSessionId or forwards still loads. On save it gains tmux
// false, two nulls and an empty forwards list, placed after mode.
TEST(HostFile, MinimalEntryGainsDefaultsOnSave) {
    QTemporaryDir dir;
    const QString path = dir.filePath("hosts.json");
    writeAll(
        path,
        R"([{"id":"a","name":"n","addresses":[],"port":22,"user":"u","auth":"password","mode":"plain"}])");
    HostStore store(path);
    auto hosts = nuvrel::test::wait(store.load());
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_FALSE(hosts[0]->tmux);
    EXPECT_TRUE(hosts[0]->forwards.empty());
    nuvrel::test::wait(store.save(hosts));
    EXPECT_EQ(
        readAll(path),
        QByteArray(R"([{"id":"a","name":"n","addresses":[],"port":22,"user":"u","auth":"password",)"
                   R"("mode":"plain","tmux":false,"fingerprint":null,"lastSessionId":null,"forwards":[]}])"));
}

// A saved server that cannot be read costs only itself: the others load, and the whole original file is kept
// aside byte for byte before any save can replace it.
TEST(HostFile, StrictReadingLeavesOutBadEntriesAndKeepsTheFileAside) {
    // Builds a valid entry for the given id, so each case breaks only the middle entry between a
    // and c.
    const auto good = [](const char* id) {
        return std::string(R"({"id":")") + id +
               R"(","name":"n","addresses":["x"],"port":22,"user":"u","auth":"password","mode":"plain"})";
    };
    const std::string a = good("a"), c = good("c");
    // open is the start of an entry that stops before "mode" and the closing brace, so a case can
    // append its own faulty tail.
    const std::string open =
        R"({"id":"b","name":"n","addresses":["x"],"port":22,"user":"u","auth":"password")";
    struct Case {
        const char* what;
        std::string text;
        std::vector<QString> kept;
        int skipped; // 0: the file as a whole was unreadable
    } cases[] = {
        {"port written as a fraction",
         "[" + a +
             R"(,{"id":"b","name":"n","addresses":["x"],"port":22.0,"user":"u","auth":"password","mode":"plain"},)" +
             c + "]",
         {"a", "c"},
         1},
        {"unknown auth name",
         "[" + a +
             R"(,{"id":"b","name":"n","addresses":["x"],"port":22,"user":"u","auth":"pubkey","mode":"plain"},)" +
             c + "]",
         {"a", "c"},
         1},
        {"missing user",
         "[" + a + R"(,{"id":"b","name":"n","addresses":["x"],"port":22,"auth":"password","mode":"plain"},)" +
             c + "]",
         {"a", "c"},
         1},
        {"name of the wrong type",
         "[" + a +
             R"(,{"id":"b","name":5,"addresses":["x"],"port":22,"user":"u","auth":"password","mode":"plain"},)" +
             c + "]",
         {"a", "c"},
         1},
        {"address that is not text",
         "[" + a +
             R"(,{"id":"b","name":"n","addresses":[1],"port":22,"user":"u","auth":"key","mode":"plain"},)" +
             c + "]",
         {"a", "c"},
         1},
        {"tmux as text", "[" + a + "," + open + R"(,"mode":"plain","tmux":"yes"},)" + c + "]", {"a", "c"}, 1},
        {"forward without a listening port",
         "[" + a + "," + open + R"(,"mode":"plain","forwards":[{"h":"db","r":1}]},)" + c + "]",
         {"a", "c"},
         1},
        {"elements that are not objects", "[1," + a + ",\"x\"]", {"a"}, 2},
        {"every entry bad", R"([{"id":"b"},{"id":"d"}])", {}, 2},
        {"not a list", R"({"hosts":[]})", {}, 0},
        {"not JSON", "hosts", {}, 0},
        // The whole entries of a file cut short or broken inside are kept.
        {"cut inside the second entry", "[" + a + ",{", {"a"}, 1},
        {"bad UTF-8 in the second entry", "[" + a + ",\"\xff\"," + c + "]", {"a", "c"}, 1},
    };
    // For each case, load keeps the ids listed in kept, records how many entries it skipped,
    // copies the exact original bytes aside, and leaves hosts.json untouched. For example,
    // "[1,a,\"x\"]" keeps a and skips 2. A text that is not a list skips 0, because the whole file
    // is rejected.
    for (const auto& k : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("hosts.json");
        writeAll(path, QByteArray::fromStdString(k.text));
        // The fixed clock makes the aside path predictable: hosts.json.damaged-1700000000123.
        HostStore store(path, [] { return qint64(1700000000123); });
        auto hosts = nuvrel::test::wait(store.load());
        std::vector<QString> ids;
        for (const auto& h : hosts)
            ids.push_back(h->id);
        EXPECT_EQ(ids, k.kept) << k.what;
        const QString aside = path + ".damaged-1700000000123";
        ASSERT_TRUE(store.setAside()) << k.what;
        EXPECT_EQ(store.setAside()->aside, aside) << k.what;
        EXPECT_EQ(store.setAside()->skipped, k.skipped) << k.what;
        EXPECT_EQ(readAll(aside), QByteArray::fromStdString(k.text)) << k.what;
        EXPECT_EQ(readAll(path), QByteArray::fromStdString(k.text))
            << "the damaged file stays until the next save: " << k.what;
    }
    // A sound file still loads both hosts, leaves setAside empty, and produces no *.damaged-* file
    // in the directory.
    QTemporaryDir dir;
    const QString path = dir.filePath("hosts.json");
    writeAll(path, QByteArray::fromStdString("[" + a + "," + c + "]"));
    HostStore store(path);
    EXPECT_EQ(nuvrel::test::wait(store.load()).size(), 2u);
    EXPECT_FALSE(store.setAside()) << "a sound file is not copied";
    EXPECT_EQ(QDir(dir.path()).entryList({"*.damaged-*"}).size(), 0);
}

// A missing file loads as no hosts, and load does not create the file.
TEST(HostFile, NoFileMeansNoHostsAndNoWrite) {
    QTemporaryDir dir;
    HostStore store(dir.filePath("hosts.json"));
    EXPECT_TRUE(nuvrel::test::wait(store.load()).empty());
    EXPECT_FALSE(QFile::exists(dir.filePath("hosts.json")));
}

// A template whose cmd is empty text is written without a "cmd" key. Unset optional keys are left
// out entirely, while lastSessionId is always written, as null.
TEST(HostFile, TemplatesAndOptionalKeys) {
    Host h({"a"}, "n", "u", QString("00"));
    h.templates.push_back({"t", QString("/srv"), QString("")});
    auto j = h.toJson();
    EXPECT_EQ(j["templates"].dump(), R"([{"name":"t","dir":"/srv"}])");
    EXPECT_FALSE(j.contains("keyId"));
    EXPECT_FALSE(j.contains("jump"));
    EXPECT_FALSE(j.contains("terminalTheme"));
    EXPECT_TRUE(j["lastSessionId"].is_null());
}

// Two hosts built from the same arguments still get different ids, each 16 lowercase hex
// characters.
TEST(HostRecord, NewIdsAreSixteenHexCharacters) {
    Host a({"x"}, "n", "u"), b({"x"}, "n", "u");
    EXPECT_EQ(a.id.size(), 16);
    EXPECT_NE(a.id, b.id);
    for (QChar c : a.id)
        EXPECT_TRUE(c.isDigit() || (c >= 'a' && c <= 'f'));
}

TEST(PortForwardForms, JsonAndText) {
    struct Case {
        const char* json;
        const char* text;
        const char* written;
    } cases[] = {
        {R"({"l":8080,"h":"db","r":5432})", "-L 127.0.0.1:8080:db:5432", R"({"l":8080,"h":"db","r":5432})"},
        {R"({"l":9000,"h":"localhost","r":3000,"k":"remote","all":true,"auto":false})",
         "-R 0.0.0.0:9000:localhost:3000",
         R"({"l":9000,"h":"localhost","r":3000,"k":"remote","all":true,"auto":false})"},
        {R"({"l":9000,"h":"localhost","r":3000,"k":"remote"})", "-R localhost:9000:localhost:3000",
         R"({"l":9000,"h":"localhost","r":3000,"k":"remote"})"},
        {R"({"l":1080,"k":"dynamic"})", "-D 127.0.0.1:1080", R"({"l":1080,"h":"","r":0,"k":"dynamic"})"},
        {R"({"l":22})", "-L 127.0.0.1:22::0", R"({"l":22,"h":"","r":0})"},
        {R"({"l":22,"k":"sideways"})", "-L 127.0.0.1:22::0", R"({"l":22,"h":"","r":0})"},
        // IPv6 targets in brackets; a zone's "%" is text like any other
        {R"({"l":8080,"h":"fe80::1%2","r":5432})", "-L 127.0.0.1:8080:[fe80::1%2]:5432",
         R"({"l":8080,"h":"fe80::1%2","r":5432})"},
        {R"({"l":9000,"h":"::1","r":80,"k":"remote","all":true})", "-R 0.0.0.0:9000:[::1]:80",
         R"({"l":9000,"h":"::1","r":80,"k":"remote","all":true})"},
        {R"({"l":8080,"h":"db%1%4","r":22})", "-L 127.0.0.1:8080:db%1%4:22",
         R"({"l":8080,"h":"db%1%4","r":22})"},
    };
    for (const auto& c : cases) {
        auto f = PortForward::fromJson(nlohmann::ordered_json::parse(c.json));
        EXPECT_EQ(f->toString().toStdString(), c.text) << c.json;
        EXPECT_EQ(f->toJson().dump(), c.written) << c.json;
    }
    // A port written as a string is rejected with an exception, not converted.
    EXPECT_THROW(PortForward::fromJson(nlohmann::ordered_json::parse(R"({"l":"22"})")), std::exception);
}
