// The PuTTY sessions reader, the jump-hop reader and the host builder of the server import, as tables.
#include "app/core/import/build_hosts.h"
#include "app/core/import/putty_reg.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

// One comparable string per imported server: alias, its toString, then key file, jump and each
// forward in brackets.
QString describeServer(const ImportedServer& s) {
    QString out = s.alias + QLatin1Char(' ') + s.toString();
    if (s.identityFile) out += QStringLiteral(" id=") + *s.identityFile;
    if (s.proxyJump) out += QStringLiteral(" jump=") + *s.proxyJump;
    for (const auto& f : s.forwards)
        out += QStringLiteral(" [") + f->toString() + QLatin1Char(']');
    return out;
}

QStringList describeServers(const std::vector<ImportedServer>& servers) {
    QStringList out;
    for (const auto& s : servers)
        out << describeServer(s);
    return out;
}

// Prefixes the UTF-16LE byte-order mark FF FE, giving bytes laid out as the tests expect reg to
// write them.
QByteArray utf16le(const QString& text) {
    QStringEncoder encode(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encode(text));
}

// Every case's registry text starts with this header and parent key; sessions are appended after
// it.
const char* const regHead = "Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions]\r\n\r\n";

// One session subkey; the name goes in as given, so %-escapes reach the parser undecoded.
QString session(const QString& name, const QString& values) {
    return QStringLiteral("[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\%1]\r\n%2\r\n")
        .arg(name, values);
}

} // namespace

// PortNumber 0x16 is 22 and is left off the output. UserName is trimmed and used only when
// HostName has no user part. A HostName that is blank, or empty after its user part, drops the
// session, as do the serial, telnet and dword 1 Protocol values.
TEST(PuttyReg, Sessions) {
    struct Case {
        const char* what;
        QString sessions;
        QStringList servers;
    };
    const Case cases[] = {
        {"only the defaults", session("Default%20Settings", "\"HostName\"=\"x\""), {}},
        {"user in the host name wins",
         session("web",
                 "\"HostName\"=\"admin@10.0.0.5\"\r\n\"UserName\"=\"root\"\r\n\"PortNumber\"=dword:00000016"),
         {"web admin@10.0.0.5"}},
        {"a leading @ stays in the address",
         session("at", "\"HostName\"=\"@odd\"\r\n\"UserName\"=\" ann \""),
         {"at ann@@odd"}},
        {"empty host part and empty host are skipped",
         session("a", "\"HostName\"=\"admin@\"") + session("b", "\"HostName\"=\"  \"") +
             session("c", "\"HostName\"=\"c.example\""),
         {"c c.example"}},
        {"other protocols are skipped",
         session("s", "\"Protocol\"=\"serial\"\r\n\"HostName\"=\"h\"") +
             session("t", "\"Protocol\"=\"telnet\"\r\n\"HostName\"=\"h\"") +
             session("n", "\"Protocol\"=dword:00000001\r\n\"HostName\"=\"h\""),
         {}},
        {"jump with user and port",
         session("j", "\"HostName\"=\"h\"\r\n\"ProxyMethod\"=dword:00000006\r\n\"ProxyHost\"=\"gate\"\r\n"
                      "\"ProxyUsername\"=\"ops\"\r\n\"ProxyPort\"=dword:000008ae") +
             session("k", "\"HostName\"=\"h\"\r\n\"ProxyMethod\"=dword:00000006\r\n\"ProxyHost\"=\"gate\"\r\n"
                          "\"ProxyUsername\"=\"ops\"\r\n\"ProxyPort\"=dword:00000016") +
             session("m", "\"HostName\"=\"h\"\r\n\"ProxyMethod\"=dword:00000005\r\n\"ProxyHost\"=\"gate\""),
         {"j h jump=ops@gate:2222", "k h jump=ops@gate", "m h"}},
        {"an IPv6 jump host is bracketed before its port",
         session("v6", "\"HostName\"=\"h\"\r\n\"ProxyMethod\"=dword:00000006\r\n\"ProxyHost\"=\"fe80::1\"\r\n"
                       "\"ProxyPort\"=dword:00000898") +
             session("v6b",
                     "\"HostName\"=\"h\"\r\n\"ProxyMethod\"=dword:00000006\r\n\"ProxyHost\"=\"fe80::1\""),
         {"v6 h jump=[fe80::1]:2200", "v6b h jump=fe80::1"}},
        {"forwards, accept-all, key file and escapes",
         session("f", "\"HostName\"=\"h\"\r\n\"PublicKeyFile\"=\"C:\\\\keys\\\\work.ppk\"\r\n"
                      "\"LocalPortAcceptAll\"=dword:00000001\r\n"
                      "\"PortForwardings\"=\"L8080=localhost:80,4R9000=127.0.0.1:9000,D1080,L127.0.0.1:8081="
                      "db:5432\""),
         {"f h id=C:\\keys\\work.ppk [-L 0.0.0.0:8080:localhost:80] [-R localhost:9000:127.0.0.1:9000] "
          "[-D 0.0.0.0:1080] [-L 127.0.0.1:8081:db:5432]"}},
        {"names are %-decoded and a repeat starts over in its first place",
         session("a%5Cb", "\"HostName\"=\"one\"") + session("My%20Server", "\"HostName\"=\"two\"") +
             session("a%5cb", "\"HostName\"=\"three\"\r\n\"PortNumber\"=dword:00000050"),
         {"a\\b three:80", "My Server two"}},
        {"a wrong-typed value skips only its session",
         session("bad", "\"HostName\"=dword:00000001") +
             session("badport", "\"HostName\"=\"h\"\r\n\"PortNumber\"=\"22\"") +
             session("good", "\"HostName\"=\"g\""),
         {"good g"}},
        {"other keys and malformed lines are ignored",
         "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"HostName\"=\"no\"\r\n" +
             session("x",
                     "HostName=\"no quotes\"\r\n\"HostName\"=hex:00\r\n\"HostName\"=\"x.example\"\r\n\"junk"),
         {"x x.example"}},
    };
    // a%5Cb and a%5cb decode to one name, so the third session replaces the first in its place,
    // with port 0x50 = 80. A wrong value type drops only its own session. Each case is parsed from
    // the text directly and then through decodeRegFile in three encodings.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = QString::fromUtf8(regHead) + c.sessions;
        EXPECT_EQ(describeServers(parsePuttyReg(text)), c.servers);
        // What reg writes (UTF-16LE with its mark) and the same text saved as UTF-8 read alike.
        EXPECT_EQ(describeServers(parsePuttyReg(decodeRegFile(utf16le(text)))), c.servers);
        EXPECT_EQ(describeServers(parsePuttyReg(decodeRegFile("\xEF\xBB\xBF" + text.toUtf8()))), c.servers);
        EXPECT_EQ(describeServers(parsePuttyReg(decodeRegFile(text.toUtf8()))), c.servers);
    }
}

// After the FF FE mark, bytes are read in pairs, so "A\0B\0" gives AB, and the mark alone gives an
// empty string. Without the mark, text is read as UTF-8, and each invalid byte, such as a lone C3
// or FF, becomes U+FFFD.
TEST(PuttyReg, DecodeNeverFails) {
    EXPECT_EQ(decodeRegFile(QByteArray("\xFF\xFE"
                                       "A\0B\0C",
                                       7)),
              QStringLiteral("AB")); // odd byte dropped
    EXPECT_EQ(decodeRegFile(QByteArray("\xFF\xFE", 2)), QString());
    EXPECT_EQ(decodeRegFile("a\xC3"
                            "b"),
              QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(decodeRegFile(QByteArray("\xFF")), QStringLiteral("\uFFFD"));
}

TEST(PuttyReg, Forwards) {
    struct Case {
        const char* value;
        bool acceptAll;
        QStringList forwards;
    };
    const Case cases[] = {
        {"L8080=localhost:80,4R9000=127.0.0.1:9000,D1080",
         false,
         {"-L 127.0.0.1:8080:localhost:80", "-R localhost:9000:127.0.0.1:9000", "-D 127.0.0.1:1080"}},
        {"L8080=localhost:80,4R9000=127.0.0.1:9000,D1080",
         true,
         {"-L 0.0.0.0:8080:localhost:80", "-R localhost:9000:127.0.0.1:9000", "-D 0.0.0.0:1080"}},
        {"L127.0.0.1:8080=db:5432", true, {"-L 127.0.0.1:8080:db:5432"}},
        {"6L[::]:8080=db:1", false, {"-L 0.0.0.0:8080:db:1"}},
        {" , 4, 6 ,X1=a:1,L0=a:1,L1=/sock,R2,L3=a:0,D", false, {}},
        {"L1=a:1,L1=a:1", false, {"-L 127.0.0.1:1:a:1", "-L 127.0.0.1:1:a:1"}}, // duplicates stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QStringList got;
        for (const auto& f : parsePuttyForwards(QString::fromUtf8(c.value), c.acceptAll))
            got << f->toString();
        EXPECT_EQ(got, c.forwards);
    }
}

// The user is everything before the last @, so a@b@gate:2222 keeps a@b. Brackets are removed from
// the host, and an unbracketed IPv6 address is not split at its colons. A non-numeric port such as
// ssh leaves 22. An empty user or host part is not split off, so "@gate" and ":22" stay whole.
TEST(JumpSpec, Table) {
    struct Case {
        const char* text;
        JumpSpec want;
    };
    const Case cases[] = {
        {"ops@[fe80::1]:2200", {"fe80::1", 2200, "ops"}}, {"fe80::1", {"fe80::1", 22, std::nullopt}},
        {"gate:ssh", {"gate", 22, std::nullopt}},         {"  gate  ", {"gate", 22, std::nullopt}},
        {"a@b@gate:2222", {"gate", 2222, "a@b"}},         {"@gate", {"@gate", 22, std::nullopt}},
        {"[10.0.0.1]", {"10.0.0.1", 22, std::nullopt}},   {":22", {":22", 22, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const JumpSpec got = parseJumpSpec(QString::fromUtf8(c.text));
        EXPECT_EQ(got.host, c.want.host);
        EXPECT_EQ(got.port, c.want.port);
        EXPECT_EQ(got.user, c.want.user);
    }
}

namespace {

// Imported server on the given port (22 unless passed), with a jump and a key file only when
// given.
ImportedServer server(const QString& alias, const QString& host, const char* jump = nullptr,
                      const char* key = nullptr, int port = 22) {
    ImportedServer s;
    s.alias = alias;
    s.hostName = host;
    s.port = port;
    if (jump) s.proxyJump = QString::fromUtf8(jump);
    if (key) s.identityFile = QString::fromUtf8(key);
    return s;
}

// Saved host with one address and user me: key login with that key id when a key is given,
// password login otherwise.
HostPtr saved(const QString& name, const QString& address, const char* key = nullptr) {
    auto h = std::make_shared<Host>(QStringList{address}, name, QStringLiteral("me"));
    h->auth = key ? AuthMethod::key : AuthMethod::password;
    if (key) h->keyId = QString::fromUtf8(key);
    return h;
}

// One line per new host: name, address, login and the name of its jump host.
QStringList graph(const std::vector<HostPtr>& made, const std::vector<HostPtr>& existing) {
    // Looks up the id among the new hosts first, then the saved ones; "?" marks an id in neither.
    auto nameOf = [&](const QString& id) {
        for (const auto* list : {&made, &existing})
            for (const HostPtr& h : *list)
                if (h->id == id) return h->name;
        return QStringLiteral("?");
    };
    QStringList out;
    for (const HostPtr& h : made) {
        QString line = h->name + QLatin1Char(' ') + h->user + QLatin1Char('@') + h->addresses.join(u',');
        // The port is written only when it is not 22.
        if (h->port != 22) line += QLatin1Char(':') + QString::number(h->port);
        line += h->auth == AuthMethod::key ? QStringLiteral(" key=") + h->keyId.value_or("?")
                                           : QStringLiteral(" password");
        if (h->jumpHostId) line += QStringLiteral(" -> ") + nameOf(*h->jumpHostId);
        out << line;
    }
    return out;
}

} // namespace

// Each case lists every imported server, the saved hosts, the chosen aliases and the expected new
// hosts in order. Saved addresses match regardless of case, so the first case makes nothing. A
// different key id, or a jump the saved host lacks, makes a new host. A hop with no imported or
// saved match, such as gate, gets a host of its own with the local user.
TEST(BuildHosts, Graphs) {
    struct Case {
        const char* what;
        std::vector<ImportedServer> all;
        std::vector<HostPtr> existing;
        QStringList chosen;
        QStringList hosts;
    };
    // Sets the jump on the same shared host and returns it, so saved chains can be built inside
    // the table.
    auto withJump = [](HostPtr h, const HostPtr& via) {
        h->jumpHostId = via->id;
        return h;
    };
    const HostPtr oldGate = saved("old-gate", "old.example");
    // When a chain reaches an imported server that also has its own host, the hop gets a copy
    // named like "b (a)" behind the previous hop, and the direct host stays untouched. A hop host
    // made only for the chain, like gate2 after a, is bound behind that hop itself. Servers that
    // jump through each other get one host each, pointing at the other. A saved host is reused
    // only through the same first hop: api via old-gate is reused, web via new-gate is not.
    const Case cases[] = {
        {"equal to a saved host adds nothing",
         {server("web", "WEB.example")},
         {saved("mine", "web.example")},
         {"web"},
         {}},
        {"another key or a jump the saved host lacks gives a new host",
         {server("web", "web.example", nullptr, "/k/web"), server("db", "db.example", "gate")},
         {saved("mine", "web.example"), saved("db-saved", "db.example")},
         {"web", "db"},
         {"web me@web.example key=K1", "db me@db.example password -> gate", "gate me@gate password"}},
        {"two aliases of one server give one host",
         {server("a", "x.example"), server("b", "x.example")},
         {},
         {"a", "b"},
         {"a me@x.example password"}},
        {"a host made for a jump hop is taken over by the server it turns out to be",
         {server("web", "web.example", "10.0.0.9"), server("bastion", "10.0.0.9")},
         {},
         {"web", "bastion"},
         {"web me@web.example password -> bastion", "bastion me@10.0.0.9 password"}},
        {"a,b of imported aliases copies b",
         {server("t", "t.example", "a,b"), server("a", "a.example"), server("b", "b.example")},
         {},
         {"t"},
         {"t me@t.example password -> b (a)", "a me@a.example password", "b me@b.example password",
          "b (a) me@b.example password -> a"}},
        {"a,gate2 binds the host made for that hop itself",
         {server("t", "t.example", "a, gate2"), server("a", "a.example")},
         {},
         {"t"},
         {"t me@t.example password -> gate2", "a me@a.example password", "gate2 me@gate2 password -> a"}},
        {"servers that jump through each other",
         {server("a", "a.example", "b"), server("b", "b.example", "a")},
         {},
         {"a"},
         {"a me@a.example password -> b", "b me@b.example password -> a"}},
        {"a hop's host that another server uses directly is not rerouted",
         {server("x", "x.example", "gate2"), server("y", "y.example", "b,gate2"), server("b", "b.example")},
         {},
         {"x", "y"},
         {"x me@x.example password -> gate2", "gate2 me@gate2 password",
          "y me@y.example password -> gate2 (b)", "b me@b.example password",
          "gate2 (b) me@gate2 password -> b"}},
        {"a chosen server is not bound behind a hop that only looks like it",
         {server("bastion", "10.0.0.9"), server("t", "t.example", "a,10.0.0.9"), server("a", "a.example")},
         {},
         {"bastion", "t"},
         {"bastion me@10.0.0.9 password", "t me@t.example password -> bastion (a)", "a me@a.example password",
          "bastion (a) me@10.0.0.9 password -> a"}},
        {"a saved host is reused only through the same first hop",
         {server("web", "web.example", "new-gate"), server("api", "api.example", "old-gate")},
         {oldGate, withJump(saved("web-saved", "web.example"), oldGate),
          withJump(saved("api-saved", "api.example"), oldGate)},
         {"web", "api"},
         {"web me@web.example password -> new-gate", "new-gate me@new-gate password"}},
        {"hops with user and port, and a saved host by name",
         {server("t", "t.example", "ops@[fe80::1]:2200,old-gate", nullptr, 2222)},
         {oldGate},
         {"t"},
         {"t me@t.example:2222 password -> old-gate (ops@[fe80::1]:2200)",
          "ops@[fe80::1]:2200 ops@fe80::1:2200 password",
          "old-gate (ops@[fe80::1]:2200) me@old.example password -> ops@[fe80::1]:2200"}},
    };
    // Maps key file paths to key ids; only /k/web is known, resolving to K1.
    const QHash<QString, QString> keys{{"/k/web", "K1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ImportedServer> chosen;
        for (const QString& alias : c.chosen)
            for (const ImportedServer& s : c.all)
                if (s.alias == alias) chosen.push_back(s);
        // buildHosts gets every imported server for hop lookups, the local user, the saved hosts,
        // the key map and only the chosen servers.
        const auto made = buildHosts(c.all, QStringLiteral("me"), c.existing, keys, chosen);
        EXPECT_EQ(graph(made, c.existing), c.hosts);
    }
}

// Only the chosen h0 and the hops it reaches give key paths, so /k/other is absent. The key list
// and the host list end at the same place: h5 is past the walk, and h4 is made without a jump.
TEST(BuildHosts, JumpDepthAndKeyPathsFollowTheSameWalk) {
    // A chain of six imported aliases, each with its own key: hosts and keys stop at the same depth.
    std::vector<ImportedServer> all;
    for (int i = 0; i < 6; ++i) {
        const QString next =
            QStringLiteral(" h%1 ").arg(i + 1); // blanks around the hop, as a quoted list has
        all.push_back(server(QStringLiteral("h%1").arg(i), QStringLiteral("h%1.example").arg(i),
                             i < 5 ? qPrintable(next) : nullptr, qPrintable(QStringLiteral("/k/%1").arg(i))));
    }
    all.push_back(server("other", "o.example", nullptr, "/k/other"));
    all.push_back(server("twin", "t.example", nullptr, "/k/0")); // the same file once
    const std::vector<ImportedServer> chosen{all[0]};
    EXPECT_EQ(importKeyPaths(all, chosen), (QStringList{"/k/0", "/k/1", "/k/2", "/k/3", "/k/4"}));

    QHash<QString, QString> keys;
    // Each id is the path without its "/k/" prefix, so "/k/3" maps to "3".
    for (const QString& p : importKeyPaths(all, chosen))
        keys.insert(p, p.mid(3));
    QStringList jumps;
    for (const HostPtr& h : buildHosts(all, "me", {}, keys, chosen))
        jumps << h->name + (h->keyId ? "=" + *h->keyId : QString()) + (h->jumpHostId ? "+" : "");
    EXPECT_EQ(jumps, (QStringList{"h0=0+", "h1=1+", "h2=2+", "h3=3+", "h4=4"}));
}

// Already saved only when the whole connection is; sharing user@address:port alone is a near match.
TEST(BuildHosts, SavedMatchComparesTheWholeConnection) {
    HostPtr gate = saved("gate", "gate.example");
    HostPtr web = saved("a", "Web.example");
    HostPtr keyed = saved("k", "keyed.example", "key1");
    HostPtr behind = saved("b", "inner.example");
    behind->jumpHostId = gate->id;
    const std::vector<HostPtr> hosts{gate, web, keyed, behind};
    // Only key1 has a known fingerprint. matchSaved compares it with the imported server's
    // identityFingerprint, so a different or missing fingerprint is only a near match.
    const auto fingerprints = [](const QString& keyId) {
        return keyId == "key1" ? QStringLiteral("SHA256:one") : QString();
    };
    using Kind = SavedMatch::Kind;
    struct Case {
        const char* name;
        ImportedServer server;
        std::optional<QString> fingerprint;
        Kind kind;
        HostPtr like;
    } cases[] = {
        {"same address in another case", server("web", "web.EXAMPLE"), {}, Kind::same, web},
        {"another user",
         [] {
             ImportedServer s = server("web", "web.example");
             s.user = QStringLiteral("root");
             return s;
         }(),
         {},
         Kind::none,
         nullptr},
        {"another port", server("web", "web.example", nullptr, nullptr, 2222), {}, Kind::none, nullptr},
        {"a key file where the saved host takes a password", server("web", "web.example", nullptr, "/k/id"),
         QStringLiteral("SHA256:one"), Kind::near, web},
        {"a jump host where the saved host goes straight",
         server("web", "web.example", "gate"),
         {},
         Kind::near,
         web},
        {"the same key", server("k", "keyed.example", nullptr, "/k/id"), QStringLiteral("SHA256:one"),
         Kind::same, keyed},
        {"another key", server("k", "keyed.example", nullptr, "/k/id"), QStringLiteral("SHA256:two"),
         Kind::near, keyed},
        {"a key that could not be read",
         server("k", "keyed.example", nullptr, "/k/id"),
         {},
         Kind::near,
         keyed},
        {"a password where the saved host takes a key", server("k", "keyed.example"), {}, Kind::near, keyed},
        {"the same jump host", server("b", "inner.example", "gate.example"), {}, Kind::same, behind},
        {"another jump host", server("b", "inner.example", "other.example"), {}, Kind::near, behind},
        {"no jump host where the saved host has one", server("b", "inner.example"), {}, Kind::near, behind},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fingerprint goes on the case's own copy, which is why this loop takes a non-const
        // reference.
        c.server.identityFingerprint = c.fingerprint;
        // A different user or port gives none and no host. Equal user, address and port with a
        // different key, login method or jump gives near with that saved host. same needs
        // everything equal; the jump gate.example matches the saved jump host by its address.
        const SavedMatch m = matchSaved(c.server, {c.server}, hosts, "me", fingerprints);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.host, c.like);
    }
}
