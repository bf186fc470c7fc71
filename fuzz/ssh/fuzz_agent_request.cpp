// Any agent request body: the parser never crashes, keeps the message type, accepts a sign request only
// when it is exactly its three fields (it then writes back byte for byte), and the answers built from what
// it read frame their own length.
#include "platform/ssh/agent_protocol.h"
#include "platform/ssh/wire.h"

#include <cstdlib>

using ssh_wire::WireReader;
using ssh_wire::WireWriter;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The answer's uint32 length matches what follows it, and the first byte is the expected type.
void checkFramed(const QByteArray& frame, uint8_t type) {
    WireReader r(frame);
    const QByteArray body = r.string();
    check(r.atEnd() && !body.isEmpty() && uint8_t(body[0]) == type);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const std::optional<agent::Request> req = agent::parseRequest(body);
    checkFramed(agent::encodeFailure(), agent::failure);
    if (!req) {
        check(size == 0 || bytes[0] == agent::signRequest);
        return 0;
    }
    check(size >= 1 && req->type == bytes[0]);
    if (req->type != agent::signRequest) {
        check(req->keyBlob.isEmpty() && req->data.isEmpty() && req->flags == 0);
        return 0;
    }
    WireWriter w;
    w.u8(agent::signRequest).string(req->keyBlob).string(req->data).u32(req->flags);
    check(w.data() == body);

    checkFramed(agent::encodeSignature(req->data), agent::signResponse);
    const QByteArray listing =
        agent::encodeIdentities({{req->keyBlob, QString::fromUtf8(req->data)}, {req->data, QString()}});
    checkFramed(listing, agent::identitiesAnswer);
    WireReader r(listing);
    r.u32();
    r.u8();
    check(r.u32() == 2 && r.string() == req->keyBlob);
    return 0;
}
