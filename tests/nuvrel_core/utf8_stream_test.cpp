// Utf8Stream: valid text passes unchanged in any split; each malformed sequence becomes one U+FFFD.
#include "nuvrel_core/utf8_stream.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace nuvrel;

namespace {

// The UTF-8 encoding of U+FFFD, which stands in for each malformed sequence.
const std::string fffd = "\xef\xbf\xbd";

// pieces is declared before stream, so it exists when stream is built; stream's callback writes
// through the captured this.
struct Collector {
    std::vector<std::string> pieces;
    Utf8Stream stream{[this](std::string_view t) { pieces.emplace_back(t); }};
    std::string all() const {
        std::string s;
        for (const auto& p : pieces)
            s += p;
        return s;
    }
};

// Feeds the input as three chunks, [0,a), [a,b) and [b,end), any of which may be empty, then
// closes so that pending bytes are flushed. The stream must never call back with an empty piece.
std::string decodeSplit(const std::string& in, std::size_t a, std::size_t b) {
    Collector c;
    c.stream.add(asBytes(std::string_view(in).substr(0, a)));
    c.stream.add(asBytes(std::string_view(in).substr(a, b - a)));
    c.stream.add(asBytes(std::string_view(in).substr(b)));
    c.stream.close();
    for (const auto& p : c.pieces)
        EXPECT_FALSE(p.empty());
    return c.all();
}

TEST(Utf8Stream, CharacterCutBetweenChunksComesOutOnceWhole) {
    Collector c;
    // A lone lead byte is held back until its continuation arrives, so nothing is emitted yet.
    c.stream.add(asBytes("\xc3"));
    EXPECT_TRUE(c.pieces.empty());
    c.stream.add(asBytes("\xa9"));
    ASSERT_EQ(c.pieces.size(), 1u);
    EXPECT_EQ(c.pieces[0], "\xc3\xa9");

    // A four-byte character in four chunks.
    Collector four;
    for (char byte : std::string("\xf0\x9f\x98\x80"))
        four.stream.add(asBytes(std::string_view(&byte, 1)));
    EXPECT_EQ(four.pieces, std::vector<std::string>{"\xf0\x9f\x98\x80"});
}

// Every pair a ≤ b is tried, including empty chunks. The text mixes one- to four-byte characters,
// an escape sequence and an encoded U+FFFD, which must pass through unchanged.
TEST(Utf8Stream, ValidTextPassesThroughInEverySplit) {
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z\x1b[0m\xef\xbf\xbd\xf4\x8f\xbf\xbf";
    for (std::size_t a = 0; a <= text.size(); ++a)
        for (std::size_t b = a; b <= text.size(); ++b)
            ASSERT_EQ(decodeSplit(text, a, b), text) << a << "," << b;
}

// Overlong forms, surrogates and values past the range give one U+FFFD per byte, whereas a valid
// prefix cut short gives one for the whole prefix. Each case is checked in every split, so
// chunking never changes the count.
TEST(Utf8Stream, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string in;
        std::string want;
    } cases[] = {
        {"lone continuation", "\x80", fffd},
        {"invalid bytes",
         "a\xff\xfe"
         "b",
         "a" + fffd + fffd + "b"},
        {"overlong two-byte", "\xc0\x80", fffd + fffd},
        {"overlong three-byte", "\xe0\x80\x80", fffd + fffd + fffd},
        {"surrogate", "\xed\xa0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"truncated sequence is one error",
         "\xf0\x9f\x98"
         "A",
         fffd + "A"},
        {"truncated then a new lead", "\xe2\x82\xc3\xa9", fffd + "\xc3\xa9"},
        {"cut off at the end", "ok\xe2\x82", "ok" + fffd},
        {"lead then ascii", "\xc3(", fffd + "("},
    };
    for (const auto& c : cases) {
        for (std::size_t a = 0; a <= c.in.size(); ++a)
            for (std::size_t b = a; b <= c.in.size(); ++b)
                ASSERT_EQ(decodeSplit(c.in, a, b), c.want) << c.name << " split " << a << "," << b;
    }
}

// Closing with nothing pending emits nothing, and adding an empty span afterwards adds no piece.
TEST(Utf8Stream, CloseWithoutPendingBytesSaysNothing) {
    Collector c;
    c.stream.add(asBytes("abc"));
    c.stream.close();
    EXPECT_EQ(c.pieces, std::vector<std::string>{"abc"});
    c.stream.add({});
    EXPECT_EQ(c.pieces.size(), 1u);
}

} // namespace
