// A loopback TCP proxy in front of a server that can misbehave on command: stall every link (bytes stop
// flowing, sockets stay open), cut every link, or pass every byte on only after a fixed latency in each
// direction (a distant server). A fault can also be armed to strike once a number of bytes has passed, so
// that a test meets it at a known point of a transfer, however fast the machine. Runs on threads of its own;
// the controls may be called from any thread.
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
    enum class Trip { cut, stall };
    // Once `bytes` more have passed (both directions of every link, counted from now), cuts every link or
    // stalls them all, exactly there. tripped() says when it has struck; a stall lasts until
    // setStalled(false).
    void tripAfter(long long bytes, Trip trip);
    bool tripped() const { return tripped_.load(); }
    // Closes every link made so far; later links work again.
    void cutAll() { ++generation_; }
    // Bytes of links made from now on reach the other side this long after they arrived, both ways.
    void setLatencyMs(int ms) { latencyMs_ = ms; }
    // The processor time the proxy spent on its first `links` links, once they have all ended (waits for
    // that): a benchmark in this process leaves the proxy's share out of its client's.
    double cpuSecondsOfLinks(int links);

  private:
    void pump(int client, int generation);
    bool move(int from, int to);
    // How many bytes may pass before the armed trip strikes (no limit when none is armed).
    long long allowance() const;
    void passed(long long n);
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
    std::atomic<long long> tripLeft_{-1}; // bytes before the trip; -1: none armed
    std::atomic<Trip> trip_{Trip::cut};
    std::atomic<bool> tripped_{false};
    std::thread acceptor_;
    std::mutex m_;
    std::mutex tripMutex_;
    std::vector<std::thread> links_;
    std::condition_variable linkEnded_;
    std::vector<double> linkCpu_; // by the order links were accepted; negative while running
};
