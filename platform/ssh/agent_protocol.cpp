/*
 * Parses one agent message body into a Request and builds each reply body, framed through
 * WireWriter. Only sign requests have their fields parsed; any other type that can be read comes
 * back holding just its type, whatever bytes follow it.
 */
#include "platform/ssh/agent_protocol.h"

#include "platform/ssh/wire.h"

using ssh_wire::WireReader;
using ssh_wire::WireWriter;

namespace agent {

std::optional<Request> parseRequest(QByteArrayView body) {
    WireReader r(body);
    Request req;
    req.type = r.u8();
    if (!r.ok()) return std::nullopt;
    if (req.type == signRequest) {
        req.keyBlob = r.string();
        req.data = r.string();
        req.flags = r.u32();
        // Bytes left after the flags make the whole body malformed.
        if (!r.atEnd()) return std::nullopt;
    }
    return req;
}

QByteArray encodeIdentities(const std::vector<IdentityEntry>& ids) {
    WireWriter w;
    w.u8(identitiesAnswer).u32(static_cast<uint32_t>(ids.size()));
    for (const IdentityEntry& id : ids)
        w.string(id.blob).string(id.comment.toUtf8());
    return w.framed();
}

QByteArray encodeSignature(const QByteArray& signatureBlob) {
    WireWriter w;
    w.u8(signResponse).string(signatureBlob);
    return w.framed();
}

QByteArray encodeFailure() {
    WireWriter w;
    w.u8(failure);
    return w.framed();
}

} // namespace agent
