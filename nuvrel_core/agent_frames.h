// The frames spoken with the server agent over one exec channel: type codes, the received `Frame` and its
// readers, and the encoders for what the client sends. No I/O; the agent session and the list/control
// requests drive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Type byte, then the payload length as 4 bytes big-endian.
inline constexpr std::size_t frameHeaderSize = 5;
// Largest payload either side may send.
inline constexpr std::size_t maxFramePayload = 1048576;
// Data frames start with the stream offset of their first byte, 8 bytes big-endian.
inline constexpr std::size_t dataOffsetSize = 8;

// Each code is the value's position plus one.
enum class FrameType : std::uint8_t {
    hello = 1,
    welcome,
    output,
    snapshot,
    input,
    resize,
    ack,
    sessions,
    exit,
    ping,
    pong,
    error,
    fg,
    notice,
    history,
    state,
};

std::optional<FrameType> frameTypeFromCode(std::uint8_t code);
// "hello", "welcome", ... as used in log lines.
std::string_view frameTypeName(FrameType type);

// Malformed stream or frame: "frame too large", "short data frame", offsets that overflow.
class FrameFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A JSON payload or value of the wrong kind.
class FrameTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A data frame read in place: `bytes` points into the frame's payload.
struct DataFrame {
    std::uint64_t offset = 0;
    ByteView bytes;
    // Stream position after the last byte; FrameFormatError when it does not fit 64 bits.
    std::uint64_t end() const;
};

struct Frame {
    FrameType type;
    Bytes payload;

    // The payload parsed as a JSON object (nlohmann's parse_error for bad JSON or bad UTF-8,
    // FrameTypeError for another kind of value).
    nlohmann::ordered_json json() const;
    // The payload parsed as a JSON list.
    nlohmann::ordered_json jsonList() const;
    // Stream offset and bytes of an output or snapshot frame; "short data frame" under 8 bytes.
    DataFrame data() const;
};

// Header and payload; std::invalid_argument "payload too large" above maxFramePayload.
Bytes encodeFrame(FrameType type, ByteView payload = {});
// A frame carrying the UTF-8 JSON text of `value`.
Bytes encodeJson(FrameType type, const nlohmann::ordered_json& value);
// A resize frame: columns and rows as unsigned 16-bit big-endian, clamped to 0..65535.
Bytes encodeResize(int cols, int rows);
// A data frame (output, snapshot): the offset then the bytes, as the agent sends them.
Bytes encodeData(FrameType type, std::uint64_t offset, ByteView bytes);
// Typed input as consecutive input frames of at most maxFramePayload bytes each, so a large paste is
// never refused; empty input gives no frame.
Bytes encodeInput(ByteView bytes);

struct StateFields {
    std::optional<bool> foreground;
    std::optional<std::string> pushToken;
    std::optional<std::string> pushDevice;
    std::optional<std::string> pushKey;
    std::optional<std::string> pushOwner;
    std::optional<std::string> lang;
};
// A state frame; the push keys go only with a push token, and "lang" always goes with one.
Bytes encodeState(const StateFields& fields);

// Checked readers of numbers in an agent's JSON object: absent or null gives nothing; a value that is not a
// number, is not finite or does not fit gives FrameTypeError. A fraction is dropped.
std::optional<std::int64_t> jsonInteger(const nlohmann::ordered_json& object, std::string_view key);
// The same for stream offsets, which are never negative.
std::optional<std::uint64_t> jsonOffset(const nlohmann::ordered_json& object, std::string_view key);

} // namespace nuvrel
