// The SFTP v3 client against the real sshd's SFTP server: pipelined upload and download with a content
// check, short reads, cancel, and the file operations with their status codes.
#include "ssh_test_support.h"
#include "tests/support/sshd/sshd_suite.h"

#include "platform/ssh/sftp_client.h"
#include "platform/ssh/sftp_protocol.h"
#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/wire.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QByteArray randomBytes(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->generate());
    return b;
}

QCoro::Task<void> upload(SftpClient& s, QString path, QByteArray content, uint32_t chunk) {
    QByteArray h = co_await s.openFile(path, sftp::openWrite | sftp::openCreate | sftp::openTruncate);
    SftpFileWriter w(s, h, chunk);
    for (qsizetype at = 0; at < content.size(); at += 100000)
        co_await w.write(content.mid(at, 100000));
    co_await w.finish();
    co_await s.closeFile(h);
}

QCoro::Task<QByteArray> download(SftpClient& s, QString path, uint32_t chunk) {
    QByteArray h = co_await s.openFile(path, sftp::openRead);
    SftpFileReader r(s, h, chunk);
    QByteArray all;
    while (std::optional<QByteArray> part = co_await r.next())
        all += *part;
    co_await s.closeFile(h);
    co_return all;
}

QCoro::Task<QByteArray> readSomeThenCancel(SftpClient& s, QString path) {
    QByteArray h = co_await s.openFile(path, sftp::openRead);
    SftpFileReader r(s, h, 32768, 64);
    QByteArray first = *(co_await r.next());
    r.cancel();
    EXPECT_FALSE((co_await r.next()).has_value());
    co_await s.closeFile(h);
    co_return first;
}

class Sftp : public SshdSuite {
  protected:
    static void SetUpTestSuite() {
        SshdSuite::SetUpTestSuite();
        if (!sshd->running()) return;
        client = connectOrFail(passwordParams(*sshd)).release();
        sftpClient = wait(SftpClient::open(*client)).release();
        dir = QStringLiteral("sftp-test-%1").arg(QCoreApplication::applicationPid());
        sshd->removeHomePath(dir);
        sshd->writeHomeFile(dir + QStringLiteral("/.keep"), {});
    }
    static void TearDownTestSuite() {
        delete sftpClient;
        sftpClient = nullptr;
        if (client) wait(client->close());
        delete client;
        client = nullptr;
        if (sshd && sshd->running()) sshd->removeHomePath(dir);
        SshdSuite::TearDownTestSuite();
    }
    void SetUp() override {
        REQUIRE_SSHD(sshd);
        ASSERT_TRUE(sftpClient && sftpClient->isOpen());
    }
    QString remote(const QString& name) const {
        return home() + QLatin1Char('/') + dir + QLatin1Char('/') + name;
    }
    static QString home() { return sshd->homeDir(); }
    static inline SshClient* client = nullptr;
    static inline SftpClient* sftpClient = nullptr;
    static inline QString dir;
};

TEST_F(Sftp, UploadAndDownloadKeepTheContent) {
    struct Case {
        const char* name;
        qsizetype size;
        uint32_t chunk;
    };
    // 400000-byte reads are more than the server answers at once: the reader continues the short reads.
    for (Case c : {Case{"empty", 0, 32768}, Case{"odd size", 5 * 1024 * 1024 + 123, 32768},
                   Case{"larger than one answer", 3 * 1024 * 1024 + 7, 400000}}) {
        SCOPED_TRACE(c.name);
        QByteArray content = randomBytes(c.size);
        QString path = remote(QStringLiteral("f-%1").arg(c.size));
        wait(upload(*sftpClient, path, content, std::min<uint32_t>(c.chunk, 32768)));
        EXPECT_TRUE(sshd->readHomeFile(dir + QStringLiteral("/f-%1").arg(c.size)) == content);
        EXPECT_EQ(wait(sftpClient->stat(path)).size, uint64_t(c.size));
        QByteArray back = wait(download(*sftpClient, path, c.chunk));
        EXPECT_EQ(back.size(), content.size());
        EXPECT_TRUE(back == content);
    }
}

TEST_F(Sftp, ACancelledReadLeavesTheSessionUsable) {
    QByteArray content = randomBytes(4 * 1024 * 1024);
    sshd->writeHomeFile(dir + QStringLiteral("/big"), content);
    QByteArray first = wait(readSomeThenCancel(*sftpClient, remote(QStringLiteral("big"))));
    EXPECT_TRUE(first == content.left(first.size()));
    EXPECT_EQ(wait(sftpClient->stat(remote(QStringLiteral("big")))).size, uint64_t(content.size()));
}

// The server answers a READDIR with about a hundred names; more than the requests kept on their way at
// once must come back whole, each name once, and leave nothing behind that a later answer could be taken for.
TEST_F(Sftp, AFolderOfManyBatchesIsReadWhole) {
    const int count = 1500;
    QString many = remote(QStringLiteral("many"));
    wait(sftpClient->mkdir(many));
    QStringList made;
    for (int i = 0; i < count; ++i) {
        QString name = QStringLiteral("entry-%1").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(home() + QLatin1Char('/') + dir + QStringLiteral("/many/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        made << name;
    }
    QStringList names;
    for (const sftp::Name& n : wait(sftpClient->readdir(many)))
        if (n.filename != "." && n.filename != "..") names << QString::fromUtf8(n.filename);
    names.sort();
    EXPECT_EQ(names, made);
    EXPECT_EQ(wait(sftpClient->stat(many + QStringLiteral("/entry-0007"))).size, uint64_t(0));
    try {
        wait(sftpClient->readdir(remote(QStringLiteral("missing"))));
        ADD_FAILURE() << "a missing folder was read";
    } catch (const SftpError& e) {
        EXPECT_TRUE(e.noSuchFile()) << e.what();
    }
}

TEST_F(Sftp, FileOperations) {
    EXPECT_EQ(wait(sftpClient->realpath(QStringLiteral("."))), home());
    QString sub = remote(QStringLiteral("sub"));
    wait(sftpClient->mkdir(sub));
    sshd->writeHomeFile(dir + QStringLiteral("/sub/a.txt"), "aaa");
    sshd->writeHomeFile(dir + QStringLiteral("/sub/b.txt"), "bb");
    QStringList names;
    for (const sftp::Name& n : wait(sftpClient->readdir(sub)))
        names << QString::fromUtf8(n.filename);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a.txt"),
                                  QStringLiteral("b.txt")}));

    wait(sftpClient->rename(sub + QStringLiteral("/a.txt"), sub + QStringLiteral("/c.txt")));
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/sub/c.txt")), QByteArray("aaa"));

    sftp::Attributes perms;
    perms.permissions = 0600;
    wait(sftpClient->setstat(sub + QStringLiteral("/c.txt"), perms));
    EXPECT_EQ(*wait(sftpClient->stat(sub + QStringLiteral("/c.txt"))).permissions & 0777, 0600u);

    // stat follows a link, lstat does not.
    wait(client->run(QStringLiteral("ln -s c.txt ~/%1/sub/link").arg(dir)));
    uint32_t linkMode = *wait(sftpClient->lstat(sub + QStringLiteral("/link"))).permissions;
    uint32_t targetMode = *wait(sftpClient->stat(sub + QStringLiteral("/link"))).permissions;
    EXPECT_EQ(linkMode & 0170000, 0120000u);
    EXPECT_EQ(targetMode & 0170000, 0100000u);

    for (QString f : {QStringLiteral("/link"), QStringLiteral("/b.txt"), QStringLiteral("/c.txt")})
        wait(sftpClient->remove(sub + f));
    wait(sftpClient->rmdir(sub));

    struct Refusal {
        const char* what;
        std::function<QCoro::Task<void>()> op;
        uint32_t code;
    };
    SftpClient* s = sftpClient;
    QString gone = remote(QStringLiteral("missing"));
    std::vector<Refusal> refusals{
        {"stat of a missing file", [=]() -> QCoro::Task<void> { co_await s->stat(gone); }, sftp::noSuchFile},
        {"open of a missing file", [=]() -> QCoro::Task<void> { co_await s->openFile(gone, sftp::openRead); },
         sftp::noSuchFile},
        {"remove of a missing file", [=]() -> QCoro::Task<void> { co_await s->remove(gone); },
         sftp::noSuchFile},
        {"stat inside a folder the user may not enter",
         [=]() -> QCoro::Task<void> { co_await s->stat(QStringLiteral("/root/anything")); },
         sftp::permissionDenied},
    };
    for (Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        try {
            wait(r.op());
            ADD_FAILURE() << "no error";
        } catch (const SftpError& e) {
            EXPECT_EQ(e.code(), r.code) << e.what();
        }
    }
}

TEST_F(Sftp, PosixRenameReplacesTheTarget) {
    ASSERT_TRUE(sftpClient->hasExtension("posix-rename@openssh.com"));
    EXPECT_FALSE(sftpClient->hasExtension("no-such@example.org"));
    sshd->writeHomeFile(dir + QStringLiteral("/new"), "new");
    sshd->writeHomeFile(dir + QStringLiteral("/old"), "old");
    // The plain version 3 rename refuses an existing target; the extension replaces it.
    EXPECT_THROW(wait(sftpClient->rename(remote(QStringLiteral("new")), remote(QStringLiteral("old")))),
                 SftpError);
    wait(sftpClient->posixRename(remote(QStringLiteral("new")), remote(QStringLiteral("old"))));
    EXPECT_EQ(sshd->readHomeFile(dir + QStringLiteral("/old")), QByteArray("new"));
    EXPECT_THROW(wait(sftpClient->stat(remote(QStringLiteral("new")))), SftpError);
}

TEST_F(Sftp, AServerThatStopsAnsweringFailsTheWaitingRequests) {
    auto c = connectOrFail(passwordParams(*sshd));
    auto s = wait(SftpClient::open(*c));
    s->setAnswerTimeout(std::chrono::milliseconds(300));
    EXPECT_EQ(wait(s->realpath(QStringLiteral("."))), home());
    sshd->signalConnections(SIGSTOP);
    EXPECT_THROW(wait(s->stat(QStringLiteral("."))), SshError);
    sshd->signalConnections(SIGCONT);
    EXPECT_FALSE(s->isOpen());
    // The suite's own session was frozen too and answers again.
    EXPECT_EQ(wait(sftpClient->realpath(QStringLiteral("."))), home());
}

TEST_F(Sftp, RequestsFailWhenTheConnectionEnds) {
    auto c = connectOrFail(passwordParams(*sshd));
    auto s = wait(SftpClient::open(*c));
    wait(c->close());
    EXPECT_TRUE(waitFor([&] { return !s->isOpen(); }));
    EXPECT_THROW(wait(s->stat(QStringLiteral("."))), SshError);
}

// A sibling is a session of its own on the same connection: a handle of one is no handle of the other, each
// writes its own part of one file, and the sibling goes when its first session goes or the link ends.
TEST_F(Sftp, ASiblingSessionWritesBesideTheFirstAndGoesWithIt) {
    auto c = connectOrFail(passwordParams(*sshd));
    auto s = wait(SftpClient::open(*c));
    QPointer<SftpClient> sibling = wait(s->openSibling());
    ASSERT_TRUE(sibling && sibling->isOpen());
    const QString path = remote(QStringLiteral("halves.bin"));
    const QByteArray first = randomBytes(200000), second = randomBytes(150001);
    QByteArray h = wait(s->openFile(path, sftp::openWrite | sftp::openCreate | sftp::openTruncate));
    QByteArray g = wait(sibling->openFile(path, sftp::openWrite));
    wait(sibling->write(g, uint64_t(first.size()), second));
    wait(s->write(h, 0, first));
    wait(sibling->closeFile(g));
    wait(s->closeFile(h));
    EXPECT_TRUE(wait(download(*sftpClient, path, 65536)) == first + second);

    s.reset();
    EXPECT_TRUE(sibling.isNull());
    s = wait(SftpClient::open(*c));
    sibling = wait(s->openSibling());
    ASSERT_TRUE(sibling);
    wait(c->close());
    EXPECT_TRUE(waitFor([&] { return !sibling || !sibling->isOpen(); }));
    EXPECT_THROW(wait(s->openSibling()), SshError);
}

// A server whose SFTP subsystem takes the client's hello and ends without a word: the open fails as closed.
// The client the open made is gone by the time the failure has been told, and nothing touches it after.
TEST(SftpOpen, AServerThatEndsBeforeItsVersionFailsTheOpen) {
    SshdFixture::Options o;
    o.sftpSubsystem = QStringLiteral("head -c 9 >/dev/null");
    SshdFixture sshd(o);
    if (!sshd.running()) GTEST_SKIP() << sshd.reason().toStdString();
    auto c = connectOrFail(passwordParams(sshd));
    EXPECT_THROW(wait(SftpClient::open(*c)), SshError);
    EXPECT_TRUE(c->isConnected());
    wait(c->close());
}

// The server's stream, cut wherever its deliveries happen to split it: every cut gives the same responses,
// in order, and a stream that is not SFTP is refused however it is cut.
QByteArray frame(uint8_t type, uint32_t id, const QByteArray& fields) {
    ssh_wire::WireWriter body;
    body.u8(type).u32(id).raw(fields);
    ssh_wire::WireWriter w;
    w.string(body.data());
    return w.data();
}

std::vector<sftp::Response> cutAt(const QByteArray& stream, const std::vector<qsizetype>& cuts, bool& ok) {
    sftp::ResponseStream s;
    std::vector<sftp::Response> out;
    qsizetype at = 0;
    ok = true;
    for (qsizetype cut : cuts) {
        ok = ok && s.take(QByteArrayView(stream).sliced(at, cut - at), out);
        at = cut;
    }
    ok = ok && s.take(QByteArrayView(stream).sliced(at), out);
    return out;
}

// The link count in a server's "ls -l" line, the one thing it says that version 3 attributes do not.
TEST(SftpLongname, LinkCountOrNone) {
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"-rw-r--r--    2 user group 12 Jan  1 00:00 name", 2u},
        {"drwxr-xr-x  117 root root 4096 Jan  1 00:00 etc", 117u},
        {"-rw-r--r--+   1 user group 12 Jan  1 00:00 acl", 1u},
        {"name only", std::nullopt},
        {"-rw-r--r-- x user", std::nullopt},
        {"", std::nullopt},
        {"-rw-r--r--", std::nullopt},
        {"-rw-r--r-- 99999999999 user", std::nullopt},
    };
    for (const auto& [line, links] : cases)
        EXPECT_EQ(sftp::linkCountOf(QByteArrayView(line)), links) << line;
}

TEST(SftpStream, EveryCutGivesTheSameResponses) {
    const QByteArray data(70000, 'd');
    ssh_wire::WireWriter statusFields, dataFields, handleFields;
    statusFields.u32(0).string("ok").string("");
    dataFields.string(data);
    handleFields.string("h1");
    const QByteArray a = frame(sftp::status, 1, statusFields.data());
    const QByteArray b = frame(sftp::data, 2, dataFields.data());
    const QByteArray c = frame(sftp::handle, 3, handleFields.data());
    const QByteArray stream = a + b + c;
    auto same = [&](const std::vector<sftp::Response>& r) {
        return r.size() == 3 && r[0].id == 1 && r[0].type == sftp::status && r[1].id == 2 &&
               r[1].bytes == data && r[2].id == 3 && r[2].bytes == "h1";
    };
    // Single cuts everywhere near the ends of the messages and inside their lengths; pairs of cuts that
    // split one length over three deliveries; one byte at a time through the first two headers.
    std::vector<qsizetype> points;
    for (qsizetype edge : {qsizetype(0), a.size(), a.size() + b.size(), stream.size()})
        for (qsizetype d = -9; d <= 9; ++d)
            if (edge + d > 0 && edge + d < stream.size()) points.push_back(edge + d);
    for (qsizetype p : points) {
        bool ok;
        EXPECT_TRUE(same(cutAt(stream, {p}, ok)) && ok) << "cut at " << p;
        for (qsizetype q : {p + 1, p + 2, p + 3}) {
            if (q >= stream.size()) continue;
            EXPECT_TRUE(same(cutAt(stream, {p, q}, ok)) && ok) << p << ", " << q;
        }
    }
    std::vector<qsizetype> bytewise;
    for (qsizetype p = 1; p < a.size() + 12; ++p)
        bytewise.push_back(p);
    bool ok;
    EXPECT_TRUE(same(cutAt(stream, bytewise, ok)) && ok);

    // Broken streams: a zero length, a length past the limit, a body that is no response.
    const QByteArray zero("\0\0\0\0", 4);
    QByteArray huge;
    huge.append(ssh_wire::WireWriter().u32(sftp::maxPacket + 1).data());
    const QByteArray junk = frame(200, 9, "x");
    for (const QByteArray& bad : {zero, huge, junk})
        for (qsizetype p : {qsizetype(1), qsizetype(3), bad.size()}) {
            const QByteArray broken = a + bad;
            cutAt(broken, {a.size() - 1, std::min(a.size() + p, broken.size())}, ok);
            EXPECT_FALSE(ok) << bad.toHex().toStdString() << " cut " << p;
        }
}

} // namespace
