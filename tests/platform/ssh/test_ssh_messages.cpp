// The message parsers the layer runs on outside input (agent requests, SFTP answers) and the in-process
// agent spoken to directly over its socket: well-formed messages, every truncation, and bad frames.
#include "test_keys.h"
#include "tests/support/coro_wait.h"

#include "platform/ssh/agent_protocol.h"
#include "platform/ssh/sftp_protocol.h"
#include "platform/ssh/ssh_agent_server.h"
#include "platform/ssh/wire.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

using ssh_wire::WireReader;
using ssh_wire::WireWriter;

namespace {

using nuvrel::test::wait;
using nuvrel::test::waitFor;

TEST(AgentProtocol, ParsesRequestsAndRefusesMalformedOnes) {
    WireWriter sign;
    // The sign request is a type byte, the key blob and data as length-prefixed strings, then a
    // 32-bit flags word; the same bytes feed the case table, the field checks and the prefix loop.
    sign.u8(agent::signRequest).string("blob").string("data").u32(4);
    struct Case {
        const char* name;
        QByteArray body;
        bool ok;
    };
    for (Case c :
         {Case{"identities", QByteArray(1, char(agent::requestIdentities)), true},
          Case{"sign", sign.data(), true}, Case{"empty", QByteArray(), false},
          Case{"sign with a trailing byte", sign.data() + 'x', false},
          Case{"sign with a string longer than the message", QByteArray("\x0d\x00\x00\x10\x00", 5), false}}) {
        SCOPED_TRACE(c.name);
        std::optional<agent::Request> r = agent::parseRequest(c.body);
        EXPECT_EQ(r.has_value(), c.ok);
    }
    std::optional<agent::Request> r = agent::parseRequest(sign.data());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->keyBlob, QByteArray("blob"));
    EXPECT_EQ(r->data, QByteArray("data"));
    EXPECT_EQ(r->flags, 4u);
    // No prefix of a sign request is taken for a whole one.
    for (qsizetype n = 1; n < sign.data().size(); ++n)
        EXPECT_FALSE(agent::parseRequest(sign.data().left(n))) << n;
}

TEST(SftpProtocol, ParsesAnswersAndSurvivesEveryTruncation) {
    WireWriter status, name, attrs, data, bare;
    status.u8(sftp::status).u32(7).u32(sftp::noSuchFile).string("No such file").string("en");
    bare.u8(sftp::status).u32(8).u32(sftp::eof);
    name.u8(sftp::name).u32(9).u32(2);
    for (const char* f : {"a", "b"})
        name.string(f).string(QByteArray("-rw ") + f).u32(0x1 | 0x4 | 0x8).u64(5).u32(0100644).u32(1).u32(2);
    // 0x2 brings uid and gid, 0x80000000 an extension count (1) and one name/value pair; with no
    // size flag, attrs.size stays unset.
    attrs.u8(sftp::attrs).u32(10).u32(0x2 | 0x80000000u).u32(1000).u32(1000).u32(1).string("x").string("y");
    data.u8(sftp::data).u32(11).string("payload");

    auto s = sftp::parseResponse(status.data());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, 7u);
    EXPECT_EQ(s->code, uint32_t(sftp::noSuchFile));
    EXPECT_EQ(s->message, QByteArray("No such file"));
    auto b = sftp::parseResponse(bare.data());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->code, uint32_t(sftp::eof));
    auto n = sftp::parseResponse(name.data());
    ASSERT_TRUE(n);
    ASSERT_EQ(n->names.size(), 2u);
    EXPECT_EQ(n->names[1].filename, QByteArray("b"));
    EXPECT_EQ(n->names[1].attrs.size, 5u);
    EXPECT_EQ(n->names[1].attrs.permissions, 0100644u);
    EXPECT_EQ(n->names[1].attrs.mtime, 2u);
    auto a = sftp::parseResponse(attrs.data());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->attrs.uid, 1000u);
    EXPECT_FALSE(a->attrs.size);
    auto d = sftp::parseResponse(data.data());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, QByteArray("payload"));
    // An extended answer's fields depend on its request: they are kept whole for the asker.
    WireWriter extended;
    extended.u8(sftp::extendedReply).u32(12).u64(262144).u64(261120).u64(261120).u64(64);
    auto e = sftp::parseResponse(extended.data());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, 12u);
    // mid(5) skips the type byte and the 4-byte id, so the reply's body (four u64s, 32 bytes) is
    // handed on unparsed.
    EXPECT_EQ(e->bytes, extended.data().mid(5));

    // k runs from 0, so the empty input is tried too; a status cut right after its code (left(9)
    // of status: type, id, code) is the shape that may still parse.
    for (const QByteArray& whole : {status.data(), name.data(), attrs.data(), data.data()}) {
        for (qsizetype k = 0; k < whole.size(); ++k) {
            auto r = sftp::parseResponse(whole.left(k));
            // A status may end after its code; anything else cut short is refused.
            if (r) {
                EXPECT_EQ(r->type, uint8_t(sftp::status)) << k;
            }
        }
    }
    // A count of 0xffffffff names with no entries after it must be refused.
    QByteArray hugeCount = WireWriter().u8(sftp::name).u32(1).u32(0xffffffffu).data();
    EXPECT_FALSE(sftp::parseResponse(hugeCount));
    EXPECT_FALSE(sftp::parseResponse(QByteArray("\x63\x00\x00\x00\x01", 5))) << "unknown type";
}

TEST(SftpProtocol, EncodesAttributesOnlyWithWhatIsSet) {
    sftp::Attributes a;
    // With nothing set, only the 4-byte zero flags word is written.
    EXPECT_EQ(sftp::encodeAttributes(a), QByteArray(4, '\0'));
    a.permissions = 0755;
    EXPECT_EQ(sftp::encodeAttributes(a), WireWriter().u32(0x4).u32(0755).data());
    a.size = 3;
    a.mtime = 9; // without atime the times are not sent
    // Size is written before permissions whatever order they were set in: flags 0x5, then u64 3,
    // then u32 0755.
    EXPECT_EQ(sftp::encodeAttributes(a), WireWriter().u32(0x1 | 0x4).u64(3).u32(0755).data());
}

// One end of a Unix socket pair is the test's client; the other goes to an agent server holding a
// single ed25519 identity.
class AgentSocket : public ::testing::Test {
  protected:
    void SetUp() override {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        client.reset(sv[0]);
        key = EvpIdentity::ed25519();
        server =
            std::make_unique<SshAgentServer>(UniqueFd(sv[1]), std::vector<std::shared_ptr<SshIdentity>>{key});
    }
    // Reads one whole frame, running the event loop meanwhile.
    QByteArray readFrame() {
        // Each poll drains what is ready without blocking and stops once the peer closed or a
        // whole frame (4-byte length plus body) is buffered; it gives up after 10000.
        waitFor(
            [&] {
                char buf[4096];
                ssize_t n = ::recv(client.get(), buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) in.append(buf, n);
                if (n == 0) closed = true;
                return closed || (in.size() >= 4 && in.size() >= 4 + qsizetype(WireReader(in).u32()));
            },
            10000);
        // Bytes past the first frame stay in the buffer for the next call; after a close
        // mid-frame, whatever arrived is returned short.
        qsizetype n =
            in.size() >= 4 ? std::min<qsizetype>(in.size(), 4 + qsizetype(WireReader(in).u32())) : in.size();
        QByteArray frame = in.left(n);
        in.remove(0, n);
        return frame;
    }
    void sendRaw(const QByteArray& b) {
        ASSERT_EQ(::send(client.get(), b.constData(), size_t(b.size()), 0), b.size());
    }

    UniqueFd client;
    std::shared_ptr<EvpIdentity> key;
    std::unique_ptr<SshAgentServer> server;
    // Set when recv returns 0, meaning the server closed its end.
    bool closed = false;
    QByteArray in;
};

TEST_F(AgentSocket, ListsIdentitiesAndSignsInOrder) {
    // The 300 ms delay gives the identities answer time to be ready first, so replies that
    // followed completion order would arrive swapped.
    key->delay = std::chrono::milliseconds(300);
    // Both requests go out in one send and reach the server together.
    sendRaw(WireWriter().u8(agent::signRequest).string(key->publicKeyBlob()).string("abc").u32(0).framed() +
            WireWriter().u8(agent::requestIdentities).framed());
    // The slow signature still comes first: answers keep the order of the requests.
    QByteArray first = readFrame();
    // sliced(4) skips the frame's length prefix.
    WireReader r(QByteArrayView(first).sliced(4));
    EXPECT_EQ(r.u8(), agent::signResponse);
    QByteArray sigBlob = r.string();
    WireReader sig(sigBlob);
    EXPECT_EQ(sig.string(), QByteArray("ssh-ed25519"));
    EXPECT_EQ(sig.string().size(), 64);
    QByteArray second = readFrame();
    // readFrame keeps the length prefix, so this compares against the fully framed encoding.
    EXPECT_EQ(second, agent::encodeIdentities({{key->publicKeyBlob(), key->comment()}}));
}

TEST_F(AgentSocket, RefusesUnknownKeysAndOtherRequests) {
    sendRaw(WireWriter().u8(agent::signRequest).string("not a key").string("abc").u32(0).framed());
    EXPECT_EQ(readFrame(), agent::encodeFailure());
    // A request type the server does not serve is answered with a failure, and the socket stays
    // open for the next request.
    sendRaw(WireWriter().u8(17).string("add a key?").framed());
    EXPECT_EQ(readFrame(), agent::encodeFailure());
    // The identity throwing from beforeSign turns that sign request into a failure reply.
    key->beforeSign = [] { throw std::runtime_error("declined"); };
    sendRaw(WireWriter().u8(agent::signRequest).string(key->publicKeyBlob()).string("abc").u32(0).framed());
    EXPECT_EQ(readFrame(), agent::encodeFailure());
}

TEST_F(AgentSocket, AnOversizedFrameClosesTheSocket) {
    // Only a length prefix over agent::maxMessage is sent; the server closes without waiting for a
    // body, and readFrame returns on that close.
    sendRaw(WireWriter().u32(agent::maxMessage + 1).data());
    readFrame();
    EXPECT_TRUE(closed);
}

} // namespace
