// Test helper: runs the stand-in agent's attach command line over pipes, as an SSH exec channel would, with
// HOME pointed at a test home, and reads its output through our FrameParser.
#pragma once

#include "nuvrel_core/frame_parser.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <sys/types.h>

class AgentProcess {
  public:
    AgentProcess(const std::string& home, const std::string& commandLine);
    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    void send(const nuvrel::Bytes& bytes);
    void closeInput();
    // The next frame, or nothing at the end of the output or when `limit` passes. A broken stream throws
    // the parser's error once the frames before it have been read.
    std::optional<nuvrel::Frame> next(std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool ended() const { return ended_; }
    std::size_t bytesRead() const { return bytesRead_; }
    // Exit status; -1 when the process had to be killed after `limit`.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Cuts the link: the attach process dies without a word.
    void kill();

  private:
    bool readSome(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool ended_ = false;
    std::size_t bytesRead_ = 0;
    std::optional<int> status_;
    nuvrel::FrameParser parser_;
    std::deque<nuvrel::Frame> frames_;
    std::string error_;
};
