// A stand-in SSH server that takes any password and one shell on a pseudo-terminal, and records in arrival
// order what reaches that shell: how many bytes of input had come when each new window size came. Until
// released it reads nothing of the connection, so a client's writes and sizes queue up on the client's side.
// libssh's server side on 127.0.0.1 and a free port, one connection on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class ShellOrderServer {
  public:
    struct Size {
        uint64_t afterBytes;
        int cols, rows;
        bool operator==(const Size&) const = default;
    };

    ShellOrderServer();
    ~ShellOrderServer();
    ShellOrderServer(const ShellOrderServer&) = delete;
    ShellOrderServer& operator=(const ShellOrderServer&) = delete;

    int port() const { return port_; }
    // Lets the server read what the client sent.
    void release();
    // Blocks until n bytes of input have come, or the connection ended; the bytes that came.
    uint64_t waitForBytes(uint64_t n);
    std::vector<Size> sizes() const;

    // Used by the libssh callbacks.
    struct Hooks;

  private:
    void serve();

    void* bind_ = nullptr; // ssh_bind, kept out of this header
    int stop_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex m_;
    std::condition_variable changed_;
    bool released_ = false;
    bool shellOpen_ = false;
    bool ended_ = false;
    uint64_t bytes_ = 0;
    std::vector<Size> sizes_;
    std::thread thread_;
};
