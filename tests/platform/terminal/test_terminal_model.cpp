// Model behaviour that the tmux comparison cannot show: replies, modes, input encoding, the scrollback
// and reflow, UTF-8 decoding, attributes.
#include "platform/terminal/model/terminal.h"
#include "platform/terminal/model/unicode_width.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace nuvrel::terminal;

namespace {

struct Recorder {
    explicit Recorder(Terminal& t) {
        t.callbacks.output = [this](std::string_view b) { out += b; };
        t.callbacks.title = [this](const std::string& s) { titles.push_back(s); };
        t.callbacks.bell = [this] { ++bells; };
        t.callbacks.altScreen = [this](bool on) { alt.push_back(on); };
        t.callbacks.resized = [this](int c, int r) { sizes.emplace_back(c, r); };
    }
    std::string out;
    std::vector<std::string> titles;
    int bells = 0;
    std::vector<bool> alt;
    std::vector<std::pair<int, int>> sizes;
};

std::string row(const Terminal& t, int y) {
    return t.lineText(t.historySize() + static_cast<size_t>(y));
}

// Bytes that end where a page with no access begins: a read past what was fed faults.
class GuardedBytes {
  public:
    explicit GuardedBytes(std::string_view s) {
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_ = (s.size() + page - 1) / page * page + page;
        base_ = static_cast<char*>(
            mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(base_, MAP_FAILED);
        EXPECT_EQ(mprotect(base_ + size_ - page, page, PROT_NONE), 0);
        bytes_ = std::string_view(base_ + size_ - page - s.size(), s.size());
        std::memcpy(base_ + size_ - page - s.size(), s.data(), s.size());
    }
    ~GuardedBytes() { munmap(base_, size_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    std::string_view bytes() const { return bytes_; }

  private:
    char* base_ = nullptr;
    size_t size_ = 0;
    std::string_view bytes_;
};

// Each way of writing placed text that this processor has, the widest again after.
struct EachTextPath {
    ~EachTextPath() { setTextPath(widestTextPath()); }
    std::vector<TextPath> paths() const {
        std::vector<TextPath> v;
        for (int p = 0; p <= static_cast<int>(widestTextPath()); ++p)
            v.push_back(static_cast<TextPath>(p));
        return v;
    }
};

} // namespace

TEST(TerminalReplies, DeviceQueriesAnswer) {
    struct Case {
        const char* in;
        const char* reply;
    } cases[] = {
        {"\x1b[c", "\x1b[?62;22c"},
        {"\x1b[0c", "\x1b[?62;22c"},
        {"\x1b[>c", "\x1b[>1;10;0c"},
        {"\x1b[5n", "\x1b[0n"},
        {"\x1b[3;7H\x1b[6n", "\x1b[3;7R"},
        {"\x1b[3;7H\x1b[?6n", "\x1b[?3;7R"},
        {"\x1b[5;10r\x1b[?6h\x1b[2;4H\x1b[6n", "\x1b[2;4R"}, // relative to the margins in origin mode
        {"\x1b[1;80Hx\x1b[6n", "\x1b[1;80R"},
        {"\x1b]52;c;aGVsbG8=\x07", ""}, // clipboard writes are ignored
        {"\x1b[1c", ""},
    };
    for (const auto& c : cases) {
        Terminal t({80, 24, 100});
        Recorder r(t);
        t.feed(c.in);
        EXPECT_EQ(r.out, c.reply) << c.in;
    }
}

TEST(TerminalReplies, TitleBellAndAltScreenCallbacks) {
    Terminal t({80, 24, 100});
    Recorder r(t);
    t.feed("\x1b]0;first\x07\x1b]2;sec\x01ond\x1b\\\x1b]1;icon\x07\x07");
    EXPECT_EQ(r.titles, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(t.title(), "second");
    EXPECT_EQ(r.bells, 1);
    t.feed("\x1b[?1049h");
    EXPECT_TRUE(t.altScreenShown());
    t.feed("\x1b[?1049l");
    EXPECT_EQ(r.alt, (std::vector<bool>{true, false}));
    // A title cut by CAN is dropped, one split over calls arrives whole.
    t.feed("\x1b]2;lost\x18");
    t.feed("\x1b]2;spl");
    t.feed("it\x07");
    EXPECT_EQ(r.titles.back(), "split");
}

TEST(TerminalModes, ModesFollowTheApplication) {
    Terminal t({80, 24, 100});
    const InputModes& m = t.inputModes();
    t.feed("\x1b[?1h\x1b=\x1b[?2004h\x1b[?1004h\x1b[?1002h\x1b[?1006h\x1b[20h");
    EXPECT_TRUE(m.appCursor);
    EXPECT_TRUE(m.appKeypad);
    EXPECT_TRUE(m.bracketedPaste);
    EXPECT_TRUE(m.focusEvents);
    EXPECT_TRUE(m.newline);
    EXPECT_EQ(m.mouse, MouseTracking::Button);
    EXPECT_EQ(m.mouseEncoding, MouseEncoding::Sgr);
    t.feed("\x1b[?25l\x1b[5 q");
    EXPECT_FALSE(t.cursor().visible);
    EXPECT_EQ(t.cursor().shape, CursorShape::Bar);
    EXPECT_TRUE(t.cursor().blink);
    t.feed("\x1b[2 q");
    EXPECT_EQ(t.cursor().shape, CursorShape::Block);
    EXPECT_FALSE(t.cursor().blink);
    t.feed("\x1b[!p"); // soft reset: cursor keys, keypad, visibility
    EXPECT_FALSE(m.appCursor);
    EXPECT_FALSE(m.appKeypad);
    EXPECT_TRUE(t.cursor().visible);
    t.feed("\x1b[?1003h\x1b[?1015h\x1b"
           "c"); // full reset clears every mode
    EXPECT_EQ(m.mouse, MouseTracking::None);
    EXPECT_EQ(m.mouseEncoding, MouseEncoding::Default);
    EXPECT_FALSE(m.bracketedPaste);
}

TEST(TerminalInput, KeysAsXtermEncodesThem) {
    struct Case {
        const char* name;
        Modifiers mods;
        bool appCursor;
        const char* bytes;
    } cases[] = {
        {"up", 0, false, "\x1b[A"},
        {"up", 0, true, "\x1bOA"},
        {"down", kShift, true, "\x1b[1;2B"},
        {"right", kCtrl, false, "\x1b[1;5C"},
        {"left", kAlt, false, "\x1b[1;3D"},
        {"left", kCtrl | kShift, false, "\x1b[1;6D"},
        {"home", 0, false, "\x1b[H"},
        {"home", 0, true, "\x1bOH"},
        {"end", kCtrl, false, "\x1b[1;5F"},
        {"PgUp", 0, false, "\x1b[5~"},
        {"pgdn", kShift, false, "\x1b[6;2~"},
        {"insert", 0, false, "\x1b[2~"},
        {"delete", kCtrl, false, "\x1b[3;5~"},
        {"f1", 0, false, "\x1bOP"},
        {"f4", kShift, false, "\x1b[1;2S"},
        {"f5", 0, false, "\x1b[15~"},
        {"f6", 0, false, "\x1b[17~"},
        {"f10", kCtrl, false, "\x1b[21;5~"},
        {"f11", 0, false, "\x1b[23~"},
        {"F12", kAlt, false, "\x1b[24;3~"},
        {"enter", 0, false, "\r"},
        {"enter", kAlt, false, "\x1b\r"},
        {"tab", 0, false, "\t"},
        {"tab", kShift, false, "\x1b[Z"},
        {"backspace", 0, false, "\x7f"},
        {"backspace", kCtrl, false, "\x08"},
        {"esc", 0, false, "\x1b"},
    };
    for (const auto& c : cases) {
        Terminal t({80, 24, 100});
        Recorder r(t);
        if (c.appCursor) t.feed("\x1b[?1h");
        EXPECT_TRUE(t.sendKeyByName(c.name, c.mods));
        EXPECT_EQ(r.out, c.bytes) << c.name << " mods " << int(c.mods);
    }
    Terminal t({80, 24, 100});
    EXPECT_FALSE(t.sendKeyByName("hyper"));
}

TEST(TerminalInput, KeypadAndNewlineModes) {
    InputModes m;
    EXPECT_EQ(encodeKey(Key::Kp5, 0, m), "5");
    EXPECT_EQ(encodeKey(Key::KpEnter, 0, m), "\r");
    m.appKeypad = true;
    EXPECT_EQ(encodeKey(Key::Kp5, 0, m), "\x1bOu");
    EXPECT_EQ(encodeKey(Key::KpEnter, 0, m), "\x1bOM");
    EXPECT_EQ(encodeKey(Key::KpPlus, 0, m), "\x1bOk");
    m = InputModes{};
    m.newline = true;
    EXPECT_EQ(encodeKey(Key::Enter, 0, m), "\r\n");
}

TEST(TerminalInput, TypedTextWithCtrlAndAlt) {
    struct Case {
        const char* text;
        Modifiers mods;
        std::string bytes;
    } cases[] = {
        {"c", kCtrl, "\x03"},
        {"C", kCtrl, "\x03"},
        {"[", kCtrl, "\x1b"},
        {"@", kCtrl, std::string(1, '\0')},
        {" ", kCtrl, std::string(1, '\0')},
        {"?", kCtrl, "\x7f"},
        {"b", kAlt,
         "\x1b"
         "b"},
        {"x", kCtrl | kAlt, "\x1b\x18"},
        {"1", kCtrl, "1"},
        {"ą", 0, "ą"},
        {"ab", kCtrl, "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeText(c.text, c.mods), c.bytes) << c.text;
}

TEST(TerminalInput, PasteBracketsAndCleansText) {
    Terminal t({80, 24, 100});
    Recorder r(t);
    t.paste("a\r\nb\nc\x1b[201~d");
    EXPECT_EQ(r.out, "a\rb\rc\x1b[201~d"); // no brackets asked for: only newlines change
    r.out.clear();
    t.feed("\x1b[?2004h");
    t.paste("a\r\nb\nc\x1b[201~d");
    EXPECT_EQ(r.out, "\x1b[200~a\rb\rc[201~d\x1b[201~");
}

TEST(TerminalInput, MouseReportsInEachEncoding) {
    using MA = MouseAction;
    using MB = MouseButton;
    struct Case {
        const char* modes;
        MouseEvent e;
        std::string bytes;
    } cases[] = {
        {"", {MA::Press, MB::Left, 0, 0, 0}, ""},
        {"\x1b[?9h", {MA::Press, MB::Left, 2, 3, kCtrl}, "\x1b[M #$"},
        {"\x1b[?9h", {MA::Release, MB::Left, 2, 3, 0}, ""},
        {"\x1b[?1000h", {MA::Press, MB::Right, 0, 0, kShift}, "\x1b[M&!!"},
        {"\x1b[?1000h", {MA::Release, MB::Right, 0, 0, 0}, "\x1b[M#!!"},
        {"\x1b[?1000h", {MA::Move, MB::Left, 5, 5, 0}, ""},
        {"\x1b[?1000h", {MA::Press, MB::WheelUp, 1, 1, 0}, "\x1b[M`\"\""},
        {"\x1b[?1000h", {MA::Press, MB::WheelDown, 1, 1, 0}, "\x1b[Ma\"\""},
        {"\x1b[?1002h", {MA::Move, MB::Left, 5, 5, 0}, "\x1b[M@&&"},
        {"\x1b[?1002h", {MA::Move, MB::None, 5, 5, 0}, ""},
        {"\x1b[?1003h", {MA::Move, MB::None, 5, 5, 0}, "\x1b[MC&&"},
        {"\x1b[?1000h\x1b[?1006h", {MA::Press, MB::Left, 299, 9, kAlt}, "\x1b[<8;300;10M"},
        {"\x1b[?1000h\x1b[?1006h", {MA::Release, MB::Middle, 0, 0, 0}, "\x1b[<1;1;1m"},
        {"\x1b[?1000h\x1b[?1015h", {MA::Press, MB::Left, 9, 19, 0}, "\x1b[32;10;20M"},
        {"\x1b[?1000h\x1b[?1005h", {MA::Press, MB::Left, 299, 0, 0}, "\x1b[M \xc5\x8c!"},
        {"\x1b[?1000h", {MA::Press, MB::Left, 299, 0, 0}, ""}, // too far for the default encoding
    };
    for (const auto& c : cases) {
        Terminal t({400, 24, 100});
        Recorder r(t);
        t.feed(c.modes);
        EXPECT_EQ(t.sendMouse(c.e), !c.bytes.empty()) << c.modes;
        EXPECT_EQ(r.out, c.bytes) << c.modes;
    }
}

TEST(TerminalInput, FocusEventsOnlyWhenAsked) {
    Terminal t({80, 24, 100});
    Recorder r(t);
    t.sendFocus(true);
    EXPECT_EQ(r.out, "");
    t.feed("\x1b[?1004h");
    t.sendFocus(true);
    t.sendFocus(false);
    EXPECT_EQ(r.out, "\x1b[I\x1b[O");
}

TEST(TerminalText, Utf8DecodingAndSplits) {
    struct Case {
        std::string in;
        std::string shown;
    } cases[] = {
        {"caf\xc3\xa9", "café"},
        {"\xff|\xc3|\xe2\x82|\xed\xa0\x80|\xc0\xaf|\xf4\x90\x80\x80", "�|�|�|���|��|����"},
        {"\xf0\x9f\x98\x80x", "😀x"},
        {"a\xe2\x82\x1b[1mb", "a�b"}, // a sequence cut by ESC: one replacement, then the escape works
    };
    for (const auto& c : cases) {
        Terminal whole({80, 3, 10});
        whole.feed(c.in);
        EXPECT_EQ(row(whole, 0), c.shown) << c.in;
        Terminal split({80, 3, 10});
        for (char ch : c.in)
            split.feed(std::string_view(&ch, 1));
        EXPECT_EQ(split.screenText(), whole.screenText()) << c.in;
    }
}

TEST(TerminalText, SequencesFedWholeOrByteByByteAgree) {
    // A sequence that arrives whole is taken in one go, one split across reads goes through the state
    // machine: both must leave the same screen, pen, cursor and replies.
    const char* cases[] = {
        "\x1b[3;5Hx\x1b[2Ky\x1b[1;31;42mz\x1b[0m",
        "\x1b[38:2::10:20:30mA\x1b[38:5:99;48;2;1;2;3mB\x1b[4:0mC",
        "\x1b[;5H.\x1b[5;H.\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;1m!", // past the last parameter
        "\x1b[99999999;99999999H#\x1b[0000000002;0003H$\x1b[38;5;99999m%",       // clamped, leading zeros
        "\x1b[?25l\x1b[?1049h\x1b[2J\x1b[?1049l\x1b[>c\x1b[6n\x1b[?6n\x1b[5n",   // private, replies
        "\x1b[?1;2\x1b[4hab\x1b[4l\x1b[2 q\x1b[!p\x1b[1$p\x1b[1 2 3 4 5qz",      // intermediates, overflow
        "\x1b[1;\x08"
        "2H\x1b[3\r;4H\x1b[2\x7f;2H\x1b[3\x1b[7m\x1b[1\x18m\x1b[1\x1am",        // controls inside
        "\x1b[12\xc3\xa9H\x1b[?<1h\x1b[1<m\x1b[=1c\x1b[<5u\x1b[1:2:3:4:5:6:7m", // odd bytes inside
        "\x1b"
        "7\x1b[5;5H\x1b"
        "8\x1bM\x1b"
        "D\x1b"
        "E\x1bH\x1b(0lqk\x1b(B\x1b#8\x1b=\x1b>\x1b"
        "c",
        "\x1b]0;title\x07\x1b]2;t\x1b\\\x1bP1$qm\x1b\\\x1b_apc\x1b\\\x1bXsos\x1b\\.",
        // UTF-8 text, taken a run at a time when whole: C1 controls, no-break space, wide, combining
        "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \xc2\x85\xc2\x9f|\xc2\xa0|\xe4\xb8\xad\xe6\x96\x87"
        "e\xcc\x81x\xe4\xb8\xad\xcc\x81",
        // malformed and cut sequences inside a run
        "ab\xe4\xb8"
        "c\xed\xa0\x80"
        "d\xe0\x80\x80"
        "e\xf4\x90\x80\x80"
        "f\xf0\x9f\x98\x80\xc0\xaf\xff\xe4\xb8\xad\x7f\xe4\xb8\xad",
        // wide characters at the margin, over halves of others, in insert mode, without autowrap
        "\x1b[1;19H\xe4\xb8\xadx\x1b[1;20H\xe6\x97\xa5\x1b[3;1H\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\x1b[3;"
        "2H\xc3\xa9"
        "\x1b[3;4H\xe6\x97\xa5\xe6\x9c\xac\x1b[4h\x1b[4;1Habc\x1b[4;1H\xe4\xb8\xad\xc3\xa9\x1b[4l"
        "\x1b[?7l\x1b[5;17H\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xc3\xa9\x1b[?7h",
        // line drawing beside UTF-8, repeats of non-ASCII characters
        "\x1b(0\xc3\xa9`aq\xc3\xa9x\x1b(B\xc3\xa9q\x1b[3b\xe4\xb8\xad\x1b[2b",
        // runs of ASCII over rows that hold wide characters, a half of one at each place in a run
        "\x1b[2;1H\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe7\xac\xa6\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97"
        "\x1b[2;2Habcdefghijk\x1b[3;1H\xe4\xb8\xad\xe6\x96\x87\x1b[3;1Habcdefgh\x1b[3;1Habcdefghijklm"
        "\x1b[4;11H\xe4\xb8\xad\x1b[4;2Habcdefghijklmnopq\x1b[5;7H\xe4\xb8\xad\x1b[5;3Habcdefg",
        // CSI with few short parameters, and the shapes just past them
        "\x1b[5;12H.\x1b[12;5H.\x1b[123;4H.\x1b[4;123H,\x1b[05;07H.\x1b[2;;3H.\x1b[3;4;5H.\x1b[7m.\x1b[27m.",
        "\x1b[005;012H.\x1b[004;009H\x1b[103m.\x1b[0012;3H.\x1b[6;0013H.\x1b[107;1m.\x1b[006;001H",
        "\x1b[41m\x1b[1:4m.\x1b[1;2:3m.\x1b[1;2 "
        "q\x1b[2;3$p\x1b[m.\x1b[3;1Hab\x1b[K\x1b[4D\x1b[2;9r\x1b[1;1f.\x1b[6;1H",
        // CSI at the edges of the short form: its length, digits past 64 bits, the last parameter
        "\x1b[38;2;255;254;253;48;2;252;251;250mA\x1b[38;2;255;254;253;48;2;252;251;2500mB",
        "\x1b[0000000000000000002;0000000000000000003H#\x1b[00000000000000000004;5H$",
        "\x1b[99999999999999999999;18446744073709551617H%\x1b[1;18446744073709551616H&",
        "\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;1m!\x1b[;;:;;;;;;;;;;;;;;;;;;;;;;;;;;;;;5m?",
        "\x1b[4:3m.\x1b[:5m.\x1b[48:5:3m.\x1b[?;1h\x1b[??1h\x1b[1?h\x1b[?25l\x1b[>0c\x1b[1 q",
        "\x1b[3@\x1b[2~\x1b[5\x7f;1H\x1b[5;3\x1b[6n\x1b[3;\x1b[K\x1b[1;2;3;4;5;6;7;8;9;10;11;12H",
        // short runs placed by a cursor move, of each length up to past sixteen, over written cells, then
        // one over a half of a wide character, one that reaches the last column, one in insert mode
        "\x1b[1;1HABCDEFGHIJKLMNOPQRS\x1b[2;1HABCDEFGHIJKLMNOPQRS\x1b[44m\x1b[1;2Ha\x1b[1;3Hbc\x1b[1;5Hdef"
        "\x1b[2;1Hghij\x1b[2;5Hklmno\x1b[3;1Hpqrstu\x1b[3;4Hvwxyzab\x1b[4;5Hcdefghij\x1b[5;1Hklmnopqrs",
        "\x1b[1;1Habcdefghijklmnopqrst\x1b[1;2Habcdefghij\x1b[1;3Habcdefghijk\x1b[1;4Habcdefghijkl"
        "\x1b[2;5Habcdefghijklm\x1b[3;1Habcdefghijklmn\x1b[4;2Habcdefghijklmno\x1b[5;5Habcdefghijklmnop"
        "\x1b[6;1Habcdefghijklmnopq\x1b[6;4Habcdefghijklmnop!",
        "\x1b[2;9H\xe4\xb8\xad\x1b[2;3Habcde\x1b[2;2Habcdefgh\x1b[3;16H\xe6\x96\x87\x1b[3;1Habcdefghijklm"
        "\x1b[4;1H\x1b[4hxyz\x1b[4;2Habc\x1b[4l\x1b[5;3H\x1b[K\x1b[31mabcdef\x1b[0mghij\x1b[5;1Hk",
        // placed runs that start in the last sixteen columns, short of, up to and past the last one; of
        // seventeen to thirty-two; halves of wide characters in the window that ends the row or in the second
        "\x1b[1;5Habcdefghijklmno\x1b[1;6Hpq\x1b[1;12Hrstu\x1b[1;16Hvwxy\x1b[1;17Habc\x1b[1;18Hdefg"
        "\x1b[1;19Hhi\x1b[1;20Hj\x1b[2;20H\x1b[2;9Hxyz\x1b[3;15Hxyzzy\x1b[4;14Hxyzzyx\x1b[44m"
        "\x1b[5;11Habcdefghijklmnopq",
        "\x1b[2;1Habcdefghijklmnopq\x1b[3;2Habcdefghijklmnopqr\x1b[4;3Habcdefghijklmnopqrs"
        "\x1b[5;1Habcdefghijklmnopqrst\x1b[6;1Habcdefghijklmnopqrstuvwxyz012345"
        "\x1b[1;4Habcdefghijklmnopqrstuvwxyz0123456",
        "\x1b[2;5H\xe4\xb8\xad\x1b[2;12Habcd\x1b[3;18H\xe4\xb8\xad\x1b[3;1Habcdefghijklmnopq"
        "\x1b[4;2H\xe4\xb8\xad\x1b[4;1Habcdefghijklmnopqr\x1b[5;19H\xe4\xb8\xad\x1b[5;17Habcd"
        "\x1b[6;16H\xe4\xb8\xad\x1b[6;6Habcdefghij",
        // erases of each kind, with and without the wrap pending, after colour changes and resets
        "\x1b[2;1Habcdefghijklmnopqrstuv\x1b[42m\x1b[2;6H\x1b[1K\x1b[0m\x1b[2;9H\x1b[K\x1b[44m\x1b[2;2H\x1b["
        "16X"
        "\x1b[3;20Hx\x1b[K\x1b[3;20Hy\x1b[1K\x1b[31m\x1b[3;1H\x1b[1X\x1b[0m\x1b[3;4H\x1b[3K\x1b[4;1H\x1b[17X",
        // placed runs that reach the last column and go on in the next row: over a half of a wide character
        // there, filling that row up to its last column and past it, at the bottom of the scroll region,
        // below it and at the bottom of the screen; then a repeat of the last character
        "\x1b[2;15Habcdefghij\x1b[2b\x1b[4;4H\xe4\xb8\xad\x1b[3;15Habcdefghij\x1b[m\x1b[5;1H\xe4\xb8\xad"
        "\x1b[4;15Habcdefghijklmnopqrstuvwxyz01\x1b[m",
        "\x1b[1;19Habcdefghijklmnopqrstu\x1b[m\x1b[3;19Habcdefghijklmnopqrstuv\x1b[m",
        "\x1b[2;4r\x1b[4;15Habcdefghij\x1b[m\x1b[5;15Hklmnopqrst\x1b[m\x1b[6;15Huvwxyzabcd\x1b[m\x1b[r"
        "\x1b[6;15Hefghijklmn\x1b[m",
        // and one whose rest lies within the last thirty-two bytes fed
        "\x1b[2;15Habcdefghij\x1b[m\x1b[m\x1b[m\x1b[m\x1b[m\x1b[m",
        // a wrap pending at the right margin, then a tab, a back tab, a backspace, a repeat twice
        "\x1b[1;1Habcdefghijklmnopqrst\tX\x1b[3;1Habcdefghijklmnopqrst\x1b[ZYz\x1b[5;"
        "1Habcdefghijklmnopqrst\bZ"
        "\x1b[6;1Ha\x1b[2b\x1b[3bcd",
        // modes that a placed run depends on, changed after the cursor move that placed it
        "\x1b[1;3H\x1b[4hXY\x1b[4l\x1b)0\x1b[2;3H\x0eqx\x0f\x1b[3;3H\x1b(0lqk\x1b(B\x1b[4;20H\xc3\xa9"
        "ab"
        "\x1b[5;19H\xe4\xb8\xadxy\x1b[6;1H\x1b"
        "7\x1b[1;1H\x1b"
        "8cd",
        "\x1b[1;1Habcdefghijklmnopqrst\x1b"
        "7\x1b[3;3H\x1b"
        "8uv\x1b(0\x1b"
        "7\x1b(B\x1b[4;2H\x1b"
        "8qx\x1b(B"
        "\x1b[?7l\x1b[5;15Habcdefghij\x1b[?7h\x1b[4h\x1b[2;2H\x1b[!pabc\x1b(0\x1b[3;3H\x1b[!pqx",
    };
    auto state = [](const Terminal& t) {
        std::string s = t.screenText() + "|" + std::to_string(t.cursor().col) + "," +
                        std::to_string(t.cursor().row) + "," + std::to_string(t.cursor().pendingWrap) + "|" +
                        std::to_string(t.cursor().visible) + t.title();
        // The scrollback too: the text after a case may scroll what it left off the screen.
        Row r;
        for (size_t y = 0; y < t.historySize() + static_cast<size_t>(t.rows()); ++y) {
            s += '\n';
            s += t.lineText(y);
            t.readLine(y, r);
            s += r.wrapped ? '+' : '-';
            for (const Cell& c : r.cells) {
                const Attr& a = t.attr(c.attr);
                // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
                s += ' ';
                s += std::to_string(a.fg);
                s += '/';
                s += std::to_string(a.bg);
                s += '/';
                s += std::to_string(a.flags);
                s += '/';
                s += std::to_string(c.flags);
            }
        }
        return s;
    };
    std::vector<std::string> inputs(std::begin(cases), std::end(cases));
    std::string longRun; // longer than one run of decoded text
    for (int i = 0; i < 150; ++i)
        longRun += i % 3 ? "\xc3\xa9" : "\xe4\xb8\xad";
    inputs.push_back(longRun);
    EachTextPath each;
    for (TextPath path : each.paths()) {
        setTextPath(path);
        for (const std::string& c : inputs) {
            // Then with text after it: a sequence near the end of what was fed is parsed another way.
            for (const std::string& in : {c + "after", c + "after" + std::string(40, '.')}) {
                Terminal whole({20, 6, 10}), split({20, 6, 10});
                Recorder wr(whole), sr(split);
                whole.feed(GuardedBytes(in).bytes());
                for (char ch : in)
                    split.feed(std::string_view(&ch, 1));
                EXPECT_EQ(state(split), state(whole)) << "path " << static_cast<int>(path) << ": " << c;
                EXPECT_EQ(sr.out, wr.out) << c;
            }
        }
    }
}

TEST(TerminalText, PlacedRunsFollowTheModesSetAfterTheMove) {
    // Each mode that plain text depends on, changed after the cursor move that placed the run; fed whole
    // (with bytes after it, so that the run's window may be read) and byte by byte.
    struct Case {
        const char* in;
        int resizeTo; // columns, before "then" is fed; 0: no resize
        const char* then;
        const char* row0;
        const char* row1;
        int col, row;
    };
    const Case cases[] = {
        {"abcdef\x1b[1;3H\x1b[4h", 0, "XY", "abXYcdef", "", 4, 0},                   // insert mode
        {"\x1b[1;3H\x1b(0", 0, "qx", "  \u2500\u2502", "", 4, 0},                    // DEC graphics
        {"\x1b)0\x1b[1;3H\x0e", 0, "qx", "  \u2500\u2502", "", 4, 0},                // shifted to them
        {"\x1b)0\x0e\x1b[1;3H\x0f", 0, "qx", "  qx", "", 4, 0},                      // and back
        {"\x1b(0\x1b[1;1H\x1b[!p", 0, "qx", "qx", "", 2, 0},                         // soft reset
        {"\x1b[?7l\x1b[1;15H", 0, "abcdefghij", "              abcdej", "", 19, 0},  // no autowrap
        {"\x1b[1;19H\xe4\xb8\xad", 0, "xy", "                  \u4e2d", "xy", 2, 1}, // wrap pending
        {"\x1b[1;20H\xc3\xa9", 0, "ab", "                   \u00e9", "ab", 2, 1},
        {"\x1b[1;1Habcdefghijklmnopqrst\x1b"
         "7\x1b[3;3H\x1b"
         "8",
         0, "uv", "abcdefghijklmnopqrst", "uv", 2, 1},
        {"\x1b(0\x1b"
         "7\x1b(B\x1b[2;2H\x1b"
         "8",
         0, "qx", "\u2500\u2502", "", 2, 0},                         // restored charset
        {"\x1b[1;5H", 12, "abcdefghij", "    abcdefgh", "ij", 2, 1}, // narrower than a window
    };
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    EachTextPath each;
    for (TextPath path : each.paths()) {
        setTextPath(path);
        for (const Case& c : cases) {
            for (bool split : {false, true}) {
                Terminal t({20, 4, 0});
                const std::string then = c.then + std::string(40, '\0');
                auto feed = [&](const std::string& part) {
                    if (!split) return t.feed(part);
                    for (char ch : part)
                        t.feed(std::string_view(&ch, 1));
                };
                feed(c.in);
                if (c.resizeTo != 0) t.resize(c.resizeTo, 4);
                feed(then);
                const std::string where = std::string(c.in) + " then " + c.then +
                                          (split ? " split" : " whole") + " path " +
                                          std::to_string(static_cast<int>(path));
                EXPECT_EQ(trimmed(t.lineText(0)), c.row0) << where;
                EXPECT_EQ(trimmed(t.lineText(1)), c.row1) << where;
                EXPECT_EQ(t.cursor().col, c.col) << where;
                EXPECT_EQ(t.cursor().row, c.row) << where;
            }
        }
    }
}

TEST(TerminalText, WideCharactersAndCombiningMarks) {
    // Across the planes: by look-up in planes 0-3, by search above.
    const std::pair<char32_t, int> widths[] = {
        {U'a', 1},    {U'中', 2},   {U'😀', 2},    {0x0301, 0},  {0x200B, 0},  {0x00AD, 1},
        {0xFF21, 2},  {0x3000, 2},  {0x303F, 1},  {0x1F1E6, 1}, {0x11001, 0}, {0x1D167, 0},
        {0x20000, 2}, {0x3FFFD, 2}, {0xE0001, 0}, {0xF0000, 1},
    };
    for (auto [cp, width] : widths)
        EXPECT_EQ(charWidth(cp), width) << std::hex << static_cast<uint32_t>(cp);

    Terminal t({10, 4, 100});
    t.feed("e\xcc\x81\xcc\xa3x\r\n");
    Row r;
    t.readLine(0, r);
    EXPECT_EQ(t.cellText(r.cells[0]), U"e\u0301\u0323");
    EXPECT_EQ(t.cellText(r.cells[1]), U"x");
    // A wide character that does not fit in the last column wraps whole, leaving a blank.
    t.feed("123456789中");
    t.readLine(1, r);
    EXPECT_TRUE(r.wrapped);
    EXPECT_EQ(row(t, 1), "123456789");
    EXPECT_EQ(row(t, 2), "中");
    EXPECT_EQ(t.cursor().col, 2);
    // Overwriting half of a wide character blanks the other half.
    t.feed("\x1b[3;2HZ");
    EXPECT_EQ(row(t, 2), " Z");
    // So does erasing it, at either end of what is erased.
    const std::pair<const char*, const char*> erases[] = {
        {"\x1b[4;4H\x1b[K", "中"},  {"\x1b[4;3H\x1b[1K", "    字"}, {"\x1b[4;2H\x1b[2X", "    字"},
        {"\x1b[4;4H\x1b[2X", "中"}, {"\x1b[4;3H\x1b[2X", "中  字"}, {"\x1b[4;6H\x1b[1K", ""},
    };
    for (auto [erase, left] : erases) {
        t.feed(std::string("\x1b[4;1H\x1b[2K中文字") + erase);
        EXPECT_EQ(row(t, 3), left) << erase;
    }
}

TEST(TerminalText, RightMarginWithTheWrapPendingAsXterm) {
    // A full row of twenty leaves the wrap pending; then a control and "X". Tab stops at 8 and 16. What
    // xterm shows: tabs keep the wrap (the next character starts the next row, also after a back tab),
    // a backspace leaves column 19 for 18, and a repeat repeats only the character written just before it.
    struct Case {
        const char* then;
        const char* first; // row 0 afterwards
        const char* second;
        int col, row; // the cursor after the control, before "X"
    };
    const Case cases[] = {
        {"\t", "abcdefghijklmnopqrst", "X", 19, 0},
        {"\x1b[I", "abcdefghijklmnopqrst", "X", 19, 0},
        {"\x1b[3I", "abcdefghijklmnopqrst", "X", 19, 0},
        {"\x1b[Z", "abcdefghijklmnopqrst", "X", 16, 0},
        {"\x1b[2Z", "abcdefghijklmnopqrst", "X", 8, 0},
        {"\x1b[Z\x1b[K", "abcdefghijklmnopX", "", 16, 0}, // an erase there takes from the cursor on
        {"\x1b[Z\x1b[J", "abcdefghijklmnopX", "", 16, 0},
        {"\b", "abcdefghijklmnopqrXt", "", 18, 0},
        {"\b\b", "abcdefghijklmnopqXst", "", 17, 0},
        {"\r", "Xbcdefghijklmnopqrst", "", 0, 0},
    };
    for (const Case& c : cases) {
        Terminal t({20, 3, 10});
        t.feed(std::string("abcdefghijklmnopqrst") + c.then);
        EXPECT_EQ(t.cursor().col, c.col) << c.then;
        EXPECT_EQ(t.cursor().row, c.row) << c.then;
        t.feed("X");
        EXPECT_EQ(row(t, 0), c.first) << c.then;
        EXPECT_EQ(row(t, 1), c.second) << c.then;
    }
    // REP after REP: the second has no character written just before it.
    const Case repeats[] = {
        {"a\x1b[2b\x1b[3b", "aaaX", "", 3, 0},
        {"a\x1b[2bb\x1b[b\x1b[b", "aaabbX", "", 5, 0},
        {"\x1b[1;19Hab\x1b[b\x1b[b", "                  ab", "bX", 1, 1},
    };
    for (const Case& c : repeats) {
        Terminal t({20, 3, 10});
        t.feed(c.then);
        EXPECT_EQ(t.cursor().col, c.col) << c.then;
        EXPECT_EQ(t.cursor().row, c.row) << c.then;
        t.feed("X");
        EXPECT_EQ(row(t, 0), c.first) << c.then;
        EXPECT_EQ(row(t, 1), c.second) << c.then;
    }
}

TEST(TerminalCells, ErasesInALineTakeTheirCellsWithThePensBackground) {
    // A full row of twenty (wrapped into the next), then an erase with a green pen: what is left of the
    // row, and whether it still wraps. With the wrap pending the cursor is past the last character.
    struct Case {
        const char* erase;
        const char* left;
        bool wrapped;
    };
    const Case cases[] = {
        {"\x1b[2;6H\x1b[K", "abcde", false},
        {"\x1b[2;6H\x1b[0K", "abcde", false},
        {"\x1b[2;6H\x1b[1K", "      ghijklmnopqrst", true},
        {"\x1b[2;6H\x1b[2K", "", false},
        {"\x1b[2;6H\x1b[3K", "abcdefghijklmnopqrst", true},
        {"\x1b[2;1H\x1b[1K", " bcdefghijklmnopqrst", true},
        {"\x1b[2;20H\x1b[K", "abcdefghijklmnopqrs", false},
        {"\x1b[2;20H\x1b[1K", "", true},
        {"\x1b[K", "abcdefghijklmnopqrst", false}, // the wrap pending: nothing to erase
        {"\x1b[1K", "", true},
        {"\x1b[2;3H\x1b[X", "ab defghijklmnopqrst", true},
        {"\x1b[2;3H\x1b[2X", "ab  efghijklmnopqrst", true},
        {"\x1b[2;3H\x1b[7X", "ab       jklmnopqrst", true},
        {"\x1b[2;3H\x1b[16X", "ab                st", true},
        {"\x1b[2;3H\x1b[17X", "ab                 t", true},
        {"\x1b[2;15H\x1b[9X", "abcdefghijklmn", true},
        {"\x1b[2;20H\x1b[1X", "abcdefghijklmnopqrs", true},
    };
    const uint32_t green = Color::palette(2);
    for (const Case& c : cases) {
        Terminal t({20, 4, 10});
        // The last letter again leaves the wrap pending, for the cases without a cursor move.
        t.feed(std::string("\x1b[2;1Habcdefghijklmnopqrstuv\x1b[2;20Ht\x1b[42m") + c.erase);
        EXPECT_EQ(row(t, 1), c.left) << c.erase;
        Row r;
        t.readLine(t.historySize() + 1, r);
        EXPECT_EQ(r.wrapped, c.wrapped) << c.erase;
        for (size_t x = 0; x < r.cells.size(); ++x) {
            const bool kept = x < std::strlen(c.left) && c.left[x] != ' ';
            EXPECT_EQ(t.attr(r.cells[x].attr).bg, kept ? Color::Default : green) << c.erase << " at " << x;
        }
    }
    // The background of erased cells follows the last SGR, a reset included; the default is index 0.
    const std::pair<const char*, uint32_t> pens[] = {
        {"\x1b[42m", green},
        {"\x1b[42mx\x1b[0m", Color::Default},
        {"\x1b[42m\x1b[m", Color::Default},
        {"\x1b[42m\x1b[0m\x1b[44m", Color::palette(4)},
        {"\x1b[42m\x1b[31m", green},
        {"\x1b[42m\x1b[0m\x1b[31m", Color::Default},
        {"\x1b[42m\x1b[0m\x1b[42m", green},
    };
    for (auto [sgr, bg] : pens) {
        for (const char* erase : {"\x1b[K", "\x1b[1K", "\x1b[3X"}) {
            Terminal t({20, 4, 10});
            t.feed(std::string("\x1b[44m\x1b[K\x1b[0mabcdef\x1b[1;3H") + sgr + "\x1b[1;3H" + erase);
            Row r;
            t.readLine(t.historySize(), r);
            EXPECT_EQ(t.attr(r.cells[2].attr).bg, bg) << sgr << erase;
            if (bg == Color::Default) {
                EXPECT_EQ(r.cells[2].attr, 0) << sgr << erase;
            }
        }
    }
}

TEST(TerminalCells, ErasesTakeExactlyTheirRangeAtEveryColumnAndWidth) {
    // Every kind of erase in a line from every column, on rows of widths that end inside a wide store and
    // on one, on each way of writing cells this processor has, with the default pen, a new background and
    // one already used by an erase: the cells in the range are blank with the pen's background, the others
    // and the rows beside keep their letters.
    struct Erase {
        const char* seq;
        int n; // ECH's count
    };
    const Erase erases[] = {{"K", 0},  {"1K", 0},   {"X", 1},    {"2X", 2},
                            {"9X", 9}, {"17X", 17}, {"33X", 33}, {"99X", 99}};
    const std::pair<const char*, uint32_t> pens[] = {{"", Color::Default},
                                                     {"\x1b[42m", Color::palette(2)},
                                                     {"\x1b[42m\x1b[4;1H\x1b[X", Color::palette(2)}};
    EachTextPath each;
    for (TextPath path : each.paths()) {
        setTextPath(path);
        for (int cols : {20, 37, 40, 81}) {
            Terminal t({cols, 4, 10});
            std::string letters;
            for (int x = 0; x < cols; ++x)
                letters += static_cast<char>('a' + x % 26);
            for (auto [pen, bg] : pens) {
                for (int col = 0; col < cols; ++col) {
                    for (const Erase& e : erases) {
                        t.feed("\x1b[0m\x1b[1;1H" + letters + "\x1b[2;1H" + letters + "\x1b[3;1H" + letters +
                               pen + "\x1b[2;" + std::to_string(col + 1) + "H\x1b[" + e.seq);
                        const bool left = std::string_view(e.seq) == "1K";
                        const int from = left ? 0 : col;
                        const int to = e.n ? std::min(col + e.n, cols) : left ? col + 1 : cols;
                        std::string want = letters;
                        for (int x = from; x < to; ++x)
                            want[static_cast<size_t>(x)] = ' ';
                        while (!want.empty() && want.back() == ' ')
                            want.pop_back();
                        const std::string where = "path " + std::to_string(static_cast<int>(path)) + ", " +
                                                  std::to_string(cols) + " columns, pen " +
                                                  std::to_string(bg) + ", ESC[" + e.seq + " at " +
                                                  std::to_string(col);
                        ASSERT_EQ(row(t, 1), want) << where;
                        ASSERT_EQ(row(t, 0), letters) << where;
                        ASSERT_EQ(row(t, 2), letters) << where;
                        Row r;
                        t.readLine(t.historySize() + 1, r);
                        for (int x = 0; x < cols; ++x) {
                            const bool erased = x >= from && x < to;
                            ASSERT_EQ(t.attr(r.cells[static_cast<size_t>(x)].attr).bg,
                                      erased ? bg : Color::Default)
                                << where << ", cell " << x;
                        }
                    }
                }
            }
        }
    }
}

TEST(TerminalCells, FillSetsExactlyTheCellsAskedFor) {
    // Every length up to past two strides of the wide stores, at every alignment, between guard cells.
    const Cell guard{U'#', 7, 0, 0}, fill{0, 3, 0, 0};
    for (size_t at = 0; at < 4; ++at) {
        for (size_t n = 0; n <= 40; ++n) {
            std::vector<Cell> cells(at + n + 2, guard);
            fillCells(cells.data() + at + 1, n, fill);
            for (size_t i = 0; i < cells.size(); ++i)
                EXPECT_EQ(cells[i], i > at && i <= at + n ? fill : guard)
                    << "at " << at << " n " << n << " cell " << i;
        }
    }
}

TEST(TerminalAttributes, SgrBuildsInternedAttributes) {
    Terminal t({40, 3, 100});
    t.feed("\x1b[1;3;4;31;42ma\x1b[38;5;200;48;2;1;2;3mb\x1b[38:2::9:8:7mc\x1b[22;23;24;39;49md\x1b[7;"
           "9me\x1b[0mf"
           "\x1b[94;105mg\x1b[38;5mh");
    Row r;
    t.readLine(0, r);
    const Attr& a = t.attr(r.cells[0].attr);
    EXPECT_EQ(a.flags, kBold | kItalic | kUnderline);
    EXPECT_EQ(a.fg, Color::palette(1));
    EXPECT_EQ(a.bg, Color::palette(2));
    const Attr& b = t.attr(r.cells[1].attr);
    EXPECT_EQ(b.fg, Color::palette(200));
    EXPECT_EQ(b.bg, Color::rgb(1, 2, 3));
    EXPECT_EQ(t.attr(r.cells[2].attr).fg, Color::rgb(9, 8, 7));
    EXPECT_EQ(r.cells[3].attr, 0);
    EXPECT_EQ(t.attr(r.cells[4].attr).flags, kInverse | kStrike);
    EXPECT_EQ(r.cells[5].attr, 0);
    EXPECT_EQ(t.attr(r.cells[6].attr), (Attr{Color::palette(12), Color::palette(13), 0}));
    EXPECT_EQ(t.attr(r.cells[7].attr), t.attr(r.cells[6].attr)); // incomplete 38;5 changes nothing
    // Same attributes share one index; erase keeps only the background.
    t.feed("\r\n\x1b[0;1;3;4;31;42mA\x1b[K");
    Row r2;
    t.readLine(1, r2);
    EXPECT_EQ(r2.cells[0].attr, r.cells[0].attr);
    EXPECT_EQ(t.attr(r2.cells[5].attr), (Attr{Color::Default, Color::palette(2), 0}));
    // One parameter changes only its part of the pen.
    const uint32_t yellow = Color::palette(3), blue = Color::palette(4);
    const std::pair<const char*, Attr> single[] = {
        {"30", {Color::palette(0), blue, kBold}},
        {"37", {Color::palette(7), blue, kBold}},
        {"40", {yellow, Color::palette(0), kBold}},
        {"47", {yellow, Color::palette(7), kBold}},
        {"97", {Color::palette(15), blue, kBold}},
        {"100", {yellow, Color::palette(8), kBold}},
        {"39", {Color::Default, blue, kBold}},
        {"49", {yellow, Color::Default, kBold}},
        {"38", {yellow, blue, kBold}},
        {"48", {yellow, blue, kBold}},
        {"29", {yellow, blue, kBold}},
        {"50", {yellow, blue, kBold}},
        {"22", {yellow, blue, 0}},
        {"0", {}},
        {"", {}},
    };
    for (auto [sgr, want] : single) {
        t.feed(std::string("\r\n\x1b[0;1;33;44m\x1b[") + sgr + "mZ");
        t.readLine(t.historySize() + static_cast<size_t>(t.cursor().row), r2);
        EXPECT_EQ(t.attr(r2.cells[0].attr), want) << sgr;
    }
}

TEST(TerminalAttributes, ManyDistinctColoursStayCorrect) {
    // More distinct colours than the table holds at once: it compacts, and what is shown stays right.
    Terminal t({80, 24, 100});
    std::string s;
    for (int i = 0; i < 70000; ++i) {
        s += "\x1b[38;2;" + std::to_string(i & 0xff) + ";" + std::to_string((i >> 8) & 0xff) + ";" +
             std::to_string(i >> 16) + "mx";
    }
    t.feed(s);
    Row r;
    t.readLine(t.historySize() + static_cast<size_t>(t.cursor().row), r);
    int last = 69999;
    EXPECT_EQ(t.attr(r.cells[static_cast<size_t>(t.cursor().col)].attr).fg,
              Color::rgb(last & 0xff, (last >> 8) & 0xff, last >> 16));
    t.readLine(t.historySize() - 1, r);
    EXPECT_EQ(Color::kind(t.attr(r.cells[0].attr).fg), Color::Rgb);
}

TEST(TerminalAttributes, NewColoursStayRightOnceTheScrollbackHoldsMoreThanTheTable) {
    // 1,000 lines of 80 distinct true colours each: more attributes than one table holds, all still in the
    // scrollback. Colours that come after must show as themselves, on the screen and once scrolled off.
    Terminal t({80, 24, 50000});
    auto colour = [](int i) { return Color::rgb(i & 0xff, (i >> 8) & 0xff, (i >> 16) | 0x80); };
    auto sgr = [](const char* which, uint32_t c) {
        return std::string("\x1b[") + which + ";2;" + std::to_string((c >> 16) & 0xff) + ";" +
               std::to_string((c >> 8) & 0xff) + ";" + std::to_string(c & 0xff) + "m";
    };
    std::string s;
    for (int line = 0, i = 0; line < 1000; ++line) {
        for (int x = 0; x < 80; ++x)
            s += sgr("38", colour(i++)) + "x";
        s += "\x1b[0m\r\n";
    }
    t.feed(s);
    ASSERT_EQ(t.historySize(), 1000u - 23u);
    struct Case {
        const char* name;
        std::string feed;
        uint32_t fg, bg;
    } cases[] = {
        {"foreground", sgr("38", Color::rgb(1, 2, 3)) + "Q", Color::rgb(1, 2, 3), Color::Default},
        {"background", sgr("48", Color::rgb(4, 5, 6)) + "Q", Color::Default, Color::rgb(4, 5, 6)},
        {"palette", "\x1b[38;5;201;48;5;17mQ", Color::palette(201), Color::palette(17)},
        {"both true colours", sgr("38", Color::rgb(7, 8, 9)) + sgr("48", Color::rgb(10, 11, 12)) + "Q",
         Color::rgb(7, 8, 9), Color::rgb(10, 11, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.feed("\x1b[0m\r\n" + c.feed);
        Row r;
        size_t onScreen = t.historySize() + static_cast<size_t>(t.cursor().row);
        t.readLine(onScreen, r);
        EXPECT_EQ(t.attr(r.cells[0].attr), (Attr{c.fg, c.bg, 0}));
        // Scrolled off (the line keeps its index), it comes back the same.
        t.feed("\x1b[0m" + std::string(24, '\n'));
        ASSERT_LT(onScreen, t.historySize());
        t.readLine(onScreen, r);
        EXPECT_EQ(t.cellText(r.cells[0]), U"Q");
        EXPECT_EQ(t.attr(r.cells[0].attr), (Attr{c.fg, c.bg, 0}));
    }
    // The oldest lines kept their colours too.
    Row r;
    t.readLine(0, r);
    EXPECT_EQ(t.attr(r.cells[5].attr).fg, colour(5));
    t.readLine(500, r);
    EXPECT_EQ(t.attr(r.cells[79].attr).fg, colour(500 * 80 + 79));
    // And through a reflow both ways.
    for (int cols : {100, 80}) {
        t.resize(cols, 24);
        t.readLine(0, r);
        EXPECT_EQ(t.attr(r.cells[5].attr).fg, colour(5));
        t.readLine(t.historySize() - 1, r);
        EXPECT_EQ(t.attr(r.cells[0].attr), (Attr{Color::rgb(7, 8, 9), Color::rgb(10, 11, 12), 0}));
    }
}

TEST(TerminalAttributes, EveryScrolledLineReadsBackItsColoursInOrder) {
    // Reading the scrollback line by line puts more colours into the table than it keeps: every cell of
    // every line read must still show its own.
    Terminal t({80, 24, 1000});
    auto colour = [](int i) { return Color::rgb(i & 0xff, (i >> 8) & 0xff, 0x40); };
    std::string s;
    for (int line = 0, i = 0; line < 400; ++line) {
        for (int x = 0; x < 80; ++x, ++i) {
            uint32_t c = colour(i);
            s += "\x1b[38;2;" + std::to_string((c >> 16) & 0xff) + ";" + std::to_string((c >> 8) & 0xff) +
                 ";" + std::to_string(c & 0xff) + "mx";
        }
        s += "\x1b[0m\r\n";
    }
    t.feed(s);
    ASSERT_EQ(t.historySize(), 400u - 23u);
    Row r;
    int wrong = 0;
    for (size_t line = 0; line < t.historySize(); ++line) {
        t.readLine(line, r);
        for (int x = 0; x < 80; ++x)
            if (t.attr(r.cells[static_cast<size_t>(x)].attr).fg != colour(static_cast<int>(line) * 80 + x))
                ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TerminalAttributes, ColoursThatRecurReadBackAcrossBlocksAndCompactions) {
    // Three hundred colours that come back on every line, between colours seen once that make the table
    // compact over and over: several thousand lines, so that the scrollback fills several of its blocks.
    Terminal t({80, 24, 5000});
    auto colour = [](int line, int x) {
        if (x % 2 == 0) {
            const int k = (line * 7 + x) % 300;
            return Color::rgb(k & 0xff, k >> 8, 0x80);
        }
        const int i = line * 40 + x / 2;
        return Color::rgb(i & 0xff, (i >> 8) & 0xff, 0x10 + ((i >> 16) & 0x3f));
    };
    std::string s;
    const int lines = 3000;
    for (int line = 0; line < lines; ++line) {
        for (int x = 0; x < 80; ++x) {
            const uint32_t c = colour(line, x);
            s += "\x1b[38;2;" + std::to_string((c >> 16) & 0xff) + ";" + std::to_string((c >> 8) & 0xff) +
                 ";" + std::to_string(c & 0xff) + "mx";
        }
        s += "\x1b[0m\r\n";
    }
    t.feed(s);
    ASSERT_EQ(t.historySize(), static_cast<size_t>(lines - 23));
    Row r;
    int wrong = 0;
    for (size_t line = 0; line < t.historySize(); ++line) {
        t.readLine(line, r);
        for (int x = 0; x < 80; ++x)
            if (t.attr(r.cells[static_cast<size_t>(x)].attr).fg != colour(static_cast<int>(line), x)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TerminalScrollback, KeepsLimitAndClears) {
    Terminal t({20, 5, 100});
    std::string s;
    for (int i = 0; i < 300; ++i)
        s += "row " + std::to_string(i) + "\r\n";
    t.feed(s);
    EXPECT_EQ(t.historySize(), 100u);
    EXPECT_EQ(t.lineText(0), "row 196");
    EXPECT_EQ(t.lineText(99), "row 295");
    EXPECT_EQ(row(t, 0), "row 296");
    EXPECT_EQ(t.historyPushed(), 296u);
    t.feed("\x1b[3J");
    EXPECT_EQ(t.historySize(), 0u);
    // The alternate screen and partial scroll regions never feed the scrollback.
    t.feed("\x1b[?1049h" + s + "\x1b[?1049l\x1b[2;5r" + s + "\x1b[r");
    EXPECT_EQ(t.historySize(), 0u);
    t.setScrollbackLimit(0);
    t.feed(s);
    EXPECT_EQ(t.historySize(), 0u);
}

TEST(TerminalScrollback, RowsComeBackWithAttributesAndWideCharacters) {
    Terminal t({10, 2, 100});
    t.feed("\x1b[31m中e\xcc\x81\x1b[0m  \x1b[44m \x1b[0mz\r\n\r\n\r\n");
    ASSERT_EQ(t.historySize(), 2u);
    Row r;
    t.readLine(0, r);
    EXPECT_EQ(t.lineText(0), "中e\u0301   z");
    EXPECT_TRUE(r.cells[0].flags & kWideHead);
    EXPECT_TRUE(r.cells[1].flags & kWideTail);
    EXPECT_EQ(t.attr(r.cells[0].attr).fg, Color::palette(1));
    EXPECT_EQ(t.cellText(r.cells[2]), U"e\u0301");
    EXPECT_EQ(t.attr(r.cells[5].attr).bg, Color::palette(4));
    EXPECT_EQ(r.cells[6].attr, 0);
}

TEST(TerminalScrollback, PlainLinesOfEveryLengthComeBackWhole) {
    // Every length around the 8-character groups that plain text is packed in, the highest and lowest
    // printable characters, spaces inside and at the end, soft-wrapped lines; read back, then through a
    // reflow both ways.
    std::vector<std::string> lines;
    for (int n = 0; n <= 41; ++n) {
        std::string l;
        for (int i = 0; i < n; ++i)
            l.push_back(i % 5 == 4 ? ' ' : "~!aZ"[i % 4]);
        lines.push_back(l);
    }
    lines.push_back(std::string(39, '~') + " ");
    lines.push_back(std::string(100, 'w')); // wraps at 40 columns
    Terminal t({40, 3, 1000});
    for (const auto& l : lines)
        t.feed(l + "\x1b[K\r\n");
    t.feed("\r\n\r\n\r\n");
    auto logical = [&] {
        std::vector<std::string> out;
        std::string cur;
        Row r;
        for (size_t i = 0; i < t.historySize(); ++i) {
            t.readLine(i, r);
            std::string text = t.lineText(i);
            if (r.wrapped) text.resize(static_cast<size_t>(t.cols()), ' ');
            cur += text;
            if (!r.wrapped) {
                out.push_back(cur);
                cur.clear();
            }
        }
        return out;
    };
    auto trimmed = [](std::string l) {
        while (!l.empty() && l.back() == ' ')
            l.pop_back();
        return l;
    };
    for (int width : {40, 17, 40, 64}) {
        t.resize(width, 3);
        auto got = logical();
        ASSERT_GE(got.size(), lines.size()) << width;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(got[i], trimmed(lines[i])) << "line " << i << " at " << width << " columns";
    }
}

TEST(TerminalScrollback, ColouredLinesTakeAtMostAHundredBytesEach) {
    // 80-column lines of words in 16, 256 and true colours, more of them than the scrollback keeps: the
    // bytes it holds (blocks, their attribute dictionaries, the index of rows) per line.
    std::mt19937 rng(3);
    std::string s;
    for (int line = 0; line < 60000; ++line) {
        for (int w = 0; w < 8; ++w) {
            switch (rng() % 4) {
            case 0:
                s += "\x1b[1;3" + std::to_string(rng() % 8) + "m";
                break;
            case 1:
                s += "\x1b[38;5;" + std::to_string(rng() % 256) + "m";
                break;
            case 2:
                s += "\x1b[38;2;" + std::to_string(rng() % 256) + ";90;200m";
                break;
            default:
                s += "\x1b[0m";
            }
            for (int i = 0; i < 8; ++i)
                s.push_back(static_cast<char>('a' + rng() % 26));
            s += ' ';
        }
        s += "\x1b[0m\r\n";
    }
    Terminal t({80, 24, 50000});
    t.feed(s);
    ASSERT_EQ(t.historySize(), 50000u);
    EXPECT_LE(static_cast<double>(t.scrollbackBytes()) / 50000.0, 100.0);
}

TEST(TerminalReflow, NarrowThenWidenGivesTheOriginalLines) {
    Terminal t({20, 5, 1000});
    Recorder rec(t);
    std::string s;
    for (int i = 0; i < 12; ++i)
        s += "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i * 3), 'a' + i) + "\r\n";
    s += "中文字符中文字符中文字符 end\r\n$ ";
    t.feed(s);
    std::vector<std::string> before;
    for (size_t i = 0; i < t.historySize() + 5; ++i)
        before.push_back(t.lineText(i));
    auto cur = t.cursor();
    t.resize(7, 5);
    EXPECT_EQ(rec.sizes.back(), (std::pair<int, int>{7, 5}));
    // Narrow: the long lines are split into soft-wrapped rows.
    EXPECT_EQ(row(t, t.cursor().row), "$");
    EXPECT_EQ(t.cursor().col, 2);
    t.resize(13, 9);
    t.resize(20, 5);
    std::vector<std::string> after;
    for (size_t i = 0; i < t.historySize() + 5; ++i)
        after.push_back(t.lineText(i));
    EXPECT_EQ(after, before);
    EXPECT_EQ(t.cursor().col, cur.col);
    EXPECT_EQ(t.cursor().row, cur.row);
}

TEST(TerminalReflow, CursorStaysOnItsCharacter) {
    Terminal t({10, 4, 100});
    t.feed("abcdefghijklmnop\x1b[2;3H"); // on "m", in the wrapped part
    t.resize(20, 4);
    EXPECT_EQ(row(t, 0), "abcdefghijklmnop");
    EXPECT_EQ(t.cursor().row, 0);
    EXPECT_EQ(t.cursor().col, 12);
    t.resize(5, 4);
    EXPECT_EQ(row(t, 2), "klmno");
    EXPECT_EQ(t.cursor().row, 2);
    EXPECT_EQ(t.cursor().col, 2);
}

TEST(TerminalReflow, HeightChangesMoveRowsThroughTheScrollback) {
    Terminal t({10, 5, 100});
    t.feed("1\r\n2\r\n3\r\n4\r\n5");
    t.resize(10, 3);
    EXPECT_EQ(t.historySize(), 2u);
    EXPECT_EQ(t.screenText(), "3\n4\n5");
    EXPECT_EQ(t.cursor().row, 2);
    t.resize(10, 6);
    EXPECT_EQ(t.historySize(), 0u);
    EXPECT_EQ(t.screenText(), "1\n2\n3\n4\n5\n");
    EXPECT_EQ(t.cursor().row, 4);
}

TEST(TerminalReflow, AlternateScreenIsCutNotReflowed) {
    Terminal t({10, 4, 100});
    t.feed("main line that wraps\x1b[?1049h\x1b[Halt screen!");
    t.resize(5, 4);
    EXPECT_EQ(row(t, 0), "alt s");
    EXPECT_EQ(row(t, 1), "!");
    t.feed("\x1b[?1049l");
    EXPECT_EQ(row(t, 0), "main");
    EXPECT_EQ(row(t, 1), "line");
    EXPECT_EQ(row(t, 3), "wraps");
}
