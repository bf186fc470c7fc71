// A loopback TCP proxy in front of a server that can misbehave on command: stall every link (bytes stop
// flowing, sockets stay open), cut every link, or pass every byte on only after a fixed latency in each
// direction (a distant server). Runs on
// threads of its own; the controls may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class FaultProxy {
  public:
    explicit FaultProxy(int targetPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }

    void setStalled(bool stalled) { stalled_ = stalled; }
    // Closes every link made so far; later links work again.
    void cutAll() { ++generation_; }
    // Bytes of links made from now on reach the other side this long after they arrived, both ways.
    void setLatencyMs(int ms) { latencyMs_ = ms; }
    // The processor time the proxy spent on its first `links` links, once they have all ended (waits for
    // that): a benchmark in this process leaves the proxy's share out of its client's.
    double cpuSecondsOfLinks(int links);

  private:
    void pump(int client, int generation);
    void latent(int client, int server, int generation, std::chrono::milliseconds latency);

    int target_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stalled_{false};
    std::atomic<int> generation_{0};
    std::atomic<int> latencyMs_{0};
    std::atomic<bool> quit_{false};
    std::thread acceptor_;
    std::mutex m_;
    std::vector<std::thread> links_;
    std::condition_variable linkEnded_;
    std::vector<double> linkCpu_; // by the order links were accepted; negative while running
};
