/*
 * Carries out the hardware-key methods "load", "create", "sign" and "delete" against a KeyProvider
 * and packs each outcome into an HwReply. Keys are named "nuvrelid." followed by the alias. Public
 * keys are read from the provider's blob as an uncompressed point, and raw r||s signatures are
 * re-encoded as DER. Provider statuses are sorted into missing-key, transient and other failures,
 * which become different error codes.
 */
#include "runner/hwkey_ops.h"

#include <algorithm>
#include <cstdio>

namespace nuvrel::runner {

namespace {

constexpr std::size_t blobHeader = 8;
constexpr std::size_t coordinate = 32;

// Result for a successful load or create: the exported blob converted to a 65-byte point; a
// failure at either step is reported with its status.
HwReply publicKeyResult(ProviderKey& key) {
    std::vector<std::uint8_t> blob;
    std::vector<std::uint8_t> point;
    KeyStatus status = key.exportPublic(blob);
    if (status == keystatus::ok) status = pointFromPublicBlob(blob, point);
    if (status != keystatus::ok) return HwReply::error(hwError, "public key " + statusText(status));
    HwReply r;
    r.kind = HwReply::Kind::value;
    r.payload = HwReply::Payload::publicKey;
    r.bytes = std::move(point);
    return r;
}

// A failure to reach the TPM or make the key: transient ones are retried by the application, the others
// mean there is no usable hardware key.
HwReply tpmFailure(KeyStatus status) {
    if (isTransient(status)) return HwReply::error(hwBusy, "TPM busy " + statusText(status));
    return HwReply::error(hwUnavailable, "TPM " + statusText(status));
}

// A missing key is not an error: the default reply is answered, with no value.
HwReply load(KeyProvider& provider, const std::u16string& name) {
    std::unique_ptr<ProviderKey> key;
    const KeyStatus status = provider.open(name, key);
    if (isMissingKey(status)) return {};
    if (status != keystatus::ok || !key) return tpmFailure(status);
    return publicKeyResult(*key);
}

// Never overwrites: every server trusts the key that is there, so an existing one is opened and answered.
HwReply create(KeyProvider& provider, const std::u16string& name) {
    std::unique_ptr<ProviderKey> key;
    KeyStatus status = provider.create(name, key);
    if (status == keystatus::exists) status = provider.open(name, key);
    if (status != keystatus::ok || !key) return tpmFailure(status);
    return publicKeyResult(*key);
}

// Hashes data with SHA-256 and signs the digest. A transient open failure is reported as busy; any
// other failed open, like absent data, answers no key.
HwReply sign(KeyProvider& provider, const std::u16string& name,
             const std::optional<std::vector<std::uint8_t>>& data) {
    const HwReply noKey = HwReply::error(hwNoKey, "no device key");
    if (!data) return noKey;
    std::unique_ptr<ProviderKey> key;
    const KeyStatus opened = provider.open(name, key);
    if (isTransient(opened)) return tpmFailure(opened);
    if (opened != keystatus::ok || !key) return noKey;
    std::array<std::uint8_t, 32> digest{};
    if (provider.sha256(*data, digest) != keystatus::ok) return HwReply::error(hwError, "sha256");
    std::vector<std::uint8_t> rs;
    // A signature of another length is refused with the status it came with (0x00000000).
    const KeyStatus status = key->signDigest(digest, rs);
    // Only a 64-byte r||s, two 32-byte coordinates, is accepted.
    if (status != keystatus::ok || rs.size() != 2 * coordinate)
        return HwReply::error(hwError, "sign " + statusText(status));
    HwReply r;
    r.kind = HwReply::Kind::value;
    r.payload = HwReply::Payload::signature;
    r.bytes = derSignature(rs);
    return r;
}

} // namespace

HwReply HwReply::error(std::string code, std::string message) {
    HwReply r;
    r.kind = Kind::error;
    r.code = std::move(code);
    r.message = std::move(message);
    return r;
}

// Formats the status as eight upper-case hex digits; status 5 gives "0x00000005".
std::string statusText(KeyStatus status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
    return text;
}

bool isMissingKey(KeyStatus status) {
    return status == keystatus::noKey || status == keystatus::notFound || status == keystatus::badKeyset;
}

// True when the status is one of those in keystatus::transient.
bool isTransient(KeyStatus status) {
    return std::find(keystatus::transient.begin(), keystatus::transient.end(), status) !=
           keystatus::transient.end();
}

// Each byte of the alias becomes one UTF-16 unit; alias "ab" gives u"nuvrelid.ab".
std::u16string hardwareKeyName(const std::string& aliasUtf8) {
    std::u16string name = u"nuvrelid.";
    for (unsigned char c : aliasUtf8)
        name.push_back(static_cast<char16_t>(c));
    return name;
}

// Encodes one 32-byte big-endian integer as DER INTEGER. Leading zeros are dropped, but at least
// one byte stays; if the top bit of the first kept byte is set, a 0x00 is prepended to keep it
// positive. Example: 00 00 7F … gives 02 1E then 30 bytes; 80 … gives 02 21 00 then 32 bytes.
void appendDerInteger(std::vector<std::uint8_t>& out, const std::uint8_t* value32) {
    std::size_t start = 0;
    while (start + 1 < coordinate && value32[start] == 0)
        ++start;
    const std::size_t remaining = coordinate - start;
    const bool pad = (value32[start] & 0x80) != 0;
    out.push_back(0x02);
    out.push_back(static_cast<std::uint8_t>(remaining + (pad ? 1 : 0)));
    if (pad) out.push_back(0x00);
    out.insert(out.end(), value32 + start, value32 + coordinate);
}

// The content is at most 2 × 35 = 70 bytes, so the one-byte short-form length after 0x30 always
// fits.
std::vector<std::uint8_t> derSignature(const std::vector<std::uint8_t>& rs) {
    std::vector<std::uint8_t> content;
    appendDerInteger(content, rs.data());
    appendDerInteger(content, rs.data() + coordinate);
    // The SEQUENCE header goes in front of the content in place (a copy into a two-byte vector trips a
    // false -Warray-bounds in GCC 12's optimised build).
    const auto length = static_cast<std::uint8_t>(content.size());
    content.insert(content.begin(), {std::uint8_t{0x30}, length});
    return content;
}

// The blob must hold an eight-byte header and both coordinates, at least 72 bytes. Bytes 4 to 7
// give the coordinate length in little-endian order and must be 32. The point is 0x04 followed by
// the 64 bytes after the header, 65 bytes in all.
KeyStatus pointFromPublicBlob(const std::vector<std::uint8_t>& blob, std::vector<std::uint8_t>& point) {
    if (blob.size() < blobHeader + 2 * coordinate) return keystatus::badData;
    const std::uint32_t length = std::uint32_t(blob[4]) | std::uint32_t(blob[5]) << 8 |
                                 std::uint32_t(blob[6]) << 16 | std::uint32_t(blob[7]) << 24;
    if (length != coordinate) return keystatus::badData;
    point.assign(1, 0x04);
    point.insert(point.end(), blob.begin() + blobHeader, blob.begin() + blobHeader + 2 * coordinate);
    return keystatus::ok;
}

// With no provider every method answers not implemented, as does any method name not handled
// below.
HwReply runHardwareKeyOperation(KeyProvider* provider, const std::string& method, const std::string& alias,
                                const std::optional<std::vector<std::uint8_t>>& data) {
    HwReply notImplemented;
    notImplemented.kind = HwReply::Kind::notImplemented;
    if (!provider) return notImplemented;
    const std::u16string name = hardwareKeyName(alias);
    if (method == "load") return load(*provider, name);
    if (method == "create") return create(*provider, name);
    if (method == "sign") return sign(*provider, name, data);
    // Answers the default reply whether or not a key was found and removed.
    if (method == "delete") {
        std::unique_ptr<ProviderKey> key;
        if (provider->open(name, key) == keystatus::ok && key) key->remove();
        return {};
    }
    return notImplemented;
}

} // namespace nuvrel::runner
