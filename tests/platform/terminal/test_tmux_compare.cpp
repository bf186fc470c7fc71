// The same byte streams fed to a real tmux pane and to our model must give the same screen.
#include "platform/terminal/model/terminal.h"
#include "tmux_pane.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace nuvrel::terminal;

namespace {

// Corpus streams are read from the source tree named by NUVREL_SOURCE_DIR; if it is unset, the
// path is relative to the working directory.
std::string corpusDir() {
    const char* src = std::getenv("NUVREL_SOURCE_DIR");
    return std::string(src ? src : ".") + "/tests/platform/terminal/corpus";
}

// Reads the whole file in binary mode, so escape bytes and malformed UTF-8 reach the model
// unchanged; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// tmux keeps DEC graphics as the ASCII letters and prints those; map our box characters back. tmux drops
// malformed UTF-8 where we show U+FFFD: leave those out.
std::string asTmuxText(const std::string& utf8) {
    // The character at index g is written back as the byte 0x60 + g, so the first entry becomes a
    // backquote and the second becomes 'a'.
    static const std::u32string graphics = U"◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·";
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        // The sequence length comes from the lead byte alone: below 0x80 one byte, 0xF0 and up
        // four, 0xE0 and up three, and anything else two, including a stray continuation byte.
        size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        // The lead byte keeps only its payload bits: for n = 3 the mask is 0x3F >> 2 = 0x0F, for n
        // = 2 it is 0x1F, and for n = 4 it is 0x07.
        char32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
        // A sequence cut short at the end of the string decodes from the bytes that are present; i
        // += n still moves past the end and stops the loop.
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (utf8[i + k] & 0x3F);
        // Only code points found in the table and at or above 0x80 are turned into letters;
        // everything else is copied through byte for byte.
        size_t g = graphics.find(cp);
        if (cp == 0xFFFD)
            ;
        else if (g != std::u32string::npos && cp >= 0x80)
            out.push_back(static_cast<char>(0x60 + g));
        else
            out.append(utf8, i, n);
        i += n;
    }
    return out;
}

// One corpus stream and the pane size it is replayed at; the same stream can appear at more than
// one size.
struct Case {
    const char* stream;
    int cols;
    int rows;
    bool history; // compare the scrollback as well
};

class TmuxCompare : public ::testing::TestWithParam<Case> {};

TEST_P(TmuxCompare, SameScreenAsTmux) {
    const Case& c = GetParam();
    std::string path = corpusDir() + "/" + c.stream + ".bin";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    TmuxPane tmux;
    // show reports failure when tmux has not taken in the whole stream within its bounded wait.
    ASSERT_TRUE(tmux.show(path, c.cols, c.rows)) << "tmux did not take in " << c.stream;
    auto expected = tmux.capture(c.history);
    auto [tx, ty] = tmux.cursor();

    Terminal term({c.cols, c.rows, 2000});
    term.feed(readFile(path));
    std::vector<std::string> ours;
    // Line indices put scrollback first: indices below historySize() are history and the next rows
    // indices are the screen, so without history only the screen is compared.
    size_t first = c.history ? 0 : term.historySize();
    for (size_t i = first; i < term.historySize() + static_cast<size_t>(c.rows); ++i)
        ours.push_back(asTmuxText(term.lineText(i)));
    // capture-pane leaves out nothing at the end, but our screen always has all its rows
    expected.resize(ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], expected[i]) << c.stream << " line " << i;
    auto cur = term.cursor();
    // tmux reports a cursor that is waiting to wrap one column further right, e.g. our col 79 with
    // pendingWrap set compares equal to tmux's 80.
    EXPECT_EQ(cur.col + (cur.pendingWrap ? 1 : 0), tx) << c.stream;
    EXPECT_EQ(cur.row, ty) << c.stream;

    // Attributes: tmux prints them as SGR sequences (and DEC graphics as SO/SI); read its capture back
    // through a fresh model and compare every written cell.
    auto styled = tmux.capture(false, true);
    // ESC ) 0 selects DEC special graphics as G1, so the SO/SI in tmux's capture switch the probe
    // to line drawing just as they did in tmux.
    std::string replay = "\x1b)0";
    // Joining with CR LF and adding none after the last line keeps capture line y on probe row y
    // without scrolling.
    for (size_t i = 0; i < styled.size(); ++i)
        replay += (i ? "\r\n" : "") + styled[i];
    Terminal probe({c.cols, c.rows, 0});
    probe.feed(replay);
    int mismatches = 0;
    Row mine, theirs;
    // Reporting stops after five mismatches, so one wrong attribute run does not flood the output.
    for (int y = 0; y < c.rows && mismatches < 5; ++y) {
        term.readLine(term.historySize() + static_cast<size_t>(y), mine);
        probe.readLine(static_cast<size_t>(y), theirs);
        for (int x = 0; x < c.cols && mismatches < 5; ++x) {
            const Cell& a = mine.cells[static_cast<size_t>(x)];
            // Only cells with a printed character are compared; a wide character is checked at its
            // first cell.
            if (a.ch == 0 || a.ch == U' ' || (a.flags & kWideTail)) continue;
            // A cell holds an attribute index, which is resolved through the terminal that wrote
            // it.
            const Attr& ours = term.attr(a.attr);
            const Attr& want = probe.attr(theirs.cells[static_cast<size_t>(x)].attr);
            if (!(ours == want)) {
                ++mismatches;
                ADD_FAILURE() << c.stream << " attribute at " << x << "," << y << ": ours fg " << std::hex
                              << ours.fg << " bg " << ours.bg << " flags " << ours.flags << ", tmux fg "
                              << want.fg << " bg " << want.bg << " flags " << want.flags;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, TmuxCompare,
                         ::testing::Values(Case{"text_wrap", 80, 24, true}, Case{"scroll_many", 80, 24, true},
                                           Case{"cursor_moves", 80, 24, false},
                                           Case{"erase_insert", 80, 24, false},
                                           Case{"scroll_region", 80, 24, false}, Case{"sgr", 80, 24, false},
                                           Case{"wide_combining", 80, 24, false},
                                           Case{"alt_screen", 80, 24, false}, Case{"dec_misc", 80, 24, false},
                                           Case{"utf8_bad", 80, 24, false}, Case{"mix_0", 80, 24, false},
                                           Case{"mix_1", 80, 24, false}, Case{"mix_2", 80, 24, false},
                                           Case{"mix_3", 80, 24, false}, Case{"text_wrap", 40, 10, true},
                                           Case{"prog_ls", 80, 24, true}, Case{"prog_vim", 80, 24, false},
                                           Case{"prog_less", 80, 24, false}, Case{"prog_top", 80, 24, false}),
                         [](const auto& info) {
                             // The column count in the name keeps text_wrap at 80 and at 40
                             // columns apart.
                             return std::string(info.param.stream) + "_" + std::to_string(info.param.cols);
                         });

} // namespace
