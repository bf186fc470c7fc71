// The session kind of plain hosts: an interactive shell on a pseudo-terminal, or a tmux session named
// "nuvrel" that lives on across lost links and is attached again after every reconnect. The loop, back-off,
// probing and closing are SessionBase's; this fills in one run, input and window size.
#pragma once

#include "app/core/session/session_base.h"

#include <QByteArray>
#include <memory>

class SshChannel;

class PlainSession : public SessionBase {
    Q_OBJECT
  public:
    // Attach to the tmux session "nuvrel" (made when missing) with mouse support on.
    static const char* const tmuxCommand;
    static constexpr const char* terminalType = "xterm-256color";
    // Input waiting to be handed to the channel; a paste that would go beyond it is refused whole, with a
    // notice in the terminal. The channel takes it in pieces, as fast as the server's window allows.
    static constexpr qsizetype inputLimit = qsizetype(16) << 20;
    static constexpr qsizetype inputPiece = qsizetype(256) << 10;
    // The exit status of a shell whose command was not found: for tmux, tmux itself is missing.
    static constexpr int commandNotFound = 127;

    PlainSession(SshConnect connect, SessionNotices notices, bool tmux, Options options = {});
    ~PlainSession() override;

    bool tmux() const { return tmux_; }

    void write(const QByteArray& bytes) override;
    void resize(int cols, int rows) override;

  protected:
    QCoro::Task<bool> runOnce(SessionLink& link) override;
    void probe() override;

  private:
    QCoro::Task<void> drainInput(std::shared_ptr<SessionBase> self, std::shared_ptr<SshChannel> channel);
    QCoro::Task<void> probeLink(std::shared_ptr<SessionBase> self, std::shared_ptr<SessionLink> link);

    bool tmux_;
    bool connectedBefore_ = false;
    std::shared_ptr<SshChannel> channel_;
    // Waiting input from inputHead_ on; the front is dropped once it is more than half of the buffer.
    QByteArray input_;
    qsizetype inputHead_ = 0;
    bool draining_ = false;
};
