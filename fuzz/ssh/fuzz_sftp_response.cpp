// Any SFTP response body: the parser never crashes, answers only the response types, keeps every field
// within the body, and what it read comes back unchanged when written out again in the canonical form
// (attributes through the client's own encoder).
#include "platform/ssh/sftp_protocol.h"
#include "platform/ssh/wire.h"

#include <cstdlib>

using ssh_wire::WireWriter;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool sameAttributes(const sftp::Attributes& a, const sftp::Attributes& b) {
    return a.size == b.size && a.uid == b.uid && a.gid == b.gid && a.permissions == b.permissions &&
           a.atime == b.atime && a.mtime == b.mtime;
}

bool same(const sftp::Response& a, const sftp::Response& b) {
    if (a.type != b.type || a.id != b.id || a.code != b.code || a.message != b.message ||
        a.bytes != b.bytes || !sameAttributes(a.attrs, b.attrs) || a.names.size() != b.names.size())
        return false;
    for (size_t i = 0; i < a.names.size(); ++i)
        if (a.names[i].filename != b.names[i].filename || !sameAttributes(a.names[i].attrs, b.names[i].attrs))
            return false;
    return true;
}

// Extensions, language tags, long names and extended attributes are not kept, so they are left out here.
QByteArray canonical(const sftp::Response& r) {
    WireWriter w;
    w.u8(r.type).u32(r.id);
    switch (r.type) {
    case sftp::status:
        w.u32(r.code).string(r.message).string("");
        break;
    case sftp::handle:
    case sftp::data:
        w.string(r.bytes);
        break;
    case sftp::name:
        w.u32(uint32_t(r.names.size()));
        for (const sftp::Name& n : r.names)
            w.string(n.filename).string("").raw(sftp::encodeAttributes(n.attrs));
        break;
    case sftp::attrs:
        w.raw(sftp::encodeAttributes(r.attrs));
        break;
    case sftp::extendedReply:
        // The fields after the id are the asker's to read: kept as they came.
        w.raw(r.bytes);
        break;
    }
    return w.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const std::optional<sftp::Response> r = sftp::parseResponse(body);
    if (!r) return 0;
    check(r->type == sftp::version || r->type == sftp::status || r->type == sftp::handle ||
          r->type == sftp::data || r->type == sftp::name || r->type == sftp::attrs ||
          r->type == sftp::extendedReply);
    check(size >= 5);
    qsizetype held = r->message.size() + r->bytes.size();
    for (const sftp::Name& n : r->names)
        held += n.filename.size() + 4;
    check(held <= qsizetype(size));

    const QByteArray again = canonical(*r);
    const std::optional<sftp::Response> back = sftp::parseResponse(again);
    check(back && same(*r, *back));
    check(canonical(*back) == again);
    return 0;
}
