/*
 * Turns SFTP version 3 response bodies into Response values and builds requests as length-prefixed
 * byte arrays. parseResponse reads one body field by field with a WireReader and checks its ok()
 * once at the end, so a failed read anywhere gives no result instead of a partly filled one.
 * ResponseStream::take feeds raw deliveries to takeWhole, which slices each length-prefixed body
 * out of the buffer and passes it to parseResponse. Only a message split across deliveries is
 * copied, into partial_. Encoders either build with WireWriter or size one buffer up front with
 * Frame.
 */
#include "platform/ssh/sftp_protocol.h"

#include "platform/ssh/wire.h"

#include "platform/net/name_bytes.h"

#include <algorithm>

using ssh_wire::WireReader;
using ssh_wire::WireWriter;

namespace sftp {

namespace {

// Bits of the attributes flags word: each set bit means its fields are present, in the order
// readAttributes reads them.
constexpr uint32_t attrSize = 0x1, attrUidGid = 0x2, attrPermissions = 0x4, attrTimes = 0x8,
                   attrExtended = 0x80000000u;
// More names in one message than any server sends; a larger count is a malformed message.
constexpr uint32_t maxNames = 100000;

// Fields whose bits are clear stay empty optionals. Extended name/value pairs are read past and
// not kept. That loop also stops once the reader fails, so a huge count on a short body ends
// quickly.
Attributes readAttributes(WireReader& r) {
    Attributes a;
    uint32_t flags = r.u32();
    if (flags & attrSize) a.size = r.u64();
    if (flags & attrUidGid) {
        a.uid = r.u32();
        a.gid = r.u32();
    }
    if (flags & attrPermissions) a.permissions = r.u32();
    if (flags & attrTimes) {
        a.atime = r.u32();
        a.mtime = r.u32();
    }
    if (flags & attrExtended) {
        uint32_t n = r.u32();
        for (uint32_t i = 0; i < n && r.ok(); ++i) {
            r.skipString();
            r.skipString();
        }
    }
    return a;
}

} // namespace

std::optional<Response> parseResponse(QByteArrayView body) {
    WireReader r(body);
    Response resp;
    resp.type = r.u8();
    resp.id = r.u32();
    switch (resp.type) {
    case version:
        // Extensions run to the end of the body as name/value string pairs. Only the first 64 are
        // kept; later ones are still read, so a long list parses without error.
        while (r.ok() && !r.atEnd()) {
            QByteArray extName = r.string();
            QByteArray extValue = r.string();
            if (r.ok() && resp.extensions.size() < 64) resp.extensions.emplace_back(extName, extValue);
        }
        break;
    case status:
        resp.code = r.u32();
        // Version 3 servers may leave out the message and language tag.
        if (r.ok() && !r.atEnd()) {
            resp.message = r.string();
            r.skipString();
        }
        break;
    case handle:
    case data:
        resp.bytes = r.string();
        break;
    case name: {
        uint32_t n = r.u32();
        // Checked before the loop, so a count such as four billion cannot make it push that many
        // names. The loop also stops as soon as a read fails.
        if (n > maxNames) return std::nullopt;
        for (uint32_t i = 0; i < n && r.ok(); ++i) {
            Name nm;
            nm.filename = r.string();
            // The server's "ls -l" line: only its link count says more than the attributes.
            nm.links = linkCountOf(r.string());
            nm.attrs = readAttributes(r);
            resp.names.push_back(std::move(nm));
        }
        break;
    }
    case attrs:
        resp.attrs = readAttributes(r);
        break;
    case extendedReply:
        // Its fields depend on the request: the asker reads them.
        resp.bytes = r.rest().toByteArray();
        break;
    default:
        return std::nullopt;
    }
    // A failed read in any branch leaves ok() false, so a truncated body yields nothing.
    if (!r.ok()) return std::nullopt;
    return resp;
}

std::optional<uint32_t> linkCountOf(QByteArrayView longname) {
    // "-rw-r--r--    2 user group ...": the second field, when the first is a mode and it is a number.
    QByteArrayView fields[2];
    int found = 0;
    // Skips runs of spaces and stops after two fields. For "  -rw-r--r--   2 u g", the fields are
    // "-rw-r--r--" and "2".
    for (qsizetype at = 0; found < 2 && at < longname.size();) {
        while (at < longname.size() && longname[at] == ' ')
            ++at;
        qsizetype end = at;
        while (end < longname.size() && longname[end] != ' ')
            ++end;
        if (end > at) fields[found++] = longname.sliced(at, end - at);
        at = end;
    }
    // A mode string is ten characters, so a shorter first field means the line is not in "ls -l"
    // form. At most nine digits keeps n within uint32_t: 999999999 is the largest value.
    if (found < 2 || fields[0].size() < 10 || fields[1].isEmpty() || fields[1].size() > 9)
        return std::nullopt;
    uint32_t n = 0;
    for (char ch : fields[1]) {
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + uint32_t(ch - '0');
    }
    return n;
}

QByteArray encodeAttributes(const Attributes& a) {
    WireWriter w;
    // A pair is sent only when both halves are set; uid without gid, or atime without mtime, sends
    // neither. Extended attributes are never written.
    uint32_t flags = (a.size ? attrSize : 0) | (a.uid && a.gid ? attrUidGid : 0) |
                     (a.permissions ? attrPermissions : 0) | (a.atime && a.mtime ? attrTimes : 0);
    w.u32(flags);
    if (a.size) w.u64(*a.size);
    if (a.uid && a.gid) w.u32(*a.uid).u32(*a.gid);
    if (a.permissions) w.u32(*a.permissions);
    if (a.atime && a.mtime) w.u32(*a.atime).u32(*a.mtime);
    return w.data();
}

namespace {

// Parses every whole message at the start of `bytes`: how many bytes they took, or -1 when the stream is
// broken.
qsizetype takeWhole(QByteArrayView bytes, std::vector<Response>& out) {
    qsizetype at = 0;
    // Fewer than four bytes cannot hold a length, so the loop ends with `at` at the start of the
    // partial message.
    while (bytes.size() - at >= 4) {
        WireReader head(bytes.sliced(at, 4));
        uint32_t len = head.u32();
        // Zero cannot hold even the type byte, and anything above maxPacket is refused. Both end
        // the stream instead of waiting for more bytes.
        if (len == 0 || len > maxPacket) return -1;
        // An incomplete body stops the loop; `at` counts only whole messages.
        if (bytes.size() - at - 4 < qsizetype(len)) break;
        std::optional<Response> r = parseResponse(bytes.sliced(at + 4, len));
        if (!r) return -1;
        at += 4 + qsizetype(len);
        out.push_back(std::move(*r));
    }
    return at;
}

} // namespace

// A split message is finished first: its four length bytes, then exactly the bytes it still lacks,
// so partial_ never holds more than one message. Example: partial_ has 2 bytes and the length
// turns out to be 20. Then head is 2, more is min(22, 8) when the delivery has 10 bytes, and 12
// bytes do not complete it.
bool ResponseStream::take(QByteArrayView bytes, std::vector<Response>& out) {
    if (!partial_.isEmpty()) {
        // Completes the one message split across deliveries, taking only its bytes: first its length.
        const qsizetype head = std::clamp<qsizetype>(4 - partial_.size(), 0, bytes.size());
        partial_.append(bytes.first(head));
        bytes = bytes.sliced(head);
        if (partial_.size() < 4) return true;
        const uint32_t len = WireReader(QByteArrayView(partial_).first(4)).u32();
        if (len == 0 || len > maxPacket) return false;
        const qsizetype more = std::min<qsizetype>(4 + qsizetype(len) - partial_.size(), bytes.size());
        partial_.append(bytes.first(more));
        bytes = bytes.sliced(more);
        // Since partial_ holds at most one message, used is either 0 or its whole size.
        const qsizetype used = takeWhole(partial_, out);
        if (used < 0) return false;
        if (used == 0) return true; // still incomplete: this delivery is used up
        partial_.clear();
    }
    const qsizetype used = takeWhole(bytes, out);
    if (used < 0) return false;
    // The unparsed tail, shorter than one message, is kept for the next delivery. An empty tail
    // leaves partial_ empty.
    partial_ = bytes.sliced(used).toByteArray();
    return true;
}

QByteArray encodeInit() {
    WireWriter w;
    // Asks for version 3, the layout parseResponse reads.
    w.u8(init).u32(3);
    return w.framed();
}

namespace {

// Appends big-endian integers and strings to a buffer reserved to its final size.
struct Frame {
    QByteArray b;
    // The length prefix is written at once from `body`, so callers must append exactly that many
    // bytes afterwards or the prefix disagrees with the message.
    explicit Frame(qsizetype body) {
        b.reserve(4 + body);
        put32(uint32_t(body));
    }
    void put8(uint8_t v) { b.append(char(v)); }
    void put32(uint32_t v) {
        const char x[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        b.append(x, 4);
    }
    void put64(uint64_t v) {
        put32(uint32_t(v >> 32));
        put32(uint32_t(v));
    }
    void putString(QByteArrayView s) {
        put32(uint32_t(s.size()));
        b.append(s);
    }
};

} // namespace

QByteArray encodeRequest(uint8_t type, uint32_t id, QByteArrayView fields) {
    // One type byte, four id bytes, then the fields as given.
    Frame f(1 + 4 + fields.size());
    f.put8(type);
    f.put32(id);
    f.b.append(fields);
    return std::move(f.b);
}

QByteArray encodeWrite(uint32_t id, QByteArrayView handle, uint64_t offset, QByteArrayView data) {
    // Type, id, handle length and bytes, 64-bit offset, then data length and bytes. A 4-byte
    // handle with 1000 bytes of data gives 1+4+4+4+8+4+1000 = 1025.
    Frame f(1 + 4 + 4 + handle.size() + 8 + 4 + data.size());
    f.put8(write);
    f.put32(id);
    f.putString(handle);
    f.put64(offset);
    f.putString(data);
    return std::move(f.b);
}

QString decodePath(QByteArrayView bytes) {
    return nuvrel::net::nameFromBytes(bytes);
}

QByteArray encodePath(const QString& path) {
    return nuvrel::net::nameBytes(path);
}

} // namespace sftp
