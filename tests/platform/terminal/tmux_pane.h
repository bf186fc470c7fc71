// A detached tmux server on a socket of its own, whose single pane of a fixed size prints a byte stream
// raw (no output processing). Used to compare our terminal model with tmux's screen for the same stream.
#pragma once
#include <string>
#include <vector>

class TmuxPane {
  public:
    TmuxPane();
    ~TmuxPane();
    // Starts the pane printing file; waits (bounded) until tmux has taken in all of it.
    bool show(const std::string& file, int cols, int rows);
    // Screen rows as capture-pane prints them; with history, the scrollback lines first.
    std::vector<std::string> capture(bool history = false, bool escapes = false);
    // Cursor column and row as tmux reports them.
    std::pair<int, int> cursor();
    std::string run(const std::string& args);

  private:
    std::string dir_; // TMUX_TMPDIR of this pane's server, removed at the end
    std::string socket_;
    bool started_ = false;
};
