// Throughput of the terminal model beside libvterm and tmux on the same generated streams, in the same
// run, at 80x24 and 200x50; then the memory a full scrollback of 50,000 lines takes, by resident set size
// for us and for a tmux server alike, and the time to reflow it.
//
// Like for like: ours with its 50,000-line scrollback beside libvterm with a cell store of 50,000 lines
// (libvterm keeps none itself: a user of it has to copy every scrolled-off line), and ours without a
// scrollback beside libvterm without a store. After each stream the final screens (characters, widths,
// colours, bold, italic, underline, blink, inverse, strike, the cursor) are compared with libvterm's; the
// cells that differ are counted and the first shown. Not like for like: the tmux column times a pty, a cat
// process and tmux's grid, seen through a loop that asks tmux for the pane's title; libvterm keeps no dim
// or hidden attribute, so those are not compared. Not a test: it prints figures.
//
//   bench_terminal [megabytes per stream]      (default 4)
//   bench_terminal --one STREAM COLSxROWS ours|bare|vterm|vterm-store [megabytes]   (default 2)
//   bench_terminal --one reflow|reflow-wrapped
#include "platform/terminal/model/terminal.h"

#include "bench/terminal/mixed_text.h"

#include <vterm.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using nuvrel::terminal::Attr;
using nuvrel::terminal::Cell;
using nuvrel::terminal::Color;
using nuvrel::terminal::Row;
using nuvrel::terminal::Terminal;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

std::string altRandom(size_t bytes, int cols, int rows) {
    std::mt19937 rng(1);
    std::string s = "\x1b[?1049h";
    while (s.size() < bytes) {
        s += "\x1b[" + std::to_string(1 + rng() % rows) + ";" + std::to_string(1 + rng() % cols) + "H";
        s += "\x1b[3" + std::to_string(rng() % 8) + "m";
        int n = 1 + static_cast<int>(rng() % 20);
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>('a' + rng() % 26));
    }
    return s + "\x1b[?1049l";
}

std::string plainText(size_t bytes) {
    std::mt19937 rng(2);
    std::string s;
    while (s.size() < bytes) {
        int n = static_cast<int>(rng() % 120);
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>(i % 7 == 6 ? ' ' : 'a' + rng() % 26));
        s += "\r\n";
    }
    return s;
}

std::string colouredText(size_t bytes) {
    std::mt19937 rng(3);
    std::string s;
    while (s.size() < bytes) {
        for (int w = 0; w < 8; ++w) {
            int k = static_cast<int>(rng() % 4);
            if (k == 0) s += "\x1b[1;3" + std::to_string(rng() % 8) + "m";
            if (k == 1) s += "\x1b[38;5;" + std::to_string(rng() % 256) + "m";
            if (k == 2) s += "\x1b[38;2;" + std::to_string(rng() % 256) + ";90;200m";
            if (k == 3) s += "\x1b[0m";
            for (int i = 0; i < 8; ++i)
                s.push_back(static_cast<char>('a' + rng() % 26));
            s += ' ';
        }
        s += "\x1b[0m\r\n";
    }
    return s;
}

std::string unicodeText(size_t bytes) {
    std::mt19937 rng(4);
    const char* words[] = {"zażółć",    "gęślą", "中文字符", "日本語", "한국어",
                           "e\xcc\x81", "😀",     "Ωμέγα",    "добрый"};
    std::string s;
    while (s.size() < bytes) {
        for (int w = 0; w < 6; ++w) {
            s += words[rng() % 9];
            s += ' ';
        }
        s += "\r\n";
    }
    return s;
}

// Plain lines, coloured words and lines of wide and combining characters, mixed.
std::string mixedText(size_t bytes) {
    return mixedLines(bytes, 5, "\r\n");
}

// Short words, each in new colours: 16, 256 and true colours, foreground and background.
std::string sgrHeavy(size_t bytes) {
    std::mt19937 rng(6);
    std::string s;
    while (s.size() < bytes) {
        for (int w = 0; w < 10; ++w) {
            switch (rng() % 4) {
            case 0:
                s += "\x1b[" + std::to_string((rng() % 2 ? 30 : 90) + rng() % 8) + ";" +
                     std::to_string((rng() % 2 ? 40 : 100) + rng() % 8) + "m";
                break;
            case 1:
                s +=
                    "\x1b[38;5;" + std::to_string(rng() % 256) + ";48;5;" + std::to_string(rng() % 256) + "m";
                break;
            case 2:
                s += "\x1b[38;2;" + std::to_string(rng() % 256) + ";" + std::to_string(rng() % 256) + ";" +
                     std::to_string(rng() % 256) + ";48;2;" + std::to_string(rng() % 256) + ";" +
                     std::to_string(rng() % 256) + ";" + std::to_string(rng() % 256) + "m";
                break;
            default:
                s += "\x1b[0;" + std::to_string(1 + rng() % 4) + "m";
            }
            for (int i = 0, n = 2 + int(rng() % 6); i < n; ++i)
                s.push_back(static_cast<char>('a' + rng() % 26));
        }
        s += "\x1b[0m\r\n";
    }
    return s;
}

// Cursor moves all over the main screen with erases of parts of lines and of the screen.
std::string movesAndErases(size_t bytes, int cols, int rows) {
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < bytes) {
        s += "\x1b[" + std::to_string(1 + rng() % rows) + ";" + std::to_string(1 + rng() % cols) + "H";
        switch (rng() % 6) {
        case 0:
            s += "\x1b[K";
            break;
        case 1:
            s += "\x1b[1K";
            break;
        case 2:
            s += "\x1b[" + std::to_string(1 + rng() % 10) + "X";
            break;
        case 3:
            if (rng() % 50 == 0) s += "\x1b[J";
            break;
        default:
            break;
        }
        if (rng() % 3 == 0) s += "\x1b[4" + std::to_string(rng() % 8) + "m";
        for (int i = 0, n = 1 + int(rng() % 12); i < n; ++i)
            s.push_back(static_cast<char>('a' + rng() % 26));
        s += "\x1b[0m";
    }
    return s;
}

// Scroll regions: a region is set, lines scroll inside it, rows are inserted and deleted, reverse index.
std::string scrollRegions(size_t bytes, int rows) {
    std::mt19937 rng(8);
    std::string s;
    while (s.size() < bytes) {
        int top = 1 + static_cast<int>(rng() % (rows / 2)),
            bottom = top + 1 + static_cast<int>(rng() % (rows - top));
        bottom = std::min(bottom, rows);
        s += "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
        s += "\x1b[" + std::to_string(bottom) + ";1H";
        for (int l = 0, n = 1 + int(rng() % 8); l < n; ++l) {
            for (int i = 0, m = int(rng() % 60); i < m; ++i)
                s.push_back(static_cast<char>('a' + rng() % 26));
            s += "\r\n";
        }
        s += "\x1b[" + std::to_string(top) + ";1H";
        switch (rng() % 3) {
        case 0:
            s += "\x1bM\x1bMup";
            break;
        case 1:
            s += "\x1b[" + std::to_string(1 + rng() % 3) + "Linserted";
            break;
        default:
            s += "\x1b[" + std::to_string(1 + rng() % 3) + "Mdeleted";
        }
    }
    return s + "\x1b[r";
}

// Lines of wide characters only (CJK and emoji).
std::string wideText(size_t bytes) {
    std::mt19937 rng(9);
    const char* wide[] = {"中", "文", "字", "符", "日", "本", "語", "한", "국", "😀", "🚀"};
    std::string s;
    while (s.size() < bytes) {
        for (int i = 0, n = 10 + int(rng() % 60); i < n; ++i)
            s += wide[rng() % 11];
        s += "\r\n";
    }
    return s;
}

// Long lines that wrap over several rows.
std::string longLines(size_t bytes) {
    std::mt19937 rng(10);
    std::string s;
    while (s.size() < bytes) {
        for (int i = 0, n = 300 + int(rng() % 700); i < n; ++i)
            s.push_back(static_cast<char>(i % 9 == 8 ? ' ' : 'a' + rng() % 26));
        s += "\r\n";
    }
    return s;
}

struct Stream {
    const char* name;
    std::string data;
};
std::vector<Stream> streams(size_t bytes, int cols, int rows) {
    std::vector<Stream> v;
    v.push_back({"mixed text", mixedText(bytes)});
    v.push_back({"plain scrolling", plainText(bytes)});
    v.push_back({"coloured scrolling", colouredText(bytes)});
    v.push_back({"SGR-heavy", sgrHeavy(bytes)});
    v.push_back({"moves and erases", movesAndErases(bytes, cols, rows)});
    v.push_back({"alt-screen random", altRandom(bytes, cols, rows)});
    v.push_back({"scroll regions", scrollRegions(bytes, rows)});
    v.push_back({"unicode text", unicodeText(bytes)});
    v.push_back({"wide characters", wideText(bytes)});
    v.push_back({"long wrapped lines", longLines(bytes)});
    return v;
}

double ours(const std::string& stream, Terminal& t) {
    auto a = Clock::now();
    for (size_t at = 0; at < stream.size(); at += 65536)
        t.feed(std::string_view(stream).substr(at, 65536));
    return stream.size() / 1e6 / seconds(a, Clock::now());
}

// libvterm with its screen layer; scrolled-off lines are copied into a ring as an application would.
struct VtermRun {
    std::vector<std::vector<VTermScreenCell>> ring;
    size_t next = 0;
};

int pushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto* r = static_cast<VtermRun*>(user);
    if (r->ring.size() < 50000) r->ring.emplace_back();
    auto& line = r->ring[r->next];
    r->next = (r->next + 1) % 50000;
    line.assign(cells, cells + cols);
    return 1;
}

struct Vterm {
    VTerm* vt;
    VTermScreen* screen;
    VtermRun run;
    VTermScreenCallbacks cb{}; // libvterm keeps a pointer to it
    Vterm(int cols, int rows, bool store) {
        vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        if (store) cb.sb_pushline = pushLine;
        vterm_screen_set_callbacks(screen, &cb, &run);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }
    ~Vterm() { vterm_free(vt); }
    Vterm(const Vterm&) = delete;
    Vterm& operator=(const Vterm&) = delete;
};

double libvterm(const std::string& stream, Vterm& v) {
    auto a = Clock::now();
    for (size_t at = 0; at < stream.size(); at += 65536)
        vterm_input_write(v.vt, stream.data() + at, std::min<size_t>(65536, stream.size() - at));
    return stream.size() / 1e6 / seconds(a, Clock::now());
}

bool sameColour(uint32_t ours, const VTermColor& c, bool fg) {
    if (Color::kind(ours) == Color::Default)
        return fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return false;
    if (Color::kind(ours) == Color::Palette)
        return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == Color::value(ours);
    return VTERM_COLOR_IS_RGB(&c) && Color::rgb(c.rgb.red, c.rgb.green, c.rgb.blue) == ours;
}

// Cells of the final screen that differ from libvterm's, and a description of the first.
struct ScreenDiff {
    long cells = 0;
    std::string first;
};
ScreenDiff compareScreens(const Terminal& t, Vterm& v) {
    ScreenDiff d;
    auto note = [&](int x, int y, const std::string& what) {
        if (d.cells++ == 0) d.first = "row " + std::to_string(y) + " col " + std::to_string(x) + ": " + what;
    };
    Row row;
    for (int y = 0; y < t.rows(); ++y) {
        t.readLine(t.historySize() + static_cast<size_t>(y), row);
        for (int x = 0; x < t.cols(); ++x) {
            const Cell& c = row.cells[static_cast<size_t>(x)];
            if (c.flags & nuvrel::terminal::kWideTail) continue;
            VTermScreenCell vc{};
            vterm_screen_get_cell(v.screen, VTermPos{y, x}, &vc);
            std::u32string text = t.cellText(c);
            uint32_t ch = text.empty() || text[0] == U' ' ? 0 : text[0];
            uint32_t vch = vc.chars[0] == ' ' || vc.chars[0] == uint32_t(-1) ? 0 : vc.chars[0];
            int w = (c.flags & nuvrel::terminal::kWideHead) ? 2 : 1;
            if (ch != vch || (ch && w != vc.width)) {
                note(x, y,
                     "character U+" + std::to_string(ch) + " width " + std::to_string(w) + ", libvterm U+" +
                         std::to_string(vch) + " width " + std::to_string(int(vc.width)));
                continue;
            }
            const Attr& a = t.attr(c.attr);
            bool inverse = a.flags & nuvrel::terminal::kInverse;
            if (!sameColour(a.bg, vc.bg, false) || inverse != bool(vc.attrs.reverse)) {
                note(x, y, "background or inverse");
                continue;
            }
            if (ch == 0) continue; // a blank shows no foreground
            using namespace nuvrel::terminal;
            if (!sameColour(a.fg, vc.fg, true) || bool(a.flags & kBold) != bool(vc.attrs.bold) ||
                bool(a.flags & kItalic) != bool(vc.attrs.italic) ||
                bool(a.flags & kUnderline) != bool(vc.attrs.underline) ||
                bool(a.flags & kBlink) != bool(vc.attrs.blink) ||
                bool(a.flags & kStrike) != bool(vc.attrs.strike))
                note(x, y, "foreground or flags");
        }
    }
    VTermPos cur;
    vterm_state_get_cursorpos(vterm_obtain_state(v.vt), &cur);
    if (cur.row != t.cursor().row || cur.col != t.cursor().col)
        note(t.cursor().col, t.cursor().row,
             "cursor, libvterm's at row " + std::to_string(cur.row) + " col " + std::to_string(cur.col));
    return d;
}

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Resident set size of a process in bytes (0 when unknown).
long long rssBytes(const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

struct TmuxRun {
    double seconds = -1;
    long long rss = 0;   // the server's resident set size at the end
    long long lines = 0; // in the pane's history then
};
// Seconds for a tmux pane of this size to take in a file (from start to the marker title after it), and the
// tmux server's memory then; the history keeps 50,000 lines.
TmuxRun tmuxRun(const std::string& file, int cols, int rows) {
    char dir[] = "/tmp/nuvrel-bench-tmux-XXXXXX";
    if (!mkdtemp(dir)) return {};
    std::string tmux =
        std::string("env LC_ALL=C.UTF-8 TMUX_TMPDIR=") + dir + " tmux -u -f /dev/null -L bench ";
    auto a = Clock::now();
    // The history limit holds for panes made after it is set.
    run(tmux + "start-server \\; set-option -g history-limit 50000 \\; new-session -d -x " +
        std::to_string(cols) + " -y " + std::to_string(rows) + " \"stty raw -echo; cat " + file +
        "; printf '\\030\\033]2;NUVDONE\\007'; sleep 600\" 2>/dev/null");
    double t = -1;
    for (int i = 0; i < 12000; ++i) {
        if (run(tmux + "display -p '#{pane_title}' 2>/dev/null").rfind("NUVDONE", 0) == 0) {
            t = seconds(a, Clock::now());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string pid = run(tmux + "display -p '#{pid}' 2>/dev/null");
    TmuxRun r{t, rssBytes(pid.substr(0, pid.find('\n'))),
              std::atoll(run(tmux + "display -p '#{history_size}' 2>/dev/null").c_str())};
    run(tmux + "kill-server 2>/dev/null");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return r;
}
double tmuxSeconds(const std::string& file, int cols, int rows) {
    return tmuxRun(file, cols, rows).seconds;
}

double tmux(const std::string& stream, int cols, int rows) {
    std::string dir = "/tmp/nuvrel-bench-" + std::to_string(getpid());
    std::string file = dir + ".bin", empty = dir + "-empty.bin";
    std::ofstream(file, std::ios::binary) << stream;
    std::ofstream(empty, std::ios::binary) << "";
    double base = tmuxSeconds(empty, cols, rows);
    double full = tmuxSeconds(file, cols, rows);
    std::remove(file.c_str());
    std::remove(empty.c_str());
    if (base < 0 || full < 0 || full <= base) return 0;
    return stream.size() / 1e6 / (full - base);
}

} // namespace

// One side on one stream, or the reflow alone, and nothing else (prints the side's speed): for instruction
// counts under callgrind
// (--toggle-collect='nuvrel::terminal::Terminal::feed*' or 'vterm_input_write', and
// 'nuvrel::terminal::Terminal::resize*' for the reflow).
int runOne(int argc, char** argv) {
    std::string what = argv[2];
    if (what == "reflow" || what == "reflow-wrapped") {
        const std::string text = what == "reflow" ? colouredText(16 << 20) : longLines(16 << 20);
        Terminal t({80, 24, 50000});
        for (size_t at = 0; at < text.size(); at += 65536)
            t.feed(std::string_view(text).substr(at, 65536));
        std::printf("%zu lines, %.1f bytes per line held\n", t.historySize(),
                    static_cast<double>(t.scrollbackBytes()) / static_cast<double>(t.historySize()));
        t.resize(100, 24);
        t.resize(80, 24);
        return 0;
    }
    if (argc < 5) return 2;
    int cols = 0, rows = 0;
    if (std::sscanf(argv[3], "%dx%d", &cols, &rows) != 2) return 2;
    std::string side = argv[4];
    size_t bytes = (argc > 5 ? static_cast<size_t>(std::atoi(argv[5])) : 2) * 1000 * 1000;
    for (auto& s : streams(bytes, cols, rows)) {
        if (what != s.name) continue;
        double mbps = 0;
        if (side == "ours" || side == "bare") {
            Terminal t({cols, rows, side == "ours" ? size_t(50000) : size_t(0)});
            mbps = ours(s.data, t);
        } else {
            Vterm v(cols, rows, side == "vterm-store");
            mbps = libvterm(s.data, v);
        }
        std::printf("%s %s %s: %.1f MB/s\n", s.name, argv[3], side.c_str(), mbps);
        return 0;
    }
    return 2;
}

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--one") return runOne(argc, argv);
    size_t mb = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 4;
    size_t bytes = mb * 1000 * 1000;
    bool withTmux = !std::getenv("NUVREL_BENCH_NO_TMUX");
    // Memory first, in a fresh process: 50,000 lines of 80-column coloured text in the scrollback, by
    // resident set size on both sides (a tmux server holding the same lines, less an empty one's).
    const std::string coloured = colouredText(16 << 20); // more lines than the scrollback keeps
    const long long before = rssBytes();
    Terminal filled({80, 24, 50000});
    for (size_t at = 0; at < coloured.size(); at += 65536)
        filled.feed(std::string_view(coloured).substr(at, 65536));
    const double oursPerLine = double(rssBytes() - before) / double(filled.historySize());
    std::printf(
        "scrollback of %zu lines of 80-column coloured text, by resident set size: ours %.1f bytes per "
        "line (held: %.1f)",
        filled.historySize(), oursPerLine,
        static_cast<double>(filled.scrollbackBytes()) / static_cast<double>(filled.historySize()));
    if (withTmux) {
        std::string dir = "/tmp/nuvrel-bench-" + std::to_string(getpid());
        std::string file = dir + "-lines.bin", empty = dir + "-empty.bin";
        std::ofstream(file, std::ios::binary) << coloured;
        std::ofstream(empty, std::ios::binary) << "";
        const TmuxRun full = tmuxRun(file, 80, 24), idle = tmuxRun(empty, 80, 24);
        std::remove(file.c_str());
        std::remove(empty.c_str());
        if (full.rss > 0 && idle.rss > 0 && full.lines > 0)
            std::printf(", tmux %.1f bytes per line (%lld lines)",
                        double(full.rss - idle.rss) / double(full.lines), full.lines);
    }
    std::printf("\n");
    std::printf("%-18s %-7s %9s %9s %10s %9s %7s %7s %9s %7s  %s\n", "stream", "size", "ours MB/s",
                "no store", "vt+store", "vterm", "ratio", "ratio", "tmux*", "ratio",
                "screen beside libvterm");
    std::printf("%-18s %-7s %9s %9s %10s %9s %7s %7s %9s %7s\n", "", "", "(scrollb.)", "", "MB/s", "MB/s",
                "stored", "none", "MB/s", "");
    for (auto [cols, rows] : {std::pair{80, 24}, std::pair{200, 50}}) {
        for (auto& s : streams(bytes, cols, rows)) {
            // Three rounds, each side in turn on fresh terminals, and the median of each: the speed of the
            // machine drifts over seconds, and a round of the fast streams lasts milliseconds.
            constexpr int kRounds = 3;
            double o[kRounds], ob[kRounds], v[kRounds], vb[kRounds];
            ScreenDiff diff;
            for (int r = 0; r < kRounds; ++r) {
                Terminal stored({cols, rows, 50000}), bare({cols, rows, 0});
                o[r] = ours(s.data, stored);
                ob[r] = ours(s.data, bare);
                Vterm vs(cols, rows, true), vn(cols, rows, false);
                v[r] = libvterm(s.data, vs);
                vb[r] = libvterm(s.data, vn);
                if (r == 0) diff = compareScreens(stored, vn);
            }
            auto median = [](double(&x)[kRounds]) {
                std::sort(std::begin(x), std::end(x));
                return x[kRounds / 2];
            };
            const double t = withTmux ? tmux(s.data, cols, rows) : 0;
            std::printf("%-18s %3dx%-3d %9.1f %9.1f %10.1f %9.1f %6.1fx %6.1fx %9.1f %6.1fx  %s\n", s.name,
                        cols, rows, median(o), median(ob), median(v), median(vb), median(o) / median(v),
                        median(ob) / median(vb), t, t > 0 ? median(o) / t : 0.0,
                        diff.cells == 0
                            ? "equal"
                            : (std::to_string(diff.cells) + " cells differ, first " + diff.first).c_str());
            std::fflush(stdout);
        }
    }
    std::printf(
        "* tmux: a pty, a cat process and tmux's grid, timed through a loop asking for the pane title\n"
        "vt+store: both stores start empty; until 50,000 lines have scrolled, every line libvterm's cell "
        "store\n"
        "keeps is a new allocation of its cells, as ours fills new blocks\n"
        "each speed: the median of three rounds, the sides in turn on fresh terminals\n");
    // The reflow of the full scrollback filled above (lines of one row each), then of one that holds long
    // lines soft-wrapped over several rows.
    Terminal wrapped({80, 24, 50000});
    {
        const std::string text = longLines(16 << 20);
        for (size_t at = 0; at < text.size(); at += 65536)
            wrapped.feed(std::string_view(text).substr(at, 65536));
    }
    // Lines that wrap between one-row lines of the same colours: on a reflow the first are wrapped again and
    // the others copied whole, into the same blocks of the new scrollback.
    Terminal mixedReflow({80, 24, 50000});
    {
        std::string text;
        for (int i = 0; i < 25000; ++i) {
            const std::string colour =
                "\x1b[38;2;" + std::to_string(i & 0xff) + ";" + std::to_string((i >> 8) & 0xff) + ";7m";
            text += colour + std::string(120, static_cast<char>('a' + i % 26)) + "\x1b[0m\r\n";
            text += colour + "short\x1b[0m\r\n";
        }
        for (size_t at = 0; at < text.size(); at += 65536)
            mixedReflow.feed(std::string_view(text).substr(at, 65536));
    }
    for (Terminal* t : {&filled, &wrapped, &mixedReflow}) {
        double ms[4];
        for (int k = 0; k < 4; ++k) {
            auto a = Clock::now();
            t->resize(k % 2 == 0 ? 100 : 80, 24);
            ms[k] = seconds(a, Clock::now()) * 1000;
        }
        std::printf("reflow of a full scrollback of %s (%zu rows): 80->100 columns %.1f ms, 100->80 %.1f ms, "
                    "again %.1f and %.1f ms\n",
                    t == &filled    ? "coloured lines"
                    : t == &wrapped ? "soft-wrapped long lines"
                                    : "coloured lines, wrapped and not, of the same colours",
                    t->historySize(), ms[0], ms[1], ms[2], ms[3]);
    }
    return 0;
}
