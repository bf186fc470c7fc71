// A loopback TCP echo server on a thread of its own: sends back what it reads, and closes its side after
// the peer's EOF. Stands in for the far end of forwarded connections.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

class EchoServer {
  public:
    EchoServer();
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;
    int port() const { return port_; }
    int connections() const { return connections_.load(); }

  private:
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

// A port of 127.0.0.1 that nothing listens on at the moment (bound and let go), for targets that must refuse;
// not for something that is to listen there, as another process may take it in between.
int closedLoopbackPort();
// Blocking helpers on a connected socket; address is another loopback address than 127.0.0.1.
int connectLoopback(int port, const char* address = nullptr);
bool sendAll(int fd, const char* data, size_t n);
// Reads until n bytes or EOF; returns what came.
std::vector<char> recvUpTo(int fd, size_t n);
