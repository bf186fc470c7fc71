// SFTP version 3 messages: request encoding and a parser for one response body (the bytes after the
// uint32 length), bounds-checked. Pure functions; the client (sftp_client.h) does the I/O.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace sftp {

enum Type : uint8_t {
    init = 1,
    version = 2,
    open = 3,
    close = 4,
    read = 5,
    write = 6,
    lstat = 7,
    fstat = 8,
    setstat = 9,
    fsetstat = 10,
    opendir = 11,
    readdir = 12,
    remove = 13,
    mkdir = 14,
    rmdir = 15,
    realpath = 16,
    stat = 17,
    rename = 18,
    extended = 200,
    extendedReply = 201,
    status = 101,
    handle = 102,
    data = 103,
    name = 104,
    attrs = 105,
};

enum OpenFlags : uint32_t {
    openRead = 0x01,
    openWrite = 0x02,
    openAppend = 0x04,
    openCreate = 0x08,
    openTruncate = 0x10,
    openExclusive = 0x20,
};

enum StatusCode : uint32_t {
    ok = 0,
    eof = 1,
    noSuchFile = 2,
    permissionDenied = 3,
    failure = 4,
    badMessage = 5,
    noConnection = 6,
    connectionLost = 7,
    opUnsupported = 8,
};

// A response larger than this is a protocol error (servers send at most 256 KiB of data per message).
constexpr uint32_t maxPacket = 512 * 1024;

struct Attributes {
    std::optional<uint64_t> size;
    std::optional<uint32_t> uid, gid;
    std::optional<uint32_t> permissions; // with the file-type bits, as the server sends them
    std::optional<uint32_t> atime, mtime;
};

struct Name {
    QByteArray filename;
    Attributes attrs;
    // The link count from the server's "ls -l" line, where it has one (version 3 attributes carry none).
    std::optional<uint32_t> links;
};

struct Response {
    uint8_t type = 0;
    uint32_t id = 0;    // the version number for a version message
    uint32_t code = 0;  // status
    QByteArray message; // status
    QByteArray bytes;   // handle or data
    std::vector<Name> names;
    Attributes attrs;
    // version: the extensions the server offers, as name/value pairs
    std::vector<std::pair<QByteArray, QByteArray>> extensions;
};

std::optional<Response> parseResponse(QByteArrayView body);

// Cuts the server's byte stream into responses wherever its deliveries split it. Whole responses are read
// where they arrived; only one split across deliveries is copied, and only its own bytes.
class ResponseStream {
  public:
    // Appends the responses that `bytes` completes; false once the stream is not SFTP.
    bool take(QByteArrayView bytes, std::vector<Response>& out);

  private:
    QByteArray partial_;
};

QByteArray encodeInit();
// A request whose fields after the id are given as already encoded bytes.
QByteArray encodeRequest(uint8_t type, uint32_t id, QByteArrayView fields);
// A WRITE of `data` at `offset`, built in one buffer of its final size: the data is copied once.
QByteArray encodeWrite(uint32_t id, QByteArrayView handle, uint64_t offset, QByteArrayView data);
QByteArray encodeAttributes(const Attributes& a);

// Server names are bytes, kept without loss as nuvrel::net::nameFromBytes does: a byte that is not part of
// valid UTF-8 becomes the lone surrogate U+DC80 + byte, and encodePath turns it back into that byte.
QString decodePath(QByteArrayView bytes);
// The link count in an "ls -l" line as servers send it with each name; none when the line has none.
std::optional<uint32_t> linkCountOf(QByteArrayView longname);
QByteArray encodePath(const QString& path);

} // namespace sftp
