/*
 * Tests the ssh_config import from single lines up. sshConfigWords splits a line into words, and
 * the forwardtext functions turn listen and target text into forwards. hostPatternsMatch and
 * globRegExp decide which Host sections apply, and parseSshConfig folds the sections into one
 * ImportedServer per alias. Include lines are read through an SshIncludeReader callback, bounded
 * in depth, loops and fan-out. The last test runs the installed OpenSSH client with -G on the same
 * files and compares its resolved values field by field.
 */
#include "app/core/hosts/forward_text.h"
#include "app/core/import/ssh_config.h"
#include "app/core/import/ssh_config_include.h"
#include "tests/support/qt_print.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line per server: alias, user@host:port, key file, jump and forwards.
QString describe(const ImportedServer& s) {
    QString out = s.alias + QLatin1Char(' ') + s.toString();
    if (s.identityFile) out += QStringLiteral(" id=") + *s.identityFile;
    if (s.proxyJump) out += QStringLiteral(" jump=") + *s.proxyJump;
    for (const auto& f : s.forwards) {
        out += QStringLiteral(" [") + f->toString() + QLatin1Char(']');
        // Every imported forward is expected to start automatically.
        EXPECT_TRUE(f->autoStart);
    }
    return out;
}

QStringList describeAll(const std::vector<ImportedServer>& servers) {
    QStringList out;
    for (const auto& s : servers)
        out << describe(s);
    return out;
}

// Include reader that finds nothing, so Include lines add no text and nothing is read from disk.
std::vector<SshIncludedFile> noIncludes(const QString&) {
    return {};
}

// Creates parent folders first and truncates any old content; a failed open ends only this helper,
// through ASSERT_TRUE.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

} // namespace

// Only the first '=' after the keyword, with blanks around it, separates keyword from value, so
// "a=b" and "=b" stay whole. Quotes join with adjacent text, and an unterminated quote runs to the
// end. Outside quotes, a backslash escapes a blank, a quote or a backslash, and is otherwise kept.
// '#' starts a comment only as a bare word.
TEST(SshConfigWords, QuotesEqualsEscapesAndComments) {
    const struct {
        const char* line;
        QStringList words;
    } cases[] = {
        {"Key=Value", {"Key", "Value"}},
        {"Key = Value", {"Key", "Value"}},
        {"Key =Value", {"Key", "Value"}},
        {"Key= Value", {"Key", "Value"}},
        {"Key=a=b", {"Key", "a=b"}},
        {"Key==b", {"Key", "=b"}},
        {"Key a = b", {"Key", "a", "=", "b"}},
        {"Key=", {"Key"}},
        {"Key \"\"", {"Key", ""}},
        {"Key a\"b c\"d", {"Key", "ab cd"}},
        {"Key 'x y' \"it's\"", {"Key", "x y", "it's"}},
        {"Key \"unterminated to the end", {"Key", "unterminated to the end"}},
        {"Key a\\ b c\\\"d \\\\e", {"Key", "a b", "c\"d", "\\e"}},
        {"Key C:\\Users\\ann", {"Key", "C:\\Users\\ann"}},
        {"Key \"a\\ b\"", {"Key", "a\\ b"}},
        {"Key\tone\t two", {"Key", "one", "two"}},
        {"Host web # prod", {"Host", "web"}},
        {"Host web#1 \"#x\" \\#y", {"Host", "web#1", "#x", "\\#y"}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sshConfigWords(QString::fromUtf8(c.line)), c.words) << c.line;
}

TEST(ForwardText, ListenTargetAndForward) {
    using namespace forwardtext;
    const auto l = listen("[::1]:8080");
    ASSERT_TRUE(l && l->bind);
    EXPECT_EQ(*l->bind, "::1");
    EXPECT_EQ(l->port, 8080);
    EXPECT_FALSE(listen("8080")->bind.has_value());
    EXPECT_EQ(*listen(":80")->bind, "");
    for (const char* bad : {"", "x", "65536", "-1", "80x", "a:", "0x50"})
        EXPECT_FALSE(listen(bad)) << bad;

    const auto t = target("[fe80::1]:22");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->host, "fe80::1");
    EXPECT_EQ(t->port, 22);
    for (const char* bad : {":80", "db", "db:0", "db:65536", "/run/socket", "/run/x:80", "[]:80", "db:+"})
        EXPECT_FALSE(target(bad)) << bad;

    for (const char* all : {"*", "0.0.0.0", "::", ""})
        EXPECT_TRUE(allInterfaces(QString(all))) << all;
    EXPECT_FALSE(allInterfaces(QString("127.0.0.1")));
    EXPECT_FALSE(allInterfaces(std::nullopt));

    const struct {
        ForwardKind kind;
        const char* listen;
        std::optional<QString> target;
        const char* text; // "" for none
    } cases[] = {
        {ForwardKind::local, "8080", "localhost:80", "-L 127.0.0.1:8080:localhost:80"},
        {ForwardKind::local, "*:8080", "db:5432", "-L 0.0.0.0:8080:db:5432"},
        {ForwardKind::local, "[::]:8080", "[::1]:5432", "-L 0.0.0.0:8080:[::1]:5432"},
        {ForwardKind::local, "0", "db:5432", ""},
        {ForwardKind::local, "8080", "/run/socket", ""},
        {ForwardKind::local, "8080", "db:0", ""},
        {ForwardKind::local, "8080", std::nullopt, ""},
        {ForwardKind::remote, "0.0.0.0:9000", "localhost:3000", "-R 0.0.0.0:9000:localhost:3000"},
        {ForwardKind::remote, "9000", "localhost:3000", "-R localhost:9000:localhost:3000"},
        {ForwardKind::dynamic, "1080", std::nullopt, "-D 127.0.0.1:1080"},
        {ForwardKind::dynamic, "*:1081", "ignored:1", "-D 0.0.0.0:1081"},
    };
    for (const auto& c : cases) {
        const auto f = forward(c.kind, c.listen, c.target);
        EXPECT_EQ(f ? f->toString() : QString(), QString(c.text)) << c.listen;
        if (f) {
            EXPECT_TRUE(f->autoStart);
            if (c.kind == ForwardKind::dynamic) {
                EXPECT_TRUE(f->h.isEmpty() && f->r == 0);
            }
        }
    }
    // RemoteForward with only a port gives no forward; words after the target are ignored.
    EXPECT_FALSE(sshConfigForward("remoteforward", {"9000"}));
    EXPECT_EQ(sshConfigForward("localforward", {"1", "a:2", "extra"})->toString(), "-L 127.0.0.1:1:a:2");
}

// A matching negation excludes the alias wherever it stands, and a list of negations alone matches
// nothing. Matching ignores case. ? takes exactly one character, even one outside the BMP stored
// as a surrogate pair. * takes any run, even an empty one, so "**" matches the empty alias, and
// characters like . are literal.
TEST(SshConfigPatterns, NegationCaseAndGlobs) {
    const struct {
        QStringList patterns;
        const char* alias;
        bool match;
    } cases[] = {
        {{"*"}, "web", true},
        {{}, "web", false},
        {{"!web"}, "db", false}, // a negation alone matches nothing
        {{"*", "!bastion"}, "bastion", false},
        {{"!bastion", "*"}, "bastion", false},
        {{"*", "!bastion"}, "web", true},
        {{"WEB"}, "web", true},
        {{"web?"}, "web1", true},
        {{"web?"}, "web", false},
        {{"*.example.com"}, "a.EXAMPLE.com", true},
        {{"*.example.com"}, "example.com", false},
        {{"a*b*c"}, "aXbYbZc", true},
        {{"a*b*c"}, "aXbYbZ", false},
        {{"a.c"}, "abc", false}, // regular-expression characters are literal
        {{"**"}, "", true},
        {{"?"}, "\xF0\x9F\x90\x8D", true}, // one character outside the BMP
    };
    for (const auto& c : cases) {
        const QString alias = QString::fromUtf8(c.alias);
        EXPECT_EQ(hostPatternsMatch(c.patterns, alias), c.match)
            << c.patterns.join(' ').toStdString() << " / " << c.alias;
        // The regular expression of the same glob agrees on every plain pattern.
        if (c.patterns.size() == 1 && !c.patterns[0].startsWith('!')) {
            EXPECT_EQ(globRegExp(c.patterns[0], false).match(alias).hasMatch(), c.match)
                << c.patterns[0].toStdString();
        }
    }
    // By default the comparison is case-sensitive. * and literal characters also match across a
    // newline, and the whole text must match, so a trailing newline fails.
    EXPECT_FALSE(globRegExp("WEB").match("web").hasMatch());
    EXPECT_TRUE(globRegExp("a\nb*").match("a\nbc").hasMatch());
    EXPECT_FALSE(globRegExp("ab").match("ab\n").hasMatch());
}

// Only literal aliases on Host lines become servers, once each and in first-seen order; patterns,
// negations and an empty quoted alias do not. Every matching section contributes, with the first
// value for each keyword winning. So a global Port before Host web beats its Port 22, and Host a
// settings reach A.
TEST(SshConfigParse, Table) {
    // Forwards are gathered from all matching sections, identical ones kept once and invalid ones
    // dropped. ProxyJump none, in any case, clears the jump. A ProxyCommand of the form ssh … -W
    // %h:%p host still reads as a jump to that host, while other commands give none. In
    // IdentityFile, ~ and %d become the home as given, none removes the key, and a relative path
    // stays relative.
    const struct {
        const char* name;
        const char* text;
        const char* home;
        QStringList servers;
    } cases[] = {
        {"global settings and Host * give no servers",
         "User ann\nPort 2200\nHost *\n  Compression yes\n",
         "/h",
         {}},
        {"%h with two aliases",
         "Host web db\n  HostName %h.internal\n",
         "/h",
         {"web web.internal", "db db.internal"}},
        {"case of aliases", "Host a\n  Port 1\nHost A\n  User x\n", "/h", {"a x@a:1", "A x@A:1"}},
        {"negation",
         "Host * !bastion\n  User ops\nHost web bastion\n",
         "/h",
         {"web ops@web", "bastion bastion"}},
        {"negated alias is not listed", "Host !bastion web\n", "/h", {"web web"}},
        {"first value wins",
         "Port 2222\nHost web\n  Port 22\n  HostName first\n  HostName second\n",
         "/h",
         {"web first:2222"}},
        {"forwards accumulate without duplicates",
         "Host web\n  LocalForward 8080 localhost:80\nHost w*\n  LocalForward 8080 localhost:80\n"
         "  LocalForward *:8081 db:5432\n  LocalForward 0 db:5432\n  LocalForward 8082 /run/socket\n"
         "  LocalForward 8083 db:0\n  DynamicForward 1080\n  RemoteForward 9000\n  RemoteForward 9001 h:1\n",
         "/h",
         {"web web [-L 127.0.0.1:8080:localhost:80] [-L 0.0.0.0:8081:db:5432] [-D 127.0.0.1:1080] "
          "[-R localhost:9001:h:1]"}},
        {"proxy jump and proxy command",
         "Host a\n  ProxyJump none\n  ProxyCommand ssh -W %h:%p gate\nHost b\n  ProxyCommand nc %h %p\n"
         "Host c\n  ProxyCommand ssh -q -W %h:%p ops@gate:2222\nHost d\n  ProxyJump u@j1,j2\n  ProxyJump "
         "late\n"
         "Host e\n  ProxyJump NONE\n",
         "/h",
         {"a a jump=gate", "b b", "c c jump=ops@gate:2222", "d d jump=u@j1,j2", "e e"}},
        {"identity files",
         "Host a\n  IdentityFile ~/.ssh/id_ed25519\nHost b\n  IdentityFile none\nHost c\n"
         "  IdentityFile %d/k\nHost d\n  IdentityFile keys/rel\nHost e\n  IdentityFile ~\n",
         "C:\\Users\\ann",
         {"a a id=C:\\Users\\ann/.ssh/id_ed25519", "b b", "c c id=C:\\Users\\ann/k", "d d id=keys/rel",
          "e e id=C:\\Users\\ann"}},
        {"ports and users",
         "Host a\n  Port x\nHost b\n  Port -5\nHost c\n  Port 99999\nHost d\n  User %u\n"
         "Host e\n  User a%ub\nHost f\n  Port 99999999999\n",
         "/h",
         {"a a", "b b:-5", "c c:99999", "d @d", "e ab@e", "f f"}},
        {"Match settings reach no server",
         "Host web\nMatch all\n  User m\n  Port 3\nHost db\n",
         "/h",
         {"web web", "db db"}},
        {"bare Host matches nothing", "Host\n  User nobody\nHost web\n", "/h", {"web web"}},
        {"keywords without values",
         "Host web\n  User\n  Port=\n  HostName= \n  HostName real\n",
         "/h",
         {"web real"}},
        {"keyword case, '=' and quotes",
         "HOST=web\n  hOsTnAmE = \"my host\"\n  USER='ann smith'\n",
         "/h",
         {"web ann smith@my host"}},
        {"line endings and indentation",
         "Host a\r\n\tPort 1\rHost b\n  # Port 9\n\n  Port 2\n",
         "/h",
         {"a a:1", "b b:2"}},
        {"trailing comments", "Host web # production\n  Port 22 # old\n  Port 23\n", "/h", {"web web"}},
        {"aliases listed once in order", "Host b a\nHost a c \"\"\nHost b\n", "/h", {"b b", "a a", "c c"}},
        {"byte-order mark", "\xEF\xBB\xBFHost web\n", "/h", {"web web"}},
    };
    // Port x and 99999999999 are dropped. Settings under Match reach no alias, and a Host after
    // Match opens a normal section. A keyword with no value takes no first-value slot, so HostName
    // real still applies. A trailing comment is cut, so Port 22 counts and beats Port 23. A lone
    // \r also ends a line.
    for (const auto& c : cases)
        EXPECT_EQ(describeAll(parseSshConfig(QString::fromUtf8(c.text), c.home, noIncludes)), c.servers)
            << c.name;
}

// The HostName line of kSshConfigMaxLineLength x's plus its keyword is over the limit and skipped
// whole, while the Port line after it still applies.
TEST(SshConfigParse, LongLinesAreSkippedAndNothingThrows) {
    const QString longLine = QStringLiteral("  HostName ") + QString(kSshConfigMaxLineLength, 'x') + '\n';
    const auto servers = parseSshConfig("Host web\n" + longLine + "  Port 2\n", "/h", noIncludes);
    EXPECT_EQ(describeAll(servers), QStringList{"web web:2"});

    // Junk of every kind parses to something without throwing.
    QString junk;
    // Code units from 1 to 0xD7FF lie below the surrogate range, so each is one valid character.
    for (int i = 0; i < 4000; ++i)
        junk += QChar(char16_t((i * 7919) % 0xD7FF + 1));
    EXPECT_NO_THROW(parseSshConfig("Host a\n" + junk + "\nHost \"\n\"=\n===\n'", "/h", noIncludes));
    // A reader that throws counts as reading nothing: the Include is ignored and Host web still
    // parses.
    const SshIncludeReader throwing = [](const QString&) -> std::vector<SshIncludedFile> {
        throw std::runtime_error("disk");
    };
    EXPECT_EQ(describeAll(parseSshConfig("Include x\nHost web\n", "/h", throwing)), QStringList{"web web"});
}

// Real files under a temporary home, read by the default reader and by includeReader on its own.
TEST(SshConfigInclude, RealFoldersSortedRelativeToDotSsh) {
    QTemporaryDir tmp;
    const QString home = tmp.path();
    writeFile(home + "/.ssh/conf.d/b.conf", "Host b\n  Port 2\n");
    writeFile(home + "/.ssh/conf.d/a.conf", "Host a\n  Port 1\nHost b\n  User fromA\n");
    writeFile(home + "/.ssh/conf.d/.a.conf.swp", "\xff\xfe binary swap file");
    writeFile(home + "/.ssh/conf.d/sub/c.conf", "Host c\n");
    writeFile(home + "/.ssh/conf.d/.ok", "Host dot\n");
    writeFile(home + "/.ssh/single", "Host s\n");
    writeFile(home + "/abs.conf", "Host abs\n");
    writeFile(home + "/.ssh/bad/one", "Host ok\n");
    writeFile(home + "/.ssh/bad/two", "Host x\n  User \xff\n");
    // A FIFO among the matches would block the reader for good: only regular files count.
    ASSERT_EQ(mkfifo(QFile::encodeName(home + "/.ssh/conf.d/c.fifo").constData(), 0600), 0);

    const QString text = "Include conf.d/* single missing ~/abs.conf " + home + "/abs.conf bad/* c*/x\n";
    EXPECT_EQ(describeAll(parseSshConfig(text, home)),
              (QStringList{"a a:1", "b fromA@b:2", "s s", "abs abs"}));

    // The reader on its own: one file, a pattern, failures.
    EXPECT_EQ(includeReader(home + "/.ssh/conf.d/*.conf").size(), 2);
    EXPECT_TRUE(includeReader(home + "/.ssh/conf.d/c.fifo").isEmpty());
    EXPECT_EQ(includeReader(home + "/.ssh/conf.d/.o*").size(), 1);  // an explicit leading dot
    EXPECT_TRUE(includeReader(home + "/.ssh/conf.d/.*").isEmpty()); // the swap file spoils the whole argument
    // ? takes one character, so only a.conf and b.conf match, and a.conf's text comes first.
    EXPECT_EQ(includeReader(home + "/.ssh/conf.d/?.conf").first(),
              "Host a\n  Port 1\nHost b\n  User fromA\n");
    // One file under bad is not UTF-8, and the whole argument then yields nothing, the valid file
    // included.
    EXPECT_TRUE(includeReader(home + "/.ssh/bad/*").isEmpty());
    EXPECT_TRUE(includeReader(home + "/.ssh/conf.d").isEmpty()); // a folder is not a file
    // A wildcard in a folder part of the name matches nothing.
    EXPECT_TRUE(includeReader(home + "/.ssh/*/c.conf").isEmpty());
    EXPECT_TRUE(includeReader(home + "/nowhere/*").isEmpty());
    EXPECT_TRUE(includeReader(home + "/.ssh/conf.d/*.CONF").isEmpty()); // names are compared case-sensitively

    // A leading byte-order mark is skipped, while a file ending in a cut UTF-8 sequence adds no
    // servers.
    writeFile(home + "/bom", "\xEF\xBB\xBFHost bom\n");
    writeFile(home + "/cut", "Host cut\xC3");
    EXPECT_EQ(describeAll(parseSshConfig("Include " + home + "/bom " + home + "/cut", home)),
              QStringList{"bom bom"});

    // Too large to be a configuration.
    writeFile(home + "/big", "Host big\n" + QByteArray(kSshConfigMaxFileBytes, '#'));
    EXPECT_TRUE(includeReader(home + "/big").isEmpty());

    // Without a home folder, relative and "~" names are not read from the root of the disk.
    int calls = 0;
    const SshIncludeReader counting = [&](const QString& p) {
        ++calls;
        return includeFiles(p);
    };
    EXPECT_EQ(describeAll(parseSshConfig("Include conf.d/* ~/abs.conf ~\nHost web\n", "", counting)),
              QStringList{"web web"});
    EXPECT_EQ(calls, 0);
}

// Lines of an included file before its first Host belong to the section holding the Include, and a
// Host inside it opens a section that ends with that file. So Port 7 reaches all three aliases,
// webuser reaches web, and the included db2 section with Port 2202 applies to no alias.
TEST(SshConfigInclude, SectionsNestLikeOpenSsh) {
    QTemporaryDir tmp;
    const QString home = tmp.path();
    writeFile(home + "/.ssh/top", "Host db\n  User dbuser\n");
    writeFile(home + "/.ssh/inweb", "User webuser\nHost db2\n  Port 2202\n");
    const QString text = "Include top\n"
                         "Port 7\n" // global again after the included file's Host block
                         "Host web\n"
                         "  Include inweb\n"    // its Host db2 applies only where web applies
                         "  HostName webhost\n" // belongs to web again
                         "Host db2\n"
                         "  User db2user\n";
    EXPECT_EQ(describeAll(parseSshConfig(text, home)),
              (QStringList{"db dbuser@db:7", "web webuser@webhost:7", "db2 db2user@db2:7"}));
}

// Each file d i includes d i+1, twelve deep. Only kSshConfigMaxDepth files are read, one reader
// call each, so that many hosts appear.
TEST(SshConfigInclude, DepthAndFanOutAreBounded) {
    QTemporaryDir tmp;
    const QString home = tmp.path();
    // A chain of files nests only so deep.
    for (int i = 0; i < 12; ++i)
        writeFile(home + QStringLiteral("/.ssh/d%1").arg(i),
                  QStringLiteral("Include d%1\nHost h%2\n").arg(i + 1).arg(i).toUtf8());
    int reads = 0;
    const SshIncludeReader counting = [&](const QString& p) {
        ++reads;
        return includeFiles(p);
    };
    EXPECT_EQ(describeAll(parseSshConfig("Include d0\n", home, counting)).size(), kSshConfigMaxDepth);
    EXPECT_EQ(reads, kSshConfigMaxDepth);

    // A file on the include stack is not read into itself again, under its own name or through a link.
    writeFile(home + "/.ssh/self", "Include self loop\nHost h\n");
    ASSERT_TRUE(QFile::link(home + "/.ssh/self", home + "/.ssh/loop"));
    reads = 0;
    // The reader is called for self, then once for each of the two names inside it; both are
    // already on the stack, so neither is parsed again.
    EXPECT_EQ(describeAll(parseSshConfig("Include self\n", home, counting)), QStringList{"h h"});
    EXPECT_EQ(reads, 3);
    reads = 0;
    // The fifth argument names the top file, putting it on the stack from the start, so the
    // Include of self is read once and never parsed.
    EXPECT_EQ(describeAll(parseSshConfig("Include self\nHost h\n", home, counting, home + "/.ssh/self")),
              QStringList{"h h"});
    EXPECT_EQ(reads, 1);

    // Three files that each include all three would be 3^8 reads; the budget stops it.
    for (int i = 0; i < 3; ++i)
        writeFile(home + QStringLiteral("/.ssh/fan/%1").arg(i), "Include fan/*\nHost f\n");
    reads = 0;
    int texts = 0;
    const SshIncludeReader fan = [&](const QString& p) {
        ++reads;
        auto t = includeFiles(p);
        texts += int(t.size());
        return t;
    };
    EXPECT_EQ(describeAll(parseSshConfig("Include fan/*\n", home, fan)), QStringList{"f f"});
    EXPECT_LE(reads, kSshConfigMaxIncludedFiles + 1);
    EXPECT_LE(texts, (kSshConfigMaxIncludedFiles + 1) * 3);
}

// The real OpenSSH client resolves the same files; `ssh -G` prints what it would use without connecting.
namespace {

// Values ssh -G reports for one alias, in the form they are compared with an ImportedServer.
struct Resolved {
    QString hostName, user;
    int port = 0;
    QStringList identityFiles;
    QString proxyJump;
    QStringList forwards; // "kind listenPort targetHost targetPort all"
};

// Runs ssh -G on the config with HOME set to home and stdin from the null device, so it cannot
// wait for input. A run over 10 s is killed. A timeout or a failed exit is reported as a test
// failure and returns nullopt.
std::optional<Resolved> sshG(const QString& ssh, const QString& config, const QString& alias,
                             const QString& home) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(ssh, {"-G", "-F", config, alias});
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(2000);
        ADD_FAILURE() << "ssh -G did not finish";
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "ssh -G failed: " << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    Resolved r;
    // "[host]:port" or "port"
    static const QRegularExpression endpoint(QRegularExpression::anchoredPattern(R"((?:\[(.*)\]:)?(\d+))"));
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const qsizetype sp = line.indexOf(' ');
        // A line without a space carries no key and value.
        if (sp < 0) continue;
        const QString key = line.left(sp), value = line.mid(sp + 1);
        if (key == "hostname")
            r.hostName = value;
        else if (key == "user")
            r.user = value;
        else if (key == "port")
            r.port = value.toInt();
        else if (key == "identityfile")
            r.identityFiles << value;
        else if (key == "proxyjump")
            r.proxyJump = value;
        else if (key.endsWith("forward")) {
            const QStringList parts = value.split(' ');
            const auto l = endpoint.match(parts.value(0));
            EXPECT_TRUE(l.hasMatch()) << line.toStdString();
            const QString bind = l.captured(1);
            // The forward is marked all only when a bind was printed and it means every interface;
            // with no bind it is lo.
            const bool all = l.capturedStart(1) >= 0 &&
                             (bind == "*" || bind == "0.0.0.0" || bind == "::" || bind.isEmpty());
            // Dynamic forwards have no target, so they get "- 0", the same text ourForwards writes
            // for them.
            QString target = "- 0";
            if (key != "dynamicforward") {
                const auto t = endpoint.match(parts.value(1));
                EXPECT_TRUE(t.hasMatch()) << line.toStdString();
                target = t.captured(1) + ' ' + t.captured(2);
            }
            r.forwards
                << QStringLiteral("%1 %2 %3 %4").arg(key.left(1), l.captured(2), target, all ? "all" : "lo");
        }
    }
    // Sorted like ourForwards, so the order of forwards does not matter.
    r.forwards.sort();
    return r;
}

// Same line format from the imported forwards, with the kind as l, r or d. DynamicForward 1080
// comes out as "d 1080 - 0 lo", since its r is 0 and it binds 127.0.0.1.
QStringList ourForwards(const ImportedServer& s) {
    QStringList out;
    for (const auto& f : s.forwards) {
        const char* kind = f->kind == ForwardKind::local ? "l" : f->kind == ForwardKind::remote ? "r" : "d";
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(kind)
                   .arg(f->l)
                   .arg(f->kind == ForwardKind::dynamic ? "-" : f->h)
                   .arg(f->r)
                   .arg(f->all ? "all" : "lo");
    }
    out.sort();
    return out;
}

} // namespace

// Each alias parsed from three configs is resolved by the installed ssh and compared field by
// field; the test is skipped when no ssh is found on the path.
TEST(SshConfigOpenSsh, SameResultsAsSshDashG) {
    const QString ssh = QStandardPaths::findExecutable("ssh");
    if (ssh.isEmpty()) GTEST_SKIP() << "no OpenSSH client";
    // ssh expands "~" and "%d" from the password database, not from $HOME.
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    const QString pwHome = QString::fromLocal8Bit(pw->pw_dir);
    const QString localUser = QString::fromLocal8Bit(pw->pw_name);

    QTemporaryDir tmp;
    const QString dir = tmp.path();
    writeFile(dir + "/inc/20-b.conf", "Host incb\n  HostName b.example\n  Port 2020\n");
    writeFile(dir + "/inc/10-a.conf", "User incuser\nHost inca\n  Port 1010\nHost incb\n  User first\n");
    writeFile(dir + "/inc/.hidden", "Host inca incb web\n  HostName hidden.example\n");
    writeFile(dir + "/inweb.conf", "IdentityFile /keys/webkey\nHost shadow\n  User shadowuser\n");
    writeFile(dir + "/corp/a.conf", "Port 2201\nHost web.corp\n  IdentityFile /keys/corp\n");

    const QByteArray configs[] = {
        // Blocks, patterns, first value wins, %h, quoting, '=' and comments.
        "Host db\n"
        "  Port 2222\n"
        "Host web db # the two front ends\n"
        "  Port 2200\n"
        "  HostName %h.internal\n"
        "  User=deploy\n"
        "  IdentityFile ~/.ssh/id_web\n"
        "  IdentityFile ~/.ssh/id_second\n"
        "  LocalForward 8080 localhost:80\n"
        "  LocalForward *:8081 db:5432\n"
        "  LocalForward [::1]:8082 [fe80::1]:22\n"
        "  RemoteForward 9000 localhost:3000\n"
        "  RemoteForward 0.0.0.0:9001 h:1\n"
        "  DynamicForward 1080\n"
        "  DynamicForward *:1081\n"
        "  ProxyJump ops@gate:2200,gate2\n"
        "Host bastion\r\n"
        "\tHostName = 10.0.0.1\r\n"
        "\tIdentityFile \"%d/keys/with space\"\r\n"
        "Host quoted\n"
        "  HostName 'q.example'\n"
        "  User a\\\"b\n"
        "  IdentityFile /abs/key\n"
        "Host \"oth\"er two\n"
        "  Port 99\n"
        "Match host nothing-matches-this\n"
        "  User matched\n"
        "Host web?\n"
        "  Port 3333\n"
        "Host web1\n"
        "Host * !bastion\n"
        "  User everyone\n"
        "  LocalForward 8080 localhost:80\n"
        "  LocalForward 7000 other:7\n",
        // Includes: an absolute glob in name order, dot files skipped, sections nested like OpenSSH.
        "Include " + dir.toUtf8() +
            "/inc/*\n"
            "Port 5555\n"
            "Host web\n"
            "  Include " +
            dir.toUtf8() +
            "/inweb.conf\n"
            "  HostName webhost\n"
            "Host shadow\n",
        // What an import meets: wildcards with a negation, an Include inside a wildcard block, jump chains,
        // a Match block that must not leak into later aliases.
        "Host *.corp !skip.corp\n"
        "  User ops\n"
        "  ProxyJump bastion,gate2\n"
        "  Include " +
            dir.toUtf8() +
            "/corp/*.conf\n"
            "Host bastion\n"
            "  HostName bastion.example\n"
            "  IdentityFile ~/.ssh/id_bastion\n"
            "Match host web.corp\n"
            "  User matched\n"
            "Host web.corp skip.corp db\n"
            "  HostName %h.example\n"
            "Host db\n"
            "  ProxyJump ops@[fe80::1]:2200,web.corp\n",
    };
    int compared = 0;
    for (int i = 0; i < int(std::size(configs)); ++i) {
        const QString file = dir + QStringLiteral("/config%1").arg(i);
        writeFile(file, configs[i]);
        // Parsed with the home from the password database, the one ssh uses for ~ and %d; the
        // includes use absolute names, so the default reader finds them under dir.
        const auto servers = parseSshConfig(QString::fromUtf8(configs[i]), pwHome);
        ASSERT_FALSE(servers.empty());
        for (const ImportedServer& s : servers) {
            SCOPED_TRACE((s.alias + " in config " + QString::number(i)).toStdString());
            const auto r = sshG(ssh, file, s.alias, dir);
            // A failed ssh -G has already been reported; that alias is neither compared nor
            // counted.
            if (!r) continue;
            ++compared;
            EXPECT_EQ(s.hostName, r->hostName);
            EXPECT_EQ(s.port, r->port);
            // An unset user stands for the local user name, which ssh prints as its default.
            EXPECT_EQ(s.user.value_or(localUser), r->user);
            if (s.identityFile) {
                ASSERT_FALSE(r->identityFiles.isEmpty());
                QString first = r->identityFiles.first();
                // Any %d left in ssh's first identity file is replaced, and the path is passed
                // through tilde with the same home before comparing.
                first.replace("%d", pwHome);
                EXPECT_EQ(*s.identityFile, tilde(first, pwHome));
            }
            EXPECT_EQ(s.proxyJump.value_or(QString()), r->proxyJump);
            EXPECT_EQ(ourForwards(s), r->forwards);
        }
    }
    // The three configs hold 15 literal aliases, and each must have been resolved and compared; an
    // alias whose ssh -G failed lowers the count.
    EXPECT_EQ(compared, 15);
}
