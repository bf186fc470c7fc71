// The SSH agent messages that the in-process agent answers: identity listing and signing. Pure functions
// over one message body (the bytes after the uint32 length); everything else is answered with failure.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

namespace agent {

constexpr uint8_t failure = 5;
constexpr uint8_t requestIdentities = 11;
constexpr uint8_t identitiesAnswer = 12;
constexpr uint8_t signRequest = 13;
constexpr uint8_t signResponse = 14;
// Largest message accepted from the client; libssh sends a few kilobytes at most.
constexpr uint32_t maxMessage = 256 * 1024;

struct Request {
    uint8_t type = 0;
    QByteArray keyBlob; // sign requests
    QByteArray data;
    uint32_t flags = 0;
};

struct IdentityEntry {
    QByteArray blob;
    QString comment;
};

// nullopt when the body is malformed (a sign request with missing fields, trailing bytes, empty body).
std::optional<Request> parseRequest(QByteArrayView body);

QByteArray encodeIdentities(const std::vector<IdentityEntry>& ids);
QByteArray encodeSignature(const QByteArray& signatureBlob);
QByteArray encodeFailure();

} // namespace agent
