// Loopback listeners that misbehave on purpose, for connection deadline tests: one that accepts and then
// never speaks (a server stuck before its banner), one whose accept queue is full so that connects hang.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

class StallListener {
  public:
    StallListener();
    ~StallListener();
    StallListener(const StallListener&) = delete;
    StallListener& operator=(const StallListener&) = delete;
    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }

  private:
    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// listen(fd, 0) with the queue filled: a further connect gets no answer to its SYN.
class FullBacklogListener {
  public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};
