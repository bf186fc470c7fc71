// The path from the terminal to the session: the key bar's Ctrl and Alt latches, the typed shell line,
// the key bar's fixed texts, answers to replayed history dropped (with a real terminal model wired as the
// terminal screen wires it), pastes, and a log that never holds what was typed.
#include "app/core/base/diag.h"
#include "app/core/hosts/bar_keys.h"
#include "app/core/session/terminal_input.h"
#include "platform/terminal/model/terminal.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <optional>

namespace {

const QByteArray esc("\x1b");

class InputTest : public ::testing::Test {
  protected:
    InputTest()
        : input({[this](const QByteArray& b) { written += b; }, [this](const QString& l) { logged << l; },
                 [this] { ++latchNotices; }}) {}

    void arm(bool ctrl, bool alt) {
        if (ctrl) input.toggleCtrl();
        if (alt) input.toggleAlt();
    }

    QByteArray written;
    QStringList logged;
    int latchNotices = 0;
    TerminalInput input;
};

// Wired as the terminal screen wires it: what the model emits goes through the keyboard path, and each
// output chunk is fed with `replaying` set from the chunk.
class WiredInputTest : public InputTest {
  protected:
    WiredInputTest() {
        model.callbacks.output = [this](std::string_view b) {
            input.keyboard(QByteArray(b.data(), static_cast<qsizetype>(b.size())), model.altScreenShown());
        };
    }
    void output(std::string_view chunk, bool replay) {
        input.replaying = replay;
        model.feed(chunk);
        input.replaying = false;
    }
    nuvrel::terminal::Terminal model;
};

} // namespace

TEST_F(InputTest, ApplyModifiersTable) {
    struct Case {
        bool ctrl, alt;
        QByteArray text, expected;
        bool keptArmed;
    };
    const Case cases[] = {
        {false, false, "x", "x", false},
        {true, false, "c", "\x03", false},
        {true, false, "C", "\x03", false},
        {true, false, "1", "1", false},    // no control code: unchanged, still disarms
        {true, false, "?", "?", false},    // 63, just below the range
        {true, false, "[", esc, false},    // Ctrl-[ is ESC
        {true, false, "_", "\x1f", false}, // 95, the end of the range
        {true, false, "`", "`", false},    // 96, just above the range
        {true, false, "é", "é", false},
        {true, false, "\x98", "\x98", false}, // a byte that is no text passes as it is
        {false, true, "\x98", esc + "\x98", false},
        {true, false, "ab", "ab", false}, // more than one character: no control code
        {true, false, esc, esc, false},   // a lone ESC is a key, not a sequence
        {false, true, "b", esc + "b", false},
        {false, true, "ab", esc + "ab", false},
        {true, true, "c", esc + "\x03", false},
        {true, false, esc + "[A", esc + "[A", true}, // an arrow passes, the latch waits
        {false, true, esc + "OB", esc + "OB", true},
        {true, true, esc + "[1;5C", esc + "[1;5C", true},
    };
    for (const auto& c : cases) {
        TerminalInput in({});
        if (c.ctrl) in.toggleCtrl();
        if (c.alt) in.toggleAlt();
        EXPECT_EQ(in.applyModifiers(c.text), c.expected) << c.text.toHex().toStdString();
        EXPECT_EQ(in.ctrlLatch(), c.keptArmed && c.ctrl) << c.text.toHex().toStdString();
        EXPECT_EQ(in.altLatch(), c.keptArmed && c.alt) << c.text.toHex().toStdString();
    }
    TerminalInput in({});
    in.toggleCtrl();
    EXPECT_EQ(in.applyModifiers("@"), QByteArray(1, '\0')); // Ctrl-@ is NUL
}

TEST_F(InputTest, LatchesThroughTheKeyboardPathAndTheirNotices) {
    arm(true, false);
    EXPECT_EQ(latchNotices, 1);
    input.keyboard(esc + "[A", false); // the key bar's Up: out unchanged, Ctrl stays armed
    EXPECT_EQ(written, "\x1b[A");
    EXPECT_TRUE(input.ctrlLatch());
    EXPECT_EQ(latchNotices, 1);
    input.keyboard("c", false);
    EXPECT_EQ(written, "\x1b[A\x03");
    EXPECT_FALSE(input.ctrlLatch());
    EXPECT_EQ(latchNotices, 2); // the key bar drops the highlight
    input.keyboard("c", false); // disarmed: plain again, no notice
    EXPECT_EQ(written.right(1), "c");
    EXPECT_EQ(latchNotices, 2);
    arm(false, true);
    input.toggleAlt(); // a second press takes the latch back
    EXPECT_FALSE(input.altLatch());
    EXPECT_EQ(latchNotices, 4);
    // non-ASCII text goes out as UTF-8
    written.clear();
    input.keyboard("zł", false);
    EXPECT_EQ(written, QByteArray("z\xc5\x82"));
    // and bytes that are no UTF-8 (a mouse report past column 95) as they are
    written.clear();
    const QByteArray report("\x1b[M\x20\x98\x23");
    input.keyboard(report, true);
    EXPECT_EQ(written, report);
}

TEST_F(InputTest, TypedLineTable) {
    struct Case {
        QByteArrayList keys; // what the terminal emitted, one string each
        QByteArray line;
        bool tmux;
    };
    const QByteArray smile("\xf0\x9f\x98\x80"); // one code point, two UTF-16 units
    const Case cases[] = {
        {{"s", "u", "d", "o", " ", "t", "m", "u", "x", " ", "a", "\r"}, "", true},
        {{"tmux\r", "tmuxinator\r"}, "", false},
        {{"t", "m", "u", "\x7f"}, "tm", false},
        {{"tmu", "\x08", "\x08"}, "t", false},
        {{"\x7f", "\x08"}, "", false},
        {{"tmux\n"}, "", true},
        {{"  tmux\r"}, "", true},
        {{"sudo \t tmux new -s x\r"}, "", true},
        {{"Tmux\r"}, "", false}, // case-sensitive
        {{"sudotmux\r"}, "", false},
        {{"echo tmux\r"}, "", false},
        {{"tmux\r", "ls\r"}, "", false},
        {{"tmux", "\x03"}, "", false}, // Ctrl-C drops the line
        {{"tmux", "\x1b"}, "", false},
        {{"tmux", "\x1b", "x"}, "x", false},
        {{"a\x01\x02"
          "b\t"},
         "ab",
         false}, // other control characters are ignored
        {{"a" + smile}, "a" + smile, false},
        {{"a" + smile, "\x7f"}, "a", false}, // the whole pair goes
        {{smile + "tmux\r"}, "", false},
    };
    for (const auto& c : cases) {
        TerminalInput in({[](const QByteArray&) {}, [](const QString&) {}, {}});
        for (const auto& k : c.keys)
            in.keyboard(k, false);
        EXPECT_EQ(in.typedLine(), QString::fromUtf8(c.line)) << c.keys.join('|').toStdString();
        EXPECT_EQ(in.typedTmux(), c.tmux) << c.keys.join('|').toStdString();
    }
}

TEST_F(InputTest, TypedLineFollowsOnlyTheMainScreenAndWhatTheShellGets) {
    input.keyboard("tm", false);
    input.keyboard(":wq\r", true); // inside a full-screen program: not followed
    EXPECT_EQ(input.typedLine(), "tm");
    EXPECT_FALSE(input.typedTmux());
    input.keyboard("ux\r", false);
    EXPECT_TRUE(input.typedTmux());
    input.keyboard("ls\r", true);
    EXPECT_TRUE(input.typedTmux()); // stays as it was
    // a latched Ctrl and c reaches the shell as Ctrl-C, which drops the line
    input.keyboard("vim", false);
    input.toggleCtrl();
    input.keyboard("c", false);
    EXPECT_EQ(input.typedLine(), "");
}

TEST_F(InputTest, FixedKeyTable) {
    const std::pair<const char*, QByteArray> fixed[] = {
        {"pipe", "|"},     {"tilde", "~"},    {"slash", "/"},    {"bslash", "\\"},  {"dash", "-"},
        {"under", "_"},    {"colon", ":"},    {"semi", ";"},     {"eq", "="},       {"star", "*"},
        {"amp", "&"},      {"dollar", "$"},   {"hash", "#"},     {"squote", "'"},   {"dquote", "\""},
        {"btick", "`"},    {"lt", "<"},       {"gt", ">"},       {"lpar", "("},     {"rpar", ")"},
        {"lbrk", "["},     {"rbrk", "]"},     {"lbrc", "{"},     {"rbrc", "}"},     {"ctrlc", "\x03"},
        {"ctrld", "\x04"}, {"ctrlz", "\x1a"}, {"ctrll", "\x0c"}, {"ctrlb", "\x02"}, {"esc", "\x1b"},
        {"tab", "\t"},     {"bksp", "\x7f"},
    };
    for (const auto& [id, text] : fixed)
        EXPECT_EQ(barKeyText(id), std::optional<QByteArray>(text)) << id;
    for (const char* id : {"ctrl", "alt", "up", "left", "pgdn", "home", "f1", "f12", "", "PIPE", "pipe "})
        EXPECT_FALSE(barKeyText(id)) << id;

    // Straight to the session, past the latches, counted but not logged.
    arm(true, true);
    EXPECT_TRUE(input.fixedKey("pipe"));
    EXPECT_TRUE(input.fixedKey("ctrlc"));
    EXPECT_FALSE(input.fixedKey("up"));
    EXPECT_EQ(written, "|\x03");
    EXPECT_TRUE(input.ctrlLatch());
    EXPECT_TRUE(input.altLatch());
    EXPECT_EQ(logged, QStringList{});
    EXPECT_EQ(input.typedChars(), 2);
    EXPECT_EQ(input.typedLine(), ""); // not a typed line
}

// Key presses are counted, never logged one by one (their times and lengths would tell what is typed),
// and nothing typed reaches the log.
TEST_F(InputTest, KeysAreCountedButNeverLoggedOneByOne) {
    input.keyboard("hunter2", false);
    input.keyboard("", false);
    input.replaying = true;
    input.keyboard("secret-reply", false);
    input.replaying = false;
    EXPECT_EQ(logged, (QStringList{"drop terminal reply during history replay (12 chars)"}));
    EXPECT_EQ(written, "hunter2");
    EXPECT_EQ(input.typedChars(), 7);

    // Nor through the diagnostics log, when there is no sink of its own.
    const int before = int(Diag::instance().lines().size());
    TerminalInput plain({[](const QByteArray&) {}, {}, {}});
    plain.keyboard("pässwörd", false);
    EXPECT_EQ(int(Diag::instance().lines().size()), before);
    for (const auto& l : Diag::instance().lines())
        EXPECT_FALSE(l.contains(QStringLiteral("pässwörd"))) << l.toStdString();
}

TEST_F(WiredInputTest, RepliesToReplayedHistoryAreDropped) {
    // A device-attribute query and a cursor-position query inside replayed output: nothing goes out.
    output("old prompt$ \x1b[c\x1b[6n", true);
    EXPECT_EQ(written, "");
    EXPECT_EQ(logged.count(QStringLiteral("drop terminal reply during history replay (9 chars)")), 1)
        << logged.join('\n').toStdString();
    EXPECT_EQ(logged.filter("drop terminal reply").size(), 2);
    // The same queries live are answered.
    output("\x1b[c", false);
    EXPECT_EQ(written, "\x1b[?62;22c");
    written.clear();
    output("\r\n\x1b[6n", false);
    EXPECT_EQ(written, "\x1b[2;1R");
    EXPECT_FALSE(input.replaying);
}

TEST_F(WiredInputTest, PasteGoesThroughTheModelWithBracketedPaste) {
    output("\x1b[?2004h", false);
    input.toggleCtrl(); // a latch does not touch a bracketed paste
    model.paste("a\x1b[201~b\r\nc\nd");
    EXPECT_EQ(written, "\x1b[200~a[201~b\rc\rd\x1b[201~");
    EXPECT_TRUE(input.ctrlLatch());
    written.clear();
    output("\x1b[?2004l", false);
    input.toggleCtrl();
    model.paste("x\ny");
    EXPECT_EQ(written, "x\ry");
    // Keys the model translates follow its cursor-key mode and pass the same path.
    written.clear();
    output("\x1b[?1h", false);
    model.sendKeyByName("up");
    EXPECT_EQ(written, "\x1bOA");
}
