// The tmux wheel on a virtual clock: what reaches the session and when, for wheel steps and keys in every
// state (entering copy-mode, in it, leaving it), whose prefix is typed, when tmux is taken to be in front,
// and that typed keys wait for a tmux command in flight instead of landing in its prompt.
#include "app/core/terminal/tmux_wheel.h"
#include "tests/app/support/test_agent_session_harness.h"

#include <gtest/gtest.h>
#include <variant>

using namespace std::chrono_literals;

namespace {

struct Up {};
struct Down {};
struct Type {
    QByteArray bytes; // typed: leaves copy-mode first
};
struct Key {
    QByteArray bytes; // a key-bar key or a snippet: passes copy-mode
};
struct Foreground {
    std::optional<QString> name;
};
using Action = std::variant<Up, Down, Type, Key, Foreground>;

struct At {
    int ms;
    Action action;
};
struct Sent {
    int ms;
    QByteArray bytes;
    bool operator==(const Sent& o) const { return ms == o.ms && bytes == o.bytes; }
};

// Lets gtest print a Sent on failure; percent-encoding keeps control bytes readable.
void PrintTo(const Sent& s, std::ostream* os) {
    *os << s.ms << ":" << s.bytes.toPercentEncoding().toStdString();
}

const QByteArray up = "\x1b[1;5A";
const QByteArray down = "\x1b[1;5B";
const QByteArray enter = "copy-mode\r";
const QByteArray cancel = "send-keys -X cancel\r";

// One table row: the Facts inputs, the starting foreground, what the sessionPrefix and
// prefixSetting sinks return, the timed actions, the expected writes and the depth expected at the
// end.
struct Case {
    const char* name;
    QString altScroll;
    bool plainTmuxHost;
    std::optional<QString> foreground; // at the start
    std::optional<QString> sessionPrefix;
    QString prefixSetting;
    std::vector<At> actions;
    std::vector<Sent> sent;
    // The wheel's depth() after all writes; for example, three Ups give 3, and three Ups then
    // three Downs give 0.
    int depth;
};

class TmuxWheelTable : public ::testing::TestWithParam<Case> {};

// Each case replays its actions on a virtual clock and checks every write with its time in ms. The
// wheel always sees altScreen true, and the foreground it sees follows any Foreground actions.
TEST_P(TmuxWheelTable, SendsAtTheseTimes) {
    const Case& c = GetParam();
    agenttest::VirtualClock clock;
    std::vector<Sent> sent;
    std::optional<QString> foreground = c.foreground;
    TmuxWheel::Sinks sinks;
    // Stamps each write with the virtual time in whole ms, so expectations read as absolute times
    // from the start of the case.
    sinks.write = [&](const QByteArray& b) { sent.push_back({int(clock.now().count()), b}); };
    sinks.log = [](const QString&) {};
    sinks.clock = clock.asClock();
    // Reads the mutable local rather than the case, so a Foreground action changes what later
    // calls see.
    sinks.foreground = [&] { return foreground; };
    sinks.sessionPrefix = [&] { return c.sessionPrefix; };
    sinks.prefixSetting = [&] { return c.prefixSetting; };
    TmuxWheel wheel(sinks);

    for (const At& a : c.actions) {
        // Moves the clock to the action's absolute time, so actions must be listed with
        // non-decreasing ms.
        clock.advance(std::chrono::milliseconds(a.ms) - clock.now());
        TmuxWheel::Facts f;
        f.altScroll = c.altScroll;
        f.foreground = foreground;
        f.altScreen = true;
        f.plainTmuxHost = c.plainTmuxHost;
        if (std::holds_alternative<Up>(a.action)) wheel.scrollFallback(true, f);
        if (std::holds_alternative<Down>(a.action)) wheel.scrollFallback(false, f);
        // Typed bytes pass true and key-bar keys or snippets pass false; the cases expect only
        // typed bytes to leave copy-mode first.
        if (auto* t = std::get_if<Type>(&a.action)) wheel.send(t->bytes, true);
        if (auto* k = std::get_if<Key>(&a.action)) wheel.send(k->bytes, false);
        if (auto* g = std::get_if<Foreground>(&a.action)) foreground = g->name;
    }
    // Ten virtual seconds lets every scheduled write fire, so the checks below see the final
    // state.
    clock.advance(10s);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(wheel.depth(), c.depth);
    // Nothing may still be in flight or queued once the clock has run out.
    EXPECT_FALSE(wheel.busy());
    EXPECT_EQ(wheel.waiting(), 0u);
}

// The prefix typed before a tmux command: prefixKey("C-b") followed by ':', matching prefixSetting
// "C-b" in most cases.
const QByteArray b = "\x02:";

// The expected times show the pacing: the command follows the prefix by 250 ms, the first arrow
// follows copy-mode by 190 ms, then one arrow every 40 ms, and typed keys follow a cancel by 150
// ms. In StepsWhileEnteringAreCountedNet, up, up, down, up sum to 2, so only two arrows go out.
INSTANTIATE_TEST_SUITE_P(
    Cases, TmuxWheelTable,
    ::testing::Values(
        Case{"ThreeUpsEnterCopyModeAndScrollThree",
             "auto",
             true,
             {},
             {},
             "C-b",
             {{0, Up{}}, {0, Up{}}, {0, Up{}}},
             {{0, b}, {250, enter}, {440, up}, {480, up}, {520, up}},
             3},
        Case{"ThreeDownsScrollBackAndLeaveOnceTheQueueHasDrained",
             "auto",
             true,
             {},
             {},
             "C-b",
             {{0, Up{}}, {0, Up{}}, {0, Up{}}, {1000, Down{}}, {1000, Down{}}, {1000, Down{}}},
             {{0, b},
              {250, enter},
              {440, up},
              {480, up},
              {520, up},
              {1040, down},
              {1080, down},
              {1120, down},
              {1160, b},
              {1410, cancel}},
             0},
        Case{"DownOutsideCopyModeDoesNothing",
             "auto",
             true,
             {},
             {},
             "C-b",
             {{0, Down{}}, {50, Down{}}},
             {},
             0},
        Case{"StepsWhileEnteringAreCountedNet",
             "auto",
             true,
             {},
             {},
             "C-b",
             {{0, Up{}}, {100, Up{}}, {200, Down{}}, {300, Up{}}},
             {{0, b}, {250, enter}, {440, up}, {480, up}},
             2},
        Case{
            "AKeyWhileInCopyModeLeavesFirst",
            "auto",
            true,
            {},
            {},
            "C-b",
            {{0, Up{}}, {0, Up{}}, {1000, Type{"x"}}, {1100, Type{"y"}}},
            {{0, b}, {250, enter}, {440, up}, {480, up}, {1000, b}, {1250, cancel}, {1400, "x"}, {1400, "y"}},
            0},
        Case{"KeysTypedWhileEnteringWaitForItAndTheStepsThenLeave",
             "auto",
             true,
             {},
             {},
             "C-b",
             {{0, Up{}}, {100, Type{"l"}}, {260, Type{"s"}}},
             {{0, b}, {250, enter}, {440, up}, {480, b}, {730, cancel}, {880, "l"}, {880, "s"}},
             0},
        Case{"AKeyBarKeyWhileEnteringWaitsButStaysInCopyMode",
             "auto",
             true,
             {},
             {},
             "C-b",
             {{0, Up{}}, {100, Key{"|"}}},
             {{0, b}, {250, enter}, {400, "|"}, {440, up}},
             1},
        Case{"KeysTypedWhileLeavingFollowTheCancel",
             "auto",
             true,
             {},
             {},
             "C-b",
             {{0, Up{}}, {1000, Down{}}, {1100, Type{"q"}}, {1200, Up{}}},
             {{0, b}, {250, enter}, {440, up}, {1040, down}, {1080, b}, {1330, cancel}, {1480, "q"}},
             0},
        Case{"AgentForegroundOtherThanTmuxSendsNothing",
             "auto",
             true,
             QStringLiteral("vim"),
             {},
             "C-b",
             {{0, Up{}}, {10, Up{}}},
             {},
             0},
        Case{"TheAgentsPrefixWinsOverTheSetting",
             "auto",
             false,
             QStringLiteral("tmux: server"),
             QStringLiteral("C-a"),
             "C-b",
             {{0, Up{}}},
             {{0, "\x01:"}, {250, enter}, {440, up}},
             1},
        Case{"TmuxGoneWhileInCopyModeSkipsTheCancelAndTypesAtOnce",
             "auto",
             true,
             {},
             {},
             "C-b",
             {{0, Up{}}, {1000, Foreground{QStringLiteral("bash")}}, {1000, Type{"z"}}},
             {{0, b}, {250, enter}, {440, up}, {1000, "z"}},
             0},
        Case{"ForcedTmuxModeStillTypesNothingIntoAnotherProgram",
             "tmux",
             false,
             QStringLiteral("vim"),
             {},
             "C-b",
             {{0, Up{}}, {10, Up{}}, {20, Down{}}},
             {},
             0},
        Case{"MouseModeDropsUntakenSteps", "mouse", true, {}, {}, "C-b", {{0, Up{}}}, {}, 0},
        Case{"TmuxModeNeedsNoGuess",
             "tmux",
             false,
             {},
             {},
             "`",
             {{0, Up{}}},
             {{0, "`:"}, {250, enter}, {440, up}},
             1}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes a prefix setting to the byte tmux would see. Surrounding spaces are trimmed and the C- is
// matched in either case. C-Space and C-@ both give a NUL byte, and a single plain character is
// sent as itself. M-a, an empty setting and C-1 all fall back to the C-b byte.
TEST(TmuxWheel, PrefixKeyNotation) {
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {" C-a ", "\x01"},
        {"C-b", "\x02"},
        {"c-z", "\x1a"},
        {"C-Space", QByteArray(1, '\0')},
        {"C-@", QByteArray(1, '\0')},
        {"`", "`"},
        {"M-a", "\x02"},
        {"", "\x02"},
        {"C-1", "\x02"},
    };
    for (const auto& [setting, key] : cases)
        EXPECT_EQ(TmuxWheel::prefixKey(setting), key) << setting.toStdString();
}

// Rows are mode, foreground, altScreen, typedTmux, plainTmux and the expected answer. In auto
// mode, a "tmux" foreground wins, and any other named foreground loses. With no foreground, the
// answer needs the alternate screen plus either typedTmux or plainTmux. The tmux mode answers true
// even with vim in front and no alternate screen, though the table case
// ForcedTmuxModeStillTypesNothingIntoAnotherProgram shows the wheel still writes nothing then. The
// arrows and mouse modes never take tmux to be in front.
TEST(TmuxWheel, WhenTmuxIsTakenToBeInFront) {
    struct Row {
        QString mode;
        std::optional<QString> fg;
        bool altScreen, typedTmux, plainTmux, want;
    };
    const std::vector<Row> rows = {
        {"auto", QStringLiteral("tmux"), false, false, false, true},
        {"auto", QStringLiteral("vim"), true, true, true, false},
        {"auto", {}, true, true, false, true},
        {"auto", {}, true, false, true, true},
        {"auto", {}, true, false, false, false},
        {"auto", {}, false, true, true, false},
        {"tmux", QStringLiteral("vim"), false, false, false, true},
        {"arrows", QStringLiteral("tmux"), true, true, true, false},
        {"mouse", QStringLiteral("tmux"), true, true, true, false},
    };
    for (const Row& r : rows) {
        // Aggregate order must follow the Facts field order: altScroll, foreground, altScreen,
        // then the two tmux flags.
        TmuxWheel::Facts f{r.mode, r.fg, r.altScreen, r.typedTmux, r.plainTmux};
        EXPECT_EQ(TmuxWheel::useTmux(f), r.want)
            << r.mode.toStdString() << " " << r.fg.value_or("-").toStdString() << r.altScreen << r.typedTmux
            << r.plainTmux;
    }
}

} // namespace
