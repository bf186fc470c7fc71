// OutputCursor: what a resumed stream may show, and where the cursor ends up.
#include "nuvrel_core/output_cursor.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace nuvrel;
using json = nlohmann::ordered_json;

namespace {

// Builds the frame a reader would hand over: it encodes a whole data frame, then drops the first
// frameHeaderSize bytes, so the payload holds only what encodeData writes after the header.
Frame outputFrame(std::uint64_t offset, std::string_view bytes, FrameType type = FrameType::output) {
    Bytes wire = encodeData(type, offset, asBytes(bytes));
    return Frame{type, Bytes(wire.begin() + frameHeaderSize, wire.end())};
}

// Cursor 100 and a frame at 90 with 20 bytes covering 90 to 110: the first 10 were shown already,
// so "abcdefghij" comes out and the cursor ends at 110. The frame reaching exactly head 110 counts
// as replay, while head 109 does not.
TEST(OutputCursor, TrimsWhatWasShownAndFlagsReplay) {
    const std::string twenty = "0123456789abcdefghij";
    // cursor is the offset before the frame, head the welcome's head_offset, start the frame's
    // offset, shown nullopt means output returns nothing, and after is the cursor's offset
    // afterwards.
    struct Case {
        const char* name;
        std::uint64_t cursor;
        std::uint64_t head;
        std::uint64_t start;
        std::string bytes;
        std::optional<std::string> shown;
        bool replay;
        std::uint64_t after;
    } cases[] = {
        {"overlap trimmed, replay at head", 100, 110, 90, twenty, "abcdefghij", true, 110},
        {"overlap trimmed, new past head", 100, 109, 90, twenty, "abcdefghij", false, 110},
        {"all shown already", 100, 0, 95, "vwxyz", std::nullopt, false, 100},
        {"ends exactly at cursor", 100, 0, 90, "0123456789", std::nullopt, false, 100},
        {"continues at cursor", 100, 0, 100, "new", "new", false, 103},
        {"gap taken whole", 100, 0, 200, "later", "later", false, 205},
        {"empty frame past cursor", 100, 0, 150, "", "", false, 150},
        {"first output", 0, 0, 0, "$ ", "$ ", false, 2},
    };
    for (const auto& c : cases) {
        OutputCursor cursor;
        // welcome goes first: setOffset then places the cursor on its own, apart from the head.
        cursor.welcome(json{{"head_offset", c.head}});
        cursor.setOffset(c.cursor);
        Frame frame = outputFrame(c.start, c.bytes);
        auto got = cursor.output(frame);
        ASSERT_EQ(got.has_value(), c.shown.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(std::string(got->bytes.begin(), got->bytes.end()), *c.shown) << c.name;
            EXPECT_EQ(got->replay, c.replay) << c.name;
            // A returned piece must end where the payload ends, so it is a view into the frame and
            // is only good while the frame lives. An empty piece has no position worth checking.
            if (!got->bytes.empty()) {
                EXPECT_EQ(got->bytes.data() + got->bytes.size(), frame.payload.data() + frame.payload.size())
                    << "a view on the payload";
            }
        }
        // A frame starting past the cursor is taken whole and moves the cursor to its end, as in
        // 200 plus 5 giving 205, or 150 for an empty frame.
        EXPECT_EQ(cursor.offset(), c.after) << c.name;
    }
}

// A snapshot's bytes come back whole and the cursor moves to the snapshot's start, 500, even
// though it stood at 520.
TEST(OutputCursor, SnapshotMovesTheCursorEvenBackwards) {
    OutputCursor cursor;
    cursor.setOffset(520);
    Frame snapshot = outputFrame(500, "\x1b[2J", FrameType::snapshot);
    auto bytes = cursor.snapshot(snapshot);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\x1b[2J");
    EXPECT_EQ(cursor.offset(), 500u);
    // Output from the snapshot's position on is new.
    Frame next = outputFrame(500, "ab");
    // Before the snapshot, this frame at 500 would have counted as already shown against cursor
    // 520.
    ASSERT_TRUE(cursor.output(next));
    EXPECT_EQ(cursor.offset(), 502u);
}

// A missing or null head_offset gives 0 and a fraction is cut down (123.7 gives 123). A string or
// a negative number throws FrameTypeError.
TEST(OutputCursor, WelcomeTakesTheHeadOffsetWithChecks) {
    struct Case {
        const char* welcome;
        std::optional<std::uint64_t> head; // nullopt: type error
    } cases[] = {
        {R"({"session":"a","head_offset":5000})", 5000},
        {R"({"session":"a"})", 0},
        {R"({"head_offset":null})", 0},
        {R"({"head_offset":123.7})", 123},
        {R"({"head_offset":"12"})", std::nullopt},
        {R"({"head_offset":-1})", std::nullopt},
    };
    for (const auto& c : cases) {
        OutputCursor cursor;
        if (c.head) {
            EXPECT_EQ(cursor.welcome(json::parse(c.welcome)), *c.head) << c.welcome;
            EXPECT_EQ(cursor.headOffset(), *c.head);
        } else {
            EXPECT_THROW(cursor.welcome(json::parse(c.welcome)), FrameTypeError) << c.welcome;
        }
    }
}

// max minus 1 plus three bytes passes the top of uint64, and so does a snapshot at max with one
// byte. A bare three-byte payload is rejected too.
TEST(OutputCursor, OffsetThatOverflowsIsABrokenFrame) {
    OutputCursor cursor;
    const auto max = std::numeric_limits<std::uint64_t>::max();
    Frame output = outputFrame(max - 1, "abc");
    Frame snapshot = outputFrame(max, "a", FrameType::snapshot);
    Frame shortFrame{FrameType::output, Bytes(3)};
    EXPECT_THROW(cursor.output(output), FrameFormatError);
    EXPECT_THROW(cursor.snapshot(snapshot), FrameFormatError);
    EXPECT_THROW(cursor.output(shortFrame), FrameFormatError);
    // None of the rejected frames moved the cursor.
    EXPECT_EQ(cursor.offset(), 0u);
}

} // namespace
