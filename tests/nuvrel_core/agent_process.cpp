/*
 * Runs a shell command line as a child process with its stdin and stdout on pipes and HOME
 * replaced, and turns what the child writes into frames. send writes into the child's stdin. next
 * pulls one frame at a time, calling readSome to poll and read stdout and feed the bytes to the
 * parser, which appends complete frames to a queue. A parser error is kept and thrown only after
 * the frames queued before it are drained. wait reaps the child and caches its status, which kill
 * and the destructor check before signalling.
 */
#include "agent_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

AgentProcess::AgentProcess(const std::string& home, const std::string& commandLine) {
    int toChild[2], fromChild[2];
    // Both pipes are close-on-exec; the dup2 copies on 0 and 1 do not carry that flag, so the
    // exec'd shell keeps only those two.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        setenv("HOME", home.c_str(), 1);
        execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
        _exit(126);
    }
    // Closing the child's ends here lets out_ read end of file once every writer of the child's
    // stdout has gone.
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    // With SIGPIPE ignored, writing to a dead child fails in send with EPIPE instead of killing
    // the test.
    signal(SIGPIPE, SIG_IGN);
}

AgentProcess::~AgentProcess() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    // Only a child not yet reaped is killed and reaped.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void AgentProcess::send(const nuvrel::Bytes& bytes) {
    std::size_t at = 0;
    // A pipe write may take fewer bytes than asked, so this loops; EINTR retries, other failures
    // or zero throw.
    while (at < bytes.size()) {
        ssize_t n = write(in_, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("write to the agent failed");
        at += static_cast<std::size_t>(n);
    }
}

void AgentProcess::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

bool AgentProcess::readSome(milliseconds limit) {
    pollfd p{out_, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(limit.count()));
    // Zero is a timeout and -1 a poll failure; neither marks the output ended.
    if (ready <= 0) return false;
    std::uint8_t buf[65536];
    ssize_t n = read(out_, buf, sizeof buf);
    // Zero or an error from read is taken as the end of the child's output.
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    bytesRead_ += static_cast<std::size_t>(n);
    try {
        // A format error is stored, not thrown, so frames the sink got before the bad header stay
        // queued.
        parser_.add(nuvrel::ByteView(buf, static_cast<std::size_t>(n)),
                    [this](nuvrel::Frame&& f) { frames_.push_back(std::move(f)); });
    } catch (const nuvrel::FrameFormatError& e) {
        error_ = e.what();
    }
    return true;
}

std::optional<nuvrel::Frame> AgentProcess::next(milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (frames_.empty()) {
        // Checked before each read, so the error surfaces only once the queue is empty.
        if (!error_.empty()) throw nuvrel::FrameFormatError(error_);
        // Recomputed each pass so all reads together stay within `limit`.
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (ended_ || left.count() <= 0) return std::nullopt;
        readSome(left);
    }
    nuvrel::Frame f = std::move(frames_.front());
    frames_.pop_front();
    return f;
}

int AgentProcess::wait(milliseconds limit) {
    if (status_) return *status_;
    const auto deadline = steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        // Polled every 10 ms; past the deadline the child is SIGKILLed, reaped and recorded as -1.
        if (steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            status_ = -1;
            return -1;
        }
        usleep(10000);
    }
    // E.g. `exit 127` gives 127, death by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *status_;
}

void AgentProcess::kill() {
    if (!status_ && pid_ > 0) ::kill(pid_, SIGKILL);
    wait();
}
