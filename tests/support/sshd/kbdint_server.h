// A stand-in SSH server that offers keyboard-interactive login only, with the question rounds a test sets,
// and records every set of answers it receives. libssh's server side on 127.0.0.1 and a free port, with an
// Ed25519 host key of its own; one connection at a time on a thread of its own, stopped by the destructor.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class KbdintServer {
  public:
    struct Prompt {
        std::string text;
        bool echo = false;
        std::string expected; // the answer that lets the login through
    };
    // A round of no prompts only carries its instruction, as servers send notices.
    using Round = std::vector<Prompt>;

    // A login succeeds when every round, in order, is answered with the expected answers.
    explicit KbdintServer(std::vector<Round> rounds);
    ~KbdintServer();
    KbdintServer(const KbdintServer&) = delete;
    KbdintServer& operator=(const KbdintServer&) = delete;

    int port() const { return port_; }
    // Every response received so far, one list of answers per round answered.
    std::vector<std::vector<std::string>> answers() const;
    int logins() const { return logins_.load(); }

  private:
    void serve();

    std::vector<Round> rounds_;
    void* bind_ = nullptr; // ssh_bind, kept out of this header
    int fd_ = -1;          // the listening socket, the bind's
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> client_{-1};
    std::atomic<int> logins_{0};
    mutable std::mutex m_;
    std::vector<std::vector<std::string>> answers_;
    std::thread thread_;
};
