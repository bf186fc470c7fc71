// Throughput of the terminal model beside libvterm and tmux on the same generated streams, in the same
// run, at 80x24 and 200x50; then the memory a full scrollback of 50,000 lines takes, by resident set size
// for us and for a tmux server alike, and the time to reflow it. The tmux column is not like for like: it
// times a pty, a cat process and tmux's grid, seen through a loop that asks tmux for the pane's title.
// Not a test: it prints figures.
//
//   bench_terminal [megabytes per stream]      (default 16)
#include "platform/terminal/model/terminal.h"

#include <vterm.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

double ours(const std::string& stream, int cols, int rows) {
    Terminal t({cols, rows, 50000});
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

double libvterm(const std::string& stream, int cols, int rows) {
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    VtermRun run;
    VTermScreenCallbacks cb{};
    cb.sb_pushline = pushLine;
    vterm_screen_set_callbacks(screen, &cb, &run);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    auto a = Clock::now();
    for (size_t at = 0; at < stream.size(); at += 65536)
        vterm_input_write(vt, stream.data() + at, std::min<size_t>(65536, stream.size() - at));
    double mbs = stream.size() / 1e6 / seconds(a, Clock::now());
    vterm_free(vt);
    return mbs;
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

int main(int argc, char** argv) {
    size_t mb = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 16;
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
    std::printf("%-18s %-7s %10s %14s %7s %10s %7s\n", "stream", "size", "ours MB/s", "libvterm MB/s",
                "ratio", "tmux* MB/s", "ratio");
    for (auto [cols, rows] : {std::pair{80, 24}, std::pair{200, 50}}) {
        struct {
            const char* name;
            std::string data;
        } streams[] = {
            {"alt-screen random", altRandom(bytes, cols, rows)},
            {"plain scrolling", plainText(bytes)},
            {"coloured scrolling", colouredText(bytes)},
            {"unicode text", unicodeText(bytes)},
        };
        for (auto& s : streams) {
            double o = ours(s.data, cols, rows);
            double v = libvterm(s.data, cols, rows);
            double t = withTmux ? tmux(s.data, cols, rows) : 0;
            std::printf("%-18s %3dx%-3d %10.1f %14.1f %6.1fx %10.1f %6.1fx\n", s.name, cols, rows, o, v,
                        o / v, t, t > 0 ? o / t : 0.0);
            std::fflush(stdout);
        }
    }
    std::printf(
        "* tmux: a pty, a cat process and tmux's grid, timed through a loop asking for the pane title\n");
    // The reflow of the full scrollback filled above.
    {
        Terminal& t = filled;
        auto a = Clock::now();
        t.resize(100, 24);
        double ms1 = seconds(a, Clock::now()) * 1000;
        a = Clock::now();
        t.resize(80, 24);
        double ms2 = seconds(a, Clock::now()) * 1000;
        std::printf("reflow of the full scrollback: 80->100 columns %.1f ms, 100->80 columns %.1f ms\n", ms1,
                    ms2);
    }
    return 0;
}
