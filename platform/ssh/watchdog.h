// A deadline for blocking libssh calls: when it passes, a helper thread runs the given action (which shuts
// the sockets down so that the blocked call returns). Re-armed per phase, pausable while the user answers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class Watchdog {
  public:
    explicit Watchdog(std::function<void(const std::string& phase)> onFire);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Starts a new phase with its own limit. Returns false when an earlier phase has already fired.
    bool arm(std::chrono::milliseconds limit, std::string phase);
    // Ends the current phase; false when it fired first.
    bool disarm();
    // Stops the clock of the current phase, and restarts it with the time that was left.
    void pause();
    void resume();
    bool fired() const;
    std::string firedPhase() const;

  private:
    void loop();

    using Clock = std::chrono::steady_clock;
    std::function<void(const std::string&)> onFire_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool quit_ = false;
    bool armed_ = false;
    bool paused_ = false;
    bool fired_ = false;
    Clock::time_point deadline_;
    Clock::duration left_{};
    std::string phase_;
    std::string firedPhase_;
    std::thread thread_;
};
