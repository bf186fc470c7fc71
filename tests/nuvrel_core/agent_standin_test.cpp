// The stand-in agent against our frame codec: two codecs written apart must agree on every frame, and the
// stand-in must behave as the client relies on (resume without duplicates or holes, snapshots, errors,
// fault modes). Runs the agent's exact attach command line over pipes with a throw-away home.
#include "agent_process.h"
#include "nuvrel_core/agent_frames.h"
#include "nuvrel_core/output_cursor.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

using namespace nuvrel;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Puts $HOME/.local/bin first on PATH so the nuvrel-ssh installed into the test home is the one
// run; AgentProcess wraps this in one more `sh -c`.
const char* attachCommand = R"(sh -c 'PATH="$HOME/.local/bin:$PATH"; exec nuvrel-ssh attach')";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const std::string& text) {
    // Missing directories, such as .config/nuvrel-ssh, are created first.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string text(ByteView b) {
    return std::string(b.begin(), b.end());
}

// What a terminal tab keeps across runs: the cursor and every byte shown.
struct Screen {
    OutputCursor cursor;
    std::string shown;
    // Counts the bytes the cursor flagged as replay, not all bytes shown.
    std::size_t replayed = 0;
    std::vector<Frame> others; // every frame that is not output
    std::optional<std::string> sessionId;
    // Both counters compare the frame's offset with the cursor before the cursor decides, so a
    // frame counts even when it shows nothing.
    std::size_t gapsSeen = 0;
    std::size_t overlapsSeen = 0;

    // Keeps a tab's view of the stream: output is shown only as far as the cursor returns bytes, a
    // snapshot's bytes are appended and the frame kept, and every other frame is stored for count
    // and last.
    void take(Frame&& f) {
        if (f.type == FrameType::output) {
            DataFrame d = f.data();
            if (d.offset > cursor.offset()) ++gapsSeen;
            if (d.offset < cursor.offset()) ++overlapsSeen;
            if (auto out = cursor.output(d)) {
                shown += text(out->bytes);
                if (out->replay) replayed += out->bytes.size();
            }
        } else if (f.type == FrameType::snapshot) {
            shown += text(cursor.snapshot(f));
            others.push_back(std::move(f));
        } else {
            if (f.type == FrameType::welcome) {
                auto w = f.json();
                // The cursor learns the welcome first; every welcome, resumes included, overwrites
                // sessionId.
                cursor.welcome(w);
                sessionId = w["session"].get<std::string>();
            }
            others.push_back(std::move(f));
        }
    }
    // Reads frames until `done` holds; false when the output ends or the wait runs out first.
    bool readUntil(AgentProcess& agent, const std::function<bool()>& done,
                   std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // done is checked before each frame, so a condition already true returns at once without
        // reading.
        while (!done()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            auto f = agent.next(left);
            // At the end of the output the answer is whatever done gives now.
            if (!f) return done();
            take(std::move(*f));
        }
        return true;
    }
    bool readUntilShown(AgentProcess& agent, const std::string& needle) {
        // The search covers all shown text, so a marker split across two output frames is still
        // found.
        return readUntil(agent, [&] { return shown.find(needle) != std::string::npos; });
    }
    std::size_t count(FrameType type) const {
        return static_cast<std::size_t>(
            std::count_if(others.begin(), others.end(), [type](const Frame& f) { return f.type == type; }));
    }
    const Frame* last(FrameType type) const {
        // Searches from the back; the pointer is into others and goes stale once it grows.
        for (auto it = others.rbegin(); it != others.rend(); ++it)
            if (it->type == type) return &*it;
        return nullptr;
    }
};

json newHello(const std::string& cmd, int cols = 80, int rows = 24) {
    // Session "new" at offset 0 asks for a fresh session; the cmd key is left out when cmd is
    // empty.
    json h = {
        {"v", 1},      {"lang", "en"}, {"device", "test"}, {"device_id", "d1"},       {"session", "new"},
        {"offset", 0}, {"cols", cols}, {"rows", rows},     {"term", "xterm-256color"}};
    if (!cmd.empty()) h["cmd"] = cmd;
    return h;
}

json resumeHello(const std::string& id, std::uint64_t offset) {
    // Names an existing session and the offset the tab has already shown.
    return {
        {"v", 1},           {"lang", "en"}, {"device", "test"}, {"device_id", "d1"},       {"session", id},
        {"offset", offset}, {"cols", 80},   {"rows", 24},       {"term", "xterm-256color"}};
}

// One home and one daemon for the whole suite (starting python is the slow part); each test starts from the
// default settings without a fault mode.
class StandInAgent : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char* source = std::getenv("NUVREL_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the created directory.
        char pattern[] = "/tmp/nuvrel-agent-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        std::string install = "sh '" + (fs::path(source) / "tests/support/agent/install.sh").string() +
                              "' '" + home_.string() + "'";
        // install.sh gets the home as its argument; the suite cannot run without it.
        ASSERT_EQ(std::system(install.c_str()), 0);
    }
    static void TearDownTestSuite() {
        // The daemon is stopped before its home is removed under it.
        EXPECT_EQ(runAgent("standin stop"), 0);
        fs::remove_all(home_);
    }
    void SetUp() override {
        // Each test rewrites the config and drops the fault file, so neither carries over from the
        // test before; a missing fault file is not an error.
        config("shell = /bin/sh\nrecord = on\nidle_exit = 60\n");
        fs::remove(home_ / ".nuvrel-agent-fault");
    }

    void config(const std::string& text) { writeFile(home_ / ".config/nuvrel-ssh/config", text); }
    void fault(const std::string& mode) { writeFile(home_ / ".nuvrel-agent-fault", mode + "\n"); }
    std::unique_ptr<AgentProcess> attach() {
        return std::make_unique<AgentProcess>(home_.string(), attachCommand);
    }
    // The session's full recorded output, the reference the shown text is compared with.
    std::string stream(const std::string& id) {
        return readFile(home_ / ".local/state/nuvrel-ssh/streams" / id);
    }
    static int runAgent(const std::string& args) {
        std::string cmd =
            "HOME='" + home_.string() + "' '" + (home_ / ".local/bin/nuvrel-ssh").string() + "' " + args;
        int status = std::system(cmd.c_str());
        // -1 when the shell did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts a new session running `cmd` and reads until `marker` is shown.
    std::unique_ptr<AgentProcess> startSession(Screen& screen, const std::string& cmd,
                                               const std::string& marker) {
        auto agent = attach();
        agent->send(encodeJson(FrameType::hello, newHello(cmd)));
        // EXPECT rather than ASSERT, so the agent is returned even when the marker never came; the
        // failure prints everything shown.
        EXPECT_TRUE(screen.readUntilShown(*agent, marker)) << screen.shown;
        return agent;
    }

    static fs::path home_;
};

fs::path StandInAgent::home_;

TEST_F(StandInAgent, NewSessionThenResumeAfterCutsDuringHeavyOutputIsByteExact) {
    Screen screen;
    auto agent = attach();
    // The marker is written as arithmetic so "END-42" shows up only as the command's result, never
    // in the echoed input.
    agent->send(encodeJson(FrameType::hello, newHello("seq 1 150000; echo END-$((6*7))")));
    ASSERT_TRUE(screen.readUntil(*agent, [&] { return screen.sessionId.has_value(); }));
    auto w = screen.last(FrameType::welcome)->json();
    EXPECT_EQ(w["head_offset"], 0);
    EXPECT_EQ(w["view"], false);
    EXPECT_TRUE(w["name"].is_string());
    const std::string id = *screen.sessionId;

    // Fixed seed, so the cuts fall at the same points every run, each 20000 to 79999 bytes past
    // the current offset.
    std::mt19937 rng(8);
    for (int cut = 0; cut < 3; ++cut) {
        const std::uint64_t goal = screen.cursor.offset() + 20000 + rng() % 60000;
        ASSERT_TRUE(screen.readUntil(*agent, [&] { return screen.cursor.offset() >= goal; })) << cut;
        // Frames still in the pipes of the cut link are lost, so the resume offset is only what
        // the screen took.
        agent->kill();
        // What arrived in the cut link's buffers is lost; the next HELLO names what was shown.
        agent = attach();
        const std::uint64_t offset = screen.cursor.offset();
        agent->send(encodeJson(FrameType::hello, resumeHello(id, offset)));
        // One welcome from the new session plus one per resume: the first cut waits for 2, the
        // third for 4.
        const std::size_t welcomes = static_cast<std::size_t>(cut) + 2;
        ASSERT_TRUE(screen.readUntil(*agent, [&] { return screen.count(FrameType::welcome) == welcomes; }));
        auto again = screen.last(FrameType::welcome)->json();
        EXPECT_EQ(again["session"], id);
        // value() throws if head_offset is missing.
        EXPECT_GE(jsonOffset(again, "head_offset").value(), offset);
    }
    ASSERT_TRUE(screen.readUntilShown(*agent, "END-42"));
    EXPECT_GT(screen.replayed, 0u) << "output resent after a cut counts as replay";
    // Each resume offset is still in history, so no snapshot is needed.
    EXPECT_EQ(screen.last(FrameType::snapshot), nullptr);

    const std::string whole = stream(id);
    ASSERT_GE(whole.size(), screen.shown.size());
    // The shown text must be a prefix of the recorded stream; any duplicate or hole shifts the
    // bytes after it and fails this.
    EXPECT_TRUE(whole.compare(0, screen.shown.size(), screen.shown) == 0) << "a duplicate or a hole";
    // The last number of seq must have arrived, with lines ending in \r\n.
    EXPECT_NE(screen.shown.find("\r\n150000\r\n"), std::string::npos);
    agent->closeInput();
    EXPECT_EQ(agent->wait(), 0);
}

TEST_F(StandInAgent, InputResizePingAndExit) {
    Screen screen;
    auto agent = startSession(screen, "echo READY-$((1+1))", "READY-2");
    // 100 columns by 30 rows; `stty size` prints rows first, hence "30 100".
    agent->send(encodeResize(100, 30));
    agent->send(encodeFrame(FrameType::ping));
    agent->send(encodeInput(asBytes("stty size\r")));
    ASSERT_TRUE(screen.readUntilShown(*agent, "30 100"));
    EXPECT_NE(screen.last(FrameType::pong), nullptr);

    agent->send(encodeInput(asBytes("exit 3\r")));
    ASSERT_TRUE(screen.readUntil(*agent, [&] { return screen.last(FrameType::exit) != nullptr; }));
    EXPECT_EQ(jsonInteger(screen.last(FrameType::exit)->json(), "code"), 3);
    // After EXIT the channel ends and the attach exits 0, though the shell itself exited 3.
    EXPECT_FALSE(agent->next()) << "the channel ends after EXIT";
    EXPECT_EQ(agent->wait(), 0);

    // The session is gone for good.
    auto again = attach();
    // An ended session cannot be resumed; the answer is an error frame.
    again->send(encodeJson(FrameType::hello, resumeHello(*screen.sessionId, screen.cursor.offset())));
    auto error = again->next();
    ASSERT_TRUE(error);
    ASSERT_EQ(error->type, FrameType::error);
    EXPECT_EQ(error->json()["message"], "no such session");
}

TEST_F(StandInAgent, PasteLargerThanOneFrameArrivesWhole) {
    Screen screen;
    // Raw mode without echo hands the 2,500,000 bytes to head unchanged and keeps them off the
    // screen; stty sane restores the line discipline before the final echo.
    auto agent = startSession(screen,
                              "stty raw -echo; echo RAW-$((1+2)); head -c 2500000 > paste.txt; stty sane; "
                              "echo WROTE-$((2*3))",
                              "RAW-3");
    std::string paste(2500000, 'x');
    for (std::size_t i = 0; i < paste.size(); ++i)
        paste[i] = static_cast<char>('a' + i * 7 % 26);
    Bytes frames = encodeInput(asBytes(paste));
    // Split into three frames, each adding one header and nothing else.
    EXPECT_EQ(frames.size(), paste.size() + 3 * frameHeaderSize);
    agent->send(frames);
    ASSERT_TRUE(screen.readUntilShown(*agent, "WROTE-6"));
    // Read from the test home, as the session's working directory is expected to be.
    EXPECT_EQ(readFile(home_ / "paste.txt"), paste);
}

TEST_F(StandInAgent, OffsetNoLongerKeptGetsASnapshot) {
    // seq 1 5000 writes 23,893 bytes before newline translation, far past a 4096-byte history.
    config("shell = /bin/sh\nrecord = on\nhistory_bytes = 4096\n");
    Screen first;
    auto agent = startSession(first, "seq 1 5000; echo DONE-$((3*3))", "DONE-9");
    agent->kill();

    Screen later;
    // Matches the offset in the hello below.
    later.cursor.setOffset(10); // long gone from a 4 KiB history
    auto again = attach();
    again->send(encodeJson(FrameType::hello, resumeHello(*first.sessionId, 10)));
    ASSERT_TRUE(later.readUntil(*again, [&] { return later.last(FrameType::snapshot) != nullptr; }));
    const auto head = later.cursor.headOffset();
    // The snapshot stands at the head and the cursor jumps there.
    EXPECT_EQ(later.last(FrameType::snapshot)->data().offset, head);
    EXPECT_EQ(later.cursor.offset(), head);
    // New output goes on from the snapshot's position.
    again->send(encodeInput(asBytes("echo AFTER-$((4*4))\r")));
    ASSERT_TRUE(later.readUntilShown(*again, "AFTER-16"));
    const std::string whole = stream(*first.sessionId);
    // The bytes after the snapshot, the last offset - head bytes shown, must equal the stream from
    // head on.
    EXPECT_EQ(whole.substr(head, later.cursor.offset() - head),
              later.shown.substr(later.shown.size() - (later.cursor.offset() - head)));
}

TEST_F(StandInAgent, SessionsOutliveTheirDaemonOnlyWithHistory) {
    Screen screen;
    auto agent = startSession(screen, "echo UP-$((5+5))", "UP-10");
    agent->kill();
    // Stopping the daemon ends the session's live process; only its recorded history remains.
    ASSERT_EQ(runAgent("standin stop"), 0);

    // History on: the interrupted session comes back under its id, its old output redrawn by a snapshot.
    Screen back;
    auto again = attach();
    // Offset 0 is older than anything kept, so the resume expects a snapshot.
    again->send(encodeJson(FrameType::hello, resumeHello(*screen.sessionId, 0)));
    ASSERT_TRUE(back.readUntil(*again, [&] { return back.last(FrameType::snapshot) != nullptr; }));
    EXPECT_EQ(back.sessionId, screen.sessionId);
    again->kill();
    ASSERT_EQ(runAgent("standin stop"), 0);

    // With history off the same id is refused with reason history_off.
    config("shell = /bin/sh\nhistory = off\n");
    auto off = attach();
    off->send(encodeJson(FrameType::hello, resumeHello(*screen.sessionId, 0)));
    auto error = off->next();
    ASSERT_TRUE(error);
    ASSERT_EQ(error->type, FrameType::error);
    EXPECT_EQ(error->json().dump(), R"({"message":"no such session","reason":"history_off"})");

    auto unknown = attach();
    // An id never created is refused with reason gone.
    unknown->send(encodeJson(FrameType::hello, resumeHello("0000dead", 0)));
    error = unknown->next();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->json().dump(), R"({"message":"no such session","reason":"gone"})");
}

TEST_F(StandInAgent, ForegroundAndNotices) {
    Screen screen;
    auto agent = startSession(screen, "echo GO-$((2+5))", "GO-7");
    agent->send(encodeInput(asBytes("sleep 60\r")));
    auto fgNamed = [&](const char* name) {
        const Frame* fg = screen.last(FrameType::fg);
        // value() gives "" when the fg frame has no name.
        return fg && fg->json().value("name", "") == name;
    };
    ASSERT_TRUE(screen.readUntil(*agent, [&] { return fgNamed("sleep"); }));
    // \x03 is Ctrl-C, which interrupts the sleep.
    agent->send(encodeInput(asBytes("\x03")));
    ASSERT_TRUE(screen.readUntil(*agent, [&] { return fgNamed(""); }));

    writeFile(home_ / ".nuvrel-agent-notice", "backup finished");
    ASSERT_TRUE(screen.readUntil(*agent, [&] { return screen.last(FrameType::notice) != nullptr; }));
    EXPECT_EQ(screen.last(FrameType::notice)->json()["text"], "backup finished");
    // State frames are taken without an answer and without breaking the link.
    agent->send(encodeState({.foreground = false, .pushToken = "tok", .lang = "en"}));
    agent->send(encodeFrame(FrameType::ping));
    ASSERT_TRUE(screen.readUntil(*agent, [&] { return screen.last(FrameType::pong) != nullptr; }));
}

TEST_F(StandInAgent, ListKillAndControl) {
    Screen a, b;
    auto first = startSession(a, "echo A-$((1+0))", "A-1");
    auto second = startSession(b, "echo B-$((1+1))", "B-2");

    // One-shot attach for list and control requests; answerEnds false skips the end check. Without
    // an answer an empty ack stands in, so the type checks below fail instead of crashing.
    auto ask = [&](const json& hello, bool answerEnds = true) {
        auto agent = attach();
        agent->send(encodeJson(FrameType::hello, hello));
        auto answer = agent->next();
        EXPECT_TRUE(answer);
        if (answerEnds) {
            EXPECT_FALSE(agent->next()) << "one answer, then the end";
        }
        return answer ? std::move(*answer) : Frame{FrameType::ack, {}};
    };
    auto list = ask({{"v", 1}, {"session", "list"}});
    ASSERT_EQ(list.type, FrameType::sessions);
    int found = 0;
    for (const auto& e : list.jsonList()) {
        // Sessions left by other tests share the daemon and are skipped.
        if (e["id"] != *a.sessionId && e["id"] != *b.sessionId) continue;
        ++found;
        EXPECT_TRUE(e["alive"].get<bool>());
        EXPECT_EQ(e["devices"], json::array({"test"}));
        EXPECT_TRUE(e["last_active"].is_number());
    }
    EXPECT_EQ(found, 2);

    auto shared =
        ask({{"v", 1}, {"session", *a.sessionId}, {"ctl", "share"}, {"user", "bob"}, {"view", true}});
    ASSERT_EQ(shared.type, FrameType::sessions);
    EXPECT_EQ(shared.jsonList()[0]["shares"].dump(), R"([{"user":"bob","view":true}])");

    auto killed = ask({{"v", 1}, {"session", "kill"}, {"kill", *b.sessionId}});
    ASSERT_EQ(killed.type, FrameType::sessions);
    // Killing b ends its own attach with an EXIT frame.
    ASSERT_TRUE(b.readUntil(*second, [&] { return b.last(FrameType::exit) != nullptr; }));

    auto refused = ask({{"v", 1}, {"session", "nope"}, {"ctl", "share"}, {"user", "bob"}});
    ASSERT_EQ(refused.type, FrameType::error);
    EXPECT_EQ(refused.json()["message"], "no such session");

    fault("old-agent");
    // An agent too old for control requests takes one for an attach and stays.
    auto old = ask({{"v", 1}, {"session", *a.sessionId}, {"ctl", "unshare"}}, false);
    EXPECT_EQ(old.type, FrameType::welcome);
}

TEST_F(StandInAgent, ExitStatus127WithAndWithoutFrames) {
    fault("exit127");
    auto missing = attach();
    missing->send(encodeJson(FrameType::hello, newHello("")));
    // With exit127 nothing is written at all; with exit127-late a welcome comes before the 127
    // exit.
    EXPECT_FALSE(missing->next());
    EXPECT_EQ(missing->bytesRead(), 0u);
    EXPECT_EQ(missing->wait(), 127);

    fault("exit127-late");
    auto late = attach();
    late->send(encodeJson(FrameType::hello, newHello("")));
    auto first = late->next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, FrameType::welcome);
    EXPECT_FALSE(late->next());
    EXPECT_EQ(late->wait(), 127);
}

TEST_F(StandInAgent, BrokenFramesBreakOurParserWhereTheyShould) {
    struct Case {
        const char* mode;
        std::function<void(AgentProcess&)> check;
    } cases[] = {
        {"oversize",
         [](AgentProcess& agent) {
             // Reads on until next throws; a clean end without the error fails the case.
             EXPECT_EQ(agent.next()->type, FrameType::welcome);
             try {
                 while (agent.next()) {
                 }
                 ADD_FAILURE() << "no error";
             } catch (const FrameFormatError& e) {
                 EXPECT_STREQ(e.what(), "frame too large");
             }
         }},
        {"short-data",
         [](AgentProcess& agent) {
             EXPECT_EQ(agent.next()->type, FrameType::welcome);
             auto f = agent.next();
             ASSERT_TRUE(f);
             EXPECT_EQ(f->type, FrameType::output);
             // Framing is intact, so the frame arrives; only decoding its data header fails.
             EXPECT_THROW(f->data(), FrameFormatError);
         }},
        {"bad-json",
         [](AgentProcess& agent) {
             auto f = agent.next();
             ASSERT_TRUE(f);
             EXPECT_EQ(f->type, FrameType::welcome);
             // Framing is intact; only the JSON payload fails to parse.
             EXPECT_THROW(f->json(), nlohmann::json::parse_error);
         }},
        {"error",
         [](AgentProcess& agent) {
             auto f = agent.next();
             ASSERT_TRUE(f);
             EXPECT_EQ(f->type, FrameType::error);
             // An error other than a refused session, after which the link ends.
             EXPECT_NE(f->json()["message"], "no such session");
             EXPECT_FALSE(agent.next());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case sets its fault mode and gets a fresh attach.
        fault(c.mode);
        auto agent = attach();
        agent->send(encodeJson(FrameType::hello, newHello("")));
        c.check(*agent);
    }
}

TEST_F(StandInAgent, StreamFaultsStillGiveTheRightText) {
    struct Case {
        const char* mode;
        bool exact; // shown text equals the stream; otherwise it only has holes
    } cases[] = {{"overlap", true}, {"bad-frames", true}, {"gap", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fault(c.mode);
        Screen screen;
        auto agent = attach();
        agent->send(encodeJson(FrameType::hello, newHello("seq 1 3000; echo FIN-$((8*8))")));
        // With holes in the text the marker may be cut: wait for the stream position past it instead.
        std::string whole;
        ASSERT_TRUE(screen.readUntil(*agent, [&] {
            if (!screen.sessionId) return false;
            // The stream is reread on each check, since it grows while the session runs.
            whole = stream(*screen.sessionId);
            auto at = whole.find("FIN-64\r\n");
            // 8 is the length of "FIN-64\r\n", so the cursor has passed the whole marker line.
            return at != std::string::npos && screen.cursor.offset() >= at + 8;
        }));
        const std::uint64_t end = screen.cursor.offset();
        ASSERT_LE(end, whole.size());
        if (c.exact) {
            EXPECT_EQ(screen.shown, whole.substr(0, end));
        } else {
            EXPECT_GT(screen.gapsSeen, 0u);
            // Holes leave fewer shown bytes than the stream offset reached.
            EXPECT_LT(screen.shown.size(), end);
            // Every shown byte is in the stream, in order.
            std::size_t at = 0;
            // Subsequence check: each shown byte is found after the previous one.
            for (char ch : screen.shown) {
                at = whole.find(ch, at);
                ASSERT_NE(at, std::string::npos);
                ++at;
            }
        }
        if (std::string(c.mode) == "overlap") {
            EXPECT_GT(screen.overlapsSeen, 0u);
        }
        if (std::string(c.mode) == "bad-frames") {
            EXPECT_NE(screen.last(FrameType::ack), nullptr);
            EXPECT_NE(screen.last(FrameType::history), nullptr);
        }
        agent->kill();
    }
}

TEST_F(StandInAgent, SilenceAndNoPong) {
    fault("no-pong");
    Screen screen;
    auto agent = startSession(screen, "echo UP-$((9+9))", "UP-18");
    agent->send(encodeFrame(FrameType::ping));
    agent->send(encodeInput(asBytes("echo AFTER-$((7*7))\r")));
    ASSERT_TRUE(screen.readUntilShown(*agent, "AFTER-49"));
    // The ping goes unanswered while input and output still work.
    EXPECT_EQ(screen.last(FrameType::pong), nullptr);
    agent->kill();

    fault("silence");
    auto silent = attach();
    silent->send(encodeJson(FrameType::hello, newHello("echo hi")));
    silent->send(encodeFrame(FrameType::ping));
    silent->closeInput(); // the agent ends the link once our input ends
    // With silence the agent writes nothing and ends once its input is closed.
    EXPECT_FALSE(silent->next());
    EXPECT_TRUE(silent->ended());
    EXPECT_EQ(silent->bytesRead(), 0u);
}

TEST_F(StandInAgent, ForcedRefusalsOfResumes) {
    Screen screen;
    auto agent = startSession(screen, "echo UP-$((2+2))", "UP-4");
    for (std::string reason : {"gone", "history_off"}) {
        // The reasons use underscores while the fault mode names use a hyphen.
        fault(reason == "gone" ? "gone" : "history-off");
        auto again = attach();
        again->send(encodeJson(FrameType::hello, resumeHello(*screen.sessionId, screen.cursor.offset())));
        auto f = again->next();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->type, FrameType::error);
        EXPECT_EQ(f->json()["reason"], reason);
        EXPECT_EQ(f->json()["message"], "no such session");
    }
}

TEST_F(StandInAgent, DaemonStopsByItselfWhenIdle) {
    // The short limit is set only once the session's attach is in: a daemon left idle by the tests before
    // would otherwise stop at its next look at the settings, perhaps just as this attach reaches it.
    config("shell = /bin/sh\n");
    Screen screen;
    auto agent = startSession(screen, "echo UP-$((3+3))", "UP-6");
    config("shell = /bin/sh\nidle_exit = 1\n");
    agent->closeInput();
    // Closing input ends the attach with status 0.
    EXPECT_EQ(agent->wait(), 0);
    bool stopped = false;
    // Up to 200 checks 100 ms apart, 20 seconds, for the daemon's pid file to go.
    for (int i = 0; i < 200 && !stopped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stopped = !fs::exists(home_ / ".local/state/nuvrel-ssh/standin.pid");
    }
    EXPECT_TRUE(stopped);
}

TEST_F(StandInAgent, AppLogKeepsTheLines) {
    // \\n in the C++ literal reaches printf as \n, so two lines are piped into applog.
    std::string cmd = "printf 'one\\ntwo\\n' | HOME='" + home_.string() +
                      "' sh -c 'PATH=\"$HOME/.local/bin:$PATH\"; "
                      "exec nuvrel-ssh applog'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(readFile(home_ / ".local/state/nuvrel-ssh/app.log"), "one\ntwo\n");
}

} // namespace
