/*
 * Drives a tmux binary through popen: each request is one shell command that carries this object's
 * socket name and temporary directory, so every TmuxPane talks to a server of its own. show starts
 * a detached session whose pane prints a file raw and then sets a marker title, and it polls that
 * title until it appears; capture and cursor read that pane afterwards. The destructor kills the
 * server if one was started and removes the directory.
 */
#include "tmux_pane.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// Wraps the string in single quotes; an embedded quote closes the quoting, adds an escaped quote
// and reopens, so it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

} // namespace

TmuxPane::TmuxPane() {
    static std::atomic<int> counter{0};
    // The process id plus a per-process counter give each pane a distinct socket name.
    socket_ = "nuvrel-term-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    char tmpl[] = "/tmp/nuvrel-tmux-XXXXXX";
    // mkdtemp replaces the X's in place and creates the directory.
    if (mkdtemp(tmpl)) dir_ = tmpl;
}

TmuxPane::~TmuxPane() {
    if (started_) run("kill-server");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string TmuxPane::run(const std::string& args) {
    // A fixed locale and TERM, -u and an empty config (-f /dev/null) keep tmux independent of the
    // user's setup; stderr is discarded so only stdout is returned.
    std::string cmd = "env LC_ALL=C.UTF-8 TERM=xterm-256color TMUX_TMPDIR=" + shellQuote(dir_) +
                      " tmux -u -f /dev/null -L " + socket_ + " " + args + " 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    pclose(p);
    return out;
}

bool TmuxPane::show(const std::string& file, int cols, int rows) {
    // Calling show again starts over with a fresh server.
    if (started_) run("kill-server");
    // The marker title comes after the stream; CAN first ends any sequence the stream left open.
    std::string pane =
        "stty raw -echo; cat " + shellQuote(file) + "; printf '\\030\\033]2;NUVDONE\\007'; sleep 60";
    run("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " + shellQuote(pane));
    started_ = true;
    // Up to 100 polls 50 ms apart, about five seconds in all.
    for (int i = 0; i < 100; ++i) {
        std::string t = run("display -p '#{pane_title}'");
        // rfind at position 0 is a prefix test.
        if (t.rfind("NUVDONE", 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::vector<std::string> TmuxPane::capture(bool history, bool escapes) {
    std::string args = "capture-pane -p";
    if (escapes) args += " -e";
    // -S - starts the capture at the oldest scrollback line.
    if (history) args += " -S -";
    std::string out = run(args);
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::pair<int, int> TmuxPane::cursor() {
    std::istringstream in(run("display -p '#{cursor_x} #{cursor_y}'"));
    // A reply that cannot be parsed leaves -1 in place.
    int x = -1, y = -1;
    in >> x >> y;
    return {x, y};
}
