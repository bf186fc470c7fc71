// Encoders and frame readers against literal byte vectors.
#include "nuvrel_core/agent_frames.h"
#include "nuvrel_core/frame_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace nuvrel;
using json = nlohmann::ordered_json;

namespace {

// Copies the characters with no terminating zero, so the result compares byte for byte with
// encoder output.
Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Each int is cut to its low 8 bits, so character literals and hex values can be mixed.
Bytes hex(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Takes a by value and appends b to that copy.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A frame is a type byte, then a four-byte big-endian payload length, then the payload. A resize
// carries two big-endian 16-bit values: 80 becomes 0x0050 and 24 becomes 0x0018, while -5 clamps
// to 0 and 70000 clamps to 0xffff. A data frame puts an eight-byte offset before its bytes, so
// "hi" gives a length of 10.
TEST(AgentFrames, EncodersGiveTheWireBytes) {
    struct Case {
        const char* name;
        Bytes got;
        Bytes want;
    } cases[] = {
        {"resize 80x24", encodeResize(80, 24), hex({0x06, 0, 0, 0, 4, 0x00, 0x50, 0x00, 0x18})},
        {"resize clamps", encodeResize(-5, 70000), hex({0x06, 0, 0, 0, 4, 0, 0, 0xff, 0xff})},
        {"ping", encodeFrame(FrameType::ping), hex({0x0a, 0, 0, 0, 0})},
        {"hello json", encodeJson(FrameType::hello, json{{"v", 1}}),
         concat(hex({0x01, 0, 0, 0, 7}), bytesOf(R"({"v":1})"))},
        {"input", encodeFrame(FrameType::input, asBytes("ls\r")), hex({0x05, 0, 0, 0, 3, 'l', 's', '\r'})},
        {"output data", encodeData(FrameType::output, 0x0102030405060708ull, asBytes("hi")),
         hex({0x03, 0, 0, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 'h', 'i'})},
        {"length is big-endian", encodeFrame(FrameType::input, Bytes(0x10203, 'x')),
         concat(hex({0x05, 0x00, 0x01, 0x02, 0x03}), Bytes(0x10203, 'x'))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

// A state frame has type 16 and a fixed key order. foreground appears without a token. The push
// fields and lang appear only with a token, and lang is written as null when it is missing.
TEST(AgentFrames, StateKeysComeInOrderAndOnlyWithAToken) {
    struct Case {
        StateFields fields;
        const char* want;
    } cases[] = {
        {{.foreground = false}, R"({"foreground":false})"},
        {{.pushToken = "t", .lang = "pl"}, R"({"push_token":"t","lang":"pl"})"},
        {{.pushDevice = "d", .pushKey = "k", .pushOwner = "o", .lang = "en"}, R"({})"},
        {{.foreground = true,
          .pushToken = "t",
          .pushDevice = "d",
          .pushKey = "k",
          .pushOwner = "o",
          .lang = "en"},
         R"({"foreground":true,"push_token":"t","push_device":"d","push_key":"k","push_owner":"o","lang":"en"})"},
        {{.pushToken = "t"}, R"({"push_token":"t","lang":null})"},
    };
    for (const auto& c : cases) {
        Bytes frame = encodeState(c.fields);
        ASSERT_GE(frame.size(), frameHeaderSize);
        EXPECT_EQ(frame[0], 16);
        EXPECT_EQ(std::string(frame.begin() + frameHeaderSize, frame.end()), c.want);
    }
}

// A payload of exactly maxFramePayload is encoded and parsed back. One more byte throws. For data
// frames the eight offset bytes count toward the same limit.
TEST(AgentFrames, PayloadLimitIsOneMebibyteOnBothSides) {
    Bytes full(maxFramePayload, 0xab);
    Bytes frame = encodeFrame(FrameType::input, full);
    EXPECT_EQ(frame.size(), frameHeaderSize + maxFramePayload);
    FrameParser parser;
    auto frames = parser.add(frame);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, full);

    full.push_back(0);
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception
    // type.
    EXPECT_THROW(
        {
            try {
                encodeFrame(FrameType::input, full);
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "payload too large");
                throw;
            }
        },
        std::invalid_argument);
    EXPECT_NO_THROW(encodeData(FrameType::output, 0, Bytes(maxFramePayload - dataOffsetSize)));
    EXPECT_THROW(encodeData(FrameType::output, 0, Bytes(maxFramePayload - dataOffsetSize + 1)),
                 std::invalid_argument);
}

// An empty input gives no bytes. 3 × max + 5 bytes give four frames, the last holding 5. The i * 7
// pattern makes any reordering fail the comparison with the joined bytes.
TEST(AgentFrames, LargeInputIsSplitIntoFramesOfAtMostTheLimit) {
    EXPECT_TRUE(encodeInput({}).empty());

    Bytes paste(3 * maxFramePayload + 5);
    for (std::size_t i = 0; i < paste.size(); ++i)
        paste[i] = static_cast<std::uint8_t>(i * 7);
    FrameParser parser;
    auto frames = parser.add(encodeInput(paste));
    ASSERT_EQ(frames.size(), 4u);
    Bytes joined;
    for (const auto& f : frames) {
        EXPECT_EQ(f.type, FrameType::input);
        EXPECT_LE(f.payload.size(), maxFramePayload);
        joined.insert(joined.end(), f.payload.begin(), f.payload.end());
    }
    EXPECT_EQ(frames[3].payload.size(), 5u);
    EXPECT_EQ(joined, paste);
    EXPECT_EQ(encodeInput(asBytes("ls\r")), encodeFrame(FrameType::input, asBytes("ls\r")));
}

// json() accepts only an object and jsonList() only an array. Broken, empty or non-UTF-8 payloads
// throw parse_error. Keys stay in the agent's order because the parser keeps insertion order.
TEST(AgentFrames, ReadersRejectTheWrongShape) {
    auto frame = [](std::string_view payload) { return Frame{FrameType::welcome, bytesOf(payload)}; };
    EXPECT_EQ(frame(R"({"session":"a1","head_offset":5})").json()["session"], "a1");
    EXPECT_EQ(frame(R"([{"id":"x"}])").jsonList().size(), 1u);
    EXPECT_THROW(frame("[1]").json(), FrameTypeError);
    EXPECT_THROW(frame("{}").jsonList(), FrameTypeError);
    EXPECT_THROW(frame("{bad").json(), nlohmann::json::parse_error);
    EXPECT_THROW(frame("").json(), nlohmann::json::parse_error);
    EXPECT_THROW(frame("{\"text\":\"\xff\"}").json(), nlohmann::json::parse_error);
    // Key order of the agent's object is kept.
    EXPECT_EQ(frame(R"({"z":1,"a":2})").json().dump(), R"({"z":1,"a":2})");
}

// The offset bytes 00000001 00000002 give 0x100000002, and end() adds the 2 payload bytes. bytes
// points into the payload. Eight bytes give empty data, while seven are too short. The largest
// offset plus one byte overflows, so end() throws.
TEST(AgentFrames, DataFrameReadsTheOffsetHighWordFirst) {
    Frame f{FrameType::output, hex({0, 0, 0, 1, 0, 0, 0, 2, 'o', 'k'})};
    DataFrame d = f.data();
    EXPECT_EQ(d.offset, 0x100000002ull);
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "ok");
    EXPECT_EQ(d.bytes.data(), f.payload.data() + 8) << "a view, not a copy";
    EXPECT_EQ(d.end(), 0x100000004ull);

    Frame empty{FrameType::output, Bytes(8, 0)};
    EXPECT_TRUE(empty.data().bytes.empty());

    Frame shortFrame{FrameType::output, Bytes(7, 0)};
    try {
        shortFrame.data();
        FAIL() << "no error";
    } catch (const FrameFormatError& e) {
        EXPECT_STREQ(e.what(), "short data frame");
    }

    Frame last{FrameType::output, hex({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 'x'})};
    EXPECT_THROW(last.data().end(), FrameFormatError);
}

// jsonInteger cuts fractions toward zero (3.9 gives 3, -2.5 gives -2). jsonOffset rejects
// negatives. A missing key or null gives nullopt, while strings, booleans and 1e300 throw. 2^64 -
// 1 and 2^63 written as a float fit only the unsigned offset.
TEST(AgentFrames, NumbersFromJsonAreConvertedWithChecks) {
    struct Case {
        const char* object;
        std::optional<std::int64_t> integer; // nullopt with throwsInteger false: absent
        bool throwsInteger;
        std::optional<std::uint64_t> offset;
        bool throwsOffset;
    } cases[] = {
        {R"({"n":3})", 3, false, 3, false},
        {R"({"n":3.9})", 3, false, 3, false},
        {R"({"n":-2})", -2, false, {}, true},
        {R"({"n":-2.5})", -2, false, {}, true},
        {R"({})", {}, false, {}, false},
        {R"({"n":null})", {}, false, {}, false},
        {R"({"n":"3"})", {}, true, {}, true},
        {R"({"n":true})", {}, true, {}, true},
        {R"({"n":1e300})", {}, true, {}, true},
        {R"({"n":18446744073709551615})", {}, true, 18446744073709551615ull, false},
        {R"({"n":9223372036854775807})", 9223372036854775807ll, false, 9223372036854775807ull, false},
        {R"({"n":9223372036854775808.0})", {}, true, 9223372036854775808ull, false},
    };
    for (const auto& c : cases) {
        auto obj = json::parse(c.object);
        if (c.throwsInteger) {
            EXPECT_THROW(jsonInteger(obj, "n"), FrameTypeError) << c.object;
        } else {
            EXPECT_EQ(jsonInteger(obj, "n"), c.integer) << c.object;
        }
        if (c.throwsOffset) {
            EXPECT_THROW(jsonOffset(obj, "n"), FrameTypeError) << c.object;
        } else {
            EXPECT_EQ(jsonOffset(obj, "n"), c.offset) << c.object;
        }
    }
    // A non-object argument throws instead of reading a key.
    EXPECT_THROW(jsonInteger(json::array(), "n"), FrameTypeError);
}

// Codes 1 to 16 map to these names in order. 0, 17 and 255 give no type.
TEST(AgentFrames, TypeCodesAreThePositionPlusOne) {
    const char* names[] = {"hello", "welcome", "output", "snapshot", "input", "resize", "ack",     "sessions",
                           "exit",  "ping",    "pong",   "error",    "fg",    "notice", "history", "state"};
    for (int code = 1; code <= 16; ++code) {
        auto type = frameTypeFromCode(static_cast<std::uint8_t>(code));
        ASSERT_TRUE(type) << code;
        EXPECT_EQ(static_cast<int>(*type), code);
        EXPECT_EQ(frameTypeName(*type), names[code - 1]);
    }
    EXPECT_FALSE(frameTypeFromCode(0));
    EXPECT_FALSE(frameTypeFromCode(17));
    EXPECT_FALSE(frameTypeFromCode(255));
}

} // namespace
