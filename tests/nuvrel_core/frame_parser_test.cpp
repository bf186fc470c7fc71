// FrameParser: frames cut anywhere come out once, whole and in order; bad lengths break the stream.
#include "nuvrel_core/frame_parser.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace nuvrel;

namespace {

// a is taken by value and extended, so both operands stay unchanged for the caller.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Half-open range [from, to) of b.
ByteView slice(const Bytes& b, std::size_t from, std::size_t to) {
    return ByteView(b).subspan(from, to - from);
}

std::string text(const Frame& f) {
    return std::string(f.payload.begin(), f.payload.end());
}

TEST(FrameParser, FrameSplitAcrossThreeReadsComesOutOnceOnTheThird) {
    Bytes wire = encodeFrame(FrameType::notice, asBytes(R"({"text":"hi"})"));
    FrameParser parser;
    // Cuts after 1 and 4 bytes fall inside the 5-byte header, so nothing comes out until the
    // payload is whole.
    EXPECT_TRUE(parser.add(slice(wire, 0, 1)).empty());
    EXPECT_TRUE(parser.add(slice(wire, 1, 4)).empty());
    auto frames = parser.add(slice(wire, 4, wire.size()));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, FrameType::notice);
    EXPECT_EQ(text(frames[0]), R"({"text":"hi"})");
    EXPECT_EQ(parser.pendingSize(), 0u);
}

TEST(FrameParser, TwoFramesAndTheStartOfAThird) {
    Bytes third = encodeData(FrameType::output, 7, asBytes("abc"));
    Bytes wire = encodeFrame(FrameType::pong) + encodeData(FrameType::output, 0, asBytes("xyz")) + third;
    FrameParser parser;
    // Stops 2 bytes into the third frame's header, which the parser keeps as pending.
    auto frames = parser.add(slice(wire, 0, wire.size() - third.size() + 2));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, FrameType::pong);
    EXPECT_TRUE(frames[0].payload.empty());
    EXPECT_EQ(frames[1].type, FrameType::output);
    EXPECT_EQ(parser.pendingSize(), 2u);

    frames = parser.add(slice(wire, wire.size() - third.size() + 2, wire.size()));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data().offset, 7u);
    EXPECT_EQ(parser.pendingSize(), 0u);
}

TEST(FrameParser, UnknownTypeCodesAreConsumedAndDropped) {
    // A type byte, then a 4-byte big-endian length: codes 0, 17 and 255 with 3, 1 and 0 payload
    // bytes are skipped by length.
    Bytes unknown0 = {0, 0, 0, 0, 3, 'a', 'b', 'c'};
    Bytes unknown17 = {17, 0, 0, 0, 1, 'z'};
    Bytes unknown255 = {255, 0, 0, 0, 0};
    Bytes wire = unknown0 + encodeFrame(FrameType::ping) + unknown17 + unknown255 +
                 encodeJson(FrameType::exit, {{"code", 0}});
    // Whole and byte by byte alike.
    for (std::size_t step : {wire.size(), std::size_t{1}}) {
        FrameParser parser;
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < wire.size(); at += step) {
            for (auto& f : parser.add(slice(wire, at, std::min(wire.size(), at + step))))
                frames.push_back(std::move(f));
        }
        ASSERT_EQ(frames.size(), 2u) << step;
        EXPECT_EQ(frames[0].type, FrameType::ping);
        EXPECT_EQ(frames[1].type, FrameType::exit);
        EXPECT_EQ(text(frames[1]), R"({"code":0})");
    }
}

TEST(FrameParser, LargestFrameArrivingInSmallReads) {
    Bytes payload(maxFramePayload);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i % 251);
    Bytes wire = encodeFrame(FrameType::output, payload) + encodeFrame(FrameType::pong);
    FrameParser parser;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at < wire.size(); at += 4096) {
        auto got = parser.add(slice(wire, at, std::min(wire.size(), at + 4096)));
        // The parser never holds more than one header plus the largest payload.
        EXPECT_LE(parser.pendingSize(), frameHeaderSize + maxFramePayload);
        for (auto& f : got)
            frames.push_back(std::move(f));
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, payload);
    EXPECT_EQ(frames[1].type, FrameType::pong);
}

TEST(FrameParser, LengthAboveTheLimitBreaksTheStream) {
    // 1,048,577 = 0x100001
    Bytes tooLarge = {3, 0x00, 0x10, 0x00, 0x01};
    // Cut 0 sends the header whole; cut 3 splits it, so the error comes only once the length is
    // complete.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}}) {
        FrameParser parser;
        if (cut) {
            EXPECT_TRUE(parser.add(slice(tooLarge, 0, cut)).empty());
        }
        try {
            parser.add(slice(tooLarge, cut, tooLarge.size()));
            FAIL() << "no error";
        } catch (const FrameFormatError& e) {
            EXPECT_STREQ(e.what(), "frame too large");
        }
        // Whatever follows is part of a broken stream.
        EXPECT_THROW(parser.add(encodeFrame(FrameType::pong)), FrameFormatError);
    }
}

TEST(FrameParser, SinkGetsTheFramesBeforeABadHeader) {
    Bytes wire =
        encodeFrame(FrameType::pong) + encodeFrame(FrameType::ping) + Bytes{3, 0xff, 0xff, 0xff, 0xff};
    FrameParser parser;
    std::vector<FrameType> seen;
    EXPECT_THROW(parser.add(wire, [&](Frame&& f) { seen.push_back(f.type); }), FrameFormatError);
    EXPECT_EQ(seen, (std::vector<FrameType>{FrameType::pong, FrameType::ping}));
}

TEST(FrameParser, ErrorInTheSinkBreaksTheStream) {
    Bytes wire = encodeFrame(FrameType::pong) + encodeFrame(FrameType::ping);
    FrameParser parser;
    // The sink's exception passes through unchanged, yet the parser is left broken.
    EXPECT_THROW(parser.add(wire, [](Frame&&) { throw std::runtime_error("handler failed"); }),
                 std::runtime_error);
    EXPECT_THROW(parser.add(encodeFrame(FrameType::pong)), FrameFormatError);
}

TEST(FrameParser, EveryTwoCutSplitGivesTheSameFrames) {
    Bytes wire = encodeJson(FrameType::welcome, {{"session", "ab12"}, {"head_offset", 3}}) +
                 encodeData(FrameType::output, 0, asBytes("hello")) + encodeFrame(FrameType::pong) +
                 Bytes{200, 0, 0, 0, 2, 1, 2} + encodeData(FrameType::snapshot, 5, asBytes("\x1b[H"));
    FrameParser whole;
    auto want = whole.add(wire);
    ASSERT_EQ(want.size(), 4u);
    for (std::size_t a = 0; a <= wire.size(); ++a) {
        // Every pair of cuts a <= b, including empty pieces at either end or in the middle.
        for (std::size_t b = a; b <= wire.size(); ++b) {
            FrameParser parser;
            std::vector<Frame> got;
            for (auto piece : {slice(wire, 0, a), slice(wire, a, b), slice(wire, b, wire.size())})
                for (auto& f : parser.add(piece))
                    got.push_back(std::move(f));
            ASSERT_EQ(got.size(), want.size()) << a << "," << b;
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].type, want[i].type);
                EXPECT_EQ(got[i].payload, want[i].payload);
            }
        }
    }
}

} // namespace
