/*
 * Builds and reads the frames exchanged with the agent, each a type byte and a 4-byte big-endian
 * payload length followed by the payload. Every encoder writes that header through one helper and
 * refuses payloads above maxFramePayload, except encodeInput, which splits long input over several
 * frames instead. Received frames are read as a JSON object, a JSON list, or a data frame whose
 * first 8 bytes give a big-endian stream offset. The two JSON number readers share one field
 * lookup and report wrong kinds and values that do not fit as FrameTypeError.
 */
#include "nuvrel_core/agent_frames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace nuvrel {
namespace {

// Names in code order: the name of code c is typeNames[c - 1], and the array size is also the
// highest valid code, which frameTypeFromCode relies on.
constexpr std::array<std::string_view, 16> typeNames = {
    "hello", "welcome", "output", "snapshot", "input", "resize", "ack",     "sessions",
    "exit",  "ping",    "pong",   "error",    "fg",    "notice", "history", "state"};

// Type byte, then the low 32 bits of the length, most significant first; for example, length 300
// gives 00 00 01 2C. Callers check the size against maxFramePayload first, so the length always
// fits.
void putHeader(Bytes& out, FrameType type, std::size_t length) {
    out.push_back(static_cast<std::uint8_t>(type));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>((length >> shift) & 0xff));
}

void checkPayloadSize(std::size_t length) {
    if (length > maxFramePayload) throw std::invalid_argument("payload too large");
}

nlohmann::ordered_json parsePayload(const Bytes& payload) {
    return nlohmann::ordered_json::parse(payload.begin(), payload.end());
}

// Gives a pointer into `object`, or null for a missing or null key; it throws for a non-object or
// a non-number, so callers only handle the null case.
const nlohmann::ordered_json* numberField(const nlohmann::ordered_json& object, std::string_view key) {
    if (!object.is_object()) throw FrameTypeError("not a JSON object");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!it->is_number()) throw FrameTypeError("\"" + std::string(key) + "\" is not a number");
    return &*it;
}

[[noreturn]] void outOfRange(std::string_view key) {
    throw FrameTypeError("\"" + std::string(key) + "\" is out of range");
}

} // namespace

// Codes 1 to 16 convert directly because each enum value equals its code; 0 and anything above 16
// give nothing.
std::optional<FrameType> frameTypeFromCode(std::uint8_t code) {
    if (code < 1 || code > typeNames.size()) return std::nullopt;
    return static_cast<FrameType>(code);
}

std::string_view frameTypeName(FrameType type) {
    auto code = static_cast<std::size_t>(type);
    // A FrameType made from an unchecked byte names itself "unknown" rather than reading outside
    // the array.
    return code >= 1 && code <= typeNames.size() ? typeNames[code - 1] : std::string_view("unknown");
}

std::uint64_t DataFrame::end() const {
    // Compares against the remaining room before adding, so the sum cannot wrap past 2^64.
    if (bytes.size() > std::numeric_limits<std::uint64_t>::max() - offset)
        throw FrameFormatError("data frame offset overflow");
    return offset + bytes.size();
}

nlohmann::ordered_json Frame::json() const {
    auto value = parsePayload(payload);
    if (!value.is_object()) throw FrameTypeError("frame payload is not a JSON object");
    return value;
}

nlohmann::ordered_json Frame::jsonList() const {
    auto value = parsePayload(payload);
    if (!value.is_array()) throw FrameTypeError("frame payload is not a JSON list");
    return value;
}

DataFrame Frame::data() const {
    // The offset is read big-endian from the first 8 bytes; the returned bytes view points into
    // this payload and is valid only while it lives unchanged.
    if (payload.size() < dataOffsetSize) throw FrameFormatError("short data frame");
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < dataOffsetSize; ++i)
        offset = (offset << 8) | payload[i];
    return {offset, ByteView(payload).subspan(dataOffsetSize)};
}

Bytes encodeFrame(FrameType type, ByteView payload) {
    checkPayloadSize(payload.size());
    Bytes out;
    out.reserve(frameHeaderSize + payload.size());
    putHeader(out, type, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes encodeJson(FrameType type, const nlohmann::ordered_json& value) {
    return encodeFrame(type, asBytes(value.dump()));
}

Bytes encodeResize(int cols, int rows) {
    // Clamped before narrowing, so -1 becomes 0 and 70000 becomes 65535 instead of wrapping.
    auto c = static_cast<std::uint16_t>(std::clamp(cols, 0, 0xffff));
    auto r = static_cast<std::uint16_t>(std::clamp(rows, 0, 0xffff));
    const std::uint8_t payload[4] = {static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c & 0xff),
                                     static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r & 0xff)};
    return encodeFrame(FrameType::resize, payload);
}

Bytes encodeData(FrameType type, std::uint64_t offset, ByteView bytes) {
    // The limit counts the 8 offset bytes, so at most maxFramePayload - 8 data bytes fit in one
    // frame.
    checkPayloadSize(dataOffsetSize + bytes.size());
    Bytes out;
    out.reserve(frameHeaderSize + dataOffsetSize + bytes.size());
    putHeader(out, type, dataOffsetSize + bytes.size());
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(offset >> shift));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

Bytes encodeInput(ByteView bytes) {
    Bytes out;
    // Frame count rounded up: 2,500,000 bytes give 3 frames of 1048576, 1048576 and 402848 bytes;
    // empty input gives 0 and writes nothing.
    std::size_t frames = (bytes.size() + maxFramePayload - 1) / maxFramePayload;
    out.reserve(bytes.size() + frames * frameHeaderSize);
    for (std::size_t at = 0; at < bytes.size(); at += maxFramePayload) {
        auto piece = bytes.subspan(at, std::min(maxFramePayload, bytes.size() - at));
        putHeader(out, FrameType::input, piece.size());
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

// Only set fields are written; the push fields need a push token, and with one "lang" is written
// as null when unset.
Bytes encodeState(const StateFields& fields) {
    nlohmann::ordered_json state = nlohmann::ordered_json::object();
    if (fields.foreground) state["foreground"] = *fields.foreground;
    if (fields.pushToken) {
        state["push_token"] = *fields.pushToken;
        if (fields.pushDevice) state["push_device"] = *fields.pushDevice;
        if (fields.pushKey) state["push_key"] = *fields.pushKey;
        if (fields.pushOwner) state["push_owner"] = *fields.pushOwner;
        state["lang"] = fields.lang ? nlohmann::ordered_json(*fields.lang) : nlohmann::ordered_json();
    }
    return encodeJson(FrameType::state, state);
}

// Unsigned values above INT64_MAX throw; a double is truncated toward zero, so -2.7 gives -2.
std::optional<std::int64_t> jsonInteger(const nlohmann::ordered_json& object, std::string_view key) {
    const auto* value = numberField(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) outOfRange(key);
        return static_cast<std::int64_t>(u);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    double d = std::trunc(value->get<double>());
    // 2^63 is exact as a double; every double below it converts without overflow.
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) outOfRange(key);
    return static_cast<std::int64_t>(d);
}

// Negative integers throw; -0.5 truncates to -0, which passes the `d < 0` check and gives 0. The
// bound 2^64 is exact as a double.
std::optional<std::uint64_t> jsonOffset(const nlohmann::ordered_json& object, std::string_view key) {
    const auto* value = numberField(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer()) {
        auto i = value->get<std::int64_t>();
        if (i < 0) outOfRange(key);
        return static_cast<std::uint64_t>(i);
    }
    double d = std::trunc(value->get<double>());
    if (!std::isfinite(d) || d < 0 || d >= 18446744073709551616.0) outOfRange(key);
    return static_cast<std::uint64_t>(d);
}

} // namespace nuvrel
