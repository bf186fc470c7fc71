// The "nuvrelid/hwkey" operations over a KeyProvider, without a channel: what "load", "create", "sign"
// and "delete" answer, the DER signature, the public-key blob and the status texts. Plain C++, no Qt:
// the Windows units share it, and tests drive it over a software provider. Runs on a worker thread.
#pragma once

#include "runner/key_provider.h"

#include <optional>
#include <string>
#include <vector>

namespace nuvrel::runner {

// The outcome of one call.
struct HwReply {
    enum class Kind { value, null, error, notImplemented };
    enum class Payload { none, publicKey, signature };
    Kind kind = Kind::null;
    Payload payload = Payload::none;
    std::vector<std::uint8_t> bytes; // the 65-byte point (publicKey) or the DER signature
    std::string code;                // error
    std::string message;             // error

    static HwReply error(std::string code, std::string message);
    bool operator==(const HwReply&) const = default;
};

// The error codes. "busy" is an error the application retries: the key may well exist, so it must not
// be taken for "no key" or "no TPM".
inline constexpr const char* hwUnavailable = "unavailable";
inline constexpr const char* hwBusy = "busy";
inline constexpr const char* hwError = "hwkey";
inline constexpr const char* hwNoKey = "nokey";

// "0x" and eight upper-case hexadecimal digits.
std::string statusText(KeyStatus status);
// The key is absent (null for "load").
bool isMissingKey(KeyStatus status);
// The TPM is there but cannot answer now (busy, locked out, its service not started).
bool isTransient(KeyStatus status);

// "nuvrelid." and the alias, one UTF-16 unit per byte of its UTF-8 text.
std::u16string hardwareKeyName(const std::string& aliasUtf8);

// One DER INTEGER of a 32-byte big-endian value, appended.
void appendDerInteger(std::vector<std::uint8_t>& out, const std::uint8_t* value32);
// SEQUENCE { INTEGER r, INTEGER s } of the provider's 64 bytes.
std::vector<std::uint8_t> derSignature(const std::vector<std::uint8_t>& rs);
// 0x04, X, Y of an exported public blob; badData when it is shorter than 72 bytes or not 32-byte.
KeyStatus pointFromPublicBlob(const std::vector<std::uint8_t>& blob, std::vector<std::uint8_t>& point);

// One call. provider null: every method is not implemented (this machine has no key provider).
HwReply runHardwareKeyOperation(KeyProvider* provider, const std::string& method, const std::string& alias,
                                const std::optional<std::vector<std::uint8_t>>& data);

} // namespace nuvrel::runner
